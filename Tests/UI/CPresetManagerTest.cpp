// The preset manager window without an audio side: a manager root holding the bank and preset
// lists (text views over manual value lists) and the eleven buttons under the interface's
// paths, the user banks in the local store's "shared-banks" item, and the remembered selection.
#include "PresetManagerTestSupport.h"

namespace qen::test {
namespace {

TEST(PresetManagerCreators, TheModuleCreatesTheManagerByItsTag) {
  // The module maps the tag "ui:preset-manager" to a CPresetManager.
  EXPECT_TRUE(moduleCreates<CPresetManager>("ui:preset-manager"));
}

TEST_F(PresetManager, AnEmptyBankIsStoredAsItsBytesAndReachesTheListsThroughTheStore) {
  buildManager();
  // With no stored banks, only the two fixed banks are listed.
  EXPECT_EQ(strings("bank-values"), (std::vector<std::string>{"Session Bank", "Factory ROM"}));
  manager()->getSharedBanks().add().setName(CString("Bank"));
  ASSERT_FALSE(manager()->storeSharedBanks());
  // The count 1, then the name length 4, then "Bank", then four zero bytes for the empty bank's
  // contents: 16 bytes in all.
  EXPECT_EQ(storedBytes(), (std::vector<int>{1, 0, 0, 0, 4, 0, 0, 0, 'B', 'a', 'n', 'k', 0, 0, 0, 0}));
  EXPECT_EQ(strings("bank-values"), (std::vector<std::string>{"Session Bank", "Factory ROM"}))
      << "the lists follow the store's notification, after the command";
  loop.pump();
  EXPECT_EQ(strings("bank-values"), (std::vector<std::string>{"Session Bank", "Factory ROM", "Bank"}));
  manager()->getSharedBanks().clear();
  ASSERT_FALSE(manager()->storeSharedBanks());
  // An empty bank array is stored as a zero count alone.
  EXPECT_EQ(storedBytes(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(PresetManager, AFailedStoreKeepsTheStoredBanksAndTheListsFollowTheBanksAtOnce) {
  storeBanks({{"Kept", {"One"}}});
  buildManager();
  const std::vector<int> before = storedBytes();
  manager()->getSharedBanks().add().setName(CString("Unstored bank with a long name"));
  {
    // The file size is capped at 16 bytes, so the payload with the long bank name cannot be
    // written.
    const CFileSizeLimit limit(16);
    EXPECT_FALSE(manager()->storeSharedBanks()) << "the failure is logged, not returned";
  }
  EXPECT_FALSE(logged().empty());
  // The lists rebuild from the in-memory banks at once, without waiting for a store notification.
  EXPECT_EQ(strings("bank-values"),
            (std::vector<std::string>{"Session Bank", "Factory ROM", "Kept", "Unstored bank with a long name"}));
  loop.pump();
  EXPECT_EQ(storedBytes(), before);
  // No notification arrives, so the in-memory banks keep the unstored one.
  EXPECT_EQ(manager()->getSharedBanks().getItemCount(), 2) << "nobody was told to reload";
}

TEST_F(PresetManager, ListsAndButtonsFollowTheSelectedBankAndPreset) {
  storeBanks({{"Mine", {"One", "Two"}}, {"Empty", {}}});
  buildManager();
  EXPECT_EQ(strings("bank-values"), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "Empty"}));
  struct Case {
    int bank;
    std::vector<std::string> presets;
    const char* disabled;  // add, delete, load, save (banks); add, delete, replace, load, save, activate, set-default
  } cases[] = {
      {0, {}, "01001111111"},
      {1, {}, "01001111111"},
      {2, {"One", "Two"}, "00000000000"},
      {3, {}, "00000110111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank);
    select(bankList(), c.bank);
    EXPECT_EQ(strings("preset-values"), c.presets);
    EXPECT_EQ(disabledFlags(), c.disabled);
  }
  select(bankList(), 2);
  // Asking for no preset is overridden, so the first preset stays selected.
  select(presetList(), -1);
  EXPECT_EQ(selected(presetList()), 0) << "a list with presets always has one selected";
  EXPECT_EQ(disabledFlags(), "00000000000");
}

TEST_F(PresetManager, ANewStoreOfAnotherWindowIsFollowedAndTheSelectionClamped) {
  storeBanks({{"A", {"1"}}, {"B", {"2"}}});
  buildManager();
  select(bankList(), 3);
  // Writing one bank to the store acts as another window's store; the pump delivers its
  // notification.
  storeBanks({{"A", {"1"}}});
  loop.pump();
  EXPECT_EQ(strings("bank-values"), (std::vector<std::string>{"Session Bank", "Factory ROM", "A"}));
  // The selection at index 3 no longer exists, so it is clamped to the last bank.
  EXPECT_EQ(selected(bankList()), 2);
  EXPECT_EQ(strings("preset-values"), (std::vector<std::string>{"1"}));
}

TEST_F(PresetManager, RemembersTheSelectionOnClosingAndRestoresItWithinTheLists) {
  storeBanks({{"Six", {"a", "b", "c", "d", "e", "f"}}, {"Empty", {}}});
  buildManager();
  select(bankList(), 2);
  select(presetList(), 5);
  get<CObject>("ui")->release();
  // The selection is stored on closing as the bank index, a space, then the preset index.
  EXPECT_EQ(text(AppDataLocal.getString(CString("preset-manager-selection"), CString())), "2 5");

  struct Case {
    const char* stored;
    int bank, preset;
  } cases[] = {
      {"2 1", 2, 1},  {"  2   3 ", 2, 3}, {"3 0", 3, 0} /* the empty bank's title line */,
      {"1 x", 1, 0}, {"2", 2, 0},        {"2 1 0", 2, 0}, {"", 2, 0}, {"9 0", 2, 0}, {"2 6", 2, 0},
  };
  // Each build selects bank 2, preset 0 before the restore, so rows ending at 2, 0 are the entries
  // restore leaves unapplied, such as an unknown bank 9, preset 6 past the six presets, three
  // numbers, or an empty string.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // The previous window is released so that each row builds a fresh manager.
    if (CObject* ui = root->findObject("ui")) ui->release();
    ASSERT_FALSE(AppDataLocal.setString(CString("preset-manager-selection"), CString(c.stored), nullptr));
    buildManager();
    select(bankList(), 2);
    select(presetList(), 0);
    ASSERT_FALSE(manager()->restoreSelectedBankAndPreset());
    EXPECT_EQ(selected(bankList()), c.bank);
    EXPECT_EQ(selected(presetList()), c.preset);
  }
  select(bankList(), 0);
  get<CObject>("ui")->release();
  // Session Bank with no presets is stored as "0 0" when nothing cleared the preset selection.
  EXPECT_EQ(text(AppDataLocal.getString(CString("preset-manager-selection"), CString())), "0 0");
}

TEST_F(PresetManager, SetUpFailuresNameTheirCause) {
  // The error names the missing preset list view.
  CErrorCode err = loadManager({}, false);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("No preset list view found."), std::string::npos) << lines(err);
  err = loadManager({{"group-selector", "ui.missing"}});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Name attribute 'group-selector' refers to a "
                            "non-existent object 'ui.missing'"),
            std::string::npos)
      << lines(err);
  // A path that resolves to an object that is not a selector gives a different message than a path
  // that does not resolve at all.
  err = loadManager({{"group-selector", "ui.not-a-selector"}});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Name attribute 'group-selector' refers to object "
                            "'ui.not-a-selector'"),
            std::string::npos)
      << lines(err);
}

TEST_F(PresetManager, AClientThatDoesNotResolveIsNeverCalled) {
  buildManager({{"param-registry", "plugin.param-registry"}});
  // The registry path does not resolve, so no listener is registered and the id stays -1.
  EXPECT_EQ(manager()->getRegistryListenerId(), -1);
  get<CObject>("ui")->release();  // nothing to unlisten from
}

}  // namespace
}  // namespace qen::test
