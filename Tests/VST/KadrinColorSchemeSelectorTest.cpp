// The colour-scheme selector of Kadrin's settings window, opened from the interface mark-up inside
// the real interface opened headless: its popup list of the built-in and the user's schemes, a
// choice recolouring the interface, and scheme files saved and loaded back. With
// KADRIN_INTERFACE_PICTURE set to a file name prefix the windows are written there (binary PPM).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "../UI/ScriptedChooserSupport.h"
#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CReplaceFileWriter.h"
#include "Core/CApplication.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"
#include "KadrinColorSchemesSupport.h"
#include "KadrinWindowsSupport.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CView.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CQuickPresetSelector.h"

namespace qen::test {
namespace {

// The popup lists the built-in schemes in this order, and choosePopupItem takes indexes into it: 0
// is "Gray" and 3 is "Red". User schemes come after a separator line at index 7, so the first user
// scheme is at index 8.
const std::vector<std::string> BuiltInSchemes = {"Gray", "Blue", "Beige", "Red", "Green", "Brown", "White"};

// Every test opens the real interface through the base fixture. The helpers below then walk the
// interface in a fixed order: openSelector fills `settings`, and openList fills `popup`. click and
// the file chooser need `settings` to be set first.
class KadrinColorSchemeSelector : public KadrinWindowsFixture {
 protected:
  // User schemes are cleared after the base setup. A user bank left by an earlier test would add
  // lines below the separator and shift the indexes these tests choose.
  void SetUp() override {
    KadrinWindowsFixture::SetUp();
    clearUserSchemes();
  }
  void TearDown() override {
    KadrinWindowsFixture::TearDown();
    // Clearing happens again after the base teardown. The error_code form of remove_all is used so
    // a folder that was never created does not throw.
    clearUserSchemes();
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
  }
  static void clearUserSchemes() {
    // The file checks setData, runCommand, getData-style writers and exportData with EXPECT_FALSE
    // / ASSERT_FALSE, so a false return counts as success. An empty buffer under
    // "uicolor-presets-user" leaves the test with no user schemes.
    EXPECT_FALSE(AppDataGlobal.setData(CString("uicolor-presets-user"), CByteBuffer(), nullptr,
                                       CompressedDataTag::AppDataList));
  }
  // The folder name carries the process id so two test processes do not share files. The trailing
  // slash lets a file name be appended directly: pid 4242 gives
  // "/tmp/kadrin-scheme-files-4242/Red.ccf".
  static std::string folder() { return "/tmp/kadrin-scheme-files-" + std::to_string(getpid()) + "/"; }

