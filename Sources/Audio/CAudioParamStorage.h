#pragma once
// The values of one parameter: groups of elements, each element esize doubles, default element
// values that fill gaps, and for string and raw parameters the table of the items the values
// name. One type serves every copy of a parameter's values: the parameter's own storages, the
// defaults of a description, undo records, temporary copies and each process's private copy.
#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

namespace qen {

class CAudioParam;
class CAudioParamInfo;
struct CAudioParamChangeData;

/// The layout of a parameter's values.
struct CAudioParamStorageInfo {
  /// Data types.
  static constexpr int Float = 0;
  static constexpr int String = 1;
  static constexpr int Raw = 2;

  /// Doubles per element, at least 1; 1 for string and raw data.
  std::int32_t esize = 1;
  /// 0 float, 1 string, 2 raw bytes.
  std::int32_t dtype = Float;
  /// The parameter has one group only.
  bool isSingleGroup = false;
  /// The parameter has one element only.
  bool isSingleElement = false;

  /// True when all four fields are equal.
  bool operator==(const CAudioParamStorageInfo& other) const noexcept {
    return esize == other.esize && dtype == other.dtype && isSingleGroup == other.isSingleGroup &&
           isSingleElement == other.isSingleElement;
  }
  bool operator!=(const CAudioParamStorageInfo& other) const noexcept { return !(*this == other); }
  /// True when values of string or raw data are item ids rather than numbers.
  bool hasItems() const noexcept { return dtype != Float; }
  /// True for a layout a storage can hold: esize at least 1, a known data type, and esize 1
  /// for string and raw data. Layouts read from streams are checked with it.
  bool isValid() const noexcept { return esize >= 1 && dtype >= Float && dtype <= Raw && (dtype == Float || esize == 1); }
};

/// Groups of elements of one parameter. No lock of its own: its owner guards it. All memory
/// comes from the block-pool allocator; a float change that fits a group's current size
/// allocates nothing, so the audio thread can apply changes.
class CAudioParamStorage {
 public:
  /// Largest group number of an ordinary change; this number itself means a new layout.
  static constexpr int NewLayoutGroup = 9999;
  /// Stored form version.
  static constexpr int Version = 1;

  /// No layout, not defined, no groups, no default elements, empty table.
  CAudioParamStorage() noexcept = default;
  /// Frees every group, the default elements and the items.
  ~CAudioParamStorage();
  CAudioParamStorage(const CAudioParamStorage&) = delete;
  CAudioParamStorage& operator=(const CAudioParamStorage&) = delete;

  /// The layout.
  const CAudioParamStorageInfo& getInfo() const noexcept { return storageInfo; }
  /// Empties the storage (clear), takes the layout and becomes defined.
  void setInfo(const CAudioParamStorageInfo& info);
  /// Frees every group, deletes every item (the id counter restarts) and empties the default
  /// elements; layout and definedness stay.
  void clear();
  /// True once a layout was given.
  bool getIsDefined() const noexcept { return isDefined; }

  /// Number of groups.
  int getGroupCount() const noexcept { return groupCount; }
  /// Grows (new groups empty) or shrinks (the items of removed elements deleted) to n groups;
  /// false when memory is exhausted (the storage then keeps its groups).
  bool setGroupCount(int n);
  /// Number of elements of group g; 0 for a group that does not exist.
  int getElementCount(int g) const noexcept;
  /// The element count x esize values of group g; null for a group without elements.
  const double* getGroupValues(int g) const noexcept;
  /// Number of default elements.
  int getDefElementCount() const noexcept {
    return storageInfo.esize > 0 ? defElements.getCapacity() / storageInfo.esize : 0;
  }
  /// The default element values (getDefElementCount() x esize doubles).
  const double* getDefElements() const noexcept { return defElements.getData(); }
  /// The item table of string and raw values.
  const CAudioParamData& getData() const noexcept { return data; }

