// The parameter registry: the master's programs (the session bank the host sees), their names
// and undo histories, the default preset and master reset, and the A/B shadow preset.
#include <utility>

#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioRoutingInfoProvider.h"

namespace qen {

// Sends an update carrying the given sender and filter 0 to the registry's listeners; in this file
// it follows a change of a program name or of the current program.
void CAudioParamRegistry::sendRegistryUpdate(void* sender) {
  CUpdateData data;
  data.sender = sender;
  data.filter = 0;
  sendUpdate(&data);
}

// The count comes from the factory bank, not the session bank: it is at least 1 for a master with
// a factory bank, even an empty one, and 0 for a non-master or when there is no factory bank.
int CAudioParamRegistry::getProgramCount() const {
  if (!isMaster || !factoryBank) return 0;
  const int count = factoryBank->getItemCount();
  return count > 0 ? count : 1;
}

// The lock keeps the read from overlapping a program switch.
int CAudioParamRegistry::getCurrentProgram() {
  CLock lock(*this);
  return currentProgram;
}

// The stored name is returned as it is, so a name set through setPresetName comes back in its full
// form, id and ":" included.
CString CAudioParamRegistry::getCurrentProgramName() {
  if (!isMaster || !sessionBank) return CString();
  CLock lock(*this);
  return (*sessionBank)[currentProgram].name;
}

// An index outside the session bank gives an empty string rather than an error.
CString CAudioParamRegistry::getProgramName(int n) {
  if (!isMaster || !sessionBank) return CString();
  CLock lock(*this);
  if (n < 0 || n >= sessionBank->getItemCount()) return CString();
  return (*sessionBank)[n].name;
}

void CAudioParamRegistry::getPresetNames(bool factory, CStructArray<CString, 32>& names, int& current) {
  names.clear();
  current = -1;
  if (!isMaster || !factoryBank || !sessionBank) return;
  // The factory list is read without the registry lock and leaves current at -1; only the session
  // list reports the current program.
  if (factory) {
    for (int k = 0; k < factoryBank->getItemCount(); ++k) names.add((*factoryBank)[k].name);
    return;
  }
  CLock lock(*this);
  current = currentProgram;
  for (int k = 0; k < sessionBank->getItemCount(); ++k) names.add((*sessionBank)[k].name);
}

void CAudioParamRegistry::setPresetName(int index, const CString& name, void* sender) {
  if (!isMaster || !sessionBank) return;
  CLock lock(*this);
  // The registry id is prefixed, so id "synth" with name "Pad" is stored as "synth:Pad".
  const CString full = id + ":" + name;
  // The current program is renamed with undo, slot and parameter updates, so the preset-name
  // parameter follows; another slot in range is only renamed; an index out of range is ignored.
  if (index == currentProgram) {
    setCurrentProgramNameNoSync(full, true, true, true, sender, nullptr, 0);
  } else if (index >= 0 && index < sessionBank->getItemCount()) {
    (*sessionBank)[index].name = full;
    sendRegistryUpdate(sender);
  }
}

void CAudioParamRegistry::setCurrentProgram(int index, void* sender) {
  if (!isMaster || !sessionBank) return;
  CLock lock(*this);
  // A switch to the program already current, or to an index outside the bank, does nothing.
  if (index < 0 || index == currentProgram || index >= sessionBank->getItemCount()) return;
  // The live values are saved into the outgoing program's slot first, so returning to it brings
  // back its edits.
  capturePreset((*sessionBank)[currentProgram], -1, nullptr);
  // The live undo history is kept with the outgoing program and the incoming program's history
  // becomes live, so each program keeps its own undo steps.
  if (undo) undo->swapUndoData(programUndo[currentProgram], programUndo[index]);
  currentProgram = index;
  const CAudioPreset program((*sessionBank)[index]);
  // The program's values and its name reach the audio thread together.
  CPtrKeeper<CAudioEventList*> list(new CAudioEventList);
  // No undo record: a program switch is not an undo step; the events gather in the list.
  const CAudioParamDist dist(nullptr, list, false);
  // A failed activation is only echoed; the switch and the rename still go ahead.
  if (auto err = activatePresetData(program.items, false, false, dist, -1, -1, false)) err->echoLines();
  if (presetNameParam) {
    CString programId, name;
    // The parameter shows only the name part, without the id prefix.
    separateIdAndName(program.name, programId, name);
    presetNameParam->setStringElement(0, 0, name, this, nullptr, dist);
  }
  handOver(list);
  sendRegistryUpdate(sender);
}

void CAudioParamRegistry::setCurrentProgramNameNoSync(const CString& fullName, bool withUndo, bool updateSlot,
                                                      bool updateParameter, void* sender, CAudioParamUndoData* record,
                                                      int group) {
  // The distribution carries only the given record: no event list, not immediate.
  nameCurrentProgram(fullName, withUndo, updateSlot, updateParameter, sender, CAudioParamDist(record, nullptr, false),
                     group);
}

void CAudioParamRegistry::nameCurrentProgram(const CString& fullName, bool withUndo, bool updateSlot,
                                             bool updateParameter, void* sender, const CAudioParamDist& dist,
                                             int group) {
  // Only a master with a session bank renames the slot, and only when updateSlot is set.
  if (isMaster && sessionBank && updateSlot) {
    (*sessionBank)[currentProgram].name = fullName;
    sendRegistryUpdate(sender);
  }
  if (!updateParameter || !presetNameParam) return;
  CString presetId, name;
  separateIdAndName(fullName, presetId, name);
  // No record of its own when no undo is wanted or the caller already passes one, so the change
  // joins the caller's undo step.
  if (!withUndo || dist.undoData) {
    presetNameParam->setStringElement(group, 0, name, this, nullptr, dist);
    return;
  }
  // The record goes to the undo history through detach; without an undo history the keeper frees
  // it.
  CPtrKeeper<CAudioParamUndoData*> record(makeUndoRecord("Program name change"));
  presetNameParam->setStringElement(group, 0, name, this, nullptr,
                                    CAudioParamDist(record, dist.eventList, dist.isImmediate));
  if (undo) undo->addUndoData(record.detach(), nullptr);
}

void CAudioParamRegistry::setDefaultPreset(CInputStream& stream) {
  if (!isMaster) return;
  CAudioPreset preset;
  // The whole stream is read before the lock is taken; a stream that cannot be imported changes
  // nothing.
  if (isError(preset.importData(stream))) return;
  CLock lock(*this);
  // No undo record and no event list; errors are only echoed.
  if (auto err = activatePresetData(preset.items, true, false, CAudioParamDist(), -1, -1, false)) err->echoLines();
}

void CAudioParamRegistry::activateDefaultPreset() {
  if (!isMaster) return;
  // The registry lock first, as every other preset operation takes it: the reset of the
  // preset-name parameter renames the current program under it.
  CLock lock(*this);
  // One record gathers every reset, the routing info included, so the whole reset is undone as a
  // single step.
  CPtrKeeper<CAudioParamUndoData*> record(makeUndoRecord("Master reset"));
  CSyncKeeper mapLock(paramMapSync);
  processParamMap();
  CPtrKeeper<CAudioEventList*> list(new CAudioEventList);
  const CAudioParamDist dist(record, list, false);
  for (auto it = paramMap.begin(); it != paramMap.end(); ++it) {
    CAudioParam* param = it.value();
    CAudioParamSync sync(param, nullptr);
    // Only the storable flag counts here: persistent and global parameters keep their values.
    if (param->getInfo() && param->getInfo()->isStorable) param->resetElement(-1, -1, &sync, dist, false);
  }
  // The preset-name parameter is reset outside the storable check, with no sync.
  if (presetNameParam) presetNameParam->resetElement(-1, -1, nullptr, dist, false);
  if (routingInfoProvider) routingInfoProvider->acquireRoutingInfo(record, list);
  // The events are handed over before the record enters the undo history.
  handOver(list);
  if (undo) undo->addUndoData(record.detach(), nullptr);
}

void CAudioParamRegistry::updateShadowPreset() {
  CLock lock(*this);
  // The shadow preset is created when first needed, then filled with the live values and a copy of
  // the live undo state.
  if (!shadowPreset) shadowPreset = new CAudioPreset;
  if (!shadowPreset) return;
  capturePreset(*shadowPreset, -1, nullptr);
  if (undo) undo->copyUndoData(shadowUndo);
}

void CAudioParamRegistry::exchangeShadowPreset() {
  CLock lock(*this);
  // With no shadow yet, the live state becomes the shadow first, so the first exchange activates
  // an identical copy.
  if (!shadowPreset) updateShadowPreset();
  CPtrKeeper<CAudioPreset*> live(new CAudioPreset);
  if (!shadowPreset || !live) return;
  // The live state is captured before the shadow is activated, because activation overwrites it.
  capturePreset(*live, -1, nullptr);
  activatePreset(*shadowPreset, nullptr, false, -1);
  if (undo) {
    CPtrKeeper<CAudioParamUndoState*> current;
    // As in a program switch, the live undo history goes into current and the shadow's history
    // becomes live; current then becomes the new shadow history.
    undo->swapUndoData(current, shadowUndo);
    shadowUndo = current.detach();
  }
  // The captured live state becomes the new shadow, so a second exchange swaps back.
  shadowPreset = live.detach();
}

}  // namespace qen
