// Terminal processes: module parameters, the module set of the current input layout, updates,
// the output table and the process sequence.
#include "Audio/CAudioProcessTerminalBase.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Core/CString.h"

namespace qen {

namespace {

// Hold and crossfade lengths stay well inside an int.
constexpr double MaxCrossfadeSamples = double(1 << 30);

// seconds x rate in whole samples, halves away from zero; at least one sample, since the
// crossfade oscillator divides by the length.
int crossfadeLengthOf(double seconds, double rate) noexcept {
  // Example: 0.01 s at 48000 Hz gives 480 samples.
  const double samples = std::round(seconds * rate);
  // The negated comparison also catches NaN, so NaN or anything below one sample gives 1.
  if (!(samples >= 1.0)) return 1;
  return samples > MaxCrossfadeSamples ? int(MaxCrossfadeSamples) : int(samples);
}

// Whether a change of param's groups in mask (-1: every group) concerns module.
bool concernsModule(const CAudioProcessTerminalBase::CModParam& param, int mask, const CAudioModule& module) noexcept {
  // A mask of -1 and a parameter that uses all groups concern every module. Example: a mask of
  // 0b100 (group 2 changed) concerns modules of groups 2 and 34, since only the low five bits of
  // groupIndex are used.
  if (mask == -1 || param.useAllGroups) return true;
  const CAudioParamStorageP* storage = param.storage;
  // A parameter without defined storage, or with single-group storage, is read from bit 0 alone.
  const bool groupZero = !storage || !storage->getIsDefined() || storage->getInfo().isSingleGroup;
  const int bit = groupZero ? 0 : (module.groupIndex & 31);
  return ((unsigned(mask) >> bit) & 1u) != 0;
}

}  // namespace

CErrorCode CAudioProcessTerminalBase::init() {
  // Without a name, error messages carry the empty string.
  const CString& processName = name ? *name : CString::EmptyString;
  if (auto err = CAudioProcessBase::init()) return QEN_ERR(std::move(err), processName, "");
  if (def) {
    const CMap<int, const CAudioParamAllocDef*>& slots = def->getAllocDefs();
    // modParams is sized once to the number of alloc defs, and not at all when there are none.
    if (slots.count > 0 && !modParams.allocinit(slots.count))
      return QEN_ERR({}, processName,
                     "@qenstr_CAudioProcessTerminalBase_init_NoMemory Unable to allocate memory for the module parameters.");
    for (auto it = slots.begin(); it != slots.end(); ++it) {
      const CAudioParamAllocDef* slot = it.value();
      // Entries are built in place in the storage that allocinit reserved. modParamCount rises
      // only after the storage is registered, so it counts complete entries only.
      CModParam& param = *new (&modParams[modParamCount]) CModParam;
      param.index = it.key();
      param.isSmoothUpdate = slot->getIsSmoothUpdate();
      param.useAllGroups = slot->getUseAllGroups();
      // changedGroups is handed over by address; update later reads it as the mask of groups
      // changed for this parameter.
      allocateParam(slot, param.storage, &param.changedGroups);
      if (!param.storage)
        return QEN_ERR({}, processName,
                       "@qenstr_CAudioProcessTerminalBase_init_NoParamStorage Unable to register the parameter '%1' of slot %2.",
                       slot->getParamName(), CString::itos(param.index, 0, 10));
      ++modParamCount;
      // highestParamIndex + 1 sizes each module's changed-flag table in makeModule.
      highestParamIndex = std::max(highestParamIndex, param.index);
    }
  }
  processSeqLength = 0;
  isProcessSeqChanged = false;
  // Without a definition, the crossfade length is the minimum.
  crossfadeSeconds = std::max(MinCrossfadeSeconds, def ? def->getDoubleAttribute("xfade-length") : 0.0);
  return {};
}

void CAudioProcessTerminalBase::clear() noexcept {  // audio thread
  CAudioProcessBase::clear();
  clearIntEvents();
  for (int i = 0; i < modules.getItemCount(); ++i) {
    CModule& entry = modules[i];
    // A host reset resets every module; any other clear only clears them.
    if (env && env->isHostReset)
      entry.current->reset();
    else
      entry.current->clear();
    // The rebuild that waited for the crossfade does not come now: the module in service
    // takes the changes it would have brought.
    if (entry.isRebuildAgain) {
      entry.isRebuildAgain = false;
      updateFully(*entry.current);
    }
  }
  // Crossfades are stopped before the sequence and the passed inputs are worked out again, so both
  // reflect modules without crossfades.
  stopCrossfades();
  if (isProcessSeqChanged) {
    isProcessSeqChanged = false;
    updateProcessSeq();
  }
  updatePassedInputs();
}

void CAudioProcessTerminalBase::update() {  // audio thread
  bool changed = false;
  bool smooth = false;
  // Parameter changes that came with a reconfiguration (the first block after activation,
  // where hosts send the session's values) restart the modules as a smooth change would:
  // the in-place update of a rebuild alone would leave an idle module's countdown running.
  bool restart = false;
  if (inputChanged) {
    // Restart applies only when parameter events were applied in this same block and some
    // smoothing is in force.
    restart = paramEventsApplied && isSmoothOnChange();
    stopCrossfades();
    updateModules();
    isOutputConfigChanged = true;
    clearIntEvents();
    // Example: 0.005 s at 44100 Hz is 220.5 samples, which rounds to 221.
    crossfadeSamples = crossfadeLengthOf(crossfadeSeconds, inputSampleRate);
    // A mask of -1 flags every parameter for every module.
    for (int i = 0; i < modParamCount; ++i) setModuleParamUpdate(modParams[i].index, -1);
    for (int i = 0; i < modules.getItemCount(); ++i) {
      modules[i].current->isFullUpdate = true;
      modules[i].current->isUpdatePending = true;
    }
    changed = true;
  } else {
    smooth = def && def->getIsSmoothUpdate();
    for (int i = 0; i < modParamCount; ++i) {
      const CModParam& param = modParams[i];
      if (param.changedGroups == 0) continue;
      changed = true;
      smooth = smooth || param.isSmoothUpdate;
    }
    bool allCrossfading = true;
    // With no modules, allCrossfading stays true. The marking loop then finds nothing, and changed
    // is cleared.
    for (int i = 0; i < modules.getItemCount(); ++i) allCrossfading = allCrossfading && modules[i].isCrossfading;
    if (changed && smooth && allCrossfading) {
      // Every module crossfades: a smooth change only marks the modules it concerns for
      // another rebuild, and no module need note which parameters changed.
      for (int i = 0; i < modules.getItemCount(); ++i) {
        for (int j = 0; j < modParamCount && !modules[i].isRebuildAgain; ++j) {
          const CModParam& param = modParams[j];
          if (param.changedGroups != 0 && concernsModule(param, param.changedGroups, *modules[i].current))
            modules[i].isRebuildAgain = true;
        }
      }
      // With changed cleared, no flags are set below and the module loop is skipped.
      changed = false;
    }
    for (int i = 0; changed && i < modParamCount; ++i)
      if (modParams[i].changedGroups != 0) setModuleParamUpdate(modParams[i].index, modParams[i].changedGroups);
  }

  // Whether what decides the passing of inputs may have moved: not where the update only
  // marks crossfading modules for another rebuild.
  bool reshaped = inputChanged || restart;
  if (changed) {
    for (int i = 0; i < modules.getItemCount(); ++i) {
      CModule& entry = modules[i];
      CAudioModule& module = *entry.current;
      if (!module.isUpdatePending) continue;
      // Without smoothing, the module updates in place at once. A module already crossfading only
      // gets marked for another rebuild. Any other module starts a crossfade.
      if (!smooth) {
        module.update();
        module.isUpdatePending = false;
        module.isFullUpdate = false;
        reshaped = true;
      } else if (entry.isCrossfading) {
        entry.isRebuildAgain = true;
        module.isUpdatePending = false;
      } else {
        rebuildWithCrossfade(entry);
        reshaped = true;
      }
    }
    // Only the parameters passed on above have flags set.
    for (int i = 0; i < modParamCount; ++i) {
      // After an input change every flag was set with mask -1, so every flag is cleared.
      if (!inputChanged && modParams[i].changedGroups == 0) continue;
      for (int j = 0; j < modules.getItemCount(); ++j) modules[j].current->setChangedFlag(modParams[i].index, false);
    }
  }
  if (restart) {
    // Modules put in service by this rebuild already started from the values in force.
    for (int i = 0; i < modules.getItemCount(); ++i)
      if (!modules[i].isNewInService) rebuildWithCrossfade(modules[i]);
  }
  // isNewInService holds only for the update that put the module in service.
  for (int i = 0; i < modules.getItemCount(); ++i) modules[i].isNewInService = false;

  // i advances only for crossfades that stay listed, since erase shifts the rest down.
  for (int i = 0; i < crossfades.getItemCount();) {
    CModule& entry = *crossfades[i];
    if (!entry.isCrossfadeDone) {
      ++i;
      continue;
    }
    reshaped = true;
    if (entry.isRebuildAgain) {
      // A rebuild that finds a different output layout ends the crossfade by itself.
      if (startCrossfade(entry))
        ++i;
      else
        crossfades.erase(i);
    } else {
      stopCrossfade(entry);
      crossfades.erase(i);
    }
  }

  // A layout change rebuilds the output records and reconfigures the downlinks. A table change
  // only refreshes the pointers.
  if (isOutputConfigChanged) {
    isOutputConfigChanged = false;
    isOutputTableChanged = false;
    outputSampleRate = inputSampleRate;
    rebuildOutputs(true);
    configureDownlinks();
    reshaped = true;
  } else if (isOutputTableChanged) {
    isOutputTableChanged = false;
    rebuildOutputs(false);
    reshaped = true;
  }
  if (isProcessSeqChanged) {
    isProcessSeqChanged = false;
    updateProcessSeq();
    reshaped = true;
  }
  if (reshaped) updatePassedInputs();
  // isPassKeptByUpdate tells whether this update left the pass state as it was.
  isPassKeptByUpdate = !reshaped;
}

bool CAudioProcessTerminalBase::isSmoothOnChange() const noexcept {
  if (def && def->getIsSmoothUpdate()) return true;
  for (int i = 0; i < modParamCount; ++i)
    if (modParams[i].isSmoothUpdate) return true;
  return false;
}

void CAudioProcessTerminalBase::rebuildWithCrossfade(CModule& entry) noexcept {  // audio thread
  // Only a crossfade that startCrossfade began is listed. If listing fails, it is stopped at once,
  // because update finishes only listed crossfades.
  if (!startCrossfade(entry)) return;
  const int listed = crossfades.getItemCount();
  crossfades.add(&entry);
  if (crossfades.getItemCount() == listed) {
    logLine("Unable to allocate memory for a module crossfade; the new module takes over at once.");
    stopCrossfade(entry);
  }
}

void CAudioProcessTerminalBase::setModuleParamUpdate(int index, int mask) noexcept {  // audio thread
  const CModParam* param = findModParam(index);
  for (int i = 0; i < modules.getItemCount(); ++i) {
    CAudioModule& module = *modules[i].current;
    // An unknown index concerns every module when the mask is -1 or has bit 0 set. Example: mask
    // 0b110 is skipped.
    if (param ? !concernsModule(*param, mask, module) : mask != -1 && (unsigned(mask) & 1u) == 0) continue;
    module.setChangedFlag(index, true);
    module.isUpdatePending = true;
  }
}

void CAudioProcessTerminalBase::updateModules() noexcept {  // audio thread
  CAudioModule* fresh[CAudioModule::MaxInputs];
  int freshCount = 0;
  CInputPort& port = *port0;
  // In the whole-port case, a single module with channelKey -1 takes every slot of port 0. It is
  // made only once and gets its inputs again on every call.
  if (def && def->getIsTerminalWhole()) {
    if (modules.getItemCount() == 0) {
      if (CModule* entry = addModuleEntry()) {
        entry->current->groupIndex = groupIndex;
        entry->current->channelKey = -1;
        fresh[freshCount++] = entry->current;
      }
    }
    if (modules.getItemCount() > 0) {
      CAudioModule& module = *modules[0].current;
      module.inputCount = port.slotCount;
      for (int j = 0; j < port.slotCount; ++j) module.inputs[j] = &port.blockPtrs[j];
    }
  } else {
    // Slot number -> position in port 0, for the channels still without a module.
    int slotOf[PortSlotCount];
    // Example: slots with ids [0, 2] and existing modules with keys 0 and 1 keep key 0 (with its
    // group refreshed), move key 1 to the spares, and add a module for id 2.
    std::fill(slotOf, slotOf + PortSlotCount, -1);
    for (int j = 0; j < port.slotCount; ++j) {
      const int id = port.slots[j].channelId;
      if (id >= 0 && id < PortSlotCount) slotOf[id] = j;
    }
    int positionOf[PortSlotCount];
    // A copy is kept because matched entries of slotOf are cleared below, while every module still
    // needs its position.
    std::copy(slotOf, slotOf + PortSlotCount, positionOf);
    for (int i = 0; i < modules.getItemCount();) {
      CModule& entry = modules[i];
      const int key = entry.current->channelKey;
      if (key >= 0 && key < PortSlotCount && slotOf[key] >= 0) {
        entry.current->groupIndex = port.slots[slotOf[key]].group;
        slotOf[key] = -1;
        ++i;
      } else {
        // The module goes to the spares rather than being deleted, so a channel that returns
        // reuses it.
        pushSpare(entry.current.detach());
        modules.erase(i);
        isProcessSeqChanged = true;
      }
    }
    for (int id = 0; id < PortSlotCount; ++id) {
      if (slotOf[id] < 0) continue;
      CModule* entry = addModuleEntry();
      if (!entry) continue;
      entry->current->groupIndex = port.slots[slotOf[id]].group;
      entry->current->channelKey = id;
      fresh[freshCount++] = entry->current;
    }
    for (int i = 0; i < modules.getItemCount(); ++i) {
      CAudioModule& module = *modules[i].current;
      module.inputCount = 1;
      // Every remaining module's key was matched above or made from a slot, so positionOf holds a
      // position for it.
      module.inputs[0] = &port.blockPtrs[positionOf[module.channelKey]];
    }
  }
  for (int i = 0; i < modules.getItemCount(); ++i) {
    CAudioModule& module = *modules[i].current;
    module.sampleRate = inputSampleRate;
    module.latency = inputLatency;
    configureOutputs(module, inputLatency);
  }
  // Fresh modules are initialised only after their rate, latency, inputs and outputs are set.
  for (int i = 0; i < freshCount; ++i) fresh[i]->init();
  // Channels that appeared after activation need their spares and crossfade room before the
  // first smooth change, which may come with the very next block.
  if (isReservedForProcessing && !reserveForCrossfades(modules.getItemCount()))
    logLine("Unable to allocate memory for the crossfades of new channels; a crossfade may allocate.");
}

void CAudioProcessTerminalBase::configureOutputs(CAudioModule& module, int latency) noexcept {  // audio thread
  // Each input gets one output, taking the input record's channel id and group. Without a record,
  // the output uses its index and the module's group.
  module.outputCount = module.inputCount;
  for (int k = 0; k < module.inputCount; ++k) {
    const CAudioBlock* record = module.inputs[k] ? *module.inputs[k] : nullptr;
    CAudioBlock& output = module.outputs[k];
    output.channelId = record ? record->channelId : k;
    output.group = record ? record->group : module.groupIndex;
    output.latency = latency;
  }
}

CAudioProcessTerminalBase::CModule* CAudioProcessTerminalBase::addModuleEntry() noexcept {  // audio thread
  const int count = modules.getItemCount();
  CModule& entry = modules.add();
  if (modules.getItemCount() == count) {
    logLine("Unable to allocate memory for a module entry; the channel has no module.");
    return nullptr;
  }
  constructModule(entry.current);
  if (!entry.current) {
    // The entry is erased when no module could be had, so every entry holds a module.
    modules.erase(count);
    logLine("Unable to allocate memory for a module; the channel has no module.");
    return nullptr;
  }
  entry.isNewInService = true;
  isProcessSeqChanged = true;
  return &entry;
}

void CAudioProcessTerminalBase::constructModule(CPtrKeeper<CAudioModule*>& keeper) noexcept {  // audio thread
  const int spares = spareModules.getItemCount();
  if (spares > 0) {
    // The most recently spared module is reused first. The count is lowered after detach, so the
    // dropped keeper holds nothing.
    keeper = spareModules[spares - 1].detach();
    spareModules.setItemCount(spares - 1);
    return;
  }
  keeper = makeModule();
}

CAudioModule* CAudioProcessTerminalBase::makeModule() noexcept {
  CPtrKeeper<CAudioModule*> module(allocateModule());
  if (!module) return nullptr;
  module->terminal = this;
  module->dspContext = dspContext;
  module->blockManager = blockManager;
  module->elementIndex = elementIndex;
  // detach hands the module to the caller only when every step succeeded.
  if (!module->initChangedFlags(highestParamIndex + 1)) return nullptr;
  module->regParam0();
  return module.detach();
}

void CAudioProcessTerminalBase::pushSpare(CAudioModule* module) noexcept {  // audio thread
  if (!module) return;
  const int count = spareModules.getItemCount();
  CPtrKeeper<CAudioModule*>& slot = spareModules.add();
  if (spareModules.getItemCount() == count) {
    logLine("Unable to allocate memory for a spare module; the module was deleted.");
    // Without room in the spares, the module is deleted.
    delete module;
    return;
  }
  slot = module;
}

const CAudioModule* CAudioProcessTerminalBase::peekSpareModule() const noexcept {
  const int count = spareModules.getItemCount();
  // This is the top spare, the one constructModule reuses next.
  return count > 0 ? spareModules[count - 1].get() : nullptr;
}

void CAudioProcessTerminalBase::updateFully(CAudioModule& module) noexcept {  // audio thread
  // Every flag is set so that the module sees every parameter as changed. The flags are cleared
  // again afterwards.
  module.setChangedFlags(true);
  module.isFullUpdate = true;
  module.update();
  module.isUpdatePending = false;
  module.isFullUpdate = false;
  module.setChangedFlags(false);
}

void CAudioProcessTerminalBase::rebuildOutputs(bool withLayout) noexcept {  // audio thread
  int count = 0;
  isOutputTableCut = false;
  for (int i = 0; i < modules.getItemCount(); ++i) {
    CAudioModule& module = *modules[i].current;
    for (int k = 0; k < module.outputCount; ++k) {
      // The table holds pointers into the modules' output records, at most MaxOutputs of them.
      // Example: three modules with 12 outputs each list 32 and drop the rest.
      if (count == MaxOutputs) {
        isOutputTableCut = true;
        break;
      }
      CAudioBlock& record = module.outputs[k];
      outputTable[count] = &record;
      // Only a layout rebuild copies id, group and latency into outputBlocks and sets the channel
      // count. Otherwise only the pointers are refreshed.
      if (withLayout) {
        outputBlocks[count] = CAudioBlock{};
        outputBlocks[count].channelId = record.channelId;
        outputBlocks[count].group = record.group;
        outputBlocks[count].latency = record.latency;
      }
      ++count;
    }
  }
  if (isOutputTableCut) logLine("A terminal process has at most 32 outputs; the outputs beyond them are dropped.");
  outputTableCount = count;
  if (withLayout) outputChannelCount = count;
}

void CAudioProcessTerminalBase::updateProcessSeq() noexcept {  // audio thread
  int needed = 1;
  // One slot per module, two for a crossfading module with an outgoing one, plus one for the
  // terminator. Example: three modules, one of them crossfading, need 5 slots, giving length 4
  // with null at index 4.
  for (int i = 0; i < modules.getItemCount(); ++i) needed += modules[i].isCrossfading && modules[i].outgoing ? 2 : 1;
  if (!processSeq.updateCapacity(needed)) {
    logLine("Unable to allocate memory for the process sequence; no module runs.");
    // A failed allocation leaves length 0, and no module runs.
    processSeqLength = 0;
    return;
  }
  int length = 0;
  for (int i = 0; i < modules.getItemCount(); ++i) {
    processSeq[length++] = modules[i].current;
    if (modules[i].isCrossfading && modules[i].outgoing) processSeq[length++] = modules[i].outgoing;
  }
  if (length > 0) processSeq[length] = nullptr;
  processSeqLength = length;
}

bool CAudioProcessTerminalBase::isCrossfadeAskable(const CModule& entry) noexcept {  // audio thread
  const CAudioModule* fresh = entry.current;
  const CAudioModule* old = entry.outgoing;
  // Both modules must be asked block by block with the same inputs and output counts, with one
  // oscillator per output.
  if (!entry.isCrossfading || !fresh || !old || !old->isAskedPerBlock || old->isForwardingInputs) return false;
  if (old->inputCount != fresh->inputCount || old->outputCount != fresh->outputCount ||
      entry.oscillatorCount != fresh->outputCount)
    return false;
  for (int k = 0; k < fresh->inputCount; ++k)
    if (old->inputs[k] != fresh->inputs[k]) return false;
  return true;
}

void CAudioProcessTerminalBase::updatePassedInputs() noexcept {  // audio thread
  isPassingInputs = false;
  isAskingToPass = false;
  isAskingCrossfade = false;
  passedInputCount = 0;
  // The crossfade of a module asked block by block may be asked too: its blocks that both
  // modules skip are the same blocks, input for input.
  const bool askedCrossfade = crossfades.getItemCount() == 1 && modules.getItemCount() == 1 &&
                              crossfades[0] == &modules[0] && isCrossfadeAskable(modules[0]);
  // Passing needs port 0, no crossfade other than an askable one, an uncut table, and a sequence
  // holding exactly the modules plus the outgoing module of the asked crossfade.
  if (!port0 || (crossfades.getItemCount() > 0 && !askedCrossfade) || isOutputTableCut ||
      processSeqLength != modules.getItemCount() + (askedCrossfade ? 1 : 0))
    return;
  // A module that forwards only some blocks answers one block at a time, and only alone: a yes
  // advances its state, so no other module's no may follow it.
  const bool askEachBlock = modules.getItemCount() == 1 && !modules[0].current->isForwardingInputs &&
                            modules[0].current->isAskedPerBlock;
  // An askable crossfade is passed only under per-block asking.
  if (askedCrossfade && !askEachBlock) return;
  int count = 0;
  for (int i = 0; i < modules.getItemCount(); ++i) {
    const CAudioModule& module = *modules[i].current;
    // Each module must forward its inputs, or be asked block by block, with one output per input.
    if (!(module.isForwardingInputs || askEachBlock) || module.outputCount != module.inputCount) return;
    for (int k = 0; k < module.outputCount; ++k) {
      // The slot's record must be one that closeInputData releases, and no other output may
      // take its block: the pass moves the record's reference.
      int j = 0;
      while (j < port0->slotCount && module.inputs[k] != &port0->blockPtrs[j]) ++j;
      if (j == port0->slotCount) return;
      for (int e = 0; e < count; ++e)
        if (passedInputs[e].slot == &port0->blockPtrs[j]) return;
      passedInputs[count++] = CPassedInput{&port0->blockPtrs[j], module.outputs[k].channelId};
    }
  }
  // Every listed output must be a passed input.
  if (count != outputTableCount) return;
  passedInputCount = count;
  isPassingInputs = !askEachBlock;
  isAskingToPass = askEachBlock;
  isAskingCrossfade = askedCrossfade;
}

bool CAudioProcessTerminalBase::isOnlyPassingInputs(CAskedStages& asked) noexcept {  // audio thread
  // A module asked per block needs only the inputs at rest apart from timers. It passes once
  // asked.add accepts this process.
  if (!(isAskingToPass ? isInputAtRestButTimers() : isInputAtRest())) return false;
  return isPassingInputs || (isAskingToPass && asked.add(this));
}

bool CAudioProcessTerminalBase::canProcessDirect(int channels) const noexcept {  // audio thread
  // Direct processing needs a single module asked per block, no crossfade and an uncut table.
  if (!isAskingToPass || processSeqLength != 1 || crossfades.getItemCount() > 0 || isOutputTableCut) return false;
  const CAudioModule& module = *processSeq[0];
  if (!module.isReadingInputsOnly || module.inputCount != channels || module.outputCount != channels) return false;
  std::uint32_t seen = 0;
  for (int k = 0; k < channels; ++k) {
    const CAudioBlock* record = module.inputs[k] ? *module.inputs[k] : nullptr;
    if (!record || record->data) return false;
    const int id = record->channelId;
    // The ids must be distinct and in 0 to channels - 1, in output order. Example: with 2
    // channels, ids {1, 0} pass, and {0, 0} fail on the seen bit.
    if (id < 0 || id >= channels || record->aux != 0 || module.outputs[k].channelId != id || ((seen >> id) & 1))
      return false;
    seen |= std::uint32_t(1) << id;
  }
  return true;
}

void CAudioProcessTerminalBase::releaseCutOutputs() noexcept {  // audio thread
  // Every module output holding data is released and set null, not only those cut from the table.
  for (int i = 0; i < modules.getItemCount(); ++i) {
    CAudioModule& module = *modules[i].current;
    for (int k = 0; k < module.outputCount; ++k) {
      if (!module.outputs[k].data) continue;
      CDSPBlockManager::release(module.outputs[k].data);
      module.outputs[k].data = nullptr;
    }
  }
}

void CAudioProcessTerminalBase::findBlockPtrs(CAudioModuleInput* dst, const CAudioModuleInput* wanted, int count,
                                              int port) noexcept {  // audio thread
  // Every entry starts null, so wanted records that are not found, and a missing port, leave null.
  for (int j = 0; j < count; ++j) dst[j] = nullptr;
  CInputPort* input = findInputPort(port);
  if (!input) return;
  for (int j = 0; j < count; ++j) {
    const CAudioBlock* record = wanted[j] ? *wanted[j] : nullptr;
    if (!record) continue;
    for (int s = 0; s < input->slotCount; ++s) {
      if (input->slots[s].channelId == record->channelId && input->slots[s].group == record->group) {
        dst[j] = &input->blockPtrs[s];
        break;
      }
    }
    if (count != 1 || dst[j]) continue;
    // Only a single wanted record falls back, to the last slot of its group on the port.
    for (int s = 0; s < input->slotCount; ++s)
      if (input->slots[s].group == record->group) dst[j] = &input->blockPtrs[s];
  }
}

CAudioParamStorageP* CAudioProcessTerminalBase::findModuleParamStorage(int index) const noexcept {
  const CModParam* param = findModParam(index);
  return param ? param->storage : nullptr;
}

const CAudioProcessTerminalBase::CModParam* CAudioProcessTerminalBase::findModParam(int index) const noexcept {
  // A linear search by slot index; unknown indices give null.
  for (int i = 0; i < modParamCount; ++i)
    if (modParams[i].index == index) return &modParams[i];
  return nullptr;
}

}  // namespace qen
