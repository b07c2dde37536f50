// The parameter collector: parameters by name, registries, and the hand-off of changes to the
// audio thread.
#include "Audio/CAudioParamCollector.h"

#include <cstring>
#include <utility>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamSync.h"

namespace qen {

CObject* CAudioParamCollector::create() { return new CAudioParamCollector; }

// The audio thread holds the deliveries by trylock: its release must wake nobody.
CAudioParamCollector::CAudioParamCollector() : CUpdateNotifier(CSyncObject::Waiters::Poll) {}

CAudioParamCollector::~CAudioParamCollector() {
  // No listener may reach the collector while its parameters go.
  retireNotifier();
}

CErrorCode CAudioParamCollector::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CAudioEnv*> found;
  if (auto err = findObjectByAttr(found, "env", true)) return QEN_ERR(std::move(err), getFullName(), "");
  env = found;
  distributionCount = 0;
  registriesEnabled = false;
  touchedCount = 0;
  return {};
}

CAudioParam* CAudioParamCollector::getParam(const CString& fullName) {
  CSyncKeeper keeper(sync);
  auto* node = params.insertNode(fullName);
  initParam(node->value, node->key);
  return &node->value;
}

CAudioParam* CAudioParamCollector::findParam(const CString& fullName) {
  CSyncKeeper keeper(sync);
  auto* node = params.findNode(fullName);
  return node ? &node->value : nullptr;
}

void CAudioParamCollector::initParam(CAudioParam& param, const CString& fullName) {
  if (param.collector) return;
  param.name = &fullName;
  param.collector = this;
  if (registriesEnabled) offerParam(param, fullName);
}

void CAudioParamCollector::offerParam(CAudioParam& param, const CString& fullName) {
  for (int i = 0; i < registryList.getItemCount(); ++i) {
    CAudioParamRegistry* registry = registryList[i];
    // The first enumerated registry that takes the parameter is its only registry.
    if (registry->getIsEnumerated() && registry->addParam(&fullName, &param)) return;
  }
  for (int i = 0; i < registryList.getItemCount(); ++i) {
    CAudioParamRegistry* registry = registryList[i];
    if (!registry->getIsEnumerated()) registry->addParam(&fullName, &param);
  }
}

void CAudioParamCollector::registerRegistry(CAudioParamRegistry* registry) {
  CSyncKeeper keeper(sync);
  registriesByPrefix[registry->getHierarchyPrefix().getLength()].add(registry);
  updateRegLists();
}

void CAudioParamCollector::unregisterRegistry(CAudioParamRegistry* registry) {
  CSyncKeeper keeper(sync);
  auto* node = registriesByPrefix.findNode(registry->getHierarchyPrefix().getLength());
  if (!node) return;
  const int index = node->value.find(cptr<CAudioParamRegistry*>(registry));
  if (index >= 0) node->value.erase(index);
  updateRegLists();
}

void CAudioParamCollector::updateRegLists() {
  registryList.clear();
  if (registriesByPrefix.count == 0) return;
  for (auto it = registriesByPrefix.back(); it != registriesByPrefix.end(); --it)
    for (int i = 0; i < it.value().getItemCount(); ++i) registryList.add(it.value()[i]);
}

CAudioParamRegistry* CAudioParamCollector::getRegistry(const CString& fullName) {
  CSyncKeeper keeper(sync);
  for (int i = 0; i < registryList.getItemCount(); ++i)
    if (registryList[i]->getFullName() == fullName) return registryList[i];
  return nullptr;
}

void CAudioParamCollector::enableRegistries() {
  CInitArray<cptr<CAudioParamRegistry*>, 32> enabled;
  {
    CSyncKeeper keeper(sync);
    if (registriesEnabled) return;
    registriesEnabled = true;
    for (auto it = params.begin(); it != params.end(); ++it) offerParam(it.value(), it.key());
    enabled = registryList;
  }
  // Outside the collector lock: a registry takes its own lock first and may then make
  // parameters, which takes the collector lock.
  for (int i = 0; i < enabled.getItemCount(); ++i) enabled[i]->enable();
}

void CAudioParamCollector::listenersChanged(long filter, int count, CUpdateListener* sole) noexcept {
  // Listeners attach with one of the collector's parameters as key.
  if (filter) reinterpret_cast<CAudioParam*>(filter)->noteListeners(count, sole);
}

void CAudioParamCollector::addEvent(CAudioParam* param, const CAudioParamChangeData& change, bool immediate) {
  if (immediate) {
    if (!param->takeOnAudioSide(change)) return;
    if (CAudioEvent* event = param->events.addEvent(param, change)) addParamEvent(*param, event);
    return;
  }
  bool merging = true;
  if (isOwnThread(merging))
    addOwnEvent(param, change, merging);
  else
    addPendingEvent(param, change);
}

bool CAudioParamCollector::isOwnThread(bool& merging) const noexcept {
  // The thread inside a block has its changes taken at its next sub-block, in order; any other
  // thread's wait for a block nobody promises (processing switched off, never switched on, a
  // host that only flushes while its transport stands), and only merging keeps them bounded.
  const pthread_t self = pthread_self();
  merging = !pthread_equal(env->blockThread.load(std::memory_order_relaxed), self);
  return !merging || pthread_equal(env->callThread.load(std::memory_order_relaxed), self);
}