  /// The settings window, opened from the main window's button, and its colour-scheme selector.
  CQuickPresetSelector* openSelector() {
    // gtest's ASSERT_* can only be used in functions returning void, so each failure here is an
    // EXPECT_* followed by an early nullptr return.
    auto* button = dynamic_cast<CView*>(ui("ui.main-window.title-bar.button-settings"));
    EXPECT_TRUE(button);
    if (!button) return nullptr;
    CEventParams none;
    EXPECT_FALSE(button->runCommand(CString("mouse-release"), &none));
    // settle lets the command's window actually open before childWindow looks for it under the
    // button by its window name.
    settle();
    // Kept in the fixture, because click targets and childWindow lookups in the tests search
    // inside this window.
    settings = childWindow(button, "ui:win-settings");
    EXPECT_TRUE(settings);
    return settings ? dynamic_cast<CQuickPresetSelector*>(settings->findObject(CString(".color-scheme"))) : nullptr;
  }
  /// Presses the selector as a click does and returns the list of the popup it opened.
  CTextView* openList(CQuickPresetSelector* selector) {
    CEventParams none;
    // The list opens on mouse-press, unlike the buttons, which act on mouse-release. A second
    // press closes it again.
    EXPECT_FALSE(selector->runCommand(CString("mouse-press"), &none));
    settle();
    popup = childWindow(selector, "ui:window-app-popup-list");
    EXPECT_TRUE(popup);
    return popup ? dynamic_cast<CTextView*>(popup->findObject(CString(".list"))) : nullptr;
  }
  /// The tone of every colour of the palette, by name.
  std::map<std::string, std::string> tones() const {
    std::map<std::string, std::string> result;
    // A std::function is needed so the lambda can call itself. The walk is depth first over the
    // whole palette tree, so colours nested at any depth are collected. If two colours share a
    // name, the one visited later wins.
    std::function<void(CObject*)> visit = [&](CObject* object) {
      if (auto* colour = dynamic_cast<CDynamicColor*>(object))
        result[narrow(colour->getName())] = narrow(colour->getStringAttribute("tone"));
      // getChilds() is fetched again on each pass and each index, so the count is read anew each
      // time.
      for (int i = 0; i < object->getChilds().getItemCount(); ++i) visit(object->getChilds()[i].get());
    };
    visit(ui("ui.palette"));
    return result;
  }
  // This is a void function so that ASSERT_* can stop the test when the object is not a view or
  // the release command reports failure.
  void click(CObject* view) {
    auto* target = dynamic_cast<CView*>(view);
    ASSERT_TRUE(target);
    CEventParams none;
    ASSERT_FALSE(target->runCommand(CString("mouse-release"), &none));
    settle();
  }

