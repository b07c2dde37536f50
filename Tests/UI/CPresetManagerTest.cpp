// The preset manager window without an audio side: a manager root holding the bank and preset
// lists (text views over manual value lists) and the eleven buttons under the interface's
// paths, the user banks in the local store's "shared-banks" item, and the remembered selection.
#include <filesystem>
#include <string>
#include <vector>

#include "PaletteTestSupport.h"
#include "TextViewTestSupport.h"
#include "Core/CMemoryReader.h"
#include "Core/FileSizeLimitSupport.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CPresetManager.h"

namespace qen::test {
namespace {

const char* const BankButtons[] = {"add", "delete", "load", "save"};
const char* const PresetButtons[] = {"add", "delete", "replace", "load", "save", "activate", "set-default"};

/// A bank of that name with presets "kd:<name>" for each preset name.
struct CBankSpec {
  std::string name;
  std::vector<std::string> presets;
};

class PresetManager : public TextViewFixture {
 protected:
  void SetUp() override {
    useOwnLocalStore();
    TextViewFixture::SetUp();
    addCreator("ui:preset-manager", &CPresetManager::create, &CPresetManager::registerHandlers);
    clearItems();
  }
  void TearDown() override {
    if (CObject* ui = root->findObject("ui")) ui->release();
    clearItems();
    TextViewFixture::TearDown();
  }
  static void clearItems() {
    for (const char* key : {"shared-banks", "preset-manager-selection"}) {
      CErrorCode err = AppDataLocal.setData(CString(key), CByteBuffer(), nullptr, CompressedDataTag::AppDataList);
      EXPECT_FALSE(err) << lines(err);
    }
  }
  /// The payload of a shared bank list of the banks.
  static void payload(const std::vector<CBankSpec>& banks, CByteBuffer& bytes) {
    CWriteSeqBuffer stream(256);
    EXPECT_FALSE(stream.writeDWord32LE(static_cast<long long>(banks.size())));
    for (const CBankSpec& spec : banks) {
      CAudioPresetBank bank;
      bank.setName(CString(spec.name.c_str()));
      for (const std::string& preset : spec.presets) bank.presets.add().name = CString(("kd:" + preset).c_str());
      EXPECT_FALSE(bank.exportData(stream));
    }
    EXPECT_FALSE(stream.moveToBuffer(bytes));
  }
  static void storeBanks(const std::vector<CBankSpec>& banks) {
    CByteBuffer bytes;
    payload(banks, bytes);
    CErrorCode err = AppDataLocal.setData(CString("shared-banks"), bytes, nullptr, CompressedDataTag::AppDataList);
    ASSERT_FALSE(err) << lines(err);
  }
  static std::vector<int> storedBytes() {
    CByteBuffer bytes;
    AppDataLocal.getData(CString("shared-banks"), bytes, CompressedDataTag::AppDataList, true);
    std::vector<int> out;
    for (int i = 0; i < bytes.getCapacity(); ++i) out.push_back(bytes[i]);
    return out;
  }

