#pragma once
// Shared pieces of the preset-list tests (quick preset selector, preset list of popups):
// shared-bank items written with the store directly, presets of the test registry, a reader
// that turns the preset requests the client sent into short lines, and the preset file tests'
// readers and writers of folders, stored folders and compressed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "Core/ScratchFiles.h"
#include "ParamBindingTestSupport.h"
#include "UI/CDynList.h"

namespace qen::test {

/// A preset of a bank in a shared-bank item: its stored name and the module values it sets.
struct CStoredPresetSpec {
  std::string name;
  ModuleValues values;
  /// Extra one-value items of the preset (routing items such as "ms-pairs"), key and value.
  std::vector<std::pair<std::string, double>> extra;
};
/// A bank of a shared-bank item.
struct CStoredBankSpec {
  std::string name;
  std::vector<CStoredPresetSpec> presets;
};

/// The payload of a shared bank list of the banks.
inline Bytes bankListPayload(const std::vector<CStoredBankSpec>& banks) {
  CWriteSeqBuffer stream(256);
  EXPECT_FALSE(stream.writeDWord32LE(static_cast<long long>(banks.size())));
  for (const CStoredBankSpec& spec : banks) {
    CAudioPresetBank bank;
    bank.setName(CString(spec.name.c_str()));
    for (const CStoredPresetSpec& p : spec.presets) {
      CAudioPreset& preset = bank.presets.add();
      preset = modulePreset(p.name.c_str(), p.values);
      for (const auto& [key, value] : p.extra) preset.items[CString(key.c_str())] = storedValue("plugin." + key, value);
    }
    EXPECT_FALSE(bank.exportData(stream));
  }
  CByteBuffer bytes;
  EXPECT_FALSE(stream.moveToBuffer(bytes));
  return bytesOf(bytes);
}

/// Writes the item key of the store with those payload bytes (empty: an item without data).
inline void storeRaw(CAppData& store, const char* key, const Bytes& payload) {
  CByteBuffer bytes;
  bytes.allocinit(int(payload.size()));
  for (std::size_t i = 0; i < payload.size(); ++i) bytes[int(i)] = payload[i];
  CErrorCode err = store.setData(CString(key), bytes, nullptr, CompressedDataTag::AppDataList);
  ASSERT_FALSE(err) << lines(err);
}

/// Writes the shared-bank item key of the store with the banks.
inline void storeBanks(CAppData& store, const char* key, const std::vector<CStoredBankSpec>& banks) {
  storeRaw(store, key, bankListPayload(banks));
}

/// The preset requests among the client's messages, as lines: "activate-preset <group> <name>",
/// "set-current-program <index>", "activate-factory-preset <index>", "request-preset <tag>
/// <factory> <index> <group>", each after the listener id when withId is set; other messages
/// are left out.
inline std::vector<std::string> presetRequests(const std::vector<Bytes>& messages, bool withId = false) {
  std::vector<std::string> result;
  for (const Bytes& message : messages) {
    CMemoryReader reader = readerOf(message);
    CString name;
    int id = 0, a = 0, b = 0, c = 0;
    if (isError(reader.readString(name)) || isError(reader.readInt32(id))) continue;
    std::string line = narrow(name) + (withId ? " " + std::to_string(id) : "");
    if (line.rfind("activate-preset", 0) == 0) {
      CAudioPreset preset;
      if (isError(reader.readInt32(a)) || isError(preset.importData(reader))) continue;
      line += " " + std::to_string(a) + " " + narrow(preset.name);
    } else if (line.rfind("set-current-program", 0) == 0 || line.rfind("activate-factory-preset", 0) == 0) {
      if (isError(reader.readInt32(a))) continue;
      line += " " + std::to_string(a);
    } else if (line.rfind("request-preset", 0) == 0) {
      int flag = 0;
      if (isError(reader.readInt32(a)) || isError(reader.readInt32(flag)) || isError(reader.readInt32(b)) ||
          isError(reader.readInt32(c)))
        continue;
      line += " " + std::to_string(a) + " " + std::to_string(flag) + " " + std::to_string(b) + " " +
              std::to_string(c);
    } else {
      continue;
    }
    result.push_back(line);
  }
  return result;
}

/// The preset requests the client sent through connector since the last call, as
/// presetRequests gives them; the connector's record is cleared.
inline std::vector<std::string> takePresetRequests(CTapClientConnector& connector) {
  std::vector<std::string> result = presetRequests(connector.sent);
  connector.clearTaps();
  return result;
}

/// Preset names as the lists show them: each full name without its id prefix.
inline std::vector<std::string> withoutIds(const std::vector<std::string>& fullNames) {
  std::vector<std::string> shown;
  for (const std::string& full : fullNames) shown.push_back(full.substr(full.find(':') + 1));
  return shown;
}

/// The names in a folder, sorted, hidden ones too.
inline std::vector<std::string> sortedNamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

/// The folder stored under key in store ("<none>" without one, "<unreadable>" when it cannot
/// be read).
inline std::string storedFolder(CAppData& store, const char* key) {
  CByteBuffer payload;
  store.getData(CString(key), payload, CompressedDataTag::AppDataRaw, true);
  if (payload.getCapacity() <= 0) return "<none>";
  CMemoryReader reader(payload);
  CString text;
  if (isError(reader.readString(text))) return "<unreadable>";
  return narrow(text);
}

/// Writes a file holding payload as one compressed block tagged tag.
inline void writeCompressedFile(const std::string& path, const Bytes& payload, int tag) {
  const Bytes block = compressed(payload, tag);
  testfiles::writeBytes(path, std::string(block.begin(), block.end()));
}

/// The texts of list listId of a dynamic list, with "[off]" before the items recorded disabled.
inline std::vector<std::string> listTexts(CDynList& list, int listId) {
  CStructArray<CString, 32> items;
  list.getListItems(listId, items, false);
  std::vector<std::string> result;
  for (int i = 0; i < items.getItemCount(); ++i)
    result.push_back((list.findListItem(listId, i).isDisabled ? "[off]" : "") + narrow(items[i]));
  return result;
}

}  // namespace qen::test
