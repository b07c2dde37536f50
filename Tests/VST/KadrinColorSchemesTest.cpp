// Kadrin's built-in colour schemes as the module embeds them: the four settings defaults read
// back through fresh settings stores, and the scheme presets loaded through the plug-in's
// interface-colour registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "../Audio/WrapperTestSupport.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CompressedDataBlock.h"
#include "KadrinColorSchemesSupport.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"

namespace qen::test {
namespace {

// The order of these names is the order of the presets in the embedded bank; index 0 must stay
// Gray, since the tests compare that preset with the current scheme.
const char* const SchemeNames[] = {"Gray", "Blue", "Beige", "Red", "Green", "Brown", "White"};

/// The raw value stored in a preset item of a raw parameter (its name, then one element).
Bytes rawItemValue(const CAudioPresetItem& item, std::string& storedName) {
  // The item holds the parameter's stored name as a string and then a serialized storage; the name
  // comes back through storedName and the single raw element as the result.
  CMemoryReader reader(item);
  CString name;
  EXPECT_FALSE(reader.readString(name));
  storedName = narrow(name);
  // The storage is given the Raw layout before load, so the item's value is read as raw data
  // rather than as another element type.
  CAudioParamStorageInfo layout;
  layout.dtype = CAudioParamStorageInfo::Raw;
  CAudioParamStorage storage;
  storage.setInfo(layout);
  EXPECT_FALSE(storage.load(reader));
  // Any other shape yields empty bytes, so the caller's comparison fails instead of indexing a
  // group or element that is not there.
  if (storage.getGroupCount() != 1 || storage.getElementCount(0) != 1) return {};
  return bytesOf(storage.getData().getRawData(CAudioParamData::toId(storage.getGroupValues(0)[0])));
}

/// The embedded defaults read through stores of a maker folder nobody wrote to.
class EmbeddedColorSchemes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table ends at the row whose data is null; the blocks are registered before the stores
    // are made, so reads that find no user file can reach the embedded defaults.
    for (const auto* row = CApplication::Resources; row->data; ++row)
      CResourceReader::registerResourceBlock(CString(row->name), row->data);
    // A maker name made from the process id gives user folders no earlier run wrote to, and keeps
    // concurrent test processes apart.
    const std::string maker = "Fresh-" + std::to_string(getpid());
    global = std::make_unique<CAppDataGlobal>(maker.c_str(), "Audio Plug-Ins");
    local = std::make_unique<CAppDataLocal>(maker.c_str(), "Audio Plug-Ins", "Kadrin");
    global->setComputerPreferencesFolder(CString());
    local->setComputerPreferencesFolder(CString());
  }
  void TearDown() override {
    // Each store's user folder is removed; the error_code overload keeps a missing folder from
    // throwing, and an empty path is skipped so remove_all is never given one.
    for (CAppData* store : {static_cast<CAppData*>(global.get()), static_cast<CAppData*>(local.get())}) {
      const std::string folder = narrow(store->getUserPath());
      std::error_code ignored;
      if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
  }
  // The status of getData is not checked here; each test judges the returned bytes instead.
  Bytes read(CAppData& store, const char* key, int tag) {
    CByteBuffer bytes;
    store.getData(CString(key), bytes, tag, false);
    return bytesOf(bytes);
  }
  // The list is read twice: the first reader only checks that the leading count is 1, and a second
  // reader starts again at offset 0 because importFirstOfList is handed the whole list.
  void readPresets(CAudioPresetBank& bank) {
    const Bytes list = read(*global, "uicolor-presets", CompressedDataTag::AppDataList);
    CMemoryReader reader(list.data(), int(list.size()));
    int count = 0;
    EXPECT_FALSE(reader.readInt32(count));
    EXPECT_EQ(count, 1) << "one bank";
    CMemoryReader again(list.data(), int(list.size()));
    bool found = false;
    EXPECT_FALSE(CAudioPresetBank::importFirstOfList(again, bank, found));
    EXPECT_TRUE(found);
  }

  std::unique_ptr<CAppDataGlobal> global;
  std::unique_ptr<CAppDataLocal> local;
};

// The sixteen names come back in sorted order; Panel has a single tone (tone2 is -1), while Knob,
// a gradient, keeps a second tone.
TEST_F(EmbeddedColorSchemes, TheCurrentSchemeIsGrayWithEveryEditableColour) {
  EXPECT_EQ(narrow(local->getString(CString("uicolor-name"), CString("none"))), "Gray");
  const std::vector<SchemeEntry> scheme = readSchemeRecord(read(*local, "uicolor-palette", CompressedDataTag::AppDataRaw));
  std::vector<std::string> names;
  for (const SchemeEntry& entry : scheme) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ActiveHover", "Button", "Custom1", "Custom2", "Custom3", "Custom4",
                                             "Custom5", "Custom6", "Custom7", "Custom8", "GradSelector", "Knob",
                                             "Panel", "Shadow", "SpotlightColor", "Text"}));
  const SchemeEntry* panel = findEntry(scheme, "Panel");
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->tone, 0x5a5d60);
  EXPECT_EQ(panel->tone2, -1);
  EXPECT_EQ(panel->contrast, 0.5);
  EXPECT_EQ(findEntry(scheme, "Knob")->tone2, 0x505458) << "a gradient colour keeps its second tone";
  // Nothing was written: the user's folder holds no item.
  const std::string folder = narrow(local->getUserPath());
  // Had the defaults been copied into the user folder on read, this file would exist.
  EXPECT_FALSE(std::filesystem::exists(folder + "uicolor-palette"));
}

