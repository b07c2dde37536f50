// Presets: copies and the preset payload.
#include "Audio/CAudioPreset.h"

#include <utility>

#include "Audio/CAudioBoundedRead.h"
#include "Core/CConsole.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

void CAudioPresetItem::copyFrom(const CAudioPresetItem& other) {
  if (copy(other)) return;
  adopt(nullptr, 0);
  CConsole::writeToLog("Unable to allocate memory for a copy of a preset item; the copy is empty.");
}

CAudioPreset::CAudioPreset(const CAudioPreset& other) : CCheckedObject(), name(other.name), items(other.items) {}

CAudioPreset& CAudioPreset::operator=(const CAudioPreset& other) {
  if (this != &other) {
    name = other.name;
    items = other.items;
  }
  return *this;
}

void CAudioPreset::clear() noexcept { items.clear(); }

void CAudioPreset::takeOver(CAudioPreset& other) noexcept {
  if (this == &other) return;
  name = std::move(other.name);
  items = std::move(other.items);
}

CErrorCode CAudioPreset::exportData(COutputStream& stream) const {
  if (auto err = stream.writeString(name)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = stream.writeDWord32LE(items.count)) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (auto err = stream.writeString(it.key())) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = stream.writeDataField(it.value())) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CAudioPreset::importData(CInputStream& stream) {
  CAudioPreset read;
  if (auto err = stream.readString(read.name)) return QEN_ERR(std::move(err), getFullName(), "");
  int count = 0;
  if (auto err = stream.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  // Every item costs the stream at least eight bytes, so a forged count ends with the stream.
  // The key is read into one string, whose block serves every item; the map keeps a copy.
  CString key;
  for (int k = 0; k < count; ++k) {
    if (auto err = stream.readString(key)) return QEN_ERR(std::move(err), getFullName(), "");
    CByteBuffer bytes;
    if (auto err = stream.readDataField(bytes)) return QEN_ERR(std::move(err), getFullName(), "");
    // Payloads are written in key order, so each key mostly goes after the largest one.
    read.items.insertNodeAscending(key)->value.moveFrom(bytes);
  }
  takeOver(read);
  return {};
}

CErrorCode CAudioPreset::readBlockPayload(const CString& resourceName, int tag, int maxSize, CByteBuffer& payload) {
  CResourceReader reader;
  if (auto err = reader.open(resourceName)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = reader.readCompressedData(payload, tag, maxSize)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioPreset::load(const CString& resourceName) {
  CByteBuffer payload;
  if (auto err = readBlockPayload(resourceName, CompressedDataTag::Preset, MaxPayloadBytes, payload))
    return QEN_ERR(std::move(err), getFullName(), "");
  CMemoryReader memory(payload);
  if (auto err = importData(memory)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