CAudioEventList* CAudioParamCollector::ownListForChange() noexcept {  // audio thread
  if (!ownEvents) ownEvents = ownSpare ? ownSpare.detach() : new CAudioEventList;
  if (ownEvents) ++ownChangeCount;
  return ownEvents;
}

void CAudioParamCollector::addOwnEvent(CAudioParam* param, const CAudioParamChangeData& change,
                                       bool merging) noexcept {  // audio thread
  CAudioEventList* const list = ownListForChange();
  if (!list || (merging && list->combineEvent(param, change))) return;
  list->addEvent(param, change);
}

void CAudioParamCollector::addPendingEvent(CAudioParam* param, const CAudioParamChangeData& change) {
  // A merge into a waiting event is the common case while no block runs: tried first, so that
  // it makes no event.
  {
    CSyncKeeperSpin keeper(&env->lock);
    if (pending && pending->combineEvent(param, change)) {
      env->noteLockedChange();
      return;
    }
  }
  // The audio thread only tries the lock: what takes memory happens outside it, so that it
  // finds the lock free.
  CAudioEvent* const event = new CAudioEvent(param, change);
  if (!event) return;
  if (!event->isValid()) {
    event->release();
    return;
  }
  CPtrKeeper<CAudioEventList*> fresh;
  for (;;) {
    bool queued = false;
    bool adopted = false;
    {
      CSyncKeeperSpin keeper(&env->lock);
      if (!pending) pending = spare ? spare.detach() : fresh.detach();
      if (pending) {
        env->noteLockedChange();
        queued = true;
        // Another thread may have queued a change of the parameter meanwhile.
        adopted = !pending->combineEvent(param, change) && pending->adoptEvent(event);
      }
    }
    if (queued) {
      // Merged, or no entry could be had: the event goes, outside the lock.
      if (!adopted) event->release();
      return;
    }
    fresh = new CAudioEventList;
    if (!fresh) {
      event->release();
      return;
    }
  }
}

bool CAudioParamCollector::reserveEventMemory(int count) noexcept {
  CPtrKeeper<CAudioEventList*> warm(new CAudioEventList);
  bool reserved = warm && warm->reserve(count);
  // Each queued change is an event of its own.
  reserved = keepBlocks(sizeof(CAudioEvent), count) && reserved;
  CArray<CAudioParam*> all;
  {
    CSyncKeeper keeper(sync);
    for (auto it = params.begin(); it != params.end(); ++it) all.add(&it.value());
  }
  // A block that changes every parameter lists each as touched: room for all of them now, not
  // grown on the audio thread. Nothing processes while the wrapper reserves.
  reserved = touched.updateCapacity(all.getItemCount()) && reserved;
  // Parameters never move and live as long as the collector: each is rehearsed under its own
  // lock only, never under the collector's. A block may change every parameter, and the audio
  // side holds each parameter's new values at once: what each rehearsal takes is kept until
  // all are done, so that the cache holds the sum rather than the largest one.
  CArray<CAudioEvent*> events;
  void* values = nullptr;
  for (int i = 0; i < all.getItemCount(); ++i) reserved = rehearseChange(*all[i], events, values) && reserved;
  for (int i = 0; i < events.getItemCount(); ++i) events[i]->release();
  freeLinkedBlocks(values);
  return reserved;
}

void CAudioParamCollector::freeLinkedBlocks(void* head) noexcept {
  while (head) {
    void* next;
    std::memcpy(&next, head, sizeof next);
    CMemoryBlockPoolAllocator::freemem_inner(head);
    head = next;
  }
}

bool CAudioParamCollector::linkBlock(void*& head, std::uint64_t size) noexcept {
  void* const block = CMemoryBlockPoolAllocator::allocmem(size < sizeof(void*) ? sizeof(void*) : size);
  if (!block) return false;
  std::memcpy(block, &head, sizeof head);
  head = block;
  return true;
}

bool CAudioParamCollector::keepBlocks(std::uint64_t size, int count) noexcept {
  // An instance's cache keeps them from its last activation, unless its blocks took them.
  if (CMemoryBlockPoolAllocator::keptBlocks(size) >= count) return true;
  // Taken one by one and given back together: this thread's cache then holds them.
  void* taken = nullptr;
  bool complete = true;
  for (int i = 0; i < count && complete; ++i) complete = linkBlock(taken, size);
  freeLinkedBlocks(taken);
  return complete;
}