  /// The manager window "ui.main" with the lists, the buttons and more attributes; the
  /// manager's tree can leave out the preset list.
  CErrorCode loadManager(Attributes more = {}, bool withPresetList = true) {
    auto list = [](const std::string& source) {
      return textView("list", 0, 0, 100, 100, {{"text-source", source},
                                                 {"is-paragraph-selectable", "true"},
                                                 {"allow-no-paragraphs", "true"},
                                                 {"no-items-title", "<none>"}});
    };
    auto buttonRow = [](const char* const* names, int count) {
      std::vector<markup::Node> row;
      for (int i = 0; i < count; ++i) row.push_back(node("ui:view", names[i], overlayAt(10 * i, 0, 10, 10)));
      return node("ui:view", "buttons", overlayAt(0, 110, 100, 10), row);
    };
    std::vector<markup::Node> presetsFrame;
    if (withPresetList) presetsFrame.push_back(list("ui.preset-values"));
    markup::Node window = windowNode(
        "main", 0, 0, 300, 200,
        with({{"interface-client", "ui.nobody"},
              {"bank-list-path", "c.banks.frame.list"},
              {"preset-list-path", "c.presets.frame.list"},
              {"bank-buttons-path", "c.banks.buttons"},
              {"preset-buttons-path", "c.presets.buttons"},
              {"store-name", "shared-banks"},
              {"defbankname", "Bank"},
              {"defpresetname", "Preset"}},
             more),
        {node("ui:view", "c", overlayAt(0, 0, 300, 200),
              {node("ui:view", "banks", overlayAt(0, 0, 140, 130),
                    {node("ui:view", "frame", overlayAt(0, 0, 100, 100), {list("ui.bank-values")}),
                     buttonRow(BankButtons, 4)}),
               node("ui:view", "presets", overlayAt(150, 0, 140, 130),
                    {node("ui:view", "frame", overlayAt(0, 0, 100, 100), presetsFrame), buttonRow(PresetButtons, 7)})})});
    window.tag = "ui:preset-manager";
    std::vector<markup::Node> all = {valueListTemplate(), node("ui:value-list-manual", "bank-values"),
                                     node("ui:value-list-manual", "preset-values"), node("core:object", "not-a-selector"),
                                     window};
    return loadWindows(std::move(all));
  }
  void buildManager(Attributes more = {}) {
    CErrorCode err = loadManager(std::move(more));
    ASSERT_FALSE(err) << lines(err);
    loop.pump();
    log.clear();
  }

