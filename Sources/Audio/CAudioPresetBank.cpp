// Banks: copies and the bank payload.
#include "Audio/CAudioPresetBank.h"

#include "Core/CMemoryReader.h"
#include "Core/CompressedDataBlock.h"

namespace qen {

CAudioPresetBank& CAudioPresetBank::operator=(const CAudioPresetBank& other) {
  if (this == &other) return *this;
  name = other.name;
  // Resizing keeps the presets below both counts in place. They are then assigned in the loop,
  // which is how their addresses survive.
  presets.setItemCount(other.getItemCount());
  for (int k = 0; k < other.getItemCount(); ++k) presets[k] = other.presets[k];
  return *this;
}

CErrorCode CAudioPresetBank::exportData(COutputStream& stream) const {
  if (auto err = stream.writeString(name)) return QEN_ERR(std::move(err), getFullName(), "");
  // The count is written as a 32-bit little-endian word, and importData reads it back with
  // readInt32.
  if (auto err = stream.writeDWord32LE(getItemCount())) return QEN_ERR(std::move(err), getFullName(), "");
  for (int k = 0; k < getItemCount(); ++k)
    if (auto err = presets[k].exportData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioPresetBank::importData(CInputStream& stream) {
  CString readName;
  if (auto err = stream.readString(readName)) return QEN_ERR(std::move(err), getFullName(), "");
  int count = 0;
  if (auto err = stream.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  // Presets are added as they arrive, so a forged count costs only what the stream holds.
  CStructArray<CAudioPreset, 32> read;
  for (int k = 0; k < count; ++k)
    if (auto err = read.add().importData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  // Reached only when every counted preset was read.
  name = readName;
  presets.setItemCount(read.getItemCount());
  // takeOver moves each name and item map instead of copying bytes. The emptied presets in read
  // are destroyed on return.
  for (int k = 0; k < read.getItemCount(); ++k) presets[k].takeOver(read[k]);
  return {};
}

CErrorCode CAudioPresetBank::load(const CString& resourceName) {
  CByteBuffer payload;
  if (auto err = CAudioPreset::readBlockPayload(resourceName, CompressedDataTag::Bank, MaxPayloadBytes, payload))
    return QEN_ERR(std::move(err), getFullName(), "");
  CMemoryReader memory(payload);
  if (auto err = importData(memory)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CAudioPresetBank::importFirstOfList(CInputStream& stream, CAudioPresetBank& bank, bool& found) {
  found = false;
  int count = 0;
  if (auto err = stream.readInt32(count)) return QEN_ERR(std::move(err), getFullName(), "");
  // A count below 1 is a success that leaves found clear and bank untouched.
  if (count < 1) return {};
  // importData leaves bank as it was when it fails, and found then stays clear.
  if (auto err = bank.importData(stream)) return QEN_ERR(std::move(err), getFullName(), "");
  found = true;
  return {};
}

}  // namespace qen