  /// The current scheme as the instance stores it for the next opening.
  Bytes storedScheme() const {
    CByteBuffer bytes;
    // The record is read raw, as the instance keeps it, so it compares byte for byte with the
    // records from readSchemeRecord, embeddedPayload and writeScheme.
    local->getData(CString("uicolor-palette"), bytes, CompressedDataTag::AppDataRaw, false);
    return bytesOf(bytes);
  }
  void storeScheme(const Bytes& record) {
    CByteBuffer bytes;
    // Here allocinit is checked with ASSERT_TRUE, so unlike setData its true return means success.
    // The buffer is sized to the record exactly before the bytes are copied in.
    ASSERT_TRUE(bytes.allocinit(int(record.size())));
    std::copy(record.begin(), record.end(), bytes.getData());
    ASSERT_FALSE(local->setData(CString("uicolor-palette"), bytes, nullptr, CompressedDataTag::AppDataRaw));
  }
  /// The record with the panel's brightness changed.
  static Bytes withPanelBrightness(const Bytes& record, double brightness) {
    // Every entry named "Panel" gets the new brightness, and the rest pass through unchanged. With
    // no such entry the record is rewritten with the same content.
    std::vector<SchemeEntry> entries = readSchemeRecord(record);
    for (SchemeEntry& entry : entries)
      if (entry.name == "Panel") entry.brightness = brightness;
    return writeSchemeRecord(entries);
  }
  /// True when a line of the log holds the text.
  static bool logHolds(const std::vector<std::string>& log, const std::string& text) {
    // This is a substring match, so a log line that adds a prefix, such as "Setting ... ignored:",
    // still holds the text.
    return std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  // Raw pointers into the interface tree. They are set by openSelector and openList and replaced
  // on every call.
  CView* settings = nullptr;
  CView* popup = nullptr;
};

// Used both for the file load and for the stored setting at opening. In the second case it appears
// after the setting's own prefix.
const char* const PanelOutOfRange = "the brightness of colour 'Panel' is 1e+300, outside -100 to 100";

TEST_F(KadrinColorSchemeSelector, TheSelectorServesTheInterfaceColourSchemes) {
  ASSERT_TRUE(open());
  CQuickPresetSelector* selector = openSelector();
  ASSERT_TRUE(selector);
  const std::pair<const char*, const char*> attributes[] = {
      {"param-registry", "plugin.param-registry-uicolor"},
      {"store-name", "uicolor-presets"},
      {"store-name-user", "uicolor-presets-user"},
      {"is-global-data", "true"},
      {"forced-title", ""},
      {"forced-title-filter", "Off*"},
      {"preset-file-ext", "ccf"},
      {"preset-file-descr", "Quenvar compressed color file"},
      {"preset-file-defpath", "/defpath-colors"},
      {"interface-client", "ui.interface-client"},
  };
  for (const auto& [name, value] : attributes)
    EXPECT_EQ(narrow(selector->getStringAttribute(name)), value) << name;
  EXPECT_TRUE(dynamic_cast<CUIParam*>(selector->findObject(CString(".ui-param-title"))));
  EXPECT_EQ(narrow(settings->findObject(CString(".color-scheme-caption"))->getStringAttribute("title")),
            "Color scheme:");
  for (const auto& [button, event] : std::vector<std::pair<const char*, const char*>>{
           {".color-scheme-save", "save-preset"}, {".color-scheme-load", "load-preset"}}) {
    // Each save/load button has a ".release" child that maps its mouse-release to the selector's
    // preset event.
    CObject* command = settings->findObject(CString((std::string(button) + ".release").c_str()));
    ASSERT_TRUE(command) << button;
    EXPECT_EQ(narrow(command->getStringAttribute("run-event")), event) << button;
    EXPECT_EQ(narrow(command->getStringAttribute("on-event")), "mouse-release") << button;
  }
  // An empty fault list means that opening these windows logged no faults.
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinColorSchemeSelector, ListsTheSevenSchemesGrayFirstAndEachChoiceRecoloursTheInterface) {
  ASSERT_TRUE(open());
  CQuickPresetSelector* selector = openSelector();
  ASSERT_TRUE(selector);
  // With the user settings cleared in SetUp, the selector starts on the default scheme.
  EXPECT_EQ(narrow(selector->getStringAttribute("title")), "Gray") << "with no user settings";
  draw(mainRoot(), "-main-Gray");
  CTextView* list = openList(selector);
  ASSERT_TRUE(list);
  EXPECT_EQ(paragraphTexts(list), BuiltInSchemes);
  EXPECT_EQ(list->getIntAttribute("max-item-count"), 13);
  draw(popup, "-scheme-popup");
  // A second press closes the list.
  CEventParams none;
  ASSERT_FALSE(selector->runCommand(CString("mouse-press"), &none));
  settle();
  // Whether the list closed is checked by finding no popup window under the selector any more.
  ASSERT_FALSE(childWindow(selector, "ui:window-app-popup-list"));

  std::map<std::string, std::string> before = tones();
  ASSERT_FALSE(before.empty());
  for (int index = 1; index <= int(BuiltInSchemes.size()); ++index) {
    // For index 1..7 the choice is index % 7, giving Blue, Beige, Red, Green, Brown, White and
    // then Gray (0). Each choice differs from the one before, so the palette must change every
    // time.
    const int choice = index % int(BuiltInSchemes.size());  // ending on "Gray" again
    const std::string& name = BuiltInSchemes[choice];
    list = openList(selector);
    ASSERT_TRUE(list) << name;
    choosePopupItem(list, choice);
    settle();
    EXPECT_FALSE(childWindow(selector, "ui:window-app-popup-list")) << "a choice closes the list: " << name;
    EXPECT_EQ(narrow(selector->getStringAttribute("title")), name);
    const std::map<std::string, std::string> now = tones();
    // Each scheme is compared with the previous one, not with Gray, because `before` moves on each
    // pass.
    EXPECT_NE(now, before) << name << " changes the palette";
    if (name == "Blue" || name == "White") {
      // Pictures are only written for two of the schemes. draw writes only when the environment
      // names a prefix, as the file header says.
      draw(mainRoot(), ("-main-" + name).c_str());
      draw(settings, ("-settings-" + name).c_str());
    }
    before = now;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinColorSchemeSelector, ASchemeSavedToAFileLoadsBack) {
  // While this scope lives, file choosers are scripted: LastRequest records what the chooser was
  // asked, and answer completes it.
  const CScriptedChooserScope chooser;
  ASSERT_TRUE(open());
  CQuickPresetSelector* selector = openSelector();
  ASSERT_TRUE(selector);
  CTextView* list = openList(selector);
  ASSERT_TRUE(list);
  choosePopupItem(list, 3);  // "Red"
  settle();
  ASSERT_EQ(narrow(selector->getStringAttribute("title")), "Red");
  const std::map<std::string, std::string> red = tones();

  // The folder must exist before the chooser answers with a path inside it.
  std::filesystem::create_directories(folder());
  click(settings->findObject(CString(".color-scheme-save")));
  EXPECT_TRUE(CScriptedChooser::LastRequest.isSave);
  // The proposed file name is taken from the current scheme's title.
  EXPECT_EQ(CScriptedChooser::LastRequest.proposedName, "Red");
  ASSERT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Chosen, folder() + "Red.ccf"));
  settle();
  ASSERT_TRUE(std::filesystem::exists(folder() + "Red.ccf"));

