// The audio-side interface object: set-up and release, the parameter messages, the preset and
// registry requests, the undo records clients open and the undo history reports.
#include "Other/CParamInterfaceBase.h"

#include <pthread.h>

#include <utility>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamUpdateData.h"
#include "Core/CArray.h"
#include "Core/CHostCallDeferral.h"
#include "Core/CStructArray.h"
#include "Core/cptr.h"
#include "Other/CParamInterface.h"
#include "Other/CParamInterfaceMessage.h"
#include "Platform/CMainLoop.h"

namespace qen {

namespace {

using B = CParamInterfaceBase;

// Every message is handled under the undo history's lock, and a change under its parameter's too:
// what it tells the host (an edit, a touch, a port write) is told once those are let go.
template <CErrorCode (B::*Handler)()>
CErrorCode callEvent(CObject* object) {
  // Lives across the whole handler, so any locks the handler takes are released before this object
  // ends; a failure is rewrapped with the object's name.
  const CHostCallDeferral deferral;
  if (auto err = (static_cast<B*>(object)->*Handler)()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// A change record of group g of a parameter's values: first element 0, truncating, with the
// values' layout and item table, and their current elements when the group has any.
CAudioParamChangeData groupChange(const CAudioParamStorage& values, int g, void* source) {
  // Fields set by neither branch keep CAudioParamChangeData's defaults; that is the case for
  // undefined storage and for a group with no elements.
  CAudioParamChangeData change;
  change.group = g;
  change.first = 0;
  change.isTruncating = true;
  change.source = source;
  change.storageInfo = values.getInfo();
  change.data = &values.getData();
  // The new-layout record carries the default elements, not the current ones.
  if (g == CAudioParamStorage::NewLayoutGroup) {
    change.count = values.getDefElementCount();
    change.values = change.count > 0 ? values.getDefElements() : nullptr;
  } else if (values.getIsDefined() && values.getElementCount(g) > 0) {
    change.count = values.getElementCount(g);
    change.values = values.getGroupValues(g);
  }
  return change;
}

// A subscription's hand-off mark: 0 for no change, the group + 1 in the upper and the element
// in the lower half for one element, all bits for the whole parameter (several elements, a
// new layout, or two elements changed before the interface thread looked).
constexpr std::uint64_t WholeParamMark = ~std::uint64_t(0);

// Example: group 2, element 7 gives (3 << 32) | 7; markGroup returns 2 and markElement returns 7.
// Storing group + 1 keeps group 0, element 0 distinct from 0, which means no change.
std::uint64_t markOf(const CAudioParamChangeData& change) noexcept {
  // A truncating change, a layout change, a negative index or any count other than one cannot be
  // described by one element.
  if (change.group < 0 || change.group == CAudioParamStorage::NewLayoutGroup || change.first < 0 ||
      change.count != 1 || change.isTruncating)
    return WholeParamMark;
  return (std::uint64_t(std::uint32_t(change.group) + 1) << 32) | std::uint32_t(change.first);
}

int markGroup(std::uint64_t mark) noexcept { return int(mark >> 32) - 1; }
int markElement(std::uint64_t mark) noexcept { return int(mark & 0xFFFFFFFFu); }

// Adds a change to a mark without a lock: the same element stays itself, anything else widens
// the mark to the whole parameter.
void mergeMark(std::atomic<std::uint64_t>& mark, std::uint64_t change) noexcept {
  // Example: 0 merged with X gives X, X merged with X stays X, and X merged with Y gives all bits,
  // which then stays all bits. A failed compare_exchange reloads seen and the loop tries again.
  std::uint64_t seen = mark.load(std::memory_order_relaxed);
  while (!mark.compare_exchange_weak(seen, seen == 0 || seen == change ? change : WholeParamMark,
                                     std::memory_order_acq_rel, std::memory_order_relaxed)) {
  }
}

}  // namespace

// Each message name maps to a static trampoline that runs its member handler through callEvent.
void B::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("create-undo-data", &_onCreateUndoData);
  handlers.regEvent("remove-undo-data", &_onRemoveUndoData);
  handlers.regEvent("submit-undo-data", &_onSubmitUndoData);
  handlers.regEvent("request-undo-history", &_onRequestUndoHistory);
  handlers.regEvent("set-undo-history-pos", &_onSetUndoHistoryPos);
  handlers.regEvent("listen-param", &_onListenParam);
  handlers.regEvent("unlisten-param", &_onUnlistenParam);
  handlers.regEvent("change-param", &_onChangeParam);
  handlers.regEvent("reset-param", &_onResetParam);
  handlers.regEvent("listen-registry", &_onListenRegistry);
  handlers.regEvent("unlisten-registry", &_onUnlistenRegistry);
  handlers.regEvent("set-current-program", &_onSetCurrentProgram);
  handlers.regEvent("rename-preset", &_onRenamePreset);
  handlers.regEvent("activate-factory-preset", &_onActivateFactoryPreset);
  handlers.regEvent("activate-preset", &_onActivatePreset);
  handlers.regEvent("request-preset", &_onRequestPreset);
  handlers.regEvent("request-bank", &_onRequestBank);
  handlers.regEvent("set-default-preset", &_onSetDefaultPreset);
  handlers.regEvent("activate-default-preset", &_onActivateDefaultPreset);
  handlers.regEvent("exchange-shadow-preset", &_onExchangeShadowPreset);
  handlers.regEvent("update-shadow-preset", &_onUpdateShadowPreset);
}

// Every trampoline goes through callEvent, so every message gets the host-call deferral and the
// error wrapping.
CErrorCode B::_onCreateUndoData(CObject* o) { return callEvent<&B::onCreateUndoData>(o); }
CErrorCode B::_onRemoveUndoData(CObject* o) { return callEvent<&B::onRemoveUndoData>(o); }
CErrorCode B::_onSubmitUndoData(CObject* o) { return callEvent<&B::onSubmitUndoData>(o); }
CErrorCode B::_onRequestUndoHistory(CObject* o) { return callEvent<&B::onRequestUndoHistory>(o); }
CErrorCode B::_onSetUndoHistoryPos(CObject* o) { return callEvent<&B::onSetUndoHistoryPos>(o); }
CErrorCode B::_onListenParam(CObject* o) { return callEvent<&B::onListenParam>(o); }
CErrorCode B::_onUnlistenParam(CObject* o) { return callEvent<&B::onUnlistenParam>(o); }
CErrorCode B::_onChangeParam(CObject* o) { return callEvent<&B::onChangeParam>(o); }
CErrorCode B::_onResetParam(CObject* o) { return callEvent<&B::onResetParam>(o); }
CErrorCode B::_onListenRegistry(CObject* o) { return callEvent<&B::onListenRegistry>(o); }
CErrorCode B::_onUnlistenRegistry(CObject* o) { return callEvent<&B::onUnlistenRegistry>(o); }
CErrorCode B::_onSetCurrentProgram(CObject* o) { return callEvent<&B::onSetCurrentProgram>(o); }
CErrorCode B::_onRenamePreset(CObject* o) { return callEvent<&B::onRenamePreset>(o); }
CErrorCode B::_onActivateFactoryPreset(CObject* o) { return callEvent<&B::onActivateFactoryPreset>(o); }
CErrorCode B::_onActivatePreset(CObject* o) { return callEvent<&B::onActivatePreset>(o); }
CErrorCode B::_onRequestPreset(CObject* o) { return callEvent<&B::onRequestPreset>(o); }
CErrorCode B::_onRequestBank(CObject* o) { return callEvent<&B::onRequestBank>(o); }
CErrorCode B::_onSetDefaultPreset(CObject* o) { return callEvent<&B::onSetDefaultPreset>(o); }
CErrorCode B::_onActivateDefaultPreset(CObject* o) { return callEvent<&B::onActivateDefaultPreset>(o); }
CErrorCode B::_onExchangeShadowPreset(CObject* o) { return callEvent<&B::onExchangeShadowPreset>(o); }
CErrorCode B::_onUpdateShadowPreset(CObject* o) { return callEvent<&B::onUpdateShadowPreset>(o); }

// --- set-up and release ---

B::~CParamInterfaceBase() {
  // The waker is stopped before the listener tables its callback walks are cleared.
  handOffWaker.stop();
  registryListeners.clear();
  paramListeners.clear();
}

// Order: undo set-up, then the connector found by the attribute "base-connector", then the
// collector by "param-collector", whose environment the thread checks use. A failure returns at
// once and keeps whatever was set before it.
CErrorCode B::init() {
  if (auto err = CAudioParamUndo::init()) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CParamInterfaceBaseConnector*> foundConnector;
  if (auto err = findObjectByAttr(foundConnector, "base-connector", true))
    return QEN_ERR(std::move(err), getFullName(), "");
  connector = foundConnector;
  cptr<CAudioParamCollector*> foundCollector;
  if (auto err = findObjectByAttr(foundCollector, "param-collector", true))
    return QEN_ERR(std::move(err), getFullName(), "");
  setCollector(foundCollector);
  env = foundCollector->getEnv();
  return {};
}

// Notifiers are detached and the waker stopped before the connector loses its base object; after
// that, client messages fail in processClientData for lack of a base object.
void B::releaseListeners() {
  for (auto it = paramListeners.begin(); it != paramListeners.end(); ++it)
    it.value().setUpdateNotifier(nullptr, nullptr);
  for (auto it = registryListeners.begin(); it != registryListeners.end(); ++it)
    it.value().setUpdateNotifier(nullptr, nullptr);
  handOffWaker.stop();
  if (connector) connector->setBaseObject(nullptr);
  CAudioParamUndo::releaseListeners();
}

// Does nothing here. onChangeParam calls it once per element and open record, and finishParamEdits
// calls endParamEdit for each element recorded.
void B::beginParamEdit(CAudioParam*, int, int) {}

void B::endParamEdit(CAudioParam*, int, int) {}

// --- sending ---

void B::sendToClient(int clientId, CParamInterfaceMessage& message) {
  // Without a connector the message is dropped.
  if (!connector) return;
  CByteBuffer buffer;
  // The message is emptied into the buffer, and sendDataToClient takes the buffer's contents over.
  message.moveTo(buffer);
  connector->sendDataToClient(clientId, buffer);
}

// Layout: listener id, then a flag and the info, then a flag and the change record. Both flags
// clear tell the client the parameter has no info.
void B::sendParamInfoChange(int listenerId, const CAudioParamInfo* info, const CAudioParamChangeData* change) {
  CParamInterfaceMessage message("update-param-info");
  message.writeInt(listenerId);
  message.writeFlag(info != nullptr);
  if (info) message.check(info->store(message.getStream()));
  message.writeFlag(change != nullptr);
  if (change) message.check(change->store(message.getStream()));
  sendToClient(clientOf(listenerId), message);
}

void B::sendParamChange(int listenerId, const CAudioParamChangeData& change) {
  CParamInterfaceMessage message("update-param");
  message.writeInt(listenerId);
  message.check(change.store(message.getStream()));
  sendToClient(clientOf(listenerId), message);
}

B::CParamListener::~CParamListener() { setUpdateNotifier(nullptr, nullptr); }

// False until init has set the environment.
bool B::isProcessingThread() const noexcept {
  return env && env->isAudioThread();
}

// Returns false only on the main thread when it is not the processing thread; otherwise true,
// whether or not a waker ran.
bool B::handOffToInterfaceThread() noexcept {
  // A host may also start and end processing on its processing thread (Ardour does when it
  // changes an instance's buses), before that thread ever processed.
  if (!isProcessingThread() && CMainLoop::getMain().isMainThread()) return false;
  // Sending would lock the connector even with nobody connected. Before the waker starts no
  // interface listens: what was marked goes out when one does.
  if (handOffWaker.isStarted()) handOffWaker.wake();
  return true;
}

// On the processing thread the change only widens the mark; on any other thread it goes out at
// once, with the info when the layout changed.
void B::CParamListener::onUpdate(const CUpdateData* data) {
  const auto* update = static_cast<const CAudioParamUpdateData*>(data);
  if (!update || !update->change || !owner) return;
  if (owner->isProcessingThread()) {
    // The message and its delivery take the heap and the interface's locks: the interface
    // thread sends the values instead, as they are when it looks.
    mergeMark(handOffMark, markOf(*update->change));
    owner->handOffWaker.wake();
    return;
  }
  if (update->change->group == CAudioParamStorage::NewLayoutGroup)
    owner->sendParamInfoChange(listenerId, param->getInfo(), update->change);
  else
    owner->sendParamChange(listenerId, *update->change);
}

// --- parameter messages ---

CErrorCode B::onListenParam() {
  // Message: parameter name, then the listener id the client chose. The answer is the info and the
  // full state, or a single info message with neither part when the parameter has no info.
  CString name;
  int id = 0;
  CErrorCode err = messageReader.readString(name);
  if (!err) err = messageReader.readInt32(id);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  CAudioParamCollector* const collector = getCollector();
  if (!collector) return {};
  CSyncKeeper keeper(getUndoSync());
  // A listener id already in use is left as it is, and nothing more is sent for it.
  if (paramListeners.findNode(id)) return {};
  CParamListener& listener = paramListeners[id];
  CAudioParam* const param = collector->getParam(name);
  listener.bind(this, param, id);
  // Started with the first subscription; the immediate wake sends anything marked before the waker
  // ran.
  if (!handOffWaker.isStarted() && handOffWaker.start([this] { sendHandedOffChanges(); })) handOffWaker.wake();
  // The state sent below is read under this lock.
  CAudioParamSync sync(param, nullptr);
  listener.setUpdateNotifier(collector, param);
  if (!param->getInfo()) {
    sendParamInfoChange(id, nullptr, nullptr);
    return {};
  }
  sendParamState(id, param, sync);
  return {};
}

// Full state: the info with the default elements as a new-layout record, then each group's current
// values as truncating records, so the client can rebuild everything from these messages alone.
void B::sendParamState(int listenerId, CAudioParam* param, CAudioParamSync& sync) {
  const CAudioParamStorage& values = sync.getStorage();
  const CAudioParamChangeData defaults = groupChange(values, CAudioParamStorage::NewLayoutGroup, this);
  sendParamInfoChange(listenerId, param->getInfo(), &defaults);
  for (int g = 0; g < values.getGroupCount(); ++g) sendParamChange(listenerId, groupChange(values, g, this));
}

// Marks are taken under the undo lock, which also resets them, and sent afterwards under each
// parameter's lock alone. Each parameter sends either one element or its full state.
void B::sendHandedOffChanges() {
  struct CMarked {
    int id;
    CAudioParam* param;
    std::uint64_t mark;
  };
  CStructArray<CMarked, 32> marked;
  {
    CSyncKeeper keeper(getUndoSync());
    for (auto it = paramListeners.begin(); it != paramListeners.end(); ++it)
      if (const std::uint64_t mark = it.value().takeHandOffMark())
        marked.add(CMarked{it.key(), it.value().getParam(), mark});
  }
  // Sent as any other change is, under the parameter's lock alone.
  for (int i = 0; i < marked.getItemCount(); ++i) {
    const CMarked& item = marked[i];
    CAudioParamSync sync(item.param, nullptr);
    if (!item.param->getInfo()) continue;
    const CAudioParamStorage& values = sync.getStorage();
    const int g = markGroup(item.mark), e = markElement(item.mark);
    // Falls back to the full state when the layout shrank meanwhile. Example: a mark for group 1,
    // element 3, against a group 1 that now holds 2 elements gives 3 ≥ 2, so the full state is
    // sent.
    if (item.mark == WholeParamMark || g >= values.getGroupCount() || e >= values.getElementCount(g)) {
      sendParamState(item.id, item.param, sync);
      continue;
    }
    CAudioParamChangeData change;
    change.group = g;
    change.first = e;
    change.count = 1;
    change.isTruncating = false;
    change.source = this;
    change.storageInfo = values.getInfo();
    // Points at element e: e × esize past the group's start, e.g. 3 × 8 = 24 for e = 3 and esize
    // 8.
    change.values = values.getGroupValues(g) + std::int64_t(e) * values.getInfo().esize;
    change.data = &values.getData();
    sendParamChange(item.id, change);
  }
  // Runs on every wake, even when no parameter was marked.
  sendHandedOffExtras();
}

// Message: the listener id. An unknown id is ignored; the notifier is detached before the node is
// erased.
template <class L>
CErrorCode B::endSubscription(CMap<int, L>& table) {
  int id = 0;
  if (auto err = messageReader.readInt32(id)) return QEN_ERR(std::move(err), getFullName(), "");
  CSyncKeeper keeper(getUndoSync());
  auto* node = table.findNode(id);
  if (!node) return {};
  node->value.setUpdateNotifier(nullptr, nullptr);
  table.eraseNode(node);
  return {};
}

CErrorCode B::onUnlistenParam() {
  if (auto err = endSubscription(paramListeners)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CAudioParamUndoData* B::findOpenRecord(int undoId) const {
  auto* node = openRecords.findNode(undoId);
  return node ? node->value.get() : nullptr;
}

// Message: listener id, undo record id, change record. The change is dropped without an error when
// the listener is unknown, the parameter has no info, or the record's storage layout differs from
// the parameter's.
CErrorCode B::onChangeParam() {
  int id = 0, undoId = 0;
  CAudioParamChangeData change;
  CAudioParamChangeData::CLoader loader;
  CErrorCode err = CParamInterfaceMessage::readInts(messageReader, {&id, &undoId});
  if (!err) err = loader.load(messageReader, change, this);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  CSyncKeeper keeper(getUndoSync());
  auto* node = paramListeners.findNode(id);
  if (!node) return {};
  CAudioParam* const param = node->value.getParam();
  CAudioParamSync sync(param, nullptr);
  const CAudioParamInfo* info = param->getInfo();
  if (!info || change.storageInfo != info->storageInfo) return {};
  CAudioParamUndoData* const record = findOpenRecord(undoId);
  if (record) {
    // An element is announced to the host once per record.
    CAudioParamUndoData::CEditItems& touched = record->parameters[param->getName()].editItems;
    // The loop counts in 64 bits, so first + count cannot overflow int.
    for (std::int64_t e = change.first; e < std::int64_t(change.first) + change.count; ++e) {
      const std::int64_t key = CAudioParamUndoData::editKey(change.group, int(e));
      if (touched.findNode(key)) continue;
      beginParamEdit(param, change.group, int(e));
      touched[key] = param;
    }
  }
  param->touchPresetName(sync, change.group, record);
  // An unknown undo id gives a null record, so the change is applied without being recorded.
  param->setElements(change, &sync, CAudioParamDist(record, nullptr, false));
  return {};
}

// Message: listener id, group, element, undo record id, and a nonzero int that passes true as the
// last reset argument.
CErrorCode B::onResetParam() {
  int id = 0, group = 0, element = 0, undoId = 0, firstDefault = 0;
  if (auto err = CParamInterfaceMessage::readInts(messageReader, {&id, &group, &element, &undoId, &firstDefault}))
    return QEN_ERR(std::move(err), getFullName(), "");
  CSyncKeeper keeper(getUndoSync());
  auto* node = paramListeners.findNode(id);
  if (!node) return {};
  CAudioParam* const param = node->value.getParam();
  CAudioParamSync sync(param, nullptr);
  if (param->getInfo())
    param->resetElement(group, element, &sync, CAudioParamDist(findOpenRecord(undoId), nullptr, false),
                        firstDefault != 0);
  return {};
}

// --- registries and presets ---

B::CRegistryListener::~CRegistryListener() { setUpdateNotifier(nullptr, nullptr); }

// Each update of the registry resends only the user preset list.
void B::CRegistryListener::onUpdate(const CUpdateData*) {
  if (owner) owner->sendRegistryChange(registry, listenerId, false);
}

// An unknown listener id sends nothing.
void B::sendRegistryChange(int listenerId, bool factory) {
  auto* node = registryListeners.findNode(listenerId);
  if (node) sendRegistryChange(node->value.getRegistry(), listenerId, factory);
}

// Factory lists are sent only for a master registry. Layout: listener id, factory flag, registry
// id, current index, count, names.
void B::sendRegistryChange(CAudioParamRegistry* registry, int listenerId, bool factory) {
  if (!registry || (factory && !registry->getIsMaster())) return;
  CStructArray<CString, 32> names;
  int current = -1;
  registry->getPresetNames(factory, names, current);
  CParamInterfaceMessage message("update-registry");
  message.writeInt(listenerId);
  message.writeFlag(factory);
  message.writeString(registry->getId());
  message.writeInt(current);
  message.writeInt(names.getItemCount());
  for (int i = 0; i < names.getItemCount(); ++i) message.writeString(names[i]);
  sendToClient(clientOf(listenerId), message);
}

// Fails for an unknown id, and also for a listener bound to a null registry, as one is when its
// name was unknown.
CErrorCode B::getRegistry(int listenerId, CAudioParamRegistry*& registry) {
  CSyncKeeper keeper(getUndoSync());
  auto* node = registryListeners.findNode(listenerId);
  if (!node)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CParamInterfaceBase_getRegistry_NoParamRegistry No param registry object '%1' found.",
                   CString::itos(listenerId));
  registry = node->value.getRegistry();
  if (!registry)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CParamInterfaceBase_getRegistry_ParamRegistryNULL Param registry object '%1' is NULL.",
                   CString::itos(listenerId));
  return {};
}

CErrorCode B::getRegistry(CInputStream& stream, CAudioParamRegistry*& registry) {
  int id = 0;
  if (auto err = stream.readInt32(id)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = getRegistry(id, registry)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode B::onListenRegistry() {
  CString name;
  int id = 0;
  CErrorCode err = messageReader.readString(name);
  if (!err) err = messageReader.readInt32(id);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  CAudioParamCollector* const collector = getCollector();
  CAudioParamRegistry* registry = nullptr;
  {
    CSyncKeeper keeper(getUndoSync());
    if (registryListeners.findNode(id)) return {};
    // A name the collector does not know still gets a listener, bound to null; later requests to
    // it fail in getRegistry.
    registry = collector ? collector->getRegistry(name) : nullptr;
    CRegistryListener& listener = registryListeners[id];
    listener.bind(this, registry, id);
    if (registry) listener.setUpdateNotifier(registry, nullptr);
  }
  // The lists are read under the registry's lock, which is taken before the undo mutex
  // elsewhere (a program switch exchanges undo histories under it): so not under ours.
  sendRegistryChange(registry, id, false);
  // The factory list follows the user list and is skipped for a registry that is not the master.
  sendRegistryChange(registry, id, true);
  return {};
}

CErrorCode B::onUnlistenRegistry() {
  if (auto err = endSubscription(registryListeners)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode B::onSetCurrentProgram() {
  CAudioParamRegistry* registry = nullptr;
  int program = 0;
  CErrorCode err = getRegistry(messageReader, registry);
  if (!err) err = messageReader.readInt32(program);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  registry->setCurrentProgram(program, this);
  return {};
}

CErrorCode B::onRenamePreset() {
  CAudioParamRegistry* registry = nullptr;
  int index = 0;
  CString name;
  CErrorCode err = getRegistry(messageReader, registry);
  if (!err) err = messageReader.readInt32(index);
  if (!err) err = messageReader.readString(name);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  registry->setPresetName(index, name, this);
  return {};
}

CErrorCode B::onActivateFactoryPreset() {
  CAudioParamRegistry* registry = nullptr;
  int index = 0;
  CErrorCode err = getRegistry(messageReader, registry);
  if (!err) err = messageReader.readInt32(index);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  registry->activateFactoryPreset(index);
  return {};
}

CErrorCode B::onActivatePreset() {
  CAudioParamRegistry* registry = nullptr;
  int group = 0;
  CErrorCode err = getRegistry(messageReader, registry);
  if (!err) err = messageReader.readInt32(group);
  if (!err) err = registry->activatePreset(messageReader, false, group);
  if (!err) return {};
  // The sender learns only that the preset was refused; why goes to the log.
  CErrorCode refused = QEN_ERR(std::move(err), getFullName(), "");
  refused->echoLines();
  return refused;
}

// Layout: listener id, the requester's tag, a preset flag, then the preset or the whole bank as
// the registry writes them into the stream.
void B::sendRegistryData(CAudioParamRegistry* registry, int listenerId, int tag, bool factory, bool preset, int index,
                         int group) {
  CParamInterfaceMessage message("registry-data");
  message.writeInt(listenerId);
  message.writeInt(tag);
  message.writeInt(preset ? 1 : 0);
  if (preset)
    message.check(registry->acquirePreset(factory, index, group, message.getStream()));
  else
    message.check(registry->acquireBank(factory, message.getStream()));
  sendToClient(clientOf(listenerId), message);
}

CErrorCode B::onRequestPreset() {
  int id = 0, tag = 0, factory = 0, index = 0, group = 0;
  CAudioParamRegistry* registry = nullptr;
  CErrorCode err = CParamInterfaceMessage::readInts(messageReader, {&id, &tag, &factory, &index, &group});
  if (!err) err = getRegistry(id, registry);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  sendRegistryData(registry, id, tag, factory != 0, true, index, group);
  return {};
}

CErrorCode B::onRequestBank() {
  int id = 0, tag = 0, factory = 0;
  CAudioParamRegistry* registry = nullptr;
  CErrorCode err = CParamInterfaceMessage::readInts(messageReader, {&id, &tag, &factory});
  if (!err) err = getRegistry(id, registry);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  sendRegistryData(registry, id, tag, factory != 0, false, 0, 0);
  return {};
}

CErrorCode B::onSetDefaultPreset() {
  CAudioParamRegistry* registry = nullptr;
  if (auto err = getRegistry(messageReader, registry)) return QEN_ERR(std::move(err), getFullName(), "");
  registry->setDefaultPreset(messageReader);
  return {};
}

CErrorCode B::runOnRegistry(void (CAudioParamRegistry::*operation)()) {
  CAudioParamRegistry* registry = nullptr;
  if (auto err = getRegistry(messageReader, registry)) return QEN_ERR(std::move(err), getFullName(), "");
  (registry->*operation)();
  return {};
}

CErrorCode B::onActivateDefaultPreset() {
  if (auto err = runOnRegistry(&CAudioParamRegistry::activateDefaultPreset))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode B::onExchangeShadowPreset() {
  if (auto err = runOnRegistry(&CAudioParamRegistry::exchangeShadowPreset))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode B::onUpdateShadowPreset() {
  if (auto err = runOnRegistry(&CAudioParamRegistry::updateShadowPreset))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- undo records and history ---

void B::reportUndoChange() { updateUndoHistory(-1); }

// clientId -1 sends the history to every client; reportUndoChange uses that value.
void B::updateUndoHistory(int clientId) {
  CStructArray<CString, 32> names;
  int position = 0;
  getUndoHistory(names, position);
  CParamInterfaceMessage message("update-undo-history");
  message.writeInt(position);
  message.writeInt(names.getItemCount());
  for (int i = 0; i < names.getItemCount(); ++i) message.writeString(names[i]);
  sendToClient(clientId, message);
}

// Ends each element edit begun for this record, with the group and element taken back out of the
// edit key.
void B::finishParamEdits(CAudioParamUndoData* record) {
  CArray<CAudioParamUndoData::CEditItems*, 32> maps;
  record->getAllEditItems(maps);
  for (int i = 0; i < maps.getItemCount(); ++i)
    for (auto it = maps[i]->begin(); it != maps[i]->end(); ++it)
      endParamEdit(it.value(), CAudioParamUndoData::editKeyGroup(it.key()),
                   CAudioParamUndoData::editKeyElement(it.key()));
}

// Message: record id, name, combinable flag, combine id. An open record with the same id is
// replaced.
CErrorCode B::onCreateUndoData() {
  int id = 0, combinable = 0, combineId = 0;
  CString name;
  CErrorCode err = messageReader.readInt32(id);
  if (!err) err = messageReader.readString(name);
  if (!err) err = CParamInterfaceMessage::readInts(messageReader, {&combinable, &combineId});
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  auto* record = new CAudioParamUndoData;
  if (!record) return {};
  record->name = name;
  record->isCombinable = combinable != 0;
  record->combineId = combineId;
  CSyncKeeper keeper(getUndoSync());
  openRecords[id] = record;
  return {};
}

// The record's edits are ended and the record is discarded without entering the history.
CErrorCode B::onRemoveUndoData() {
  int id = 0;
  if (auto err = messageReader.readInt32(id)) return QEN_ERR(std::move(err), getFullName(), "");
  CSyncKeeper keeper(getUndoSync());
  auto* node = openRecords.findNode(id);
  if (!node) return {};
  finishParamEdits(node->value);
  openRecords.eraseNode(node);
  return {};
}

// Message: record id, then a name that replaces the record's name unless it is empty.
CErrorCode B::onSubmitUndoData() {
  int id = 0;
  CString name;
  CErrorCode err = messageReader.readInt32(id);
  if (!err) err = messageReader.readString(name);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  CSyncKeeper keeper(getUndoSync());
  auto* node = openRecords.findNode(id);
  if (!node) return {};
  finishParamEdits(node->value);
  if (!name.isEmpty()) node->value->name = name;
  // Detached from the map before the node is erased, so the erase leaves the record alive for
  // addUndoData, which is given the held lock's keeper.
  CAudioParamUndoData* const record = node->value.detach();
  openRecords.eraseNode(node);
  addUndoData(record, &keeper);
  return {};
}

CErrorCode B::onRequestUndoHistory() {
  int clientId = 0;
  if (auto err = messageReader.readInt32(clientId)) return QEN_ERR(std::move(err), getFullName(), "");
  updateUndoHistory(clientId);
  return {};
}

CErrorCode B::onSetUndoHistoryPos() {
  int position = 0;
  if (auto err = messageReader.readInt32(position)) return QEN_ERR(std::move(err), getFullName(), "");
  // The position is passed on as read, with true as the second argument.
  setUndoHistoryPos(position, true);
  return {};
}

}  // namespace qen
