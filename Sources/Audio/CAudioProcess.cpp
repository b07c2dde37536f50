// The container process: child entries, run-time states, the per-block work, and the making
// and deleting of child processes as links come and go.
#include "Audio/CAudioProcess.h"

#include "Audio/CAudioEvent.h"
#include "Audio/CAudioProcessBypassState.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkState.h"
#include "Audio/CAudioProcessLinkStateDef.h"

namespace qen {

namespace {

// Appends object (null when memory was exhausted) to owners, which then own it, and returns
// it; null, with the object deleted, when the array cannot grow.
template <class T>
T* appendOwned(CInitArray<CPtrKeeper<T*>, 32>& owners, T* object) {
  // The keeper owns the object until the array takes it. If the object is null or the array cannot
  // grow, the keeper deletes it on return.
  CPtrKeeper<T*> keeper(object);
  const int count = owners.getItemCount();
  if (keeper) owners.add(keeper.get());
  // Growth is detected by comparing counts before and after the add.
  if (owners.getItemCount() == count) return nullptr;
  // The array now holds the pointer, so the keeper releases it without deleting.
  return keeper.detach();
}

}  // namespace

CAudioProcess::CAudioProcess() {
  hasOwnOutput = false;
  routesTakeInputs = true;
}

CAudioProcess::~CAudioProcess() = default;

const CString& CAudioProcess::ownName() const noexcept { return name ? *name : CString::EmptyString; }

CErrorCode CAudioProcess::init() {
  // Only a container definition supplies child, link-state and bypass-state lists; any other
  // definition fails init.
  const auto* containerDef = dynamic_cast<const CAudioProcessDef*>(def);
  if (!containerDef)
    return QEN_ERR({}, ownName(),
                   "@qenstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class supplied.");
  const auto& processDefs = containerDef->getProcessDefs();
  for (int i = 0; i < processDefs.getItemCount(); ++i) {
    const CAudioProcessDefBase* sub = processDefs[i];
    // Prototype definitions get no child entry.
    if (sub->getIsPrototype()) continue;
    const CString& fullName = sub->getFullName();
    // The child name is the part after the last dot. For example, "main.eq.low" gives "low".
    const CString childName = fullName.substr(fullName.rfindChar('.') + 1);
    // The first child that fails stops init; children added before it stay.
    if (auto err = addProcess(sub, childName)) return QEN_ERR(std::move(err), ownName(), "");
  }
  const auto& linkStateDefs = containerDef->getLinkStateDefs();
  // Link and bypass states are added after every child entry exists.
  for (int i = 0; i < linkStateDefs.getItemCount(); ++i) addLinkState(linkStateDefs[i]);
  const auto& bypassStateDefs = containerDef->getBypassStateDefs();
  for (int i = 0; i < bypassStateDefs.getItemCount(); ++i) addBypassState(bypassStateDefs[i]);
  return {};
}

CErrorCode CAudioProcess::addProcess(const CAudioProcessDefBase* childDef, const CString& childName) {
  // A duplicate name is rejected before anything is allocated.
  if (processesByName.findNode(childName))
    return QEN_ERR({}, ownName(), "@qenstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.",
                   childName);
  CPtrKeeper<CProcessDef*> entry(new CProcessDef);
  const int count = processes.getItemCount();
  if (entry) processes.add(entry.get());
  // Growth is checked as in appendOwned; when the add fails, the keeper deletes the entry.
  if (processes.getItemCount() == count)
    return QEN_ERR({}, ownName(), "@qenstr_CAudioProcess_addProcess_NoMemory Unable to allocate memory for a child process.");
  // For example, container "main" and child "eq" give "main.eq".
  entry->fullName = ownName() + "." + childName;
  entry->isNode = childDef->getTag() == NodeTag;
  entry->def = childDef;
  // The name map takes ownership of the entry, and processes holds the same pointer.
  processesByName[childName] = entry.detach();
  // The next update rebuilds the links, which decide which children run.
  linksDirty = true;
  return {};
}

void CAudioProcess::removeProcess(const CString& childName) {
  auto* node = processesByName.findNode(childName);
  if (!node) return;
  // Removal only marks the entry: it stays in both maps, but findProcess no longer returns it.
  node->value->isWanted = false;
  ++removalCount;
  linksDirty = true;
}

void CAudioProcess::addLinkState(const CAudioProcessLinkStateDef* stateDef) {
  CAudioProcessLinkState* const state = appendOwned(linkStates, new CAudioProcessLinkState(stateDef, groupIndex));
  if (!state) {
    logLine("Unable to allocate memory for a link state; its links never exist.");
    return;
  }
  // The link state's parameter name is used as given, while bypass states expand theirs relative
  // to this process's name.
  attachParamByName(stateDef->getParamName(), state->storage, false, false);
  linksDirty = true;
}

void CAudioProcess::addBypassState(const CAudioProcessBypassStateDef* stateDef) {
  CAudioProcessBypassState* const state = appendOwned(bypassStates, new CAudioProcessBypassState(stateDef, groupIndex));
  if (!state) {
    logLine("Unable to allocate memory for a bypass state; nothing is bypassed by it.");
    return;
  }
  attachParamByName(CAudioProcessDefBase::expandParamName(stateDef->getParamName(), ownName()), state->storage, false,
                    false);
  if (!stateDef->getAndParamName().isEmpty())
    attachParamByName(CAudioProcessDefBase::expandParamName(stateDef->getAndParamName(), ownName()),
                      state->andStorage, false, false);
  // The state is indexed by its id so that isProcessBypassed and isProcessLinkBypassed can find
  // it.
  bypassStatesById[stateDef->getId()] = state;
  linksDirty = true;
}

CAudioProcess::CProcessDef* CAudioProcess::getEntry(const CString& childName) const {
  auto* node = processesByName.findNode(childName);
  return node ? node->value.get() : nullptr;
}

CAudioProcess::CProcessDef* CAudioProcess::findProcess(const CString& childName) const {
  CProcessDef* entry = getEntry(childName);
  // Null for an unknown name, for an entry marked removed, and for a child bypassed in this
  // element.
  return entry && entry->isWanted && !isProcessBypassed(entry->def) ? entry : nullptr;
}

bool CAudioProcess::isProcessBypassed(const CAudioProcessDefBase* childDef) const {
  auto* node = bypassStatesById.findNode(childDef->getBypassStateId());
  // A child whose bypass id matches no state is never bypassed.
  return node && node->value->isEnabled(elementIndex);
}

bool CAudioProcess::isProcessLinkBypassed(const CAudioProcessLinkDef* linkDef) const {
  const auto& ids = linkDef->getBypassStateIds();
  for (int i = 0; i < ids.getItemCount(); ++i) {
    auto* node = bypassStatesById.findNode(ids[i]);
    // One enabled state among the link's ids is enough to bypass the link.
    if (node && node->value->isEnabled(elementIndex)) return true;
  }
  return false;
}

void CAudioProcess::update() {  // audio thread
  // Each queued event is matched by parameter pointer against every link state and bypass state.
  for (CAudioEventListItem* item = events.getHead(); item; item = item->next) {
    const CAudioEvent& event = *item->event;
    for (int i = 0; i < linkStates.getItemCount(); ++i)
      if (linkStates[i]->storage.param == event.param && linkStates[i]->update(event.change)) linksDirty = true;
    for (int i = 0; i < bypassStates.getItemCount(); ++i) {
      CAudioProcessBypassState& state = *bypassStates[i];
      if (state.storage.param == event.param) {
        state.update(event.change, false);
        linksDirty = true;
      }
      // One event may match both the main storage and the and storage of the same state, and each
      // match is applied.
      if (state.andStorage.param == event.param) {
        state.update(event.change, true);
        linksDirty = true;
      }
    }
  }
  // Events are cleared after all of them are handled, so each one is seen once.
  events.clear();
  if (!linksDirty) return;
  // The flag is cleared before updateLinks runs.
  linksDirty = false;
  updateLinks();
}

void CAudioProcess::process() {  // audio thread
  acquireInputData();
  // The container's inputs are taken in and closed before any active child runs.
  closeInputData();
  for (int i = 0; i < activeOrder.getItemCount(); ++i) activeOrder[i]->process();
  // A child that never runs would keep every block its producers hand it.
  for (int i = 0; i < idleProcesses.getItemCount(); ++i) idleProcesses[i]->closeInputData();
}

bool CAudioProcess::isOnlyPassingInputs(CAskedStages& asked) noexcept {  // audio thread
  // The container only passes its inputs when its own input is at rest, no child is idle and every
  // active child only passes.
  if (!isInputAtRest() || idleProcesses.getItemCount() > 0) return false;
  for (int i = 0; i < activeOrder.getItemCount(); ++i)
    if (!activeOrder[i]->isOnlyPassingInputs(asked)) return false;
  return true;
}

bool CAudioProcess::takeEventsBeforePass(int length) noexcept {  // audio thread
  // The base check runs first, then each active child; the first false ends the check.
  if (!CAudioProcessBase::takeEventsBeforePass(length)) return false;
  for (int i = 0; i < activeOrder.getItemCount(); ++i)
    if (!activeOrder[i]->takeEventsBeforePass(length)) return false;
  return true;
}

void CAudioProcess::clear() noexcept {  // audio thread
  CAudioProcessBase::clear();
  for (int i = 0; i < activeOrder.getItemCount(); ++i) activeOrder[i]->clear();
}

void CAudioProcess::disconnect() {
  for (auto it = activeSet.begin(); it != activeSet.end(); ++it)
    if (it.key() && it.key()->process) it.key()->process->disconnect();
  CAudioProcessBase::disconnect();
}

void CAudioProcess::addActiveProcess(CProcessDef* entry) {
  // Each entry is reference-counted, and only the first add makes its process. An entry added
  // twice and removed once keeps its process.
  if (auto* node = activeSet.findNode(entry)) {
    ++node->value;
    return;
  }
  activeSet[entry] = 1;
  // A null entry is counted but never gets a process.
  if (!entry) return;
  // Made like a top-level process, so a multiband or stacked definition gives a multiband or
  // stacked process; a child whose process cannot be made stays active without one, and no
  // link reaches it.
  if (CErrorCode err = entry->def->createProcess(entry->process, &entry->fullName, env, groupIndex, elementIndex,
                                                 blockManager, false, false))
    err->echoLines();
}

void CAudioProcess::removeActiveProcess(CProcessDef* entry) {
  auto* node = activeSet.findNode(entry);
  // The process is disconnected and deleted only when the count reaches 0.
  if (!node || --node->value > 0) return;
  activeSet.eraseNode(node);
  if (!entry || !entry->process) return;
  entry->process->disconnect();
  entry->process.reset();
}

int CAudioProcess::countPeakBlocks() const noexcept {
  // Peak blocks are summed over the container, its active children and its idle children.
  int count = CAudioProcessBase::countPeakBlocks();
  for (int i = 0; i < activeOrder.getItemCount(); ++i) count += activeOrder[i]->countPeakBlocks();
  for (int i = 0; i < idleProcesses.getItemCount(); ++i) count += idleProcesses[i]->countPeakBlocks();
  return count;
}

bool CAudioProcess::reserveForProcessing() noexcept {
  bool reserved = CAudioProcessBase::reserveForProcessing();
  // The child is called before the && so that every child reserves even after an earlier failure.
  // The result is false when any reservation failed.
  for (int i = 0; i < activeOrder.getItemCount(); ++i) reserved = activeOrder[i]->reserveForProcessing() && reserved;
  for (int i = 0; i < idleProcesses.getItemCount(); ++i)
    reserved = idleProcesses[i]->reserveForProcessing() && reserved;
  return reserved;
}

}  // namespace qen