// Each preset is named "QNUS:" plus its scheme name and holds exactly the keys mode-name and
// palette, in that iteration order.
TEST_F(EmbeddedColorSchemes, ThePresetListHoldsTheSevenSchemesGrayFirst) {
  CAudioPresetBank bank;
  readPresets(bank);
  EXPECT_EQ(narrow(bank.getName()), "");
  ASSERT_EQ(bank.getItemCount(), 7);
  const Bytes current = read(*local, "uicolor-palette", CompressedDataTag::AppDataRaw);
  std::vector<std::vector<SchemeEntry>> records;
  for (int i = 0; i < 7; ++i) {
    const CAudioPreset& preset = bank[i];
    EXPECT_EQ(narrow(preset.name), std::string("QNUS:") + SchemeNames[i]);
    std::vector<std::string> keys;
    for (auto it = preset.items.begin(); it != preset.items.end(); ++it) keys.push_back(narrow(it.key()));
    EXPECT_EQ(keys, (std::vector<std::string>{"mode-name", "palette"})) << SchemeNames[i];
    auto palette = preset.items.find(CString("palette"));
    ASSERT_NE(palette, preset.items.end());
    std::string storedName;
    const Bytes record = rawItemValue(palette.value(), storedName);
    // The palette item carries the full parameter path, which the registry matches when the preset
    // is activated.
    EXPECT_EQ(storedName, "audio.modMain.uicolor-params.palette");
    records.push_back(readSchemeRecord(record));
    EXPECT_EQ(records.back().size(), 16u) << SchemeNames[i];
    // The Gray preset's raw record must equal the current palette byte for byte, not just decode
    // to the same entries.
    if (i == 0) { EXPECT_EQ(record, current) << "the Gray preset is the current scheme"; }
  }
  // Each scheme has a panel of its own.
  for (int i = 0; i < 7; ++i)
    for (int k = i + 1; k < 7; ++k)
      EXPECT_NE(findEntry(records[i], "Panel")->tone, findEntry(records[k], "Panel")->tone)
          << SchemeNames[i] << " " << SchemeNames[k];
}

// The cache is decoded by CDynamicPalette itself and must be consumed exactly; each listed colour
// must have a computed table at position 0.0.
TEST_F(EmbeddedColorSchemes, ThePaletteCacheHoldsEveryColourOfTheInterface) {
  const Bytes cache = read(*local, "ui-palette-cache", CompressedDataTag::AppDataRaw);
  ASSERT_GT(cache.size(), 8u);
  CDynamicPalette palette;
  CMemoryReader reader(cache.data(), int(cache.size()));
  ASSERT_FALSE(palette.readCache(reader));
  long long position = 0, size = 0;
  ASSERT_FALSE(reader.getPosition(position));
  ASSERT_FALSE(reader.getSize(size));
  EXPECT_EQ(position, size) << "nothing after the records";
  const auto& records = palette.getColorDataByName();
  for (const char* name : {"Panel", "RealisticPanelGradient", "Text", "DisabledText", "Knob", "GradWhite",
                           "SpectrumSelector", "Custom8", "CustomSpec16", "ScrollerBar"}) {
    auto found = records.find(CString(name));
    ASSERT_NE(found, records.end()) << name;
    ASSERT_TRUE(found.value().get()) << name;
    EXPECT_TRUE(found.value()->getColor(0.0) && found.value()->getColor(0.0)->getTable()) << name << " is computed";
  }
  // Knob is expected to be stored with 16 steps, and Panel as hoverable.
  EXPECT_EQ(records.find(CString("Knob")).value()->getStepCount(), 16);
  EXPECT_TRUE(records.find(CString("Panel")).value()->getIsHoverable());
}

