#pragma once
// A bank: a named, ordered list of presets, and its payload inside "abnk" blocks and lists.
#include "Audio/CAudioPreset.h"
#include "Core/CErrorCode.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

/// Presets in order; each keeps its address while the bank grows. No lock: the owning registry
/// guards it.
class CAudioPresetBank : public CCheckedObject {
 public:
  /// The largest bank payload read from a block (a bank file or buffer, the factory bank):
  /// more than ten thousand presets (the factory bank's seven take 4 KB).
  static constexpr int MaxPayloadBytes = 8 << 20;

  /// Empty name, no presets.
  CAudioPresetBank() = default;
  /// Deletes every preset.
  ~CAudioPresetBank() = default;
  CAudioPresetBank(const CAudioPresetBank&) = delete;
  /// Copies the name and every preset; presets within both counts keep their addresses.
  CAudioPresetBank& operator=(const CAudioPresetBank& other);

  /// The preset at index, 0 <= index < getItemCount(); unchecked.
  CAudioPreset& operator[](int index) noexcept { return presets[index]; }
  const CAudioPreset& operator[](int index) const noexcept { return presets[index]; }
  /// Number of presets.
  int getItemCount() const noexcept { return presets.getItemCount(); }
  /// Replaces the bank name.
  void setName(const CString& text) { name = text; }
  /// The bank name.
  const CString& getName() const noexcept { return name; }

  /// Writes the bank payload: name, preset count and each preset's payload in order.
  CErrorCode exportData(COutputStream& stream) const;
  /// Reads a bank payload and, once all of it was read, replaces name and presets by it
  /// (presets within both counts keep their addresses; a count below 1 gives no presets).
  /// A failed import leaves the bank as it was.
  CErrorCode importData(CInputStream& stream);
  /// Imports the bank of the "abnk" block at the start of the embedded resource or file name.
  CErrorCode load(const CString& name);
  /// Reads a list payload ("alst") as far as its first bank: the bank count, then, when it is
  /// at least 1, the first bank into bank (found set). With a count below 1 found is clear and
  /// bank untouched. Further banks are not read.
  static CErrorCode importFirstOfList(CInputStream& stream, CAudioPresetBank& bank, bool& found);

  /// The bank's presets, in order.
  CStructArray<CAudioPreset, 32> presets;

 private:
  CString name;
};

}  // namespace qen
