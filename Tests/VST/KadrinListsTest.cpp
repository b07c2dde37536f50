// Kadrin's list buttons and popup lists as a user meets them through the windows' own pointer
// input on the real interface mark-up: the wheel steps the signal and the colour scheme when
// "Mouse wheel on lists" is ticked, and a popup list is as high as its items and as wide as its
// longest one, a name wider than the screen ending in "…". With KADRIN_INTERFACE_PICTURE set to
// a file name prefix the popups are written there (binary PPM).
#include <gtest/gtest.h>

#include <string>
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

class KadrinListsScale : public KadrinLists, public ::testing::WithParamInterface<double> {};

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

// A preset name wider than the Preset Manager's list ends in "…" inside the column the user sees,
// at the interface scales; a name that fits shows whole.
TEST_P(KadrinListsScale, APresetNameWiderThanThePresetManagersListEndsInAnEllipsis) {
  // As long as a preset name may be (64 characters), and wide letters.
  const std::string longName = "Wide Warm Beep: Mellow Waves, Wobbling Mid Whistles and More Wow";
  // More presets than the list shows, so that its scroll bar takes room beside the names too.
  std::vector<std::string> presetsOfBank = {"50d3:" + longName, "50d3:Soft"};
  for (int i = 1; i <= 20; ++i) presetsOfBank.push_back("50d3:Preset " + std::to_string(i));
  storeSharedBanks({{"Mine", presetsOfBank}});
  ASSERT_TRUE(open(GetParam()));
  auto* manager = dynamic_cast<CPresetManager*>(openWindow("ui:win-preset-manager"));
  ASSERT_TRUE(manager);
  CTextView* banks = manager->getBankList();
  banks->getEditor()->selectParagraph(2);
  ASSERT_FALSE(banks->sendEvent(CString("selected-paragraph-changed"), false));
  settle();
  CTextView* presets = manager->getPresetList();
  ASSERT_TRUE(presets);
  draw(manager, ("-preset-manager-long-name-" + std::to_string(int(GetParam() * 100))).c_str());
  CTextWrapper* wrapper = presets->getWrapper();
  const CImage* ellipsis = wrapper->getFont(CFontObject::StyleRegular)->getImage(CTextWrapper::EllipsisCodePoint);
  const CRectangle column = presets->getViewArea()->getClipArea();
  CView* scroller = view(presets, ".scroller-v");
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
    const double right = presets->getDrawOriginX() + line.left + line.width;
    EXPECT_LE(right, column.x + column.width + 0.5) << "the line ends inside the list's visible column";
    EXPECT_LE(right, bar.x + 0.5) << "and before the scroll bar, which lies over the list";
  }
  EXPECT_EQ(found, 2);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Scales, KadrinListsScale, ::testing::Values(1.0, 1.25, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return "Scale" + std::to_string(int(info.param * 100));
                         });

}  // namespace
}  // namespace qen::test
