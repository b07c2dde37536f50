#pragma once
// A preset: a named set of stored parameter values, and its payload, the form in which presets
// travel inside "aprs" blocks, banks, lists and the interface messages.
#include "Core/CBuffer.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

namespace qen {

/// One stored parameter: the parameter's full name as a stream string followed by its values
/// in the storage's stored form. Opaque here; copies copy the bytes.
class CAudioPresetItem : public CByteBuffer {
 public:
  CAudioPresetItem() noexcept = default;
  CAudioPresetItem(const CAudioPresetItem& other) : CByteBuffer() { copyFrom(other); }
  CAudioPresetItem& operator=(const CAudioPresetItem& other) {
    if (this != &other) copyFrom(other);
    return *this;
  }
  /// Copies the bytes; a copy the heap refuses is logged and leaves the item empty.
  void copyFrom(const CAudioPresetItem& other);
};

/// A named set of items keyed by the parameter's name relative to its registry's hierarchy.
/// The name is the registry id, ":" and the display name. No lock: the owning registry guards it.
class CAudioPreset : public CCheckedObject {
 public:
  /// The largest preset payload read from a block (a host's state, a preset file or buffer):
  /// thousands of times a preset of every parameter (600 bytes).
  static constexpr int MaxPayloadBytes = 4 << 20;

  /// Empty name, no items.
  CAudioPreset() = default;
  /// A copy of other's name and items.
  CAudioPreset(const CAudioPreset& other);
  ~CAudioPreset() = default;
  /// Copies name and items (the bytes too).
  CAudioPreset& operator=(const CAudioPreset& other);

  /// Removes every item; the name stays.
  void clear() noexcept;
  /// Takes over other's name and items; other is left empty.
  void takeOver(CAudioPreset& other) noexcept;

  /// Writes the preset payload: name, item count, then key, size and bytes of each item in
  /// ascending key order. The payload written before a failure stays in the stream.
  CErrorCode exportData(COutputStream& stream) const;
  /// Reads a preset payload and replaces name and items by it. A count below 1 gives no items;
  /// a later item of a key replaces an earlier one. Reads into a new preset first, so a failed
  /// import leaves this one as it was; a negative item size fails.
  CErrorCode importData(CInputStream& stream);
  /// Imports the preset of the "aprs" block at the start of the embedded resource or file name.
  CErrorCode load(const CString& name);
  /// Reads the payload, of at most maxSize bytes, of the compressed block tagged tag at the
  /// start of the embedded resource or file name (presets and banks are loaded through it).
  static CErrorCode readBlockPayload(const CString& name, int tag, int maxSize, CByteBuffer& payload);

  /// The registry id, ":" and the display name.
  CString name;
  /// The stored parameters by relative name, in code point order.
  CMap<CString, CAudioPresetItem> items;
};

}  // namespace qen