  CPresetManager* manager() const { return get<CPresetManager>("ui.main"); }
  CTextView* bankList() const { return manager()->getBankList(); }
  CTextView* presetList() const { return manager()->getPresetList(); }
  std::vector<std::string> strings(const std::string& list) const {
    std::vector<std::string> out;
    const auto& v = get<CValueList>("ui." + list)->getValues(true);
    for (int i = 0; i < v.getItemCount(); ++i) out.push_back(text(v[i]));
    return out;
  }
  /// Selects paragraph index of the list as a click does.
  void select(CTextView* view, int index) {
    view->getEditor()->selectParagraph(index);
    CErrorCode err = view->sendEvent("selected-paragraph-changed", false);
    EXPECT_FALSE(err) << lines(err);
  }
  static int selected(CTextView* view) { return view->getEditor()->getSelectedParagraph(); }
  /// The buttons' "is-disabled" in button order, as 0 and 1.
  std::string disabledFlags() const {
    std::string flags;
    for (int i = 0; i < CPresetManager::ButtonCount; ++i) {
      CView* button = manager()->getButton(i);
      flags += !button ? "?" : button->getIsDisabled() ? "1" : "0";
    }
    return flags;
  }
};

TEST(PresetManagerCreators, TheModuleCreatesTheManagerByItsTag) {
  bool made = false;
  for (const auto* row = CApplication::Creators; row->create; ++row) {
    if (std::string(row->tag) != "ui:preset-manager") continue;
    CObject* object = row->create();
    made = dynamic_cast<CPresetManager*>(object) != nullptr;
    delete object;
  }
  EXPECT_TRUE(made);
}

TEST_F(PresetManager, AnEmptyBankIsStoredAsItsBytesAndReachesTheListsThroughTheStore) {
  buildManager();
  EXPECT_EQ(strings("bank-values"), (std::vector<std::string>{"Session Bank", "Factory ROM"}));
  manager()->getSharedBanks().add().setName(CString("Bank"));
  ASSERT_FALSE(manager()->storeSharedBanks());
  EXPECT_EQ(storedBytes(), (std::vector<int>{1, 0, 0, 0, 4, 0, 0, 0, 'B', 'a', 'n', 'k', 0, 0, 0, 0}));
  EXPECT_EQ(strings("bank-values"), (std::vector<std::string>{"Session Bank", "Factory ROM"}))
      << "the lists follow the store's notification, after the command";
  loop.pump();
  EXPECT_EQ(strings("bank-values"), (std::vector<std::string>{"Session Bank", "Factory ROM", "Bank"}));
  manager()->getSharedBanks().clear();
  ASSERT_FALSE(manager()->storeSharedBanks());
  EXPECT_EQ(storedBytes(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(PresetManager, AFailedStoreKeepsTheStoredBanksAndTheListsFollowTheBanksAtOnce) {
  storeBanks({{"Kept", {"One"}}});
  buildManager();
  const std::vector<int> before = storedBytes();
  manager()->getSharedBanks().add().setName(CString("Unstored bank with a long name"));
  {
    const CFileSizeLimit limit(16);
    EXPECT_FALSE(manager()->storeSharedBanks()) << "the failure is logged, not returned";
  }
  EXPECT_FALSE(logged().empty());
  EXPECT_EQ(strings("bank-values"),
            (std::vector<std::string>{"Session Bank", "Factory ROM", "Kept", "Unstored bank with a long name"}));
  loop.pump();
  EXPECT_EQ(storedBytes(), before);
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
  select(presetList(), -1);
  EXPECT_EQ(selected(presetList()), 0) << "a list with presets always has one selected";
  EXPECT_EQ(disabledFlags(), "00000000000");
}

TEST_F(PresetManager, ANewStoreOfAnotherWindowIsFollowedAndTheSelectionClamped) {
  storeBanks({{"A", {"1"}}, {"B", {"2"}}});
  buildManager();
  select(bankList(), 3);
  storeBanks({{"A", {"1"}}});
  loop.pump();
  EXPECT_EQ(strings("bank-values"), (std::vector<std::string>{"Session Bank", "Factory ROM", "A"}));
  EXPECT_EQ(selected(bankList()), 2);
  EXPECT_EQ(strings("preset-values"), (std::vector<std::string>{"1"}));
}

TEST_F(PresetManager, RemembersTheSelectionOnClosingAndRestoresItWithinTheLists) {
  storeBanks({{"Six", {"a", "b", "c", "d", "e", "f"}}, {"Empty", {}}});
  buildManager();
  select(bankList(), 2);
  select(presetList(), 5);
  get<CObject>("ui")->release();
  EXPECT_EQ(text(AppDataLocal.getString(CString("preset-manager-selection"), CString())), "2 5");

  struct Case {
    const char* stored;
    int bank, preset;
  } cases[] = {
      {"2 1", 2, 1},  {"  2   3 ", 2, 3}, {"3 0", 3, 0} /* the empty bank's title line */,
      {"1 x", 1, 0}, {"2", 2, 0},        {"2 1 0", 2, 0}, {"", 2, 0}, {"9 0", 2, 0}, {"2 6", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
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
  EXPECT_EQ(text(AppDataLocal.getString(CString("preset-manager-selection"), CString())), "0 0");
}

TEST_F(PresetManager, SetUpFailuresNameTheirCause) {
  CErrorCode err = loadManager({}, false);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("No preset list view found."), std::string::npos) << lines(err);
  err = loadManager({{"group-selector", "ui.missing"}});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Name attribute 'group-selector' refers to a "
                            "non-existent object 'ui.missing'"),
            std::string::npos)
      << lines(err);
  err = loadManager({{"group-selector", "ui.not-a-selector"}});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Name attribute 'group-selector' refers to object "
                            "'ui.not-a-selector'"),
            std::string::npos)
      << lines(err);
}

TEST_F(PresetManager, AClientThatDoesNotResolveIsNeverCalled) {
  buildManager({{"param-registry", "plugin.param-registry"}});
  EXPECT_EQ(manager()->getRegistryListenerId(), -1);
  get<CObject>("ui")->release();  // nothing to unlisten from
}

}  // namespace
}  // namespace qen::test
