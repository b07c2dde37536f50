// The main window's preset button of Kadrin's interface mark-up, opened inside the real interface
// headless: its popup list of the banks (the host's programs, the factory presets, the user's
// shared banks) and a chosen preset reaching the audio side. With KADRIN_INTERFACE_PICTURE set to
// a file name prefix the main window is written there with the lists open (binary PPM).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KadrinWindowsSupport.h"
#include "RecordingComponentHandler.h"
#include "UI/CDynListPresets.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"

namespace qen::test {
namespace {

// Tests the main window's preset button by driving it as a click would. SetUp stores one shared
// bank, "Mine", with two presets, and TearDown clears the shared banks once the fixture's own
// teardown has run. openBanks presses the button and keeps the popup it opened in banksPopup.
// openBank then chooses a row of that list and keeps the sub-list's popup in presetsPopup, so
// openBank needs a list from openBanks, and each call replaces the popup kept before. The tests
// read the lists' paragraphs, choose items, check what reaches the audio side or the host's
// component handler, and expect no fault lines at the end.
const char* const ButtonName = "ui.main-window.title-bar.button-presets";

class KadrinPresetPopup : public KadrinWindowsFixture {
 protected:
  void SetUp() override {
    KadrinWindowsFixture::SetUp();
    // Stored before the test calls open(), so the interface it builds sees this bank; tests that
    // need other banks call storeSharedBanks again before open(), replacing this one.
    storeSharedBanks({{"Mine", {"50d3:Soft", "50d3:Loud"}}});
  }
  void TearDown() override {
    KadrinWindowsFixture::TearDown();
    // Emptying the store after the fixture's teardown leaves no bank from this test, including
    // ones a test stored itself, for the next test.
    storeSharedBanks({});
  }
  CView* button() const { return dynamic_cast<CView*>(ui(ButtonName)); }
  /// Presses the preset button as a click does and returns the list of the popup it opened.
  CTextView* openBanks() {
    CEventParams none;
    // A false return is success here, as for the other commands these tests run.
    EXPECT_FALSE(button()->runCommand(CString("mouse-press"), &none));
    settle();
    // The popup is found as a child window of the button; if none opened, banksPopup stays null
    // and the caller gets a null list to assert on.
    banksPopup = childWindow(button(), "ui:window-app-popup-list");
    EXPECT_TRUE(banksPopup);
    return banksPopup ? dynamic_cast<CTextView*>(banksPopup->findObject(CString(".list"))) : nullptr;
  }
  /// Chooses bank index in the bank list and returns the list of the sub-list it opened.
  CTextView* openBank(CTextView* banks, int index) {
    choosePopupItem(banks, index);
    settle();
    // The sub-list is a child window of the bank list, not of the button; presetsPopup is
    // overwritten by every call, so drawing it shows the bank opened last.
    presetsPopup = childWindow(banks, "ui:window-app-popup-list");
    EXPECT_TRUE(presetsPopup) << "bank " << index;
    return presetsPopup ? dynamic_cast<CTextView*>(presetsPopup->findObject(CString(".list"))) : nullptr;
  }