  list = openList(selector);
  ASSERT_TRUE(list);
  choosePopupItem(list, 0);  // "Gray"
  settle();
  ASSERT_EQ(narrow(selector->getStringAttribute("title")), "Gray");
  // Switching away first makes sure that the load really has something to change back.
  ASSERT_NE(tones(), red);

  click(settings->findObject(CString(".color-scheme-load")));
  EXPECT_FALSE(CScriptedChooser::LastRequest.isSave);
  ASSERT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Chosen, folder() + "Red.ccf"));
  settle();
  // The title returns to "Red", so the file carries the scheme's name as well as its colours.
  EXPECT_EQ(narrow(selector->getStringAttribute("title")), "Red");
  EXPECT_EQ(tones(), red);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinColorSchemeSelector, ASchemeFileWithABrightnessOutOfRangeIsRefusedAndTheStoredSchemeStays) {
  const CScriptedChooserScope chooser;
  ASSERT_TRUE(open());
  CQuickPresetSelector* selector = openSelector();
  ASSERT_TRUE(selector);
  std::filesystem::create_directories(folder());
  click(settings->findObject(CString(".color-scheme-save")));
  // The current default scheme is saved as Gray.ccf, and its stored record is then looked for
  // inside the file's items.
  ASSERT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Chosen, folder() + "Gray.ccf"));
  settle();

  // The saved Gray scheme, its panel made brighter than any lightness, as a scheme file.
  const Bytes gray = storedScheme();
  CAudioPreset preset;
  ASSERT_FALSE(preset.load(CString((folder() + "Gray.ccf").c_str())));
  bool patched = false;
  for (auto it = preset.items.begin(); it != preset.items.end(); ++it) {
    CAudioPresetItem& item = it.value();
    unsigned char* end = item.getData() + item.getCapacity();
    unsigned char* at = std::search(item.getData(), end, gray.begin(), gray.end());
    // With an empty needle, std::search returns the start of the item, so without the empty check
    // a record of no bytes would count as patched.
    if (gray.empty() || at == end) continue;
    const Bytes bad = withPanelBrightness(gray, 1e300);
    // The patched record must be the same size so it can overwrite the original in place without
    // shifting the rest of the item.
    ASSERT_EQ(bad.size(), gray.size());
    std::copy(bad.begin(), bad.end(), at);
    patched = true;
  }
  ASSERT_TRUE(patched) << "the file holds the scheme record";
  CWriteSeqBuffer stream(4096);
  // The patched preset is exported and written compressed with the Preset tag, as a scheme file
  // would be.
  ASSERT_FALSE(preset.exportData(stream));
  CByteBuffer payload;
  ASSERT_FALSE(stream.moveToBuffer(payload));
  ASSERT_FALSE(CReplaceFileWriter::writeCompressedFile(CString((folder() + "Bright.ccf").c_str()), payload,
                                                        CompressedDataTag::Preset));

  CTextView* list = openList(selector);
  ASSERT_TRUE(list);
  choosePopupItem(list, 3);  // "Red"
  settle();
  ASSERT_EQ(narrow(selector->getStringAttribute("title")), "Red");
  const std::map<std::string, std::string> red = tones();
  const Bytes stored = storedScheme();
  // Switching to Red makes the stored record differ from the file's Gray record, so a wrongly
  // applied load would show up.
  ASSERT_NE(stored, gray);
  // The log is emptied here so that `refusal` holds only what the load logged.
  takeLog();

  click(settings->findObject(CString(".color-scheme-load")));
  ASSERT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Chosen, folder() + "Bright.ccf"));
  settle();
  const std::vector<std::string> refusal = takeLog();
  EXPECT_TRUE(logHolds(refusal, PanelOutOfRange)) << "the refusal says why: " << ::testing::PrintToString(refusal);
  EXPECT_EQ(narrow(selector->getStringAttribute("title")), "Red");
  EXPECT_EQ(tones(), red);
  // The Panel keeps its brightness of 0.0 instead of the file's 1e300.
  EXPECT_EQ(ui("ui.palette.Panel")->getDoubleAttribute("brightness"), 0.0);
  EXPECT_EQ(storedScheme(), stored) << "the stored scheme is the one before";
}

