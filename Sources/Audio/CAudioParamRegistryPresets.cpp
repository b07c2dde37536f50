// The parameter registry: presets turned into parameter values (activation) and live values
// turned into presets (acquisition), enumerated presets, and the compatibility tests.
#include <cmath>
#include <utility>

#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioParamSync.h"
#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioRoutingInfoProvider.h"
#include "Audio/ParamDefinitionLookup.h"
#include "Core/CMemoryReader.h"

namespace qen {

namespace {

// The most items of one preset that name no parameter and no definition: such items are passed
// over, and a preset with more of them is refused.
constexpr int MaxUnknownItems = 1024;

// value rounded to the nearest integer, halves away from zero, within the int range.
int roundedIndex(double value) {
  const double r = std::round(value);
  // NaN fails both comparisons and becomes the int minimum, as does anything at or below -2^31;
  // 2.5 rounds to 3 and -2.5 to -3.
  if (!(r > -2147483648.0)) return -2147483647 - 1;
  if (!(r < 2147483647.0)) return 2147483647;
  return int(r);
}

}  // namespace

// The preset name is split into its id part and its name part, and the preset counts as compatible
// only when the id part equals this registry's id. The name that capturePreset builds starts with
// id followed by ":".
bool CAudioParamRegistry::isPresetCompatible(const CAudioPreset& preset) const {
  CString presetId, name;
  separateIdAndName(preset.name, presetId, name);
  return presetId == id;
}

// The list goes to the collector only when both exist. The keeper is reset either way, so after
// this call the caller's keeper is always empty.
void CAudioParamRegistry::handOver(CPtrKeeper<CAudioEventList*>& list) {
  if (list && collector) collector->attachEventList(list);
  list.reset();
}

// Without an undo object there is nothing to submit the record to, so no record is made. Callers
// then hold a null record and skip submitting it.
CAudioParamUndoData* CAudioParamRegistry::makeUndoRecord(const CString& name) const {
  if (!undo) return nullptr;
  auto* record = new CAudioParamUndoData;
  if (!record) return nullptr;
  record->name = name;
  record->isCombinable = false;
  record->combineId = -1;
  return record;
}

// There are three outcomes. An existing parameter gives a target with param set. A key of another
// registry gives an all-empty target, which the later passes skip. A key naming no definition
// gives a target with namesNothing set. A description is set only when it is storable with the
// given persistence.
CAudioParamRegistry::CItemTarget CAudioParamRegistry::findItemTarget(const CString& key, bool withPersistent) {
  CItemTarget target{nullptr, nullptr, false};
  if (auto* node = paramMap.findNode(key)) {
    target.param = node->value;
    // The parameter's sync is held while its info is read and, failing that, its remapped
    // definition is looked up.
    CAudioParamSync sync(target.param, nullptr);
    const CAudioParamInfo* info = target.param->getInfo();
    if (!info)
      if (CAudioParamDef* definition = findParamDefinition(nameRemaps, target.param->getName()))
        info = &definition->getParamInfo();
    if (isDescriptionStorable(info, withPersistent)) target.description = info;
    return target;
  }
  // A parameter of another registry is passed over.
  const CString fullName = hierarchyPrefix + key;
  // With no collector nothing can be made, so the item is passed over like a parameter that the
  // collector already holds.
  if (!collector || collector->findParam(fullName)) return target;
  // A key that names neither a parameter nor a definition (another plug-in's, a newer
  // version's, a damaged file's) would only make a parameter that nothing ever uses or removes.
  CAudioParamDef* definition = findParamDefinition(nameRemaps, fullName);
  if (!definition) {
    target.namesNothing = true;
    return target;
  }
  // A parameter is made only for a value to store: one of a definition the registry does not
  // store would be left at its defaults for the instance's life.
  if (isDescriptionStorable(&definition->getParamInfo(), withPersistent)) target.description = &definition->getParamInfo();
  return target;
}

CErrorCode CAudioParamRegistry::checkItems(const CMap<CString, CAudioPresetItem>& items, bool setDefaults,
                                           bool withPersistent, int group, CArray<CItemTarget, 48>& targets,
                                           CStructArray<CAudioParamImportRead, 32>* reads) {
  // Keys that name nothing are passed over, and a preset made mostly of them is refused: they
  // are counted before any item is read.
  int unknown = 0;
  // There is exactly one target per item, added in map order. The later loops index targets and
  // reads by this same order.
  for (auto it = items.begin(); it != items.end(); ++it) {
    targets.add(findItemTarget(it.key(), withPersistent));
    // The count is checked as it grows: with MaxUnknownItems at 1024, the 1025th unknown key
    // returns the error before any item has been checked.
    if (targets[targets.getItemCount() - 1].namesNothing && ++unknown > MaxUnknownItems)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CAudioParamRegistry_resolveItems_TooManyUnknownItems The preset holds more than %1 "
                     "items that name no parameter.",
                     CString::itos(MaxUnknownItems, 0, 10));
  }
  // Without room for the reads every item is read again when it is imported.
  if (reads && !reads->setItemCount(targets.getItemCount())) reads = nullptr;
  // Only items with a description are checked. The others will be neither imported nor made.
  int i = 0;
  for (auto it = items.begin(); it != items.end(); ++it, ++i) {
    const CItemTarget& target = targets[i];
    if (!target.description) continue;
    // Each read is kept in the slot of the same index so that the import can reuse what the check
    // parsed.
    CAudioParamImportRead* const read = reads ? &(*reads)[i] : nullptr;
    if (target.param) {
      CAudioParamSync sync(target.param, nullptr);
      // An existing parameter checks the item under its own sync against the target's description.
      // A parameter still to be made is checked statically under its full name.
      if (auto err = target.param->checkImport(it.value(), &sync, setDefaults, group, target.description, read))
        return QEN_ERR(std::move(err), getFullName(), "");
    } else if (auto err = CAudioParam::checkNewImport(hierarchyPrefix + it.key(), *target.description, it.value(),
                                                       setDefaults, group, read)) {
      return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

// Targets from checkItems are paired with items by position, so items must be the same map and
// must be iterated in the same order. Each parameter that is found or made gets one resolved
// entry. Its item pointer is null unless the parameter is defined and storable.
void CAudioParamRegistry::resolveItems(const CMap<CString, CAudioPresetItem>& items,
                                       const CArray<CItemTarget, 48>& targets, bool withPersistent,
                                       const CAudioParamDist& dist, CArray<CResolvedItem, 48>& resolved,
                                       CStructArray<CAudioParamImportRead, 32>* reads) {
  int i = 0;
  for (auto it = items.begin(); it != items.end(); ++it, ++i) {
    CAudioParam* param = targets[i].param;
    if (!param) {
      if (!targets[i].description) continue;
      // The collector is asked for the parameter under its full name. processParamMap then brings
      // it into paramMap under the short key, and the lookup that follows finds it there.
      collector->getParam(hierarchyPrefix + it.key());
      processParamMap();
      auto* node = paramMap.findNode(it.key());
      // If the parameter still did not reach the map, the item is dropped without a resolved
      // entry.
      if (!node) continue;
      param = node->value;
    }
    CAudioParamSync sync(param, nullptr);
    // The target's description of a parameter without one is the definition forceDefined would
    // look up again.
    const CAudioParamInfo* description = targets[i].description;
    const bool defined =
        description ? param->forceDefined(*description, sync, dist) : param->forceDefined(nameRemaps, sync, dist);
    // A parameter that is resolved but not stored keeps a null item. Its index still goes into
    // named, so it is neither imported nor reset to defaults.
    const bool stored = defined && isParamStorable(sync, withPersistent);
    resolved.add(CResolvedItem{param, stored ? &it.value() : nullptr, reads ? &(*reads)[i] : nullptr});
  }
}

CErrorCode CAudioParamRegistry::activatePresetData(const CMap<CString, CAudioPresetItem>& items, bool setDefaults,
                                                   bool withPersistent, const CAudioParamDist& dist, int group,
                                                   int element, bool truncate) {
  // The map lock covers the check, the import and the reset of unnamed parameters, so paramMap
  // cannot change between these steps.
  CSyncKeeper mapLock(paramMapSync);
  processParamMap();
  CAudioParamDist used = dist;
  CPtrKeeper<CAudioEventList*> local;
  // With neither an event list nor immediate delivery, a local list gathers every change. It is
  // handed over once at the end, as one batch.
  if (!used.eventList && !used.isImmediate) used.eventList = local = new CAudioEventList;
  CArray<CItemTarget, 48> targets;
  CStructArray<CAudioParamImportRead, 32> reads;
  CErrorCode err = checkItems(items, setDefaults, withPersistent, group, targets, &reads);
  if (!err) {
    CArray<CResolvedItem, 48> resolved;
    // The reads are passed only when checkItems could size them. An empty reads array means each
    // item is parsed again during the import.
    resolveItems(items, targets, withPersistent, used, resolved, reads.getItemCount() > 0 ? &reads : nullptr);
    CMap<CAudioParam*, int> named;
    for (int i = 0; i < resolved.getItemCount(); ++i) {
      // Only a values activation looks for the parameters no item names.
      if (!setDefaults) named[resolved[i].param] = i;
      if (!resolved[i].item) continue;
      CAudioParamSync sync(resolved[i].param, nullptr);
      // Every item was read before: only a parameter redefined meanwhile can fail here, and the
      // other items still apply, so that the audio side gets what the parameters hold.
      if (auto late = resolved[i].param->importStorage(*resolved[i].item, &sync, setDefaults, used, group, element,
                                                       truncate, resolved[i].read))
        late->echoLines();
    }
    // For a values activation, every parameter that no preset item resolved to goes back to its
    // defaults. A preset therefore describes the full state, not a patch.
    if (!setDefaults) {
      for (auto it = paramMap.begin(); it != paramMap.end(); ++it) {
        CAudioParam* param = it.value();
        if (named.findNode(param)) continue;
        CAudioParamSync sync(param, nullptr);
        if (param->forceDefined(nameRemaps, sync, used) && isParamStorable(sync, withPersistent))
          param->resetToDefaults(group, element, truncate, &sync, used);
      }
      // Routing info is acquired into the same undo data and event list as the values.
      if (routingInfoProvider) routingInfoProvider->acquireRoutingInfo(used.undoData, used.eventList);
    }
  }
  // After a failed check the list is empty: nothing was made or changed.
  handOver(local);
  // The map is processed again so that parameters made or changed by the activation are reflected
  // before returning.
  processParamMap();
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// This is the validation pass of an activation, run with values mode and all groups (-1), and with
// no reads kept. No parameter is made or changed.
CErrorCode CAudioParamRegistry::checkPresetData(const CMap<CString, CAudioPresetItem>& items, bool withPersistent) {
  CSyncKeeper mapLock(paramMapSync);
  processParamMap();
  CArray<CItemTarget, 48> targets;
  if (auto err = checkItems(items, false, withPersistent, -1, targets)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Every defined parameter that is storable without persistence is reset for the given group and
// element. Persistent-only parameters keep their values. This always reports success.
CErrorCode CAudioParamRegistry::activatePresetDataReset(const CAudioParamDist& dist, int group, int element,
                                                        bool truncate) {
  CSyncKeeper mapLock(paramMapSync);
  processParamMap();
  CAudioParamDist used = dist;
  CPtrKeeper<CAudioEventList*> local;
  if (!used.eventList && !used.isImmediate) used.eventList = local = new CAudioEventList;
  for (auto it = paramMap.begin(); it != paramMap.end(); ++it) {
    CAudioParam* param = it.value();
    CAudioParamSync sync(param, nullptr);
    if (param->forceDefined(nameRemaps, sync, used) && isParamStorable(sync, false))
      param->resetToDefaults(group, element, truncate, &sync, used);
  }
  handOver(local);
  processParamMap();
  return {};
}

CErrorCode CAudioParamRegistry::applyPreset(const CAudioPreset& preset, CAudioParamUndoData* record,
                                            bool withPersistent, int group) {
  // The values and the preset name reach the audio thread together.
  CPtrKeeper<CAudioEventList*> list(new CAudioEventList);
  // One list carries both the value changes and the program-name change, and the record collects
  // both for undo.
  const CAudioParamDist dist(record, list, false);
  CErrorCode err = activatePresetData(preset.items, false, withPersistent, dist, group, -1, false);
  // The name is set only when the data applied. A negative group (all groups) names group 0.
  if (!err) nameCurrentProgram(preset.name, false, true, true, this, dist, group < 0 ? 0 : group);
  // The list is handed over even after an error. This is harmless because a failed check leaves it
  // empty.
  handOver(list);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CAudioParamRegistry::activatePreset(const CAudioPreset& preset, CAudioParamUndoData* record, bool withPersistent,
                                         int group) {
  // This variant has no error return: a failure is only echoed.
  if (auto err = applyPreset(preset, record, withPersistent, group)) err->echoLines();
}

CString CAudioParamRegistry::getGroupLabel(int group) {
  // Without a names parameter the label is the 1-based group number, so group 0 gives "1".
  if (!groupNamesParam) return CString::itos(group + 1, 0, 10);
  CAudioParamSync sync(groupNamesParam, nullptr);
  return groupNamesParam->getStringElement(0, group, sync);
}

CErrorCode CAudioParamRegistry::activatePreset(CInputStream& stream, bool withPersistent, int group) {
  CAudioPreset preset;
  if (auto err = preset.importData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!isPresetCompatible(preset))
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamRegistry_activatePreset_IncompatiblePreset Incompatible preset.");
  // For group 1 without a names parameter the label is presetNaming followed by " activate (2)".
  CString label = presetNaming + " activate";
  if (group >= 0) label += CString(" (") + getGroupLabel(group) + ")";
  CPtrKeeper<CAudioParamUndoData*> record(makeUndoRecord(label));
  {
    // The registry lock is held only while applying. The undo record is submitted after the lock
    // is released.
    CLock lock(*this);
    // A preset that cannot be applied changed nothing: its record is dropped unsubmitted.
    if (auto err = applyPreset(preset, record, withPersistent, group)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // detach passes ownership of the record to the undo object. When undo is null the record was
  // never made.
  if (undo) undo->addUndoData(record.detach(), nullptr);
  return {};
}

void CAudioParamRegistry::activateFactoryPreset(int index) {
  if (!isMaster || !factoryBank) return;
  CLock lock(*this);
  // The index is checked under the lock, after the master and factory-bank tests.
  if (index < 0 || index >= factoryBank->getItemCount()) return;
  CPtrKeeper<CAudioParamUndoData*> record(makeUndoRecord("ROM preset activate"));
  // Factory presets are applied to all groups and without persistent parameters.
  if (auto err = applyPreset((*factoryBank)[index], record, false, -1)) {
    err->echoLines();
    return;
  }
  if (undo) undo->addUndoData(record.detach(), nullptr);
}

CErrorCode CAudioParamRegistry::activateBank(CInputStream& stream, bool withPersistent) {
  CAudioPresetBank bank;
  if (auto err = bank.importData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  CLock lock(*this);
  // Only a master has a session bank to copy into.
  if (!isMaster || !sessionBank) return {};
  const int imported = bank.getItemCount();
  // Only the overlap is copied. For example, a 3-preset bank into an 8-program session bank
  // replaces programs 0 to 2 and leaves 3 to 7 unchanged.
  const int copied = imported < sessionBank->getItemCount() ? imported : sessionBank->getItemCount();
  // All compatibility tests and then all data checks run before the first copy, so a refused bank
  // leaves the session bank untouched.
  for (int j = 0; j < copied; ++j)
    if (!isPresetCompatible(bank[j]))
      return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamRegistry_activateBank_IncompatibleBank Incompatible bank.");
  // Programs are applied later, on a switch: each preset copied must apply then.
  for (int j = 0; j < copied; ++j)
    if (auto err = checkPresetData(bank[j].items, withPersistent)) return QEN_ERR(std::move(err), getFullName(), "");
  for (int j = 0; j < copied; ++j) {
    (*sessionBank)[j] = bank[j];
    // A replaced program's stored undo no longer matches its contents, so it is dropped.
    programUndo[j].reset();
  }
  // The test uses the imported count, not the copied one. When the current program was not
  // replaced, only an update is sent and the live values stay as they are.
  if (currentProgram >= imported) {
    sendRegistryUpdate(this);
    return {};
  }
  if (undo) {
    CPtrKeeper<CAudioParamUndoState*> discarded, none;
    // Empty undo data is swapped in, and the previous data is left in discarded, whose keeper
    // releases it at scope end.
    undo->swapUndoData(discarded, none);
  }
  // The new current program is activated without an undo record, for all groups.
  activatePreset((*sessionBank)[currentProgram], nullptr, withPersistent, -1);
  return {};
}

void CAudioParamRegistry::capturePreset(CAudioPreset& preset, int group, CStructArray<CString, 32>* persistentKeys) {
  preset.clear();
  // A master names the preset after its current program. Any other registry builds the name from
  // id, ":" and the preset-name parameter's string for the group, using group 0 when the group is
  // -1.
  if (isMaster && sessionBank) {
    preset.name = (*sessionBank)[currentProgram].name;
  } else {
    preset.name = id + ":";
    if (presetNameParam) {
      CAudioParamSync sync(presetNameParam, nullptr);
      preset.name += presetNameParam->getStringElement(group < 0 ? 0 : group, 0, sync);
    }
  }
  CSyncKeeper mapLock(paramMapSync);
  processParamMap();
  for (auto it = paramMap.begin(); it != paramMap.end(); ++it) {
    CAudioParam* param = it.value();
    CAudioParamSync sync(param, nullptr);
    // Only parameters with info that are storable including persistent ones are captured.
    if (!param->getInfo() || !isParamStorable(sync, true)) continue;
    if (group >= 0) {
      const CAudioParamStorage& values = sync.getStorage();
      // For a single group, a parameter without that group, or with no elements in it, is left out
      // of the preset.
      if (!values.getIsDefined() || group >= values.getGroupCount() || values.getElementCount(group) < 1) continue;
    }
    auto* node = preset.items.insertNode(it.key());
    param->exportStorage(node->value, &sync, group);
    // An item that could not be written would make the whole preset unreadable.
    if (node->value.getCapacity() == 0) {
      preset.items.eraseNode(node);
      continue;
    }
    // Persistent keys are recorded only for items that were kept, so each recorded key is present
    // in preset.items.
    if (persistentKeys && param->getInfo()->isPersistent) persistentKeys->add(it.key());
  }
}

void CAudioParamRegistry::acquirePreset(CAudioPreset& preset, int group) { capturePreset(preset, group, nullptr); }

void CAudioParamRegistry::acquirePresetForBank(CAudioPreset& preset) {
  CStructArray<CString, 32> persistentKeys;
  capturePreset(preset, -1, &persistentKeys);
  // The persistent keys are still collected for a non-master, but they are used only here, with a
  // session bank.
  if (!isMaster || !sessionBank) return;
  for (int k = 0; k < sessionBank->getItemCount(); ++k) {
    CAudioPreset& other = (*sessionBank)[k];
    // The preset being captured is skipped by address, because it is normally the current session
    // entry itself.
    if (&other == &preset) continue;
    for (int i = 0; i < persistentKeys.getItemCount(); ++i)
      other.items[persistentKeys[i]] = preset.items.findNode(persistentKeys[i])->value;
  }
}

namespace {

CErrorCode indexError(const CString& context, int index) {
  return QEN_ERR({}, context, "@qenstr_CAudioParamRegistry_acquirePreset_PresetIndexError Invalid preset index %1 specified.",
                 CString::itos(index, 0, 10));
}

}  // namespace

CErrorCode CAudioParamRegistry::acquirePreset(bool factory, int index, int group, COutputStream& stream) {
  // Factory presets are exported as stored, without the registry lock and without capturing live
  // values.
  if (isMaster && factoryBank && factory) {
    if (index < 0 || index >= factoryBank->getItemCount()) return indexError(getFullName(), index);
    if (auto err = (*factoryBank)[index].exportData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  CLock lock(*this);
  if (isMaster && sessionBank) {
    // An index of -1 selects the current program. Only the current program is refreshed from the
    // live parameters before export, and the others go out as stored.
    if (index == -1) index = currentProgram;
    if (index < 0 || index >= sessionBank->getItemCount()) return indexError(getFullName(), index);
    if (index == currentProgram) capturePreset((*sessionBank)[index], -1, nullptr);
    if (auto err = (*sessionBank)[index].exportData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // Without a session bank, the live values for the group are captured into a temporary preset and
  // exported.
  CAudioPreset temporary;
  capturePreset(temporary, group, nullptr);
  if (auto err = temporary.exportData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioParamRegistry::acquireBank(bool factory, COutputStream& stream) {
  // A session-bank export also requires a factory bank: a master lacking either is refused.
  if (!isMaster || !factoryBank || !sessionBank)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CAudioParamRegistry_acquireBank_NonMasterRegistry Acquiring bank in a non-master registry is an error.");
  if (factory) {
    if (auto err = factoryBank->exportData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  CLock lock(*this);
  // The current program is refreshed first, and its persistent items are spread to every program,
  // so the exported bank is consistent.
  acquirePresetForBank((*sessionBank)[currentProgram]);
  if (auto err = sessionBank->exportData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CAudioParamRegistry::updateEnumPresets(const CAudioParamChangeData& change, const CAudioParamDist& dist) {
  if (!enumBank) return;
  // A registry that is not element-wise reacts only to changes that start at element 0.
  if (!isElementEnum && change.first > 0) return;
  // One batch for every element the change selects presets for.
  CAudioParamDist used(nullptr, dist.eventList, dist.isImmediate);
  CPtrKeeper<CAudioEventList*> local;
  if (!used.eventList && !used.isImmediate) used.eventList = local = new CAudioEventList;
  const int count = enumBank->getItemCount();
  // An index inside the enum bank activates that preset's values. Any other index, including -1,
  // resets the defaults instead.
  const auto apply = [&](int index, int element, bool truncate) {
    if (index >= 0 && index < count) {
      if (auto err = activatePresetData((*enumBank)[index].items, false, false, used, change.group, element, truncate))
        err->echoLines();
    } else if (auto err = activatePresetDataReset(used, change.group, element, truncate)) {
      err->echoLines();
    }
  };
  const bool hasValues = change.count > 0 && change.values;
  if (!isElementEnum) {
    // The first value picks the preset for the whole group, so 2.6 selects enum preset 3.
    apply(hasValues ? roundedIndex(change.values[0]) : -1, -1, false);
  } else if (!hasValues) {
    // Emptied from element 0: the whole group goes back to its defaults.
    if (change.isTruncating && change.first == 0) apply(-1, -1, false);
  } else {
    // Values are strided by the element size: with esize 2, count 3 and first 4, values[0], [2]
    // and [4] select presets for elements 4, 5 and 6. Only the call for element 6 truncates when
    // the change is truncating.
    const int esize = change.storageInfo.esize > 0 ? change.storageInfo.esize : 1;
    for (int i = 0; i < change.count; ++i)
      apply(roundedIndex(change.values[i * esize]), change.first + i, change.isTruncating && i == change.count - 1);
  }
  handOver(local);
}

bool CAudioParamRegistry::isPresetFeatureUsed(const CBuffer<unsigned char, 48>& item, int mode) {
  // The item is parsed as a name string followed by storage. Any parse failure, undefined storage
  // or empty group 0 counts as the feature being unused.
  CMemoryReader reader(item.getData(), item.getCapacity());
  CString name;
  if (isError(reader.readString(name))) return false;
  CAudioParamStorage storage;
  storage.setInfo(CAudioParamStorageInfo());
  if (isError(storage.load(reader)) || !storage.getIsDefined() || storage.getGroupCount() < 1) return false;
  const int count = storage.getElementCount(0);
  const double* values = storage.getGroupValues(0);
  if (count < 1 || !values) return false;
  for (int i = 0; i < count; ++i) {
    const int value = roundedIndex(values[i]);
    // Modes 0 and 2 count any nonzero value as a use.
    if ((mode == 0 || mode == 2) && value != 0) return true;
    // Mode 1 counts any value that differs from its own index: {0,1,2} is unused, while {0,0} is
    // used at index 1. Other modes never report a use.
    if (mode == 1 && value != i) return true;
  }
  return false;
}

bool CAudioParamRegistry::isRoutingPresetCompatible(const CMap<CString, CAudioPresetItem>& items, bool midSideAllowed,
                                                    bool sideChainAllowed) {
  const auto used = [&](const char* key, int mode) {
    auto* node = items.findNode(CString(key));
    return node && isPresetFeatureUsed(node->value, mode);
  };
  // A missing key counts as unused. The preset is refused only for a feature that it uses and that
  // is not allowed.
  const bool midSide = used("ms-pairs", 0);
  const bool sideChain = used("sidechain", 1) || used("sidechain-mute", 2);
  return !(midSide && !midSideAllowed) && !(sideChain && !sideChainAllowed);
}

}  // namespace qen
