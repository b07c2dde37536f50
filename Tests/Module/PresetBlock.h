#pragma once
// A preset as the plug-in stores it for hosts and in files: its payload in a compressed block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioPreset.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "InflatingBlock.h"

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

/// The key of an item that names a real definition the instance makes no parameter of: the
/// signal module's own Gain, whose name stands for the Gain parameter.
inline const char* const UnmadeParameterKey = "modKadrinModule.modKadrin.gain";

/// States made from a host state of the instance that it must refuse whole, each named by
/// what refuses it. Each gives Period the data of the Freq item (read as its top, 90 s) and
/// brings an item under UnmadeParameterKey with the data of the Gain item, beside that.
inline std::vector<std::pair<std::string, std::string>> refusedStatesOf(const std::string& state) {
  const CAudioPreset own = presetOfState(state);
  const auto itemOf = [&](const char* key) {
    const auto* node = own.items.findNode(CString(key));
    if (!node) ADD_FAILURE() << "the state holds no item " << key;
    return node ? node->value : CAudioPresetItem();
  };
  CAudioPreset changed = own;
  changed.items[CString("modKadrinModule.period")] = itemOf("modKadrinModule.freq");
  changed.items[CString(UnmadeParameterKey)] = itemOf("modKadrinModule.gain");
  const auto cut = [](const CAudioPresetItem& item) {
    CAudioPresetItem shorter;
    shorter.allocinit(item.getCapacity() - 3);
    for (int i = 0; i < shorter.getCapacity(); ++i) shorter[i] = item[i];
    return shorter;
  };
  const auto with = [&](const std::function<void(CAudioPreset&)>& change) {
    CAudioPreset preset = changed;
    change(preset);
    return presetBlockOf(preset);
  };
  const std::string good = presetBlockOf(changed);
  std::string damaged = good;
  damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5A);
  return {
      {"an item cut inside its value record",
       with([&](CAudioPreset& p) { p.items[CString("modKadrinModule.period")] = cut(p.items[CString("modKadrinModule.period")]); })},
      {"an item without even its name",
       with([](CAudioPreset& p) {
         CAudioPresetItem oneByte;
         oneByte.allocinit(1);
         oneByte[0] = 0;
         p.items[CString("modKadrinModule.variation")] = oneByte;
       })},
      {"too many keys that name nothing",
       with([](CAudioPreset& p) {
         for (int i = 0; i < 1025; ++i) p.items[CString(("unknown." + std::to_string(i)).c_str())].allocinit(8);
       })},
      {"a preset of another plug-in", with([](CAudioPreset& p) { p.name = "QNIO:Routing"; })},
      {"a damaged block", damaged},
      {"a block cut short", good.substr(0, good.size() / 2)},
      {"data after the block", good + "tail"},
  };
}

/// A state of about a megabyte that inflates to a gigabyte, what refuses it at once (the start of
/// the error record), made from a host state of the instance: its preset block's zlib stream
/// holds the state's own preset followed by a gigabyte of zeros, which leave its checksum as it
/// was, so that only the ceiling of the inflated size tells it from the state itself.
struct CInflatingState {
  std::string what;
  std::string bytes;
  std::string error;
};
inline std::vector<CInflatingState> inflatingStatesOf(const std::string& state, int ceiling) {
  CWriteSeqBuffer stream(65536);
  CByteBuffer payload;
  if (presetOfState(state).exportData(stream) || stream.moveToBuffer(payload)) {
    ADD_FAILURE() << "the preset could not be written";
    return {};
  }
  const std::string preset(reinterpret_cast<const char*>(payload.getData()), std::size_t(payload.getCapacity()));
  const std::uint32_t own = std::uint32_t(preset.size());
  return {
      {"claiming the gigabyte", zeroInflatingBlock(CompressedDataTag::Preset, 1u << 30, 1024, preset),
       "Compressed data of 1073741824 bytes is larger than the " + std::to_string(ceiling) + " bytes allowed here."},
      {"claiming only its preset", zeroInflatingBlock(CompressedDataTag::Preset, own, 1024, preset),
       "The compressed data goes on beyond " + std::to_string(ceiling - int(own)) + " bytes."},
  };
}

}  // namespace qen::test
