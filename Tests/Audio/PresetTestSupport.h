#pragma once
// Shared pieces of the preset and registry tests: items built from bytes or from one stored
// float, the factory presets built in code, and blocks registered as embedded resources.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "AudioTestSupport.h"
#include "Core/CResourceReader.h"

namespace qen::test {

/// An item holding exactly bytes.
inline CAudioPresetItem itemOf(const Bytes& bytes) {
  CAudioPresetItem item;
  item.allocinit(int(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) item[int(i)] = bytes[i];
  return item;
}

/// An item as a float parameter of element size 1 exports it: the full name, then one group of
/// the given elements.
inline CAudioPresetItem storedElements(const std::string& fullName, const std::vector<double>& elements) {
  CAudioParamStorage storage;
  storage.setInfo(CAudioParamStorageInfo());
  CAudioParamChangeData change;
  change.count = int(elements.size());
  change.values = elements.empty() ? nullptr : elements.data();
  change.isTruncating = true;
  change.storageInfo = storage.getInfo();
  storage.setElements(change);
  CVectorOutput out;
  EXPECT_FALSE(out.writeString(fullName.c_str()));
  EXPECT_FALSE(storage.store(out, -1));
  return itemOf(out.bytes);
}

/// An item as a parameter exports it: the full name, then one group of one float element.
inline CAudioPresetItem storedValue(const std::string& fullName, double value) {
  return storedElements(fullName, {value});
}

/// The item keys of a preset, in order.
inline std::vector<std::string> keysOf(const CAudioPreset& preset) {
  std::vector<std::string> keys;
  for (auto it = preset.items.begin(); it != preset.items.end(); ++it) keys.push_back(narrow(it.key()));
  return keys;
}

/// The factory presets, built in code: name, period, duration, frequency, gain in dB, variation
/// in percent, and the signal type (-1: not stored).
inline void factoryBank(CAudioPresetBank& bank) {
  struct Row {
    const char* name;
    double period, duration, freq, gainDb, variation;
    int signal;
  } rows[] = {
      {"Default", 30, 0.5, 440, -12, 25, -1},
      {"Beep - 1 s 220 Hz @ 30 s", 30, 1, 220, -12, 20, -1},
      {"Beep - 0.5 s 1 kHz @ 25 s", 25, 0.5, 1000, -24, 10, -1},
      {"Beep - 0.1 s 330 Hz @ 5 s", 5, 0.1, 330, -24, 5, -1},
      {"Noise - 0.5 s @ 25 s", 25, 0.5, 1000, -12, 25, 1},
      {"Noise - 1 s @ 35 s", 35, 1, 2000, -12, 25, 1},
      {"Mute - 0.5 s @ 15 s", 15, 0.5, 440, -24, 25, 2},
  };
  bank.setName("Bank");
  bank.presets.setItemCount(7);
  int k = 0;
  for (const Row& row : rows) {
    CAudioPreset& preset = bank[k++];
    preset.clear();
    preset.name = CString("50d3:") + row.name;
    auto put = [&](const char* key, double value) {
      preset.items[CString("modKadrinModule.") + key] = storedValue(std::string("audio.modMain.modKadrinModule.") + key, value);
    };
    put("period", row.period);
    put("duration", row.duration);
    put("freq", row.freq);
    put("gain", std::pow(10.0, row.gainDb / 20.0));
    put("variation", row.variation / 100.0);
    if (row.signal >= 0) put("signal", row.signal);
  }
}

/// Registers the bytes as an embedded resource for the life of the test program.
inline std::string embed(const Bytes& bytes) {
  static std::vector<std::unique_ptr<Bytes>> kept;
  static int counter = 0;
  const std::string name = "test-preset-block-" + std::to_string(++counter);
  kept.push_back(std::make_unique<Bytes>(bytes));
  CResourceReader::registerResource(CString(name.c_str()), kept.back()->data(), int(bytes.size()));
  return name;
}

/// payload as a compressed block tagged tag.
inline Bytes compressed(const Bytes& payload, int tag) {
  CByteBuffer data;
  data.allocinit(int(payload.size()));
  for (std::size_t i = 0; i < payload.size(); ++i) data[int(i)] = payload[i];
  CVectorOutput out;
  EXPECT_FALSE(out.writeCompressedData(data, tag));
  return out.bytes;
}

}  // namespace qen::test