bool CAudioParamCollector::rehearseChange(CAudioParam& param, CArray<CAudioEvent*>& events, void*& heldValues) noexcept {
  CAudioParamSync lock(&param, nullptr);
  const CAudioParamStorage& values = lock.getStorage();
  if (!values.getIsDefined()) return true;
  // What a change of every group to the current values takes on the audio thread: its event
  // (with copies of its items) and the copies that applying it to the audio-side values makes.
  CAudioParamStorage applied;
  applied.setInfo(values.getInfo());
  bool reserved = true;
  int made = 0;
  for (int g = 0; g < values.getGroupCount(); ++g) {
    CAudioParamChangeData change;
    change.group = g;
    change.count = values.getElementCount(g);
    change.storageInfo = values.getInfo();
    change.values = values.getGroupValues(g);
    change.data = &values.getData();
    if (change.count == 0) continue;
    CAudioEvent* event = new CAudioEvent(&param, change);
    reserved = event && event->isValid() && reserved;
    if (event) events.add(event);
    ++made;
    applied.setElements(change);
    // The audio side keeps its copy: a block of the same size stays taken until every
    // parameter is rehearsed.
    const std::uint64_t bytes = std::uint64_t(change.count) * std::uint64_t(values.getInfo().esize) * sizeof(double);
    reserved = linkBlock(heldValues, bytes) && reserved;
  }
  // The audio thread lists the block's events of param in the parameter's own list, whose
  // entries stay for reuse: made now, under the parameter's lock, as nothing processes.
  return param.events.reserve(made) && reserved;
}

void CAudioParamCollector::attachEventList(CPtrKeeper<CAudioEventList*>& list) {
  if (!list) return;
  bool merging = true;
  if (isOwnThread(merging)) {
    // Appended by reference after what waits: the list of its own stays, as the batch comes
    // after the changes pending from other threads.
    CAudioEventList* const own = ownListForChange();
    if (!own) return;
    for (CAudioEventListItem* item = list->getHead(); item; item = item->next)
      if (!merging || !own->combineEvent(item->event->param, item->event->change)) own->appendEvent(item->event);
    return;
  }
  CSyncKeeperSpin keeper(&env->lock);
  env->noteLockedChange();
  if (!pending) {
    pending = list.detach();
    return;
  }
  for (CAudioEventListItem* item = list->getHead(); item; item = item->next) {
    CAudioEvent* event = item->event;
    if (pending->combineEvent(event->param, event->change)) continue;
    pending->appendEvent(event);
  }
}

void CAudioParamCollector::takePendingList(CPtrKeeper<CAudioEventList*>& list) noexcept {  // audio thread
  CAudioEventList* taken = nullptr;
  if (OSSpinLockTry(&env->lock)) {
    taken = detachPendingList();
    OSSpinLockUnlock(&env->lock);
  }
  list = taken;
  takeOwnEvents(list);
}

void CAudioParamCollector::takeOwnEvents(CPtrKeeper<CAudioEventList*>& list) noexcept {  // audio thread
  if (!hasOwnEvents()) return;
  if (!list) {
    list = ownEvents.detach();
    ownEvents = ownSpare.detach();
    return;
  }
  // The references move: an event no entry could be had for is dropped, as a change whose
  // event could not be made.
  for (CAudioEventListItem* item = ownEvents->getHead(); item; item = item->next)
    if (!list->adoptEvent(item->event)) item->event->release();
  ownEvents->forgetEvents();
}

void CAudioParamCollector::distributeEvents(CPtrKeeper<CAudioEventList*>& list,
                                            bool takeReferences) noexcept {  // audio thread
  if (!list) return;
  for (int i = 0; i < touchedCount; ++i) {
    CAudioParam& param = *touched[i];
    for (CAudioEventListItem* item = param.events.getHead(); item; item = item->next)
      param.audioValues.setElements(item->event->change);
    param.events.clear();
  }
  touchedCount = 0;
  ++distributionCount;
  for (CAudioEventListItem* item = list->getHead(); item; item = item->next) {
    CAudioEvent* event = item->event;
    if (!event->param->takeOnAudioSide(event->change)) {
      if (takeReferences) event->release();
      continue;
    }
    if (!takeReferences) {
      event->param->events.appendEvent(event);
      addParamEvent(*event->param, event);
      continue;
    }
    const bool adopted = event->param->events.adoptEvent(event);
    addParamEvent(*event->param, event);
    if (!adopted) event->release();
  }
  if (takeReferences) list->forgetEvents();
}

void CAudioParamCollector::addParamEvent(CAudioParam& param, CAudioEvent* event) noexcept {  // audio thread
  if (param.eventCycle != distributionCount) {
    if (touchedCount == touched.getCapacity() && !growTouched()) return;
    touched[touchedCount++] = &param;
    param.eventCycle = distributionCount;
  }
  for (CAudioParamSubscriber* subscriber = param.firstSubscriber; subscriber; subscriber = subscriber->next) {
    if (!subscriber->matches(event->change)) continue;
    subscriber->eventList->appendEvent(event);
    *subscriber->changedFlag = true;
  }
}

bool CAudioParamCollector::growTouched() noexcept {
  const int capacity = touched.getCapacity();
  CBuffer<CAudioParam*, 48> grown;
  grown.allocinit(capacity + capacity / 2 + 1);
  // A refused allocation keeps the list as it is; the parameter then stays unlisted.
  if (!grown.getData()) return false;
  if (touchedCount > 0) std::memcpy(grown.getData(), touched.getData(), std::size_t(touchedCount) * sizeof(CAudioParam*));
  touched.moveFrom(grown);
  return true;
}

}  // namespace qen