TEST_F(KadrinColorSchemeSelector, AStoredSchemeWithABrightnessOutOfRangeIsIgnoredAtOpening) {
  // The application's resource blocks are registered so embeddedPayload can read the default
  // palette record that the interface ships with.
  for (const auto* row = CApplication::Resources; row->data; ++row)
    CResourceReader::registerResourceBlock(CString(row->name), row->data);
  const Bytes gray = embeddedPayload("AppDataLocal_uicolor-palette", CompressedDataTag::AppDataRaw);
  const Bytes bright = withPanelBrightness(gray, 1e300);
  // The out-of-range record is stored before the editor opens, so it is read at opening.
  storeScheme(bright);
  ASSERT_TRUE(openEditor());
  const std::vector<std::string> opening = takeLog();
  EXPECT_TRUE(logHolds(opening, std::string("Setting 'uicolor-palette' ignored: Colour scheme: ") + PanelOutOfRange))
      << ::testing::PrintToString(opening);
  auto* palette = dynamic_cast<CDynamicPalette*>(ui("ui.palette"));
  ASSERT_TRUE(palette);
  EXPECT_EQ(ui("ui.palette.Panel")->getDoubleAttribute("brightness"), 0.0);
  CWriteSeqBuffer scheme(4096);
  // The palette that is shown is serialised to check which scheme was applied.
  ASSERT_FALSE(palette->writeScheme(scheme));
  CByteBuffer shown;
  ASSERT_FALSE(scheme.moveToBuffer(shown));
  // Byte equality with the embedded default shows that the stored record was set aside as a whole.
  EXPECT_EQ(bytesOf(shown), gray) << "the interface opens in the default scheme";
  EXPECT_EQ(storedScheme(), bright) << "what the user stored is left alone";
}

