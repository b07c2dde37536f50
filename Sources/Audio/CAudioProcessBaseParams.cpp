// The base process's parameters: registration of private copies, subscription, the per-block
// application of received events with the flag words, and internal events.
#include "Audio/CAudioEvent.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamSubscriber.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessEnv.h"

namespace qen {

// Looks up the allocation definition registered under index and hands it to the overload below.
// With no process definition or no node for the index, nothing happens: out keeps whatever it held
// before, unlike the overload, which sets out to null first.
void CAudioProcessBase::allocateParam(int index, CAudioParamStorageP*& out, int* flag) {
  if (!def) return;
  const auto* node = def->getAllocDefs().findNode(index);
  if (node) allocateParam(node->value, out, flag);
}

// Sets out to null before anything else, so each refused registration reports null. The full name
// is the process name, a dot and the slot's parameter name; an unnamed process yields a name
// starting with the dot. A parameter counts as global only when a collector exists and it either
// remaps that full name or the parameter definition marks it global.
void CAudioProcessBase::allocateParam(const CAudioParamAllocDef* slot, CAudioParamStorageP*& out, int* flag) {
  out = nullptr;
  const CString fullName = (name ? *name : CString::EmptyString) + "." + slot->getParamName();
  CAudioParamCollector* const collector = env ? env->collector : nullptr;
  const CAudioParamDef* paramDef = def ? def->findParamDef(slot->getParamName()) : nullptr;
  const bool isGlobal =
      collector && (collector->isParamRemapped(fullName) || (paramDef && paramDef->getParamInfo().isGlobal));

  if (isGlobal) {
    CAudioParam* const param = collector->getParamRemapped(fullName);
    // A global parameter is keyed by its CAudioParam pointer. When this process has already
    // registered it, the caller's flag word joins the existing record instead of subscribing a
    // second time. If that flag record cannot be stored, out stays null.
    if (auto* node = regParams.findNode(static_cast<void*>(param))) {
      if (addParamFlag(node->value, flag)) out = &node->value.storage;
      return;
    }
    // On first registration the record is stored and subscribed. The storage is still returned
    // when subscribing fails, because subscribe only logs that failure.
    CRegParam& reg = insertParam(param, flag);
    reg.storage.param = param;
    subscribe(param, reg.storage, slot->getUseAllGroups(), slot->getUseAllElements());
    out = &reg.storage;
    return;
  }

  // A local parameter has no CAudioParam, so the address of a slot in localKeys serves as its map
  // key.
  int* const key = takeLocalKey();
  if (!key) return;
  CRegParam& reg = insertParam(key, flag);
  // A local parameter names no parameter: its reference holds its key.
  reg.storage.param = reinterpret_cast<CAudioParam*>(key);
  // Without a parameter definition the storage copies no parameter info. A group or element index
  // of -1 tells the copy to cover all groups or all elements.
  if (paramDef)
    reg.storage.copyParamInfo(paramDef->getParamInfo(), slot->getUseAllGroups() ? -1 : groupIndex,
                              slot->getUseAllElements() ? -1 : elementIndex);
  out = &reg.storage;
}

// Binds a storage directly to the remapped parameter. No record or flag word is created, so
// processEvents never sets flags for it. Without a collector the storage is left untouched.
void CAudioProcessBase::attachParamByName(const CString& paramName, CAudioParamStorageP& storage, bool allGroups,
                                          bool allElements) {
  if (!env || !env->collector) return;
  CAudioParam* const param = env->collector->getParamRemapped(paramName);
  storage.param = param;
  subscribe(param, storage, allGroups, allElements);
}

void CAudioProcessBase::subscribe(CAudioParam* param, CAudioParamStorage& storage, bool allGroups, bool allElements) {
  // The subscriber is given this process's event list, the storage and eventsPending, so a change
  // can queue an event and mark the process pending.
  CAudioParamSubscriber* const subscriber = param->registerSubscriber(
      &events, &storage, &eventsPending, allGroups ? -1 : groupIndex, allElements ? -1 : elementIndex);
  if (!subscriber) {
    logLine("Unable to allocate memory for a parameter subscription; the process does not follow the parameter.");
    return;
  }
  // Each new subscriber is pushed onto the front of the process's list, so the list runs newest
  // first.
  subscriber->nextInProcess = subscribers;
  subscribers = subscriber;
}

// Finds or creates the record for key, and its first flag word takes the caller's flag. The word
// also goes into flagWords so that setParamFlags can clear it. A failed add is detected by the
// item count staying the same; registration goes on anyway.
CAudioProcessBase::CRegParam& CAudioProcessBase::insertParam(void* key, int* flag) {
  CRegParam& reg = regParams[key];
  reg.firstFlag.flag = flag;
  const int count = flagWords.getItemCount();
  flagWords.add(flag);
  if (flagWords.getItemCount() == count)
    logLine("Unable to allocate memory for a parameter flag word; the flag word is not cleared after updates.");
  return reg;
}

bool CAudioProcessBase::addParamFlag(CRegParam& reg, int* flag) {
  auto* record = new CRegParamFlag;
  const int count = flagWords.getItemCount();
  if (record) flagWords.add(flag);
  if (!record || flagWords.getItemCount() == count) {
    delete record;
    logLine("Unable to allocate memory for a parameter flag word; the registration was refused.");
    return false;
  }
  record->flag = flag;
  // The new record goes right after firstFlag, so the chain reads first flag, newest, then older
  // ones.
  record->next = reg.firstFlag.next.detach();
  reg.firstFlag.next = record;
  return true;
}

int* CAudioProcessBase::takeLocalKey() {
  // Refuses at MaxLocalParams or when localKeys cannot grow; the key count only rises after a
  // successful resize.
  if (localKeyCount >= MaxLocalParams || !localKeys.resize(localKeyCount + 1)) {
    logLine("A process has at most 256 local parameters; the registration was refused.");
    return nullptr;
  }
  return &localKeys[localKeyCount++];
}

void CAudioProcessBase::processEvents() noexcept {  // audio thread
  // The block duration in seconds, e.g. 512 samples at 48000 Hz is about 0.0107 s. An internal
  // event fires only in a block that starts with its time at or below zero. Example: 0.02 s
  // becomes 0.0093, then -0.0014, and fires in the third block. The variable previous tracks the
  // last kept node so removeItem can unlink the current one.
  const double elapsed = blockLength / inputSampleRate;
  CInternalEvent* previous = nullptr;
  for (CInternalEvent* event = intEvents.getHead(); event;) {
    CInternalEvent* const next = event->next;
    if (event->time > 0.0) {
      event->time -= elapsed;
      previous = event;
    } else {
      *event->flag = true;
      intEvents.removeItem(event, previous);
    }
    event = next;
  }

  // Events for parameters this process never registered are skipped. The mask sets bit (group &
  // 31), so group 3 gives 0x8 and group 35 gives 0x8 as well. A new layout sets AllGroupsChanged,
  // and every flag word on the record receives the mask.
  if (regParams.count > 0) {
    for (CAudioEventListItem* item = events.getHead(); item; item = item->next) {
      const CAudioEvent& event = *item->event;
      auto* node = regParams.findNode(static_cast<void*>(event.param));
      if (!node) continue;
      node->value.storage.setElements(event.change);
      const int group = event.change.group;
      const int mask = group == CAudioParamStorage::NewLayoutGroup ? AllGroupsChanged : int(1u << (group & 31));
      for (CRegParamFlag* record = &node->value.firstFlag; record; record = record->next) *record->flag |= mask;
      paramsChanged = true;
      paramEventsApplied = true;
    }
    // The queue is cleared only when parameters are registered; otherwise events stay queued and
    // keep eventsPending true.
    events.clear();
  }

  // update runs while the flag words still describe this block. They are then zeroed, so the next
  // block's flags show only that block's changes.
  update();
  if (paramsChanged) {
    paramsChanged = false;
    setParamFlags(0);
  }
  paramEventsApplied = false;
  inputChanged = false;
  // Internal events that have not fired keep the process pending.
  eventsPending = !events.isEmpty() || !intEvents.isEmpty();
}

void CAudioProcessBase::setParamFlags(int value) noexcept {  // audio thread
  for (int i = 0; i < flagWords.getItemCount(); ++i) *flagWords[i] = value;
}

// Returns false only while configCounter is positive. Otherwise it returns true and processes
// events at most once per sub-block, since eventsTakenAt records the serial. The value of changing
// is taken before processEvents because that call empties the queue and removes the internal
// events that were due.
bool CAudioProcessBase::takeEventsBeforePass(int length) noexcept {  // audio thread
  if (configCounter > 0) return false;
  if (!eventsPending || areEventsTakenForSubBlock()) return true;
  const bool changing = env && isChangedByEvents();
  if (env) eventsTakenAt = env->subBlockSerial;
  blockLength = length;
  isPassKeptByUpdate = false;
  processEvents();
  // Counted as acquireInputWork counts a block that takes events, unless the update said that
  // the pass stays as it is.
  if (changing && !isPassKeptByUpdate) ++env->stateChanges;
  return true;
}

bool CAudioProcessBase::isChangedByEvents() const noexcept {  // audio thread
  return !events.isEmpty() || isInternalEventDue();
}

// The check !(time > 0.0) also treats a NaN time as due.
bool CAudioProcessBase::isInternalEventDue() const noexcept {  // audio thread
  if (areEventsTakenForSubBlock()) return false;
  for (const CInternalEvent* event = intEvents.getHead(); event; event = event->next)
    if (!(event->time > 0.0)) return true;
  return false;
}

// Counts down the internal events of a sub-block that was passed without taking events. It does
// nothing when events were taken, because processEvents already subtracted that length.
void CAudioProcessBase::countDownPassedSubBlock(int length) noexcept {  // audio thread
  if (!intEvents.getHead() || areEventsTakenForSubBlock()) return;
  const double elapsed = length / inputSampleRate;
  for (CInternalEvent* event = intEvents.getHead(); event; event = event->next) event->time -= elapsed;
}

// Returns false when the pool is exhausted. Setting eventsPending makes the next
// takeEventsBeforePass process the list. The flag pointer must stay valid until the event fires or
// is cleared.
bool CAudioProcessBase::addIntEvent(double time, bool* flag) noexcept {  // audio thread
  CInternalEvent* const event = intEvents.allocateItem();
  if (!event) {
    logLine("A process has at most 1024 internal events pending; the event was refused.");
    return false;
  }
  event->time = time;
  event->flag = flag;
  eventsPending = true;
  return true;
}

// Queued parameter events still keep the process pending.
void CAudioProcessBase::clearIntEvents() noexcept {  // audio thread
  intEvents.clear();
  eventsPending = !events.isEmpty();
}

bool CAudioProcessBase::reserveIntEvents(int count) noexcept { return intEvents.reserve(count); }

// Walks the whole list, so the cost grows with the number of pending events.
int CAudioProcessBase::getIntEventCount() const noexcept {
  int n = 0;
  for (const CInternalEvent* event = intEvents.getHead(); event; event = event->next) ++n;
  return n;
}

}  // namespace qen
