// Kadrin's list buttons and popup lists as a user meets them through the windows' own pointer
// input on the real interface mark-up: the wheel steps the signal and the colour scheme when
// "Mouse wheel on lists" is ticked, and a popup list is as high as its items and as wide as its
// longest one, a name wider than the screen ending in "…", as does a name wider than a preset
// manager's list. With KADRIN_INTERFACE_PICTURE set to a file name prefix the popups and windows
// are written there (binary PPM).
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "KadrinWindowInputSupport.h"
#include "Other/CFont.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CControlArray.h"
#include "UI/CGlobalSettings.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/Resources/CFontObject.h"

namespace qen::test {
namespace {

class KadrinLists : public KadrinWindowInputFixture {
 protected:
  CView* view(CObject* from, const char* path) { return dynamic_cast<CView*>(from->findObject(CString(path))); }
  /// The popup list window open now, or null.
  CView* popupList() { return childWindowAnywhere(mainRoot()); }
  static CView* childWindowAnywhere(CView* root) {
    if (CView* found = openedWindow(root, "ui:window-app-popup-list")) return found;
    for (int i = 0; i < root->getChilds().getItemCount(); ++i)
      if (auto* child = dynamic_cast<CView*>(root->getChilds()[i].get()))
        if (CView* found = childWindowAnywhere(child)) return found;
    return nullptr;
  }
  struct CWindowSize {
    double width, height;
  };
  static CWindowSize windowSize(CView* root) {
    const CPlatformWindow* window = root->getWindow()->getPlatformWindow();
    return {double(window->getWidth()), double(window->getHeight())};
  }
};

TEST_F(KadrinLists, WithWheelOnListsTickedTheWheelStepsTheSignalAndTheColourScheme) {
  ASSERT_TRUE(open());
  auto* settings = dynamic_cast<CGlobalSettings*>(ui("ui.global-settings"));
  ASSERT_TRUE(settings);
  CView* signalButton =
      view(dynamic_cast<CControlArray*>(ui("ui.main-window.title-bar.param-value-selector"))->getObject(0), ".button");
  const char* signal = "plugin.modMain.modKadrinModule.signal";

  // Unticked, the wheel changes nothing.
  buttonOn(signalButton, 5);
  EXPECT_EQ(audioValue(signal), 0.0);

  CView* global = openWindow("ui:win-global-settings");
  ASSERT_TRUE(global);
  buttonOn(view(global, ".is-mouse-wheel-on-lists"), 1);
  ASSERT_TRUE(settings->getIsMouseWheelOnLists());
  closeWindowsOf(mainRoot(), "ui:win-global-settings");

  // A step up chooses the next item, as an extra mouse button's forward does; a step down the
  // one before, from the first round to the last.
  buttonOn(signalButton, 4);
  EXPECT_EQ(audioValue(signal), 1.0) << "a step up chooses the next signal";
  buttonOn(signalButton, 4);
  EXPECT_EQ(audioValue(signal), 2.0);
  buttonOn(signalButton, 5);
  EXPECT_EQ(audioValue(signal), 1.0) << "a step down the one before";
  EXPECT_FALSE(popupList()) << "the wheel opens no list";

  CView* window = openWindow("ui:win-settings");
  ASSERT_TRUE(window);
  CView* scheme = view(window, ".color-scheme");
  const CString before = scheme->getStringAttribute("title");
  buttonOn(scheme, 5);
  EXPECT_NE(narrow(scheme->getStringAttribute("title")), narrow(before)) << "the wheel chose another colour scheme";
  buttonOn(scheme, 4);
  EXPECT_EQ(narrow(scheme->getStringAttribute("title")), narrow(before));
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinLists, TheSignalListIsAsHighAsItsItemsAndNoNarrowerThanItsButton) {
  ASSERT_TRUE(open());
  CView* signalButton =
      view(dynamic_cast<CControlArray*>(ui("ui.main-window.title-bar.param-value-selector"))->getObject(0), ".button");
  buttonOn(signalButton, 1);
  CView* signals = popupList();
  ASSERT_TRUE(signals);
  auto* list = dynamic_cast<CTextView*>(signals->findObject(CString(".list")));
  ASSERT_TRUE(list);
  EXPECT_EQ(shownTexts(list), (std::vector<std::string>{"Beep", "Noise", "Mute"}));
  double textWidth = 0, textHeight = 0;
  list->getWrapper()->getTextSize(textWidth, textHeight);
  draw(signals, "-popup-signals");
  EXPECT_GE(windowSize(signals).height, textHeight);
  EXPECT_LE(windowSize(signals).height, textHeight + 8) << "no empty rows below the three signals";
  EXPECT_GE(windowSize(signals).width, signalButton->getLastTotalArea().width);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

/// The bank names of the user's banks, and what the preset list shows of the last one.
struct WideListCase {
  const char* name;
  std::string bank;
  bool isCut;  // wider than the screen: it ends in "…"
};

class KadrinWideLists : public KadrinLists, public ::testing::WithParamInterface<WideListCase> {};

TEST_P(KadrinWideLists, APopupListIsAsWideAsItsLongestNameWithinTheScreen) {
  const WideListCase& c = GetParam();
  storeSharedBanks({{c.bank, {"50d3:Soft"}}});
  ASSERT_TRUE(open());
  buttonOn(view(mainRoot(), ".title-bar.button-presets"), 1);
  CView* popup = popupList();
  ASSERT_TRUE(popup);
  auto* list = dynamic_cast<CTextView*>(popup->findObject(CString(".list")));
  ASSERT_TRUE(list);
  draw(popup, (std::string("-popup-") + c.name).c_str());
  CTextWrapper* wrapper = list->getWrapper();
  const CImage* ellipsis = wrapper->getFont(CFontObject::StyleRegular)->getImage(CTextWrapper::EllipsisCodePoint);
  int found = 0;
  for (int p = 0; p < wrapper->getParagraphCount(); ++p) {
    const CTextWrapper::CParagraph* paragraph = wrapper->getParagraph(p);
    if (narrow(CTextWrapper::unescapeMarkup(paragraph->text)) != c.bank) continue;
    ++found;
    ASSERT_EQ(paragraph->lines.getItemCount(), 1) << "one line per name";
    const auto& characters = paragraph->lines[0].characters;
    const bool endsInEllipsis = characters[characters.getItemCount() - 1].image == ellipsis;
    EXPECT_EQ(endsInEllipsis, c.isCut);
    if (!c.isCut) {
      EXPECT_EQ(characters.getItemCount(), int(c.bank.size())) << "the whole name shows";
    }
  }
  EXPECT_EQ(found, 1);
  CRectangle screen;
  ASSERT_TRUE(popup->getWindow()->getDesktopRectAt(CPoint(1, 1), screen));
  EXPECT_GT(windowSize(popup).width, 160) << "wider than the old fixed width";
  EXPECT_LE(windowSize(popup).width, screen.width);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Names, KadrinWideLists,
    ::testing::Values(WideListCase{"long-name", "A rather long bank name for testing the width of popups", false},
                      WideListCase{"endless-name", std::string(400, 'W'), true}),
    [](const ::testing::TestParamInfo<WideListCase>& info) {
      std::string name = info.param.name;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

/// A list of a preset manager made from the managers' template: the plug-in's Preset Manager and
/// the colour editor's scheme manager, each with its banks and its presets.
struct ManagerListCase {
  const char* what;
  const char* windowTag;
  const char* managerPath;  // below the window; empty: the window itself
  bool isGlobalStore;       // the user's banks in the global store (else the local one)
  const char* storeKey;
  const char* presetPrefix;  // how a stored preset's name begins
  bool isPresetList;         // the preset list (else the bank list)
};
const ManagerListCase ManagerLists[] = {
    {"preset-manager-presets", "ui:win-preset-manager", "", false, "shared-banks", "50d3:", true},
    {"preset-manager-banks", "ui:win-preset-manager", "", false, "shared-banks", "50d3:", false},
    {"scheme-manager-schemes", "ui:uicolor-editor", ".presets", true, "uicolor-presets-user", "QNUS:", true},
    {"scheme-manager-banks", "ui:uicolor-editor", ".presets", true, "uicolor-presets-user", "QNUS:", false},
};

void PrintTo(const ManagerListCase& c, std::ostream* out) { *out << c.what; }

class KadrinManagerLists : public KadrinLists,
                           public ::testing::WithParamInterface<std::tuple<ManagerListCase, double>> {};

// A name wider than a preset manager's list ends in "…" inside the column the user sees, in every
// list made from the managers' template and at the interface scales; a name that fits shows whole.
TEST_P(KadrinManagerLists, ANameWiderThanTheListEndsInAnEllipsisBeforeTheScrollBar) {
  const auto& [c, scale] = GetParam();
  // As long as a name may be (64 characters), and wide letters.
  const std::string longName = "Wide Warm Beep: Mellow Waves, Wobbling Mid Whistles and More Wow";
  // More names than the list shows, so that its scroll bar takes room beside the names too.
  std::vector<std::pair<std::string, std::vector<std::string>>> banks;
  if (c.isPresetList) {
    std::vector<std::string> presetsOfBank = {c.presetPrefix + longName, std::string(c.presetPrefix) + "Soft"};
    for (int i = 1; i <= 20; ++i) presetsOfBank.push_back(c.presetPrefix + std::string("Preset ") + std::to_string(i));
    banks.push_back({"Mine", presetsOfBank});
  } else {
    const std::vector<std::string> one = {std::string(c.presetPrefix) + "Soft"};
    banks = {{longName, one}, {"Soft", one}};
    for (int i = 1; i <= 20; ++i) banks.push_back({"Bank " + std::to_string(i), one});
  }
  if (c.isGlobalStore)
    storeSharedBanks(banks, AppDataGlobal, c.storeKey);
  else
    storeSharedBanks(banks, AppDataLocal, c.storeKey);
  ASSERT_TRUE(open(scale));
  CView* window = openWindow(c.windowTag);
  ASSERT_TRUE(window);
  auto* manager = dynamic_cast<CPresetManager*>(*c.managerPath ? window->findObject(CString(c.managerPath)) : window);
  ASSERT_TRUE(manager);
  if (c.isPresetList) {
    CTextView* bankList = manager->getBankList();
    const std::vector<std::string> bankNames = paragraphTexts(bankList);
    const auto mine = std::find(bankNames.begin(), bankNames.end(), "Mine");
    ASSERT_NE(mine, bankNames.end());
    bankList->getEditor()->selectParagraph(int(mine - bankNames.begin()));
    ASSERT_FALSE(bankList->sendEvent(CString("selected-paragraph-changed"), false));
    settle();
  }
  CTextView* list = c.isPresetList ? manager->getPresetList() : manager->getBankList();
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->getBoolAttribute("is-text-ellipsized"));
  draw(window, ("-" + std::string(c.what) + "-long-name-" + std::to_string(int(scale * 100))).c_str());
  CTextWrapper* wrapper = list->getWrapper();
  const CImage* ellipsis = wrapper->getFont(CFontObject::StyleRegular)->getImage(CTextWrapper::EllipsisCodePoint);
  const CRectangle column = list->getViewArea()->getClipArea();
  CView* scroller = view(list, ".scroller-v");
  ASSERT_TRUE(scroller);
  const CRectangle bar = scroller->getLastTotalArea();
  EXPECT_GT(bar.width, 1) << "the scroll bar shows";
  int found = 0;
  for (int p = 0; p < wrapper->getParagraphCount(); ++p) {
    const CTextWrapper::CParagraph* paragraph = wrapper->getParagraph(p);
    const std::string name = narrow(CTextWrapper::unescapeMarkup(paragraph->text));
    if (name.find(longName) == std::string::npos && name.find("Soft") == std::string::npos) continue;
    ++found;
    SCOPED_TRACE(name);
    ASSERT_EQ(paragraph->lines.getItemCount(), 1) << "one line per name";
    const CTextWrapper::CLine& line = paragraph->lines[0];
    const bool endsInEllipsis = line.characters[line.characters.getItemCount() - 1].image == ellipsis;
    EXPECT_EQ(endsInEllipsis, name.find(longName) != std::string::npos);
    const double right = list->getDrawOriginX() + line.left + line.width;
    EXPECT_LE(right, column.x + column.width + 0.5) << "the line ends inside the list's visible column";
    EXPECT_LE(right, bar.x + 0.5) << "and before the scroll bar, which lies over the list";
  }
  EXPECT_EQ(found, 2);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Lists, KadrinManagerLists,
                         ::testing::Combine(::testing::ValuesIn(ManagerLists), ::testing::Values(1.0, 1.25, 2.0)),
                         [](const ::testing::TestParamInfo<std::tuple<ManagerListCase, double>>& info) {
                           std::string name = std::get<0>(info.param).what;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name + "_Scale" + std::to_string(int(std::get<1>(info.param) * 100));
                         });

}  // namespace
}  // namespace qen::test