  /// Replaces the default elements by all of values (a whole number of elements); for string
  /// and raw data each value is an id of table, whose item is copied in under a new id.
  void setDefElements(const CBuffer<double, 64>& values, const CAudioParamData& table);
  /// The same with n doubles from values.
  void setDefElements(const double* values, int n, const CAudioParamData* table);

  /// Fills this storage from a description's defaults: its layout, default elements from its
  /// default group 0, and group group (-1: all) cut to lastElement + 1 elements (-1: all).
  /// A description without default groups leaves the storage defined and empty.
  void copyParamInfo(const CAudioParamInfo& info, int group, int lastElement);
  /// Applies one change. Group 9999 takes the change's layout and makes its values the default
  /// elements, then applies it to group 0. Any other change applies only when the storage is
  /// defined with the change's layout, and is dropped otherwise, as is a change with a negative
  /// group, first element or count. A change may name items of this storage's own table only
  /// through its default elements. // audio thread
  void setElements(const CAudioParamChangeData& change) noexcept;
  /// Position 0 of element element of group group; for a group without that element the
  /// default element of that index, else the first default value, else fallback (also for an
  /// undefined storage). Never fails.
  double getElementValue(int group, int element, double fallback) const noexcept;
  /// Clamps every float value into the description's range of its position; a NaN becomes the
  /// position's minimum. Item ids are left alone.
  void clampValues(const CAudioParamInfo& info);
  /// Cuts every group to at most n elements (none below 0), deleting the items of the elements
  /// cut; shorter groups stay as they are.
  void cutElements(int n) noexcept;
  /// Cuts group g, when it exists, to at most n elements (none below 0), as cutElements does.
  void cutGroup(int g, int n) noexcept;

  /// Builds the storage from a default-values text: groups separated by ";", elements by ",",
  /// the positions of an element by single blanks (when esize is above 1). Expects a fresh storage.
  CErrorCode parseValues(const CString& text, const CAudioParamInfo& info);
  /// One step of parseValues: converts token and writes it at the position; false when the
  /// position is beyond esize or the converter rejects the text.
  bool pushValue(const CString& token, int group, int element, int position, const CAudioParamInfo& info);

  /// Writes the stored form: all groups for row -1, else only group row (a group that does not
  /// exist is written without elements).
  CErrorCode store(COutputStream& stream, int row) const;
  /// Reads a stored form into this defined storage, whose esize and dtype must match. Reads into
  /// a fresh storage first, so a failed load leaves this storage as it was. The default elements
  /// stay; the layout flags are not stored.
  CErrorCode load(CInputStream& stream);

  /// Exchanges groups, default elements and items with other; the layouts stay.
  void swapContent(CAudioParamStorage& other) noexcept;

 private:
  // Applies a change whose layout is this storage's own (setElements has checked it).
  void applyChange(const CAudioParamChangeData& change) noexcept;
  // Makes group g hold room for n elements, keeping its values; false when memory is exhausted.
  bool reserveElements(int g, int n) noexcept;
  // Deletes the items named by elements [from, to) of group g.
  void removeItems(int g, int from, int to) noexcept;
  // Writes the float groups (all for row -1) to stream.
  CErrorCode storeFloat(COutputStream& stream, int first, int last) const;
  // Writes the item table and ids of string or raw groups to stream.
  CErrorCode storeItems(COutputStream& stream, int first, int last) const;
  // Reads the groups of a stored form (after its head) into this fresh storage.
  CErrorCode loadGroups(CInputStream& stream);

  CAudioParamStorageInfo storageInfo;
  CAudioParamData data;
  CBuffer<double*, 48> groupValues;
  CBuffer<int, 48> elementCounts;
  std::int32_t groupCount = 0;
  bool isDefined = false;
  CBuffer<double, 64> defElements;
};

/// A storage that mirrors one parameter's values in a process (the parameter a process-local
/// value stands for, or a key that names none); applied on the audio thread.
class CAudioParamStorageP : public CAudioParamStorage {
 public:
  CAudioParam* param = nullptr;
};

}  // namespace qen
