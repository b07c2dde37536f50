// The preset manager's lists and buttons from the registry's reports, the shared bank item in
// the cases where it is missing, damaged or cannot be written, the colour-scheme use in the
// global store, and the remembered selection's further cases.
#include <filesystem>

#include "Core/ScratchFiles.h"
#include "PresetManagerCommandsTestSupport.h"

namespace qen::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class PresetManagerLists : public PresetManagerCommands {};

TEST_F(PresetManagerLists, TheSessionListFollowsTheReportsAndThePresetLoadButtonTheArrow) {
  // The interface client and the registry both resolve, but until the first report arrives the
  // session bank has no presets to show.
  buildManager({{"interface-client", "ui.interface-client"}, {"param-registry", "param-registry"}});
  select(bankList(), 0);
  EXPECT_EQ(strings("preset-values"), Names{}) << "nothing before the registry's first report";
  // add, delete, load, save (banks); add, delete, replace, load, save, activate, set-default
  EXPECT_EQ(disabledFlags(), "01001111111");

  // The false report fills the session list with three presets and puts the arrow on index 2. The
  // true report fills the Factory ROM list without an arrow.
  report(false, {"A", "B", "C"}, 2);
  report(true, {"W", "X"}, -1);
  EXPECT_EQ(strings("preset-values"), (Names{"A", "B", "C"}));
  EXPECT_EQ(presetList()->getWrapper()->getActiveParagraph(), 2);
  // Each row gives the bank and preset to select, the paragraph expected to carry the arrow, and
  // the expected button flags.
  struct Case {
    int bank, preset;
    int arrow;
    const char* disabled;
  } cases[] = {
      {0, 2, 2, "01001110000"},   // the current program: a preset file may replace it
      {0, 0, 2, "01001111000"},   // another session preset
      {1, 1, -1, "01001111000"},  // the Factory ROM: no arrow, nothing loads into it
  };
  // Preset add and preset delete stay disabled in both fixed banks. Replace, the seventh flag, is
  // enabled only on the arrowed session preset.
  for (const Case& c : cases) {
    // The trace reads as one number, e.g. bank 1 preset 1 gives 11.
    SCOPED_TRACE(c.bank * 10 + c.preset);
    select(bankList(), c.bank);
    select(presetList(), c.preset);
    EXPECT_EQ(presetList()->getWrapper()->getActiveParagraph(), c.arrow);
    EXPECT_EQ(disabledFlags(), c.disabled);
  }
  // The last row leaves the Factory ROM selected, so its two reported names are shown.
  EXPECT_EQ(strings("preset-values"), (Names{"W", "X"}));
}

TEST_F(PresetManagerLists, WithoutARegistryTheFactoryListStaysEmpty) {
  buildManager({{"interface-client", "ui.interface-client"}});
  // The factory report arrives, but without a registry it does not reach the Factory ROM list.
  report(true, {"W", "X"}, -1);
  select(bankList(), 1);
  EXPECT_EQ(strings("preset-values"), Names{});
}

TEST_F(PresetManagerLists, WithoutABankListTheFirstUserBankIsShownAndNothingLoadsIntoIt) {
  storeBanks({{"A", {"a", "b"}}, {"B", {"c"}}});
  buildManager({{"interface-client", "ui.interface-client"}, {"param-registry", "param-registry"},
                {"bank-list-path", "nothing"}});
  EXPECT_EQ(strings("preset-values"), (Names{"a", "b"}));
  // With the first user bank's presets shown, every button except preset load (the eighth flag) is
  // enabled.
  EXPECT_EQ(disabledFlags(), "00000001000");
  get<CObject>("ui")->release();
  EXPECT_EQ(text(AppDataLocal.getString(CString("preset-manager-selection"), CString())), "")
      << "no selection is stored without a bank list";
}

TEST_F(PresetManagerLists, WithoutAStoreNameTheBanksLiveInTheWindowAlone) {
  buildManager({{"store-name", ""}});
  run("bank-add");
  EXPECT_EQ(strings("bank-values"), (Names{"Session Bank", "Factory ROM", "Bank"}));
  EXPECT_EQ(storedBytes(), std::vector<int>{}) << "nothing is stored";
}

TEST_F(PresetManagerLists, ADamagedItemKeepsTheBanksReadSoFarAndIsReported) {
  storeBanks({{"A", {"a"}}});
  buildManager();
  // The count says three, the payload holds two banks.
  CByteBuffer two;
  payload({{"X", {"x"}}, {"Y", {}}}, two);
  // The count sits in the leading four bytes, as the stored bytes in the manager tests show, so
  // setting the first byte to 3 claims one bank more than the payload holds.
  two[0] = 3;
  CErrorCode err = AppDataLocal.setData(CString("shared-banks"), two, nullptr, CompressedDataTag::AppDataList);
  ASSERT_FALSE(err) << lines(err);
  err = manager()->loadSharedBanks(true);
  EXPECT_TRUE(err);
  // The two banks read are kept, and the third bank it claims is left with an empty name.
  EXPECT_EQ(bankNames(), (Names{"X", "Y", ""}));
  EXPECT_EQ(strings("bank-values"), (Names{"Session Bank", "Factory ROM", "A"})) << "that load rebuilds no list";
}