TEST_F(KadrinColorSchemeSelector, TheUsersSchemeNamesShowAsWrittenBelowTheSeparator) {
  // A single bank named "" holds the two user schemes. Their stored names carry a "QNUS:" prefix
  // that the list does not show.
  storeSharedBanks({{"", {"QNUS:[N/A]Mine", "QNUS:[B]Bold[/B]"}}}, AppDataGlobal, "uicolor-presets-user");
  ASSERT_TRUE(open());
  CQuickPresetSelector* selector = openSelector();
  ASSERT_TRUE(selector);
  CTextView* list = openList(selector);
  ASSERT_TRUE(list);
  std::vector<std::string> expected = BuiltInSchemes;
  expected.push_back("@");  // the separator line
  expected.push_back("[N/A]Mine");
  expected.push_back("[B]Bold[/B]");
  // The names show with their mark-up tags as plain text, in stored order, after the built-ins and
  // the separator.
  EXPECT_EQ(shownTexts(list), expected);
  draw(popup, "-scheme-popup-markup-names");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinColorSchemeSelector, AChosenUserSchemesNameShowsAsWrittenOnTheSelector) {
  const std::vector<std::string> names = {"[B]x", "[IMG=is.button#HR:Action]y", "[N/A]z"};
  std::vector<std::string> stored;
  for (const std::string& name : names) stored.push_back("QNUS:" + name);
  storeSharedBanks({{"", stored}}, AppDataGlobal, "uicolor-presets-user");
  ASSERT_TRUE(open());
  CQuickPresetSelector* selector = openSelector();
  ASSERT_TRUE(selector);
  auto* label = dynamic_cast<CCaption*>(selector->findObject(CString(".label")));
  ASSERT_TRUE(label);
  takeLog();
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    CTextView* list = openList(selector);
    ASSERT_TRUE(list) << name;
    // Seven built-ins plus the separator put user scheme k at 8 + k. For example, k = 2 picks
    // "[N/A]z" at index 10.
    choosePopupItem(list, int(BuiltInSchemes.size() + 1 + k));  // below the separator
    settle();
    EXPECT_FALSE(childWindow(selector, "ui:window-app-popup-list")) << "a choice closes the list: " << name;
    // shownCaption gives the label's text as displayed, which must equal the stored name, mark-up
    // included.
    EXPECT_EQ(shownCaption(label), name);
    draw(settings, ("-settings-markup-name-" + std::to_string(k)).c_str());
    EXPECT_EQ(faultLines(), std::vector<std::string>{}) << name;
  }
  // Stepping back by the extra button finds the current scheme by its name as written.
  CEventParams back;
  // Extra button 2 steps back. After the loop the current scheme is the third name, so a step back
  // must land on the second, which the selector can only find by matching its name as written.
  back[CString("xbutton")] = 2;
  ASSERT_FALSE(selector->runEvent(CString("mouse-xbutton-release"), back));
  settle();
  EXPECT_EQ(shownCaption(label), names[1]);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The colour editor's "Factory ROM" is the seven built-in schemes, saved as a bank a user can
