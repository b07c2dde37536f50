#pragma once
// One undoable edit: for each parameter and group it touched, the values before and after.
#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CBuffer.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CAudioParam;
class CAudioParamCollector;

/// An undo record. Its producer gives the name, the combinable flag and the combine id, fills
/// it while the edit runs (CAudioParam::setElements calls storeOriginalData and storeNewData)
/// and hands it to CAudioParamUndo::addUndoData or destroys it. No lock: the producer guards
/// a record under construction, the history's lock a submitted one.
class CAudioParamUndoData : public CCheckedObject {
 public:
  /// One group of one parameter: its layout when taken, and the values before and after.
  class CAudioParamUndoDataItem {
   public:
    CAudioParamUndoDataItem() noexcept = default;
    /// A copy of everything, items under the same ids.
    CAudioParamUndoDataItem(const CAudioParamUndoDataItem& other);
    CAudioParamUndoDataItem& operator=(const CAudioParamUndoDataItem&) = delete;

    std::int32_t group = 0;
    CAudioParamStorageInfo layout;
    /// Elements of the group before the edit.
    std::int32_t oldCount = 0;
    /// Elements after the edit; 0 until storeNewData.
    std::int32_t newCount = 0;
    /// oldCount x esize doubles (item ids of table for string and raw data).
    CBuffer<double, 64> oldValues;
    /// newCount x esize doubles (item ids of table).
    CBuffer<double, 64> newValues;
    /// The items both value buffers name.
    CAudioParamData table;
  };

  /// Host edit gestures opened for one parameter: editKey(group, element) to the parameter.
  using CEditItems = CMap<std::int64_t, CAudioParam*>;

  /// The key of a group and an element in CEditItems: every pair has its own key, and the
  /// keys ascend by element, then by group.
  static std::int64_t editKey(int group, int element) noexcept {
    return std::int64_t(element) * 4294967296LL + std::int64_t(std::uint32_t(group));
  }
  /// The group an edit key was made of.
  static int editKeyGroup(std::int64_t key) noexcept { return int(std::uint32_t(std::uint64_t(key) & 0xffffffffu)); }
  /// The element an edit key was made of.
  static int editKeyElement(std::int64_t key) noexcept {
    return int((key - std::int64_t(std::uint32_t(std::uint64_t(key) & 0xffffffffu))) / 4294967296LL);
  }

  /// The slices of one parameter, and the host edit gestures the interface opened for it.
  class CUndoData {
   public:
    CUndoData() noexcept = default;
    /// A copy of every slice and edit item.
    CUndoData(const CUndoData& other) = default;
    CUndoData& operator=(const CUndoData&) = delete;

    /// One per group touched, in the order first touched.
    CStructArray<CAudioParamUndoDataItem, 32> slices;
    /// Filled and read by the audio-side interface object.
    CEditItems editItems;
  };

  /// An empty record; the producer sets name, isCombinable and combineId.
  CAudioParamUndoData() = default;
  /// A deep copy: name, flags, combine id, every parameter's slices and edit items.
  CAudioParamUndoData(const CAudioParamUndoData& other) = default;
  CAudioParamUndoData& operator=(const CAudioParamUndoData&) = delete;
  ~CAudioParamUndoData() = default;

  /// Before a change of group of parameter name: saves the group's current elements of
  /// storage (none with asEmpty, for an undefined storage or a missing group) as the old
  /// values, unless the record already holds that slice.
  void storeOriginalData(const CString& name, int group, const CAudioParamStorage& storage, bool asEmpty);
  /// After the change: replaces the slice's new values by the group's current elements (none
  /// under the same conditions); nothing without such a slice or when the layout changed.
  void storeNewData(const CString& name, int group, const CAudioParamStorage& storage, bool asEmpty);
  /// Applies every old slice to the parameters of collector, as one batch for the audio thread.
  void loadOriginalState(CAudioParamCollector* collector);
  /// Applies every new slice, as one batch.
  void loadNewState(CAudioParamCollector* collector);
  /// Merges newer into this record when both touched exactly the same slices with the same
  /// new element counts and layouts: this record takes newer's new values. False otherwise,
  /// and nothing changes.
  bool performCombining(const CAudioParamUndoData& newer);
  /// One entry per parameter, in full-name order, pointing to its edit items.
  void getAllEditItems(CArray<CEditItems*, 32>& maps);
  /// True when the record holds at least one slice.
  bool hasSlices() const;

  /// Shown in the undo history.
  CString name;
  /// May merge with the next record of the same combine id.
  bool isCombinable = false;
  std::int32_t combineId = 0;
  /// Full parameter name to its slices.
  CMap<CString, CUndoData> parameters;

 private:
  // The slice of name and group, or null.
  CAudioParamUndoDataItem* findSlice(const CString& name, int group);
  // Applies the old (or new) slices.
  void loadState(CAudioParamCollector* collector, bool original);
};

}  // namespace qen
