// The preset manager's bank and preset commands on a scripted interface client: user banks and
// presets changed and stored, the requests the audio side receives with their tags, and what
// the answers do, also when the selection or the banks changed while a request was under way.
#include "PresetManagerCommandsTestSupport.h"

namespace qen::test {
namespace {

using Names = std::vector<std::string>;

// Runs the preset manager's bank and preset commands on a scripted interface client and checks the
// stored user banks, the messages sent and what the answers do. storeBanks writes user banks as
// names with their presets' short names, and buildListening builds a manager over them. Rows are
// chosen with select and commands fired with run. A "request-preset" carries a tag that counts up
// from 0 in request order, and answer(tag, preset) delivers the audio side's reply for that tag.
// Bank row 0 is the Session Bank and row 1 the Factory ROM, while fullNames(i) and storedValue(i,
// j) index user banks from 0. Several tests change banks between a request and its answer to check
// where the answer lands.
TEST_F(PresetManagerCommands, AddingABankWithInsertWhileTheFactoryROMIsSelectedMakesItTheFirstUserBank) {
  storeBanks({{"A", {"a"}}, {"B", {}}});
  buildListening();
  // Row 1 is the Factory ROM, so an insert there puts the new bank ahead of every user bank.
  select(bankList(), 1);
  run("bank-add", {{"is-insert", "true"}});
  loop.pump();
  EXPECT_EQ(strings("bank-values"), (Names{"Session Bank", "Factory ROM", "Bank", "A", "B"}));
  EXPECT_EQ(selected(bankList()), 2);
  EXPECT_EQ(bankList()->getScrollTargetParagraph(), 2);
  // The new bank takes the default bank name, and is selected, scrolled to and opened for
  // renaming.
  EXPECT_TRUE(boxOpenOn(bankList(), 2)) << "its rename box opens";

  typeInto(bankList(), 2, "Mine");
  EXPECT_EQ(strings("bank-values"), (Names{"Session Bank", "Factory ROM", "Mine", "A", "B"}));
  // Adding and renaming user banks sends no message.
  EXPECT_EQ(sent(), Names{}) << "user banks never reach the audio side";
}

TEST_F(PresetManagerCommands, AddingABankWithoutParametersAppendsItWhateverIsSelected) {
  storeBanks({{"A", {}}, {"B", {}}, {"C", {}}});
  buildListening();
  struct Case {
    int selectedBank;
    bool isInsert;
    Names banks;
  } cases[] = {
      {4, false, {"A", "B", "C", "Bank"}},
      {4, true, {"A", "B", "Bank", "C"}},
      {3, true, {"A", "Bank", "B", "C"}},
      {0, true, {"Bank", "A", "B", "C"}},
  };
  for (const Case& c : cases) {
    // Each case restores A, B and C first, so every case starts from the same three banks. Rows 2
    // to 4 are A to C. Without "is-insert" the new bank is appended, even with C selected. With
    // it, the new bank goes in front of the selected user bank. From the Session Bank (row 0) it
    // goes in front of A.
    SCOPED_TRACE(c.selectedBank);
    storeBanks({{"A", {}}, {"B", {}}, {"C", {}}});
    loop.pump();
    select(bankList(), c.selectedBank);
    run("bank-add", c.isInsert ? Attributes{{"is-insert", "true"}} : Attributes{});
    loop.pump();
    EXPECT_EQ(bankNames(), c.banks);
  }
}

TEST_F(PresetManagerCommands, BuiltInBanksCannotBeRenamedOrDeleted) {
  storeBanks({{"A", {"a"}}});
  buildListening();
  // For rows 0 and 1, neither delete nor rename has any effect, and no rename box opens.
  for (int bank : {0, 1}) {
    select(bankList(), bank);
    run("bank-delete");
    run("bank-can-rename");
    EXPECT_FALSE(boxOpenOn(bankList(), bank));
  }
  EXPECT_EQ(bankNames(), Names{"A"});
  select(bankList(), 2);
  run("bank-delete");
  loop.pump();
  EXPECT_EQ(strings("bank-values"), (Names{"Session Bank", "Factory ROM"}));
  // Deleting the only user bank leaves rows 0 and 1, so the selection moves to row 1.
  EXPECT_EQ(selected(bankList()), 1) << "the rebuild makes the selection valid";
}

TEST_F(PresetManagerCommands, AnAddedPresetTakesTheLiveStatesNameAndOpensItsRenameBox) {
  storeBanks({{"A", {"a", "b"}}});
  buildListening();
  select(bankList(), 2);
  run("preset-add");
  // Adding to a user bank asks the audio side for the live state. The bank is changed only when
  // the answer with the same tag comes.
  EXPECT_EQ(sent(), Names{"request-preset " + id() + " 0 0 -1 -1"});
  EXPECT_EQ(fullNames(0), (Names{"50d3:a", "50d3:b"})) << "nothing changes before the answer";
  answer(0, preset("50d3:Default", 7));
  EXPECT_EQ(fullNames(0), (Names{"50d3:a", "50d3:b", "50d3:Default"}));
  EXPECT_EQ(storedValue(0, 2), 7);
  // Full names keep the id before the colon, and the list shows only the part after it.
  EXPECT_EQ(strings("preset-values"), (Names{"a", "b", "Default"}));
  EXPECT_EQ(selected(presetList()), 2);
  EXPECT_EQ(presetList()->getScrollTargetParagraph(), 2);
  EXPECT_TRUE(boxOpenOn(presetList(), 2));

  run("preset-add");
  EXPECT_EQ(sent(), Names{"request-preset " + id() + " 1 0 -1 -1"}) << "tags run in request order";
  answer(1, preset("50d3:", 1));
  // The answer's name is empty after the colon, so the default preset name fills it in.
  EXPECT_EQ(fullNames(0).back(), "50d3:Preset") << "an empty name takes the default preset name";
  EXPECT_TRUE(manager()->getPendingActions().count == 0);
}

TEST_F(PresetManagerCommands, InsertPutsThePresetAtTheSelectionAndReplaceKeepsNameAndPlace) {
  storeBanks({{"A", {"a", "b"}}, {"Empty", {}}});
  buildListening();
  select(bankList(), 2);
  select(presetList(), 1);
  // With "is-insert", the preset goes in at the selected row 1, between a and b.
  run("preset-add", {{"is-insert", "true"}});
  answer(0, preset("50d3:New", 1));
  EXPECT_EQ(fullNames(0), (Names{"50d3:a", "50d3:New", "50d3:b"}));
  EXPECT_EQ(selected(presetList()), 1);
  EXPECT_TRUE(boxOpenOn(presetList(), 1));
  typeInto(presetList(), 1, "New");  // the box closes without a change

  select(presetList(), 0);
  run("preset-replace");
  answer(1, preset("50d3:Other", 9));
  // The replace keeps the replaced preset's name and place and takes only its content, so
  // storedValue(0, 0) becomes the answer's 9.
  EXPECT_EQ(fullNames(0), (Names{"50d3:a", "50d3:New", "50d3:b"}));
  EXPECT_EQ(storedValue(0, 0), 9) << "the content is the answer's";
  EXPECT_EQ(selected(presetList()), 0);
  EXPECT_FALSE(boxOpenOn(presetList(), 0)) << "a replace opens no rename box";

  select(bankList(), 3);
  run("preset-replace");
  answer(2, preset("50d3:Live", 2));
  // Bank "Empty" has no preset to replace, so the answer is appended and its rename box opens.
  EXPECT_EQ(fullNames(1), Names{"50d3:Live"}) << "with no preset to replace it is appended";
  EXPECT_TRUE(boxOpenOn(presetList(), 0));
  run("preset-add", {{"is-insert", "true"}});
  answer(3, preset("50d3:First", 3));
  EXPECT_EQ(fullNames(1), (Names{"50d3:First", "50d3:Live"}));
  // The four requests carry tags 0 to 3 in order.
  EXPECT_EQ(sent(), (Names{"request-preset " + id() + " 0 0 -1 -1", "request-preset " + id() + " 1 0 -1 -1",
                           "request-preset " + id() + " 2 0 -1 -1", "request-preset " + id() + " 3 0 -1 -1"}));
}

TEST_F(PresetManagerCommands, AnAnswerForADeletedBankChangesNothing) {
  storeBanks({{"A", {"a"}}, {"B", {"b"}}});
  buildListening();
  select(bankList(), 3);
  run("preset-add");
  // The bank is deleted while its request is pending, so the answer at 486 has no bank to go to.
  run("bank-delete");
  loop.pump();
  answer(0, preset("50d3:Late", 1));
  EXPECT_EQ(bankNames(), Names{"A"});
  EXPECT_EQ(fullNames(0), Names{"50d3:a"});
  EXPECT_TRUE(manager()->getPendingActions().count == 0) << "the action is dropped";
}

// Pending answers follow their bank when this window adds or deletes banks in front of it, and
// never land in a bank that only took its place.
TEST_F(PresetManagerCommands, AnAnswerFollowsItsBankWhenBanksInFrontOfItComeAndGo) {
  storeBanks({{"A", {"a"}}, {"B", {"b"}}, {"C", {"c"}}});
  buildListening();
  // The request comes from B at row 3. Deleting A at row 2 moves B to user index 0, and the answer
  // still lands in B. The second request comes from B at row 2. A bank inserted in front of it
  // moves B to index 1, and the answer follows it there rather than going to the new bank.
  select(bankList(), 3);
  run("preset-add");
  select(bankList(), 2);
  run("bank-delete");
  loop.pump();
  ASSERT_EQ(bankNames(), (Names{"B", "C"}));
  answer(0, preset("50d3:Late", 1));
  EXPECT_EQ(fullNames(0), (Names{"50d3:b", "50d3:Late"}));
  EXPECT_EQ(fullNames(1), Names{"50d3:c"});

  select(bankList(), 2);
  run("preset-add");
  run("bank-add", {{"is-insert", "true"}});  // in front of B
  loop.pump();
  ASSERT_EQ(bankNames(), (Names{"Bank", "B", "C"}));
  answer(1, preset("50d3:Later", 2));
  EXPECT_EQ(fullNames(1), (Names{"50d3:b", "50d3:Late", "50d3:Later"}));
  EXPECT_EQ(fullNames(0), Names{});
  EXPECT_EQ(fullNames(2), Names{"50d3:c"});
}

TEST_F(PresetManagerCommands, AnAnswerWhoseBankWasDeletedOrReplacedByAnotherWindowChangesNothing) {
  storeBanks({{"A", {"a"}}, {"B", {"b"}}, {"C", {"c"}}});
  buildListening();
  select(bankList(), 3);
  select(presetList(), 0);
  // The replace is aimed at B's preset, and B is deleted before the answer. C moves to B's place
  // and keeps both its name and its stored value 0.
  run("preset-replace");
  run("bank-delete");
  loop.pump();
  answer(0, preset("50d3:Late", 1));
  EXPECT_EQ(bankNames(), (Names{"A", "C"}));
  EXPECT_EQ(fullNames(1), Names{"50d3:c"}) << "the bank that moved into its place is not touched";
  EXPECT_EQ(storedValue(1, 0), 0);
  EXPECT_TRUE(manager()->getPendingActions().count == 0);

  select(bankList(), 3);
  run("preset-add");
  // After the reorder, neither bank takes the answer for the request made from row 3.
  storeBanks({{"C", {"c"}}, {"A", {"a"}}});  // another window reorders the banks
  loop.pump();
  answer(1, preset("50d3:Late", 1));
  EXPECT_EQ(fullNames(0), Names{"50d3:c"});
  EXPECT_EQ(fullNames(1), Names{"50d3:a"});
}

TEST_F(PresetManagerCommands, AReplaceAnsweredAfterASwitchToAnotherBankOverwritesNothing) {
  storeBanks({{"A", {"a", "b"}}, {"B", {"c"}}});
  buildListening();
  select(bankList(), 2);
  select(presetList(), 1);
  // The replace targets preset b of A, and the bank selection then moves to B before the answer.
  // The answer is appended to A, B stays as it was, and B's selection and rename state are left
  // alone.
  run("preset-replace");
  select(bankList(), 3);
  answer(0, preset("50d3:Live", 5));
  EXPECT_EQ(fullNames(1), Names{"50d3:c"});
  EXPECT_EQ(storedValue(1, 0), 0);
  EXPECT_EQ(fullNames(0), (Names{"50d3:a", "50d3:b", "50d3:Live"})) << "appended to the bank of the request";
  EXPECT_EQ(selected(bankList()), 3);
  EXPECT_EQ(selected(presetList()), 0);
  EXPECT_FALSE(boxOpenOn(presetList(), 0)) << "no rename box over a preset of the other bank";
}

TEST_F(PresetManagerCommands, RenamingAUserPresetKeepsItsIdAndASessionPresetIsRenamedByTheAudioSide) {
  storeBanks({{"A", {"a", "!NoColon"}}});
  buildListening();
  select(bankList(), 2);
  ASSERT_EQ(strings("preset-values"), (Names{"a", "NoColon"}));
  typeInto(presetList(), 0, "First");
  typeInto(presetList(), 1, "Second");
  // Renaming a user preset keeps the text up to the colon. The preset shown as "NoColon" gets an
  // empty id, ":Second".
  EXPECT_EQ(fullNames(0), (Names{"50d3:First", ":Second"}));

  select(bankList(), 0);
  typeInto(presetList(), 1, "Solo");
  // A Session Bank preset is renamed by a message carrying its row and the new name, not in the
  // stored banks.
  EXPECT_EQ(sent(), Names{"rename-preset " + id() + " 1 Solo"});
  select(bankList(), 1);
  run("preset-can-rename");
  EXPECT_FALSE(boxOpenOn(presetList(), 0)) << "factory presets keep their names";
}

TEST_F(PresetManagerCommands, DeletingTheLastPresetOfABankDisablesThePresetButtons) {
  storeBanks({{"A", {"a", "b"}}});
  buildListening();
  select(bankList(), 2);
  select(presetList(), 1);
  run("preset-delete");
  loop.pump();
  EXPECT_EQ(fullNames(0), Names{"50d3:a"});
  // Deleting the last row moves the selection to the row before it.
  EXPECT_EQ(selected(presetList()), 0);
  run("preset-delete");
  loop.pump();
  EXPECT_EQ(fullNames(0), Names{});
  // add, delete, load, save (banks); add, delete, replace, load, save, activate, set-default
  EXPECT_EQ(disabledFlags(), "00000110111");
}

TEST_F(PresetManagerCommands, ActivatingSendsTheMessageOfTheSelectedBank) {
  storeBanks({{"A", {"a", "b"}}});
  buildListening();
  struct Case {
    int bank, preset;
    std::string message;
  } cases[] = {
      {0, 1, "set-current-program " + id() + " 1"},
      {1, 2, "activate-factory-preset " + id() + " 2"},
      {2, 1, "activate-preset " + id() + " -1 50d3:b"},
  };
  // The Session Bank sets the current program by row, and the Factory ROM activates by row. A user
  // bank sends -1 and the preset's full name.
  for (const Case& c : cases) {
    select(bankList(), c.bank);
    select(presetList(), c.preset);
    run("preset-activate");
    EXPECT_EQ(sent(), Names{c.message});
  }
}

TEST_F(PresetManagerCommands, SetAsDefaultWritesTheDefaultPresetAtOnceOrWhenTheAnswerComes) {
  storeBanks({{"A", {"a"}}});
  buildListening();
  select(bankList(), 2);
  run("preset-set-default");
  // A user preset is written as the default at once, with no message.
  EXPECT_EQ(defaultPresetName(), "50d3:a");
  EXPECT_EQ(sent(), Names{});

  select(bankList(), 1);
  select(presetList(), 2);
  run("preset-set-default");
  // A factory preset must be fetched first; the numbers after the tag are 1 2 here, the selected
  // bank and preset rows.
  EXPECT_EQ(sent(), Names{"request-preset " + id() + " 0 1 2 -1"});
  // Until the answer comes, the earlier default stays.
  EXPECT_EQ(defaultPresetName(), "50d3:a");
  answer(0, preset("50d3:Dark", 4));
  EXPECT_EQ(defaultPresetName(), "50d3:Dark");
}

TEST_F(PresetManagerCommands, AFailedDefaultPresetWriteIsReported) {
  storeBanks({{"A", {"a"}}});
  buildListening();
  select(bankList(), 2);
  CErrorCode err;
  {
    // The limit lives only in the block. It makes the default preset's write fail, and the event
    // returns that error.
    const CFileSizeLimit limit(8);
    CEventParams params;
    err = manager()->runEvent("preset-set-default", params);
  }
  EXPECT_TRUE(err);
}

TEST_F(PresetManagerCommands, WithoutARegistryOrClientNothingIsRequested) {
  storeBanks({{"A", {"a"}}});
  buildManager({{"interface-client", "ui.interface-client"}});  // no "param-registry"
  // This discards the messages of building the manager, so the check at the end sees only the
  // commands' messages.
  sent();
  select(bankList(), 2);
  // Without a registry, none of these commands sends a request or leaves a pending action.
  for (const char* event : {"preset-add", "preset-replace", "preset-activate"}) run(event);
  select(bankList(), 1);
  run("preset-set-default");
  EXPECT_EQ(sent(), Names{});
  EXPECT_TRUE(manager()->getPendingActions().count == 0);
}

}  // namespace
}  // namespace qen::test
