// The preset manager against the real audio side: the master registry ("50d3", seven factory
// presets) reports the Session Bank and the Factory ROM through the interface client, and its
// answers finish the commands that need a preset or bank from it.
#include <filesystem>

// The text views' font is stored before the audio tests' generic stored() is declared.
#include "TextViewTestSupport.h"

#include "Core/CAppData.h"
#include "Core/ScratchFiles.h"
#include "Core/CompressedDataBlock.h"
#include "ParamBindingTestSupport.h"
#include "PresetListTestSupport.h"
#include "PresetManagerTestSupport.h"
#include "UI/CPresetManager.h"
#include "UI/CWindowSharedData.h"

namespace qen::test {
namespace {

using Names = std::vector<std::string>;

// Drives the preset manager against the master registry and the real audio side, and compares its
// lists with what the registry reports. SetUp registers the creators, loads the text views' font,
// clears the manager's items and takes the master registry. It then makes the shared window data,
// a window and a recorder, and loads the manager "main". It ends by pumping the loop and draining
// the messages sent so far. Tests pick rows through select and fire events through run; both pump
// the loop so that the audio side's answers land before the checks. In the bank list, index 0 is
// the Session Bank, 1 is the Factory ROM, and user banks follow from 2.
class PresetManagerAudio : public ParamBindingFixture {
 protected:
  void SetUp() override {
    ParamBindingFixture::SetUp();
    addCreator("font", &CFontObject::create, &CObject::registerHandlers);
    addCreator("ui:preset-manager", &CPresetManager::create, &CPresetManager::registerHandlers);
    addCreator("ui:textview", &CTextView::create, &CTextView::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    addCreator("ui:view", &CView::create, &CView::registerHandlers);
    addCreator("ui:window-shared-data", &CWindowSharedData::create, &CObject::registerHandlers);
    addCreator("test:window", &CTestWindow::create, &CTestWindow::registerHandlers);
    // The font resources are kept in a member for the rest of the test.
    font = loadTextViewFont();
    clearPresetManagerItems();
    // A fatal failure in SetUp skips the test body, so a failed font load or clear stops here,
    // before the registry and views are used.
    ASSERT_FALSE(HasFailure());
    reg = master();
    make(ui, "ui:window-shared-data", "window-shared-data");
    make(ui, "test:window", "win");
    make(ui, "test:recorder", "palette");
    // loadManager reports a failed load with EXPECT and returns null, so this ASSERT catches both
    // a load error and a missing manager.
    manager = loadManager("main");
    ASSERT_TRUE(manager);
    // Pumping lets the manager's first exchange with the registry finish. sent() then discards the
    // messages of set-up, so each test sees only its own.
    loop.pump();
    sent();
  }
  void TearDown() override {
    for (const char* name : {"ui.main", "ui.second"})
      if (CObject* made = ui->findObject(name)) made->release();
    ParamBindingFixture::TearDown();
  }

  /// A manager "ui.<name>" as the root view of a window, on the tree's client and the master
  /// registry, with its lists over the value lists "ui.<name>-banks" and "ui.<name>-presets".
  CPresetManager* loadManager(const std::string& name) {
    // Each list is a selectable text view whose text comes from the value list at source. It may
    // be left with no paragraphs, which an empty bank needs.
    auto list = [](const std::string& source) {
      return node("ui:textview", "list",
                  textViewDefaults({{"text-source", source}, {"is-paragraph-selectable", "true"},
                                    {"allow-no-paragraphs", "true"}, {"width", "100"}, {"height", "100"}}));
    };
    // The document's name is made from the manager's name, so a second manager gets a resource of
    // its own.
    const std::string file = "test/PresetManagerAudio-" + name + ".xml";
    documents.push_back(std::make_unique<CScopedResource>(
        file.c_str(),
        markup::Writer().compile(node(
            "", "", {},
            {markup::Node{"template", "ui:value-list-manual", {}, {}, true, "ui:value-list-manual"},
             node("ui:value-list-manual", name + "-banks"), node("ui:value-list-manual", name + "-presets"),
             node("ui:preset-manager", name,
                  {{"is-root-view", "true"}, {"window", "^win"}, {"width", "300"}, {"height", "200"},
                   {"interface-client", "ui.interface-client"}, {"param-registry", "param-registry"},
                   {"bank-list-path", "banks.list"}, {"preset-list-path", "presets.list"}, {"store-name", "shared-banks"},
                   {"defbankname", "Bank"}, {"defpresetname", "Preset"},
                   // Mid-side pairs are not allowed here.
                   {"is-check-routing-compatibility", "true"}},
                  {node("ui:view", "banks", {{"width", "100"}, {"height", "100"}}, {list("ui." + name + "-banks")}),
                   node("ui:view", "presets", {{"width", "100"}, {"height", "100"}}, {list("ui." + name + "-presets")})})}))));
    CErrorCode err = ui->loadXMLData(CString(file.c_str()), false);
    EXPECT_FALSE(err) << lines(err);
    // dynamic_cast gives null both when the object is missing and when it is not a preset manager.
    return dynamic_cast<CPresetManager*>(ui->findObject(CString(("ui." + name).c_str())));
  }

  /// The list's strings as its value list holds them.
  std::vector<std::string> strings(const char* list) const {
    return valueStrings(dynamic_cast<CValueList*>(ui->findObject(list)));
  }
  /// Selects a paragraph as a click does; the answers of the audio side are let in.
  void select(CTextView* view, int index) {
    selectParagraph(view, index);
    // Selection alone does not finish the work; the registry's answers to it come in on this pump.
    loop.pump();
  }
  void run(const char* event, const Attrs& params = {}) {
    CEventParams map = paramsOf(params);
    runManagerEvent(manager, event, map);
    loop.pump();
  }
  CTextView* bankList() const { return manager->getBankList(); }
  CTextView* presetList() const { return manager->getPresetList(); }

  CTextViewFontResources font;
  std::vector<std::unique_ptr<CScopedResource>> documents;
  CAudioParamRegistry* reg = nullptr;
  CPresetManager* manager = nullptr;
};

TEST_F(PresetManagerAudio, TheSessionAndFactoryListsComeFromTheRegistrysReports) {
  // A listener id other than -1 shows that the manager registered with the registry.
  EXPECT_NE(manager->getRegistryListenerId(), -1);
  EXPECT_EQ(narrow(manager->getRegistryId()), "50d3");
  select(bankList(), 0);
  // The Session Bank shows the session's names without their ids. Its arrow stands on the
  // registry's current program.
  EXPECT_EQ(strings("ui.main-presets"), withoutIds(presetNames(reg, false).first));
  EXPECT_EQ(presetList()->getWrapper()->getActiveParagraph(), presetNames(reg, false).second);
  select(bankList(), 1);
  EXPECT_EQ(strings("ui.main-presets"), withoutIds(presetNames(reg, true).first));
  // The Factory ROM of this registry holds seven presets.
  EXPECT_EQ(strings("ui.main-presets").size(), 7u);
  EXPECT_EQ(presetList()->getWrapper()->getActiveParagraph(), -1) << "the factory list carries no arrow";
}

TEST_F(PresetManagerAudio, ActivatingASessionPresetMovesTheArrowOnceTheRegistryReports) {
  select(bankList(), 0);
  const int count = int(strings("ui.main-presets").size());
  ASSERT_GT(count, 1);
  // This picks a preset that is not the current program: 1 if the current one is 0, else 0. That
  // is why count must exceed 1, so that the arrow has somewhere to move.
  const int other = presetNames(reg, false).second == 0 ? 1 : 0;
  select(presetList(), other);
  run("preset-activate");
  // The arrow follows the registry's report and not the click, so the change must settle and be
  // reported before the checks.
  settle();
  loop.pump();
  EXPECT_EQ(presetNames(reg, false).second, other);
  EXPECT_EQ(presetList()->getWrapper()->getActiveParagraph(), other);
}

TEST_F(PresetManagerAudio, AnAddedPresetHoldsTheLiveValuesUnderTheCurrentProgramsName) {
  // The user bank is stored and the loop pumped, so it appears in the bank list at index 2.
  manager->getSharedBanks().add().setName(CString("Mine"));
  ASSERT_FALSE(manager->storeSharedBanks());
  loop.pump();
  // The live value is changed before the add, so the added preset must carry 40 rather than a
  // stored default.
  edit("period", 40);
  select(bankList(), 2);
  run("preset-add");
  ASSERT_EQ(manager->getSharedBanks()[0].getItemCount(), 1);
  const CAudioPreset& added = manager->getSharedBanks()[0][0];
  // The expected name is the session name at the current program's index.
  const std::string current = presetNames(reg, false).first[presetNames(reg, false).second];
  EXPECT_EQ(narrow(added.name), current);
  EXPECT_EQ(storedOf(added, "modKadrinModule.period"), 40);
  // No pending action is left once the audio side's answer has been used.
  EXPECT_EQ(manager->getPendingActions().count, 0);
}

TEST_F(PresetManagerAudio, SetAsDefaultOnAFactoryPresetWritesTheDefaultPresetWhenTheAnswerComes) {
  select(bankList(), 1);
  select(presetList(), 2);
  run("preset-set-default");
  CByteBuffer stored;
  // The default preset is read back from the local application data under the registry's item
  // name, as a compressed preset block.
  AppDataLocal.getData(CString(CAudioParamRegistry::DefPresetItemName), stored, CompressedDataTag::Preset, true);
  CMemoryReader reader(stored);
  CAudioPreset preset;
  ASSERT_FALSE(isError(preset.importData(reader)));
  EXPECT_EQ(narrow(preset.name), presetNames(reg, true).first[2]);
}

TEST_F(PresetManagerAudio, TheSessionBankSavedToAFileLoadsBackAsAUserBank) {
  testfiles::ScratchFolder folder;
  select(bankList(), 0);
  // The Session Bank's contents come from the audio side, and the file is checked for its "abnk"
  // header.
  run("perform-bank-save", {{"path", folder.file("").c_str()}, {"filename", "session.cbf"}});
  ASSERT_TRUE(std::filesystem::exists(folder.file("session.cbf")));
  EXPECT_EQ(testfiles::readBytes(folder.file("session.cbf")).substr(0, 4), "abnk");
  run("perform-bank-load", {{"path", folder.file("").c_str()}, {"filename", "session.cbf"}});
  ASSERT_EQ(manager->getSharedBanks().getItemCount(), 1);
  // The loaded bank is named after its file's stem, not after the built-in bank it was saved from.
  EXPECT_EQ(narrow(manager->getSharedBanks()[0].getName()), "session") << "named as its file, not Session Bank";
  std::vector<std::string> loaded;
  for (int i = 0; i < manager->getSharedBanks()[0].getItemCount(); ++i) loaded.push_back(narrow(manager->getSharedBanks()[0][i].name));
  // Here the names keep their ids, unlike the lists' strings, which drop them.
  EXPECT_EQ(loaded, presetNames(reg, false).first);
}

TEST_F(PresetManagerAudio, AUserPresetUsingMidSidePairsIsMarkedAndCannotBeSelected) {
  CAudioPresetBank& bank = manager->getSharedBanks().add();
  bank.setName(CString("Mine"));
  bank.presets.add().name = CString("50d3:Plain");
  CAudioPreset& wide = bank.presets.add();
  wide.name = CString("50d3:Wide");
  // Setting the "ms-pairs" item to 1 makes this preset use mid-side pairs. The manager checks
  // routing compatibility, so it marks this preset.
  wide.items[CString("ms-pairs")] = storedValue("audio.modMain.io-params.ms-pairs", 1);
  ASSERT_FALSE(manager->storeSharedBanks());
  loop.pump();
  select(bankList(), 2);
  // The compatible preset is shown without its id. The other gets the "[N/A](n/a) " prefix and is
  // disabled.
  EXPECT_EQ(strings("ui.main-presets"), (Names{"Plain", "[N/A](n/a) Wide"}));
  EXPECT_TRUE(presetList()->getWrapper()->getParagraph(1)->disabled);
  select(presetList(), 1);
  // Clicking the disabled row leaves the selection on row 0.
  EXPECT_EQ(presetList()->getEditor()->getSelectedParagraph(), 0) << "a disabled paragraph cannot be selected";
  // The built-in banks' presets are never marked.
  for (int builtIn : {0, 1}) {
    select(bankList(), builtIn);
    for (const std::string& shown : strings("ui.main-presets")) EXPECT_EQ(shown.find("[N/A]"), std::string::npos);
  }
}

TEST_F(PresetManagerAudio, APresetFileLoadedIntoTheSessionBankGivesTheCurrentProgramItsValues) {
  testfiles::ScratchFolder folder;
  CAudioPresetBank& bank = manager->getSharedBanks().add();
  bank.setName(CString("Mine"));
  bank.presets.add() = modulePreset("50d3:Slow", {{"period", 40}});
  ASSERT_FALSE(manager->storeSharedBanks());
  loop.pump();
  select(bankList(), 2);
  run("perform-preset-save", {{"path", folder.file("").c_str()}, {"filename", "slow.cpf"}});
  EXPECT_EQ(testfiles::readBytes(folder.file("slow.cpf")).substr(0, 4), "aprs");
  // This ensures the live value is not 40 already; otherwise the later check would prove nothing.
  ASSERT_NE(value("period"), 40);

  // With the Session Bank selected, loading the file sets the current program's values instead of
  // adding a preset.
  select(bankList(), 0);
  run("perform-preset-load", {{"path", folder.file("").c_str()}, {"filename", "slow.cpf"}});
  settle();
  loop.pump();
  EXPECT_EQ(value("period"), 40);
  EXPECT_EQ(manager->getSharedBanks().getItemCount(), 1);
  EXPECT_EQ(manager->getSharedBanks()[0].getItemCount(), 1) << "no preset is added anywhere";
}

TEST_F(PresetManagerAudio, ABankDeletedInOneWindowLeavesTheOtherWindowsListWithoutAnyActionThere) {
  manager->getSharedBanks().add().setName(CString("A"));
  manager->getSharedBanks().add().setName(CString("B"));
  ASSERT_FALSE(manager->storeSharedBanks());
  loop.pump();
  // Both managers share the stored user banks, so the second window lists A and B as soon as it
  // loads.
  CPresetManager* second = loadManager("second");
  ASSERT_TRUE(second);
  loop.pump();
  EXPECT_EQ(strings("ui.second-banks"), (Names{"Session Bank", "Factory ROM", "A", "B"}));
  select(bankList(), 2);
  // Bank index 2 in the main window is A. Deleting it rebuilds both windows' bank lists.
  run("bank-delete");
  EXPECT_EQ(strings("ui.main-banks"), (Names{"Session Bank", "Factory ROM", "B"}));
  EXPECT_EQ(strings("ui.second-banks"), (Names{"Session Bank", "Factory ROM", "B"}));
  EXPECT_EQ(second->getSharedBanks().getItemCount(), 1);
}

}  // namespace
}  // namespace qen::test
