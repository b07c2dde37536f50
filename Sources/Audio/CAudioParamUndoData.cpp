// Undo records: taking slices of parameter values, replaying them and merging records.
#include "Audio/CAudioParamUndoData.h"

#include <climits>
#include <cstring>

#include "Audio/CAudioEventList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Core/CConsole.h"
#include "Core/CPtrKeeper.h"

namespace qen {

namespace {

using CSlice = CAudioParamUndoData::CAudioParamUndoDataItem;

// Replaces values and count by the elements of group of storage (none with asEmpty, for an
// undefined storage or a group without elements); items are copied into table.
void takeElements(CBuffer<double, 64>& values, std::int32_t& count, CAudioParamData& table,
                  const CAudioParamStorage& storage, int group, bool asEmpty) {
  // The layout's esize is the number of doubles one element takes, so a group of n elements needs
  // n × esize doubles.
  const CAudioParamStorageInfo& layout = storage.getInfo();
  // n counts elements, not doubles: none when asEmpty is set or the storage is undefined,
  // otherwise the group's element count.
  int n = asEmpty || !storage.getIsDefined() ? 0 : storage.getElementCount(group);
  CBuffer<double, 64> fresh;
  // The product is taken in 64 bits so that the size test below sees the true value.
  const std::int64_t doubles = std::int64_t(n) * layout.esize;
  // A byte size above INT_MAX turns the slice into an empty one. For example, 100,000,000 elements
  // of esize 3 give 300,000,000 doubles, which is above 268,435,455 (INT_MAX / 8), so n becomes 0.
  if (doubles > INT_MAX / std::int64_t(sizeof(double))) n = 0;
  fresh.allocinit(n > 0 ? int(doubles) : 0);
  // When the allocation failed, the slice is recorded as empty instead of claiming values it does
  // not hold.
  if (n > 0 && !fresh.getData()) n = 0;
  const double* source = storage.getGroupValues(group);
  if (n > 0 && layout.hasItems()) {
    // Item values are ids into the storage's data; copyItem copies each item into table, and the
    // id it returns is stored in place of the old one.
    for (int k = 0; k < n; ++k) fresh[k] = table.copyItem(CAudioParamData::toId(source[k]), &storage.getData());
  } else if (n > 0) {
    // Plain numbers are copied unchanged, doubles × 8 bytes.
    std::memcpy(fresh.getData(), source, std::size_t(doubles) * sizeof(double));
  }
  // values is replaced only once the new buffer is complete, and count is set right after so that
  // both describe the same buffer.
  values.moveFrom(fresh);
  count = n;
}

// Removes from slice's table the items of its new values.
void removeNewItems(CSlice& slice) {
  // Without items the values are plain numbers, and there is nothing in table to release.
  if (!slice.layout.hasItems()) return;
  // Each new value names an item copied into table; these items are removed before the new values
  // are replaced, so that ids of discarded values do not build up in table.
  for (int k = 0; k < slice.newCount; ++k) slice.table.removeItem(CAudioParamData::toId(slice.newValues[k]));
}

}  // namespace

CAudioParamUndoData::CAudioParamUndoDataItem::CAudioParamUndoDataItem(const CAudioParamUndoDataItem& other)
    : group(other.group), layout(other.layout), oldCount(other.oldCount), newCount(other.newCount) {
  // When either buffer copy fails, both counts drop to 0 so that no reader walks past an empty
  // buffer.
  if (!oldValues.copy(other.oldValues) || !newValues.copy(other.newValues)) {
    // A slice without its values must not claim any: it reads as a change of nothing.
    oldCount = newCount = 0;
    CConsole::writeToLog("Unable to allocate memory for a copy of an undo record; the copy holds no values.");
  }
  // The table is copied as well, so the ids in the copied buffers still name the same items.
  table.assign(other.table);
}

CAudioParamUndoData::CAudioParamUndoDataItem* CAudioParamUndoData::findSlice(const CString& parameterName, int group) {
  // Slices are grouped under the parameter's full name; a parameter never touched has no node.
  auto* node = parameters.findNode(parameterName);
  if (!node) return nullptr;
  CStructArray<CAudioParamUndoDataItem, 32>& slices = node->value.slices;
  // Slices are searched linearly by group, one slice per group touched.
  for (int i = 0; i < slices.getItemCount(); ++i)
    if (slices[i].group == group) return &slices[i];
  return nullptr;
}

void CAudioParamUndoData::storeOriginalData(const CString& parameterName, int group, const CAudioParamStorage& storage,
                                            bool asEmpty) {
  if (findSlice(parameterName, group)) return;  // the state before the first change is the one kept
  // operator[] creates the parameter's entry on first use, and add appends the slice, which keeps
  // groups in the order they were first touched.
  CAudioParamUndoDataItem& slice = parameters[parameterName].slices.add();
  slice.group = group;
  slice.layout = storage.getInfo();
  // A slice that never gets storeNewData keeps newCount 0, so replaying its new state empties the
  // group.
  slice.newCount = 0;
  takeElements(slice.oldValues, slice.oldCount, slice.table, storage, group, asEmpty);
}

void CAudioParamUndoData::storeNewData(const CString& parameterName, int group, const CAudioParamStorage& storage,
                                       bool asEmpty) {
  CAudioParamUndoDataItem* slice = findSlice(parameterName, group);
  // When the layout changed since the old values were taken, the slice keeps its earlier new
  // values.
  if (!slice || slice->layout != storage.getInfo()) return;
  // storeNewData may run several times for one slice during an edit; each call releases the
  // previous new items and replaces the new values.
  removeNewItems(*slice);
  takeElements(slice->newValues, slice->newCount, slice->table, storage, group, asEmpty);
}

void CAudioParamUndoData::loadOriginalState(CAudioParamCollector* collector) { loadState(collector, true); }

void CAudioParamUndoData::loadNewState(CAudioParamCollector* collector) { loadState(collector, false); }

void CAudioParamUndoData::loadState(CAudioParamCollector* collector, bool original) {
  if (!collector) return;
  // Every change is queued into one event list, so the collector gets the whole record as a single
  // batch.
  CPtrKeeper<CAudioEventList*> list(new CAudioEventList);
  if (!list) return;
  // The distribution sends the events that setElements produces into list.
  const CAudioParamDist dist(nullptr, list, false);
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    CAudioParam* param = collector->getParam(it.key());
    const CStructArray<CAudioParamUndoDataItem, 32>& slices = it.value().slices;
    for (int i = 0; i < slices.getItemCount(); ++i) {
      const CAudioParamUndoDataItem& slice = slices[i];
      // Truncating from element 0: the group gets exactly the recorded elements, an empty
      // group included.
      CAudioParamChangeData change;
      change.group = slice.group;
      change.first = 0;
      // original selects which side of each slice is applied: old values for undo, new values for
      // redo.
      change.count = original ? slice.oldCount : slice.newCount;
      change.isTruncating = true;
      // The record is named as the source of the change, which update listeners receive as the
      // sender.
      change.source = this;
      change.storageInfo = slice.layout;
      change.values = change.count > 0 ? (original ? slice.oldValues : slice.newValues).getData() : nullptr;
      change.data = &slice.table;
      param->setElements(change, nullptr, dist);
    }
  }
  // The list is attached only after every slice of every parameter has been set.
  collector->attachEventList(list);
}