TEST_F(PresetManagerLists, AStoreIntoASettingsFolderThatIsAFileIsLoggedAndTheListsFollowTheBanks) {
  storeBanks({{"A", {"a"}}, {"B", {}}});
  buildManager();
  const std::string settings = text(AppDataLocal.getUserPath());
  ASSERT_FALSE(settings.empty());
  // The user path ends with a separator, so dropping its last character gives the folder's own
  // name, which is moved aside and replaced by a file.
  const std::string aside = settings.substr(0, settings.size() - 1) + ".aside";
  fs::rename(settings, aside);
  testfiles::writeBytes(settings.substr(0, settings.size() - 1), "a file where the folder was");
  // Index 3 is user bank "B", after the two fixed banks and "A".
  select(bankList(), 3);
  run("bank-delete");
  fs::remove(settings.substr(0, settings.size() - 1));
  fs::rename(aside, settings);
  EXPECT_FALSE(logged().empty()) << "the failed store is logged";
  // The lists follow the in-memory banks even though the store failed, and the bank selection is
  // clamped from 3 to 2.
  EXPECT_EQ(strings("bank-values"), (Names{"Session Bank", "Factory ROM", "A"}));
  EXPECT_EQ(selected(bankList()), 2);
  // With the folder restored, this delete can be stored; after the pump the store holds no banks.
  run("bank-delete");
  loop.pump();
  EXPECT_EQ(bankNames(), Names{}) << "the second delete removes the bank the list showed";
}

TEST_F(PresetManagerLists, TheColourSchemeUseKeepsItsBanksInTheGlobalStore) {
  // The global item starts out as an empty buffer before the manager is built.
  CErrorCode err = AppDataGlobal.setData(CString("uicolor-presets-user"), CByteBuffer(), nullptr, CompressedDataTag::AppDataList);
  ASSERT_FALSE(err) << lines(err);
  buildManager({{"interface-client", "ui.interface-client"},
                {"param-registry", "uicolor-registry"},
                {"is-global-data", "true"},
                {"store-name", "uicolor-presets-user"},
                {"filename-prefix", ""}});
  manager()->onRegistryChange(false, CString("clr1"), CStructArray<CString, 32>(), -1);
  run("bank-add");
  loop.pump();
  // The list shows this preset as "Night", without the "clr1:" part.
  manager()->getSharedBanks()[0].presets.add().name = CString("clr1:Night");
  ASSERT_FALSE(manager()->storeSharedBanks());
  loop.pump();
  EXPECT_EQ(storedBytes(), std::vector<int>{}) << "the local store keeps no banks";
  CByteBuffer global;
  AppDataGlobal.getData(CString("uicolor-presets-user"), global, CompressedDataTag::AppDataList, true);
  // More than four bytes means more than a bare bank count reached the global store.
  EXPECT_GT(global.getCapacity(), 4);
  EXPECT_EQ(strings("preset-values"), Names{"Night"});

  run("preset-set-default");
  CByteBuffer defaultPreset;
  AppDataGlobal.getData(CString(CAudioParamRegistry::DefPresetItemName), defaultPreset, CompressedDataTag::Preset, true);
  EXPECT_GT(defaultPreset.getCapacity(), 0);
  EXPECT_EQ(defaultPresetName(), "") << "nothing in the local store";

  run("preset-save");
  loop.pump();
  // With an empty filename prefix, the proposed file name is the shown preset name.
  EXPECT_EQ(CScriptedChooser::LastRequest.proposedName, "Night");
  EXPECT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Cancelled));
  loop.pump();
  // The default preset item in the global store is emptied again after the test.
  err = AppDataGlobal.setData(CString(CAudioParamRegistry::DefPresetItemName), CByteBuffer(), nullptr, CompressedDataTag::Preset);
  EXPECT_FALSE(err) << lines(err);
}

TEST_F(PresetManagerLists, TheRememberedSelectionStoresNoPresetAsMinusOneAndShowsTheRestoredPreset) {
  storeBanks({{"Six", {"a", "b", "c", "d", "e", "f"}}, {"Empty", {}}});
  buildManager();
  select(bankList(), 0);
  // Clearing the preset selection is stored as -1 when the window closes.
  presetList()->getEditor()->selectParagraph(-1);
  get<CObject>("ui")->release();
  EXPECT_EQ(text(AppDataLocal.getString(CString("preset-manager-selection"), CString())), "0 -1");

  buildManager();
  select(bankList(), 2);  // the six presets are shown when the selection is restored
  ASSERT_FALSE(AppDataLocal.setString(CString("preset-manager-selection"), CString("2 5"), nullptr));
  ASSERT_FALSE(manager()->restoreSelectedBankAndPreset());
  EXPECT_EQ(selected(bankList()), 2);
  EXPECT_EQ(selected(presetList()), 5);
  EXPECT_EQ(presetList()->getScrollTargetParagraph(), 5) << "the restored preset is kept in view";

  // Checked against the six presets shown before the switch, not found in the empty bank.
  select(presetList(), 0);
  // Bank 3 is the empty bank, while preset 4 is checked against the six presets still shown, so
  // the restore succeeds.
  ASSERT_FALSE(AppDataLocal.setString(CString("preset-manager-selection"), CString("3 4"), nullptr));
  ASSERT_FALSE(manager()->restoreSelectedBankAndPreset());
  EXPECT_EQ(selected(bankList()), 3);
  EXPECT_LT(selected(presetList()), 1) << "never beyond the end of the new list";
}

}  // namespace
}  // namespace qen::test
