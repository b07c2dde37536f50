#pragma once
// One change of a parameter's values: the single currency of the parameter model. Parameters,
// storages, events, subscribers, undo, filters and the interface messages all pass it.
#include <cstdint>

#include "Audio/CAudioParamData.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"

namespace qen {

/// Which group, which run of elements, whether the group ends after them, who made the change,
/// the layout and the values. Owns nothing: values and data belong to whoever built the record
/// and must outlive every use of it.
struct CAudioParamChangeData {
  /// Owns what a loaded record points to: an item table and the values. A record filled by a
  /// loader stays valid while the loader lives and until its next load.
  class CLoader {
   public:
    CLoader() noexcept = default;
    /// Frees the values and deletes the items.
    ~CLoader();
    CLoader(const CLoader&) = delete;
    CLoader& operator=(const CLoader&) = delete;

    /// Reads a stored record into change, with source as its originator; values then point into
    /// this loader (null when the record carries none) and data to its table. A negative count,
    /// an invalid layout, or an id that names no item of the stored table fails; after a failure
    /// the fields read so far keep their new values and values/data are not set.
    CErrorCode load(CInputStream& stream, CAudioParamChangeData& change, void* source);

   private:
    CAudioParamData data;
    CBuffer<double, 64> values;
  };

  /// Writes the stored form; string and raw items are renumbered 1, 2, 3 ... one per value.
  CErrorCode store(COutputStream& stream) const;

  /// Group index; 9999 means a new layout (the receiver takes it and makes the values its defaults).
  std::int32_t group = 0;
  /// Index of the first element the values replace.
  std::int32_t first = 0;
  /// Number of elements given.
  std::int32_t count = 0;
  /// The group ends after element first + count - 1.
  bool isTruncating = false;
  /// Opaque tag of the originator; never dereferenced here and never stored.
  void* source = nullptr;
  /// The layout of the values.
  CAudioParamStorageInfo storageInfo;
  /// count x esize doubles; item ids for string and raw data; may be null when count is 0.
  const double* values = nullptr;
  /// The item table the ids refer to.
  const CAudioParamData* data = nullptr;
  /// The change's place among its parameter's changes, given under the parameter's lock as its
  /// event is made (0: none); never stored. The audio side drops a change that reaches it after
  /// a later one of the same elements, whatever road each took.
  std::uint64_t stamp = 0;
};

}  // namespace qen