  CView* banksPopup = nullptr;
  CView* presetsPopup = nullptr;
};

TEST_F(KadrinPresetPopup, ThePresetButtonsListServesTheMasterRegistrysPresetsByBank) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(button());
  EXPECT_EQ(narrow(button()->getStringAttribute("title")), "Presets");
  auto* presets = dynamic_cast<CDynListPresets*>(ui(std::string(ButtonName) + ".dynlist-presets"));
  ASSERT_TRUE(presets);
  const std::pair<const char*, const char*> attributes[] = {
      {"interface-client", "ui.interface-client"},
      {"param-registry", "plugin.param-registry"},
      {"store-name", "shared-banks"},
  };
  for (const auto& [name, value] : attributes)
    EXPECT_EQ(narrow(presets->getStringAttribute(name)), value) << name;
  const std::pair<const char*, bool> switches[] = {
      {"is-show-banks", true}, {"is-mid-side", true}, {"is-sidechain", false}, {"is-check-routing-compatibility", false}};
  for (const auto& [name, value] : switches) EXPECT_EQ(presets->getBoolAttribute(name), value) << name;
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// An empty bank's sub-list says so, as the Preset Manager does, instead of a blank bar.
TEST_F(KadrinPresetPopup, AnEmptyBanksSubListSaysNoPresets) {
  storeSharedBanks({{"Mine", {"50d3:Soft"}}, {"Empty", {}}});
  ASSERT_TRUE(open());
  CTextView* banks = openBanks();
  ASSERT_TRUE(banks);
  // The host's session bank and the factory bank come first, then the shared banks in the order
  // stored, so "Empty" is at index 3.
  ASSERT_EQ(paragraphTexts(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine", "Empty"}));
  CTextView* empty = openBank(banks, 3);
  ASSERT_TRUE(empty);
  EXPECT_EQ(paragraphTexts(empty), std::vector<std::string>{"No presets"});
  // "No presets" is the list's no-items title, not a preset row that could be chosen.
  EXPECT_TRUE(empty->getIsNoItemsTitleShown());
  draw(presetsPopup, "-preset-popup-empty-bank");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinPresetPopup, ListsTheBanksAndTheirPresetsWithTheCurrentProgramMarked) {
  ASSERT_TRUE(open());
  CTextView* banks = openBanks();
  ASSERT_TRUE(banks);
  EXPECT_EQ(paragraphTexts(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", "Mine"}));
  EXPECT_EQ(banks->getIntAttribute("max-item-count"), 25);

  CTextView* session = openBank(banks, 0);
  ASSERT_TRUE(session);
  const std::vector<std::string> programs = paragraphTexts(session);
  ASSERT_FALSE(programs.empty());
  EXPECT_EQ(programs[0], "Default");
  // Right after open the first program, "Default", is the current one and so the active paragraph.
  EXPECT_EQ(session->getWrapper()->getActiveParagraph(), 0) << "the current program";

  CTextView* factory = openBank(banks, 1);
  ASSERT_TRUE(factory);
  const std::vector<std::string> names = paragraphTexts(factory);
  // Index 1 is the 220 Hz, 30 s preset, which the factory-preset test below chooses and expects to
  // set freq 220 and period 30.
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names[1], "Beep - 1 s 220 Hz @ 30 s");
  draw(mainRoot(), "-main-preset-popup");
  draw(banksPopup, "-preset-popup-banks");
  draw(presetsPopup, "-preset-popup-factory");

  CTextView* mine = openBank(banks, 2);
  ASSERT_TRUE(mine);
  EXPECT_EQ(paragraphTexts(mine), (std::vector<std::string>{"Soft", "Loud"}));
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinPresetPopup, AUsersPresetNamedWithMarkupShowsAsWrittenOnceChosen) {
  // Both names hold mark-up tags, and so does the bank name stored below; shownTexts must give
  // them back literally, not rendered.
  const std::vector<std::string> names = {"[B]x", "[IMG=is.button#HR:Action]y"};
  storeSharedBanks({{"[B]Mine", {"50d3:" + names[0], "50d3:" + names[1]}}});
  ASSERT_TRUE(open());
  for (size_t k = 0; k < names.size(); ++k) {
    CTextView* banks = openBanks();
    ASSERT_TRUE(banks);
    EXPECT_EQ(shownTexts(banks), (std::vector<std::string>{"Session Bank", "Factory ROM", "[B]Mine"}));
    CTextView* mine = openBank(banks, 2);
    ASSERT_TRUE(mine);
    EXPECT_EQ(shownTexts(mine), names);
    choosePopupItem(mine, int(k));
    settle();
    // Pumping the run loop after settling lets the work queued by the choice run before the lists
    // are checked for being closed.
    runLoop.pumpAll();
    EXPECT_FALSE(childWindow(button(), "ui:window-app-popup-list")) << "a choice closes the lists";
    // The chosen preset names the current program: the session bank shows it as written.
    banks = openBanks();
    ASSERT_TRUE(banks);
    CTextView* session = openBank(banks, 0);
    ASSERT_TRUE(session);
    const std::vector<std::string> programs = shownTexts(session);
    ASSERT_FALSE(programs.empty());
    // The session bank shows the current program with a leading "@", so the first row is "@"
    // followed by the chosen name as stored.
    EXPECT_EQ(programs[0], "@" + names[k]) << "the current program's mark, then its name";
    EXPECT_EQ(narrow(button()->getStringAttribute("title")), "Presets");
    if (k == 1) {
      draw(mainRoot(), "-main-markup-name");
      draw(presetsPopup, "-preset-popup-markup-name");
    }
    CEventParams none;
    // Closing the lists here lets the next round's openBanks open them afresh from the button.
    ASSERT_FALSE(button()->runCommand(CString("mouse-press"), &none));  // closes the lists
    settle();
    EXPECT_EQ(faultLines(), std::vector<std::string>{}) << names[k];
  }
}

TEST_F(KadrinPresetPopup, ChoosingAFactoryPresetActivatesItOnTheAudioSide) {
  ASSERT_TRUE(open());
  const char* freq = "plugin.modMain.modKadrinModule.freq";
  const char* period = "plugin.modMain.modKadrinModule.period";
  // Starting from another frequency proves that the first case, which expects 1000, really changed
  // the value.
  ASSERT_NE(audioValue(freq), 1000.0);
  const struct {
    int preset;
    double freq, period;
  } cases[] = {{2, 1000, 25}, {1, 220, 30}};
  for (const auto& c : cases) {
    CTextView* banks = openBanks();
    ASSERT_TRUE(banks);
    CTextView* factory = openBank(banks, 1);
    ASSERT_TRUE(factory);
    choosePopupItem(factory, c.preset);
    settle();
    runLoop.pumpAll();
    EXPECT_NEAR(audioValue(freq), c.freq, 1e-3) << c.preset;
    EXPECT_NEAR(audioValue(period), c.period, 1e-3) << c.preset;
    EXPECT_FALSE(childWindow(button(), "ui:window-app-popup-list")) << "a choice closes the lists";
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

// The host records automation and undo steps by gestures: a chosen preset reaches it as one
// gesture per parameter it changed.
TEST_F(KadrinPresetPopup, AChosenFactoryPresetReachesTheHostAsAGesturePerChangedParameter) {
  ASSERT_TRUE(open());
  CRecordingComponentHandler handler;
  ASSERT_EQ(controller->setComponentHandler(&handler), Steinberg::kResultTrue);
  std::vector<double> before;
  // Snapshot of parameter ids 0 to 6 before the choice; only these are compared afterwards.
  for (Steinberg::Vst::ParamID id = 0; id < 7; ++id) before.push_back(controller->getParamNormalized(id));
  CTextView* banks = openBanks();
  ASSERT_TRUE(banks);
  CTextView* factory = openBank(banks, 1);
  ASSERT_TRUE(factory);
  choosePopupItem(factory, 2);
  settle();
  runLoop.pumpAll();
  // Ends the gestures still held after the choice, so they are complete in the calls taken from
  // the handler.
  endHeldGestures();

  const auto calls = handler.take();
  std::map<Steinberg::Vst::ParamID, std::vector<int>> gestures;
  ASSERT_TRUE(CRecordingComponentHandler::gestures(calls, std::this_thread::get_id(), &gestures));
  std::map<Steinberg::Vst::ParamID, std::vector<int>> expected;
  for (Steinberg::Vst::ParamID id = 0; id < 7; ++id)
    if (controller->getParamNormalized(id) != before[id]) expected[id] = {1};
  EXPECT_GE(expected.size(), 2u) << "the preset changes several parameters";
  // The program list parameter also moves when a preset is chosen; it is left out because the
  // comparison covers only ids 0 to 6.
  gestures.erase(Steinberg::Vst::ParamID(CAudioWrapperVST3::ProgramListId));
  EXPECT_EQ(gestures, expected) << CRecordingComponentHandler::describe(calls);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
  // Detaches the local handler before it goes out of scope at the end of the test.
  EXPECT_EQ(controller->setComponentHandler(nullptr), Steinberg::kResultTrue);
}

}  // namespace
}  // namespace qen::test
