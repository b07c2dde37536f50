#pragma once
// Host states taken apart and put together again, so that tests can give a state what another
// plug-in or a hand-made file could hold (a parameter of several elements, say) and read what a
// saved state holds for one parameter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Audio/CAudioPreset.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"
#include "PresetTestSupport.h"

namespace qen::test {

/// A host state's preset (the payload of its leading preset block) and the bypass record after
/// that block (empty for a state without one).
struct HostStateParts {
  CAudioPreset preset;
  Bytes tail;
};

/// state taken apart; a state that cannot be read fails the test.
inline HostStateParts partsOf(const Bytes& state) {
  constexpr std::size_t RecordBytes = 12;
  HostStateParts parts;
  std::size_t blockBytes = state.size();
  if (state.size() > RecordBytes && Bytes(state.end() - RecordBytes, state.end() - RecordBytes + 4) == Bytes{'h', 'b', 'y', 'p'})
    blockBytes -= RecordBytes;
  parts.tail.assign(state.begin() + std::ptrdiff_t(blockBytes), state.end());
  CMemoryReader reader(state.data(), int(blockBytes));
  CByteBuffer payload;
  EXPECT_FALSE(reader.readCompressedData(payload, CompressedDataTag::Preset, CAudioPreset::MaxPayloadBytes));
  CMemoryReader payloadReader(payload);
  EXPECT_FALSE(parts.preset.importData(payloadReader));
  return parts;
}

/// The host state made of parts.
inline Bytes stateOf(const HostStateParts& parts) {
  Bytes state = compressed(exported(parts.preset), CompressedDataTag::Preset);
  state.insert(state.end(), parts.tail.begin(), parts.tail.end());
  return state;
}

/// state with the item key (which it must hold) replaced by one group of the given elements,
/// everything else as it was.
inline Bytes withElements(const Bytes& state, const char* key, const std::vector<double>& elements) {
  HostStateParts parts = partsOf(state);
  auto* node = parts.preset.items.findNode(CString(key));
  EXPECT_TRUE(node) << key;
  if (!node) return state;
  CMemoryReader reader(node->value);
  CString fullName;
  EXPECT_FALSE(reader.readString(fullName));
  node->value = storedElements(narrow(fullName), elements);
  return stateOf(parts);
}

/// The elements of group 0 of the float item key in state (none when it holds no such item).
inline std::vector<double> elementsIn(const Bytes& state, const char* key) {
  HostStateParts parts = partsOf(state);
  auto* node = parts.preset.items.findNode(CString(key));
  if (!node) return {};
  CMemoryReader reader(node->value);
  CString fullName;
  EXPECT_FALSE(reader.readString(fullName));
  CAudioParamStorage storage;
  storage.setInfo(CAudioParamStorageInfo());
  EXPECT_FALSE(storage.load(reader));
  const double* values = storage.getGroupValues(0);
  return values ? std::vector<double>(values, values + storage.getElementCount(0)) : std::vector<double>();
}

}  // namespace qen::test
