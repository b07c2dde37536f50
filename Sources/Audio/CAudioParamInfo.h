#pragma once
// The complete description of one audio parameter: layout, flags, names, the converter and range
// of each value position, the names of its states and the defaults of every group. A parameter
// definition in mark-up owns one; parameters point to theirs; the interface side rebuilds one
// from its stored form.
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/cptr.h"

namespace qen {

class CAudioParamConverter;

/// A parameter's description. Built once (mark-up set-up or a description message) and read
/// without a lock afterwards. Every per-position list holds esize entries after a successful
/// set-up; the converters are borrowed from the shared tree.
class CAudioParamInfo : public CCheckedObject {
 public:
  /// Stored form version.
  static constexpr int Version = 1;
  /// Maximum of every position of string and raw parameters (their values are item ids).
  static constexpr double MaxItemId = 8388608.0;

  /// Empty strings and lists, an undefined default storage; the owner sets the layout.
  CAudioParamInfo() = default;
  ~CAudioParamInfo() = default;
  CAudioParamInfo(const CAudioParamInfo&) = delete;
  CAudioParamInfo& operator=(const CAudioParamInfo&) = delete;

  /// Writes the stored form (converters by name; default elements are not stored).
  CErrorCode store(COutputStream& stream) const;
  /// Reads a stored form into this description, replacing every list, resolving the converters
  /// in the shared tree and rebuilding the default elements from default group 0. A version
  /// other than 1 fails before anything changes; other failures leave the fields read so far.
  CErrorCode load(CInputStream& stream);
  /// Loads into keeper's description (a new one when the keeper is empty). On failure the
  /// description is deleted and the keeper left empty.
  static CErrorCode createAndLoad(CPtrKeeper<CAudioParamInfo*>& keeper, CInputStream& stream);

  /// Resolves converterNames, in order, into converters (which must be empty) through the
  /// shared tree; fails on a name that names no converter or when fewer than esize are found.
  CErrorCode parseConverterNames();
  /// Fills minValues and maxValues: for string and raw data 0 and MaxItemId per position; for
  /// float data the blank-separated texts, each converted by its position's converter. Fails
  /// on too few values or a position whose maximum equals its minimum.
  CErrorCode parseMinMaxValues(const CString& minText, const CString& maxText);

  /// The converter of position i, or null.
  const CAudioParamConverter* getConverter(int i) const noexcept {
    return i >= 0 && i < converters.getItemCount() ? converters[i].get() : nullptr;
  }

  /// The layout of the values.
  CAudioParamStorageInfo storageInfo;
  /// Read by registries when they choose what to store.
  bool isGlobal = false;
  /// Stored in presets.
  bool isStorable = false;
  /// Stored with the persistent state.
  bool isPersistent = false;
  /// Name for display.
  CString visualName;
  /// The parameter's full dotted name.
  CString name;
  /// Full name of the linked registry; empty for none.
  CString registryName;
  /// One converter object name per value position.
  CStructArray<CString, 32> converterNames;
  /// The converters found for converterNames, same order; not owned.
  CInitArray<cptr<CAudioParamConverter const*>, 32> converters;
  /// Maximum per value position.
  CArray<double, 32> maxValues;
  /// Minimum per value position.
  CArray<double, 32> minValues;
  /// Names of the enumerated states.
  CStructArray<CString, 32> stateNames;
  /// Short names, parallel to stateNames.
  CStructArray<CString, 32> shortStateNames;
  /// Default values of every group; its default elements are the elements of group 0.
  CAudioParamStorage defaultStorage;
};

}  // namespace qen