bool CAudioParamUndoData::performCombining(const CAudioParamUndoData& newer) {
  // The first pass only checks, so a false result leaves this record unchanged.
  if (newer.parameters.count != parameters.count) return false;
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    auto* node = newer.parameters.findNode(it.key());
    if (!node) return false;
    const CStructArray<CAudioParamUndoDataItem, 32>& mine = it.value().slices;
    const CStructArray<CAudioParamUndoDataItem, 32>& theirs = node->value.slices;
    if (mine.getItemCount() != theirs.getItemCount()) return false;
    // Slices are compared by index, so the order of first touch must match too. Groups [0, 1]
    // against [1, 0] do not combine.
    for (int i = 0; i < mine.getItemCount(); ++i)
      if (mine[i].group != theirs[i].group || mine[i].newCount != theirs[i].newCount ||
          mine[i].layout != theirs[i].layout)
        return false;
  }
  for (auto it = parameters.begin(); it != parameters.end(); ++it) {
    // The first pass already proved that this node exists.
    const CStructArray<CAudioParamUndoDataItem, 32>& theirs = newer.parameters.findNode(it.key())->value.slices;
    CStructArray<CAudioParamUndoDataItem, 32>& mine = it.value().slices;
    for (int i = 0; i < mine.getItemCount(); ++i) {
      CAudioParamUndoDataItem& slice = mine[i];
      const CAudioParamUndoDataItem& source = theirs[i];
      // This record's own new items are released before newer's values are taken in.
      removeNewItems(slice);
      // For example, 4 elements of esize 2 give 8 doubles.
      const int doubles = source.newCount * source.layout.esize;
      CBuffer<double, 64> fresh;
      fresh.allocinit(doubles);
      // Item ids are local to newer's table, so each item is copied into this table under a new
      // id. The loop does not run when the allocation failed.
      for (int k = 0; fresh.getData() && k < doubles; ++k)
        fresh[k] = slice.layout.hasItems()
                       ? slice.table.copyItem(CAudioParamData::toId(source.newValues[k]), &source.table)
                       : source.newValues[k];
      slice.newValues.moveFrom(fresh);
      // newCount needs no update, because the first pass proved it equals newer's. Only a missing
      // buffer sets it to 0.
      if (!slice.newValues.getData()) slice.newCount = 0;
    }
  }
  // The old values stay this record's own, so undoing the merged record goes back to before the
  // first edit, and redoing it gives newer's result.
  return true;
}

void CAudioParamUndoData::getAllEditItems(CArray<CEditItems*, 32>& maps) {
  maps.clear();
  // The pointers point into the map's values and stay valid only while parameters is not changed.
  for (auto it = parameters.begin(); it != parameters.end(); ++it) maps.add(&it.value().editItems);
}

bool CAudioParamUndoData::hasSlices() const {
  for (auto it = parameters.begin(); it != parameters.end(); ++it)
    if (it.value().slices.getItemCount() > 0) return true;
  return false;
}

}  // namespace qen