// load back; colour schemes belong to no session, so the "Session Bank" has no Save. Each
// chooser says it is about colour schemes.
TEST_F(KadrinColorSchemeSelector, TheColourEditorsFactoryROMListsTheSevenSchemesAndItsBankFileLoadsBack) {
  const CScriptedChooserScope chooser;
  ASSERT_TRUE(open());
  CQuickPresetSelector* selector = openSelector();
  ASSERT_TRUE(selector);
  click(settings->findObject(CString(".color-scheme-save")));
  EXPECT_EQ(CScriptedChooser::LastRequest.title, "Save Color Scheme");
  // Cancelling only checks the chooser titles, and writes no file.
  ASSERT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Cancelled));
  click(settings->findObject(CString(".color-scheme-load")));
  EXPECT_EQ(CScriptedChooser::LastRequest.title, "Load Color Scheme");
  ASSERT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Cancelled));
  settle();

  auto* opener = dynamic_cast<CView*>(settings->findObject(CString(".color-editor")));
  click(opener);
  CView* editor = childWindow(opener, "ui:uicolor-editor");
  ASSERT_TRUE(editor);
  auto* manager = dynamic_cast<CPresetManager*>(editor->findObject(CString(".presets")));
  ASSERT_TRUE(manager);
  CTextView* banks = manager->getBankList();
  // After selecting the paragraph, the change event is sent and the interface settled, so the
  // manager updates its preset list and buttons.
  auto selectBank = [&](int paragraph) {
    banks->getEditor()->selectParagraph(paragraph);
    ASSERT_FALSE(banks->sendEvent(CString("selected-paragraph-changed"), false));
    settle();
  };
  auto* bankSave = dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.save")));
  ASSERT_TRUE(bankSave);

  // Paragraph 0 is the Session Bank and paragraph 1 is the Factory ROM.
  selectBank(0);
  EXPECT_TRUE(bankSave->getIsDisabled()) << "the Session Bank holds no schemes to save";
  EXPECT_FALSE(bankSave->getStringAttribute("hint").isEmpty()) << "and says why";

  selectBank(1);
  EXPECT_EQ(paragraphTexts(manager->getPresetList()), BuiltInSchemes);
  EXPECT_FALSE(bankSave->getIsDisabled());
  EXPECT_EQ(narrow(bankSave->getStringAttribute("hint")), "Saves the selected bank to a file.");
  draw(editor, "-factory-schemes");

  std::filesystem::create_directories(folder());
  click(bankSave);
  EXPECT_TRUE(CScriptedChooser::LastRequest.isSave);
  EXPECT_EQ(CScriptedChooser::LastRequest.title, "Save Color Scheme Bank");
  // The bank chooser offers only the "cbf" extension.
  EXPECT_EQ(CScriptedChooser::LastRequest.extensions, std::vector<std::string>{"cbf"}) << "as stored files have it";
  EXPECT_EQ(CScriptedChooser::LastRequest.descriptions, std::vector<std::string>{"Compressed color scheme bank files"});
  ASSERT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Chosen, folder() + "Schemes.cbf"));
  settle();
  ASSERT_TRUE(std::filesystem::exists(folder() + "Schemes.cbf"));

  // Saving a single preset from the manager uses the same chooser title as the selector's save.
  click(manager->findObject(CString(".c.presets.buttons.save")));
  EXPECT_EQ(CScriptedChooser::LastRequest.title, "Save Color Scheme");
  ASSERT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Cancelled));
  settle();

  click(manager->findObject(CString(".c.banks.buttons.load")));
  EXPECT_FALSE(CScriptedChooser::LastRequest.isSave);
  EXPECT_EQ(CScriptedChooser::LastRequest.title, "Load Color Scheme Bank");
  ASSERT_TRUE(CScriptedChooser::answer(CFileChooser::COutcome::Chosen, folder() + "Schemes.cbf"));
  settle();
  // After the load there are three banks: Session, Factory ROM and the loaded file.
  ASSERT_EQ(paragraphTexts(banks).size(), 3u) << "the loaded bank";
  selectBank(2);
  EXPECT_EQ(paragraphTexts(manager->getPresetList()), BuiltInSchemes);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinColorSchemeSelector, ASchemeAddedInTheColourEditorsManagerAppearsBelowTheSeparator) {
  ASSERT_TRUE(open());
  CQuickPresetSelector* selector = openSelector();
  ASSERT_TRUE(selector);
  auto* opener = dynamic_cast<CView*>(settings->findObject(CString(".color-editor")));
  click(opener);
  CView* editor = childWindow(opener, "ui:uicolor-editor");
  ASSERT_TRUE(editor);
  auto* manager = dynamic_cast<CPresetManager*>(editor->findObject(CString(".presets")));
  ASSERT_TRUE(manager);
  // A bank is added first so that the preset add has a user bank to go into.
  click(manager->findObject(CString(".c.banks.buttons.add")));
  click(manager->findObject(CString(".c.presets.buttons.add")));

  CTextView* list = openList(selector);
  ASSERT_TRUE(list);
  const std::vector<std::string> items = paragraphTexts(list);
  ASSERT_GT(items.size(), BuiltInSchemes.size() + 1) << "the user's scheme below a separator";
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + BuiltInSchemes.size()), BuiltInSchemes);
  // The separator sits right after the seven built-ins, at index 7.
  EXPECT_EQ(items[BuiltInSchemes.size()], narrow(CTextWrapper::SeparatorLine));
  EXPECT_EQ(items.back(), "Gray") << "the added scheme takes the current one's name";
  draw(popup, "-scheme-popup-user");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test