/// The plug-in with its own shared tree on the tests' stores.
class ColorSchemePresets : public WrapperFixture {};

// Every preset is activated in turn on the same registry; after each, the mode name, the palette's
// raw bytes and a fresh capture are all compared with that preset.
TEST_F(ColorSchemePresets, EachSchemeLoadsThroughTheInterfaceColourRegistryAsItWouldBeStored) {
  startKadrin();
  CTestWrapper* wrapper = makeWrapper();
  wrapper->postInit();
  auto* registry = dynamic_cast<CAudioParamRegistry*>(
      wrapper->getRootObject()->findObject(CString("plugin.param-registry-uicolor")));
  ASSERT_TRUE(registry);
  CAudioPresetBank bank;
  {
    CByteBuffer payload;
    CResourceReader resource;
    // The bank is read straight from the embedded resource, not through a store, so what the
    // wrapper's stores hold cannot change the expected presets.
    ASSERT_FALSE(resource.open(CString("AppDataGlobal_uicolor-presets")));
    ASSERT_FALSE(resource.readCompressedData(payload, CompressedDataTag::AppDataList));
    CMemoryReader reader(payload);
    bool found = false;
    ASSERT_FALSE(CAudioPresetBank::importFirstOfList(reader, bank, found));
    ASSERT_TRUE(found);
  }
  ASSERT_EQ(bank.getItemCount(), 7);
  for (int i = 0; i < bank.getItemCount(); ++i) {
    // At once rather than as a batch for the audio thread, so the values can be read here.
    ASSERT_FALSE(registry->activatePresetData(bank[i].items, false, false, CAudioParamDist(nullptr, nullptr, true), -1,
                                              -1, false));
    CAudioParam* modeName = wrapper->param("plugin.modMain.uicolor-params.mode-name");
    {
      CAudioParamSync sync(modeName, nullptr);
      EXPECT_EQ(narrow(modeName->getStringElement(0, 0, sync)), SchemeNames[i]);
    }
    {
      // Released before the capture below: the registry takes its map lock before any parameter's.
      CAudioParam* palette = wrapper->param("plugin.modMain.uicolor-params.palette");
      CAudioParamSync sync(palette, nullptr);
      const CAudioParamStorage& values = sync.getStorage();
      ASSERT_EQ(values.getGroupCount(), 1);
      std::string storedName;
      EXPECT_EQ(bytesOf(values.getData().getRawData(CAudioParamData::toId(values.getGroupValues(0)[0]))),
                rawItemValue(bank[i].items.find(CString("palette")).value(), storedName))
          << SchemeNames[i];
    }
    // What the registry captures of the loaded scheme is what the list holds, byte for byte.
    CAudioPreset captured;
    // The capture is taken only after both parameter syncs above have gone out of scope.
    registry->acquirePreset(captured, -1);
    EXPECT_EQ(narrow(captured.name), std::string("QNUS:") + SchemeNames[i]);
    for (const char* key : {"mode-name", "palette"}) {
      auto made = captured.items.find(CString(key));
      ASSERT_NE(made, captured.items.end()) << key;
      EXPECT_EQ(bytesOf(made.value()), bytesOf(bank[i].items.find(CString(key)).value())) << SchemeNames[i] << key;
    }
  }
}

// No preset is activated and postInit is not called, so the palette parameter holds only what
// startup gave it, expected to be the embedded local palette payload.
TEST_F(ColorSchemePresets, WithNoUserSettingsThePaletteParameterHoldsTheGrayScheme) {
  startKadrin();
  CTestWrapper* wrapper = makeWrapper();
  CAudioParam* palette = wrapper->param("plugin.modMain.uicolor-params.palette");
  CAudioParam* modeName = wrapper->param("plugin.modMain.uicolor-params.mode-name");
  ASSERT_TRUE(palette && modeName);
  CAudioParamSync sync(palette, nullptr);
  const CAudioParamStorage& values = sync.getStorage();
  ASSERT_EQ(values.getGroupCount(), 1);
  const CByteBuffer& raw = values.getData().getRawData(CAudioParamData::toId(values.getGroupValues(0)[0]));
  // embeddedPayload opens the resource registered by startKadrin, the same block the fresh stores
  // fall back to.
  EXPECT_EQ(bytesOf(raw), embeddedPayload("AppDataLocal_uicolor-palette", CompressedDataTag::AppDataRaw));
  CAudioParamSync nameSync(modeName, nullptr);
  // The palette sync is still held here, alongside the mode-name sync; nothing in this test takes
  // the registry's lock.
  EXPECT_EQ(narrow(modeName->getStringElement(0, 0, nameSync)), "Gray");
}

}  // namespace
}  // namespace qen::test
