#pragma once
// A preset as the plug-in stores it for hosts and in files: its payload in a compressed block.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Audio/CAudioPreset.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"

namespace qen::test {

/// The preset's payload in a compressed block tagged as a preset; empty when writing failed.
inline std::string presetBlockOf(const CAudioPreset& preset) {
  CWriteSeqBuffer payload(65536), block(65536);
  CByteBuffer bytes;
  if (preset.exportData(payload) || payload.moveToBuffer(bytes) ||
      block.writeCompressedData(bytes, CompressedDataTag::Preset) || block.moveToBuffer(bytes)) {
    ADD_FAILURE() << "the preset block could not be written";
    return {};
  }
  return std::string(reinterpret_cast<const char*>(bytes.getData()), std::size_t(bytes.getCapacity()));
}

/// The preset of a host state's preset block (what follows the block is left out); empty when
/// the block cannot be read.
inline CAudioPreset presetOfState(const std::string& state) {
  CMemoryReader reader(reinterpret_cast<const unsigned char*>(state.data()), int(state.size()));
  CByteBuffer payload;
  CAudioPreset preset;
  if (reader.readCompressedData(payload, CompressedDataTag::Preset)) {
    ADD_FAILURE() << "the state holds no preset block";
    return preset;
  }
  CMemoryReader items(payload);
  EXPECT_FALSE(preset.importData(items));
  return preset;
}

/// The preset block of a host state with count more items, item i under the key keyOf(i) with
/// the data item; what followed the block (the bypass record) is left out.
inline std::string withMoreItems(const std::string& state, int count, const std::function<std::string(int)>& keyOf,
                                 const CAudioPresetItem& item) {
  CAudioPreset preset = presetOfState(state);
  for (int i = 0; i < count; ++i) preset.items[CString(keyOf(i).c_str())] = item;
  return presetBlockOf(preset);
}

/// The preset block of a host state with count more items whose keys spell the path of the
/// Gain parameter another way ("k<n>/audio.modMain.modKadrinModule.gain", n from first on),
/// each with the data of the state's own Gain item.
inline std::string withGainSpelledOtherWays(const std::string& state, int count, int first) {
  const CAudioPreset preset = presetOfState(state);
  const auto* gain = preset.items.findNode(CString("modKadrinModule.gain"));
  if (!gain) {
    ADD_FAILURE() << "the state holds no Gain item";
    return {};
  }
  return withMoreItems(
      state, count, [first](int i) { return "k" + std::to_string(first + i) + "/audio.modMain.modKadrinModule.gain"; },
      gain->value);
}

}  // namespace qen::test
