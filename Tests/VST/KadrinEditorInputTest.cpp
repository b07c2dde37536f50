// Kadrin's editor as a user meets it, driven only through the windows' own pointer and key input
// on the real interface mark-up: renaming banks, presets and colour schemes in their lists, the
// colour picker's field and strip, the knobs' scales, the signal selector's right click, and what
// the Hints button and the popup lists show. With KADRIN_INTERFACE_PICTURE set to a file name
// prefix the windows are written there (binary PPM).
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Core/CAppData.h"
#include "Core/CompressedDataBlock.h"
#include "Core/CSharedAttribute.h"
#include "KadrinWindowsSupport.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CDynamicColor.h"
#include "UI/CPresetManager.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Resources/CFontObject.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace qen::test {
namespace {

class KadrinEditorInput : public KadrinWindowsFixture {
 protected:
  void SetUp() override {
    KadrinWindowsFixture::SetUp();
    clearStoredBanks();
  }
  void TearDown() override {
    KadrinWindowsFixture::TearDown();
    clearStoredBanks();
  }
  /// No user banks of presets nor of colour schemes.
  static void clearStoredBanks() {
    storeSharedBanks({});
    EXPECT_FALSE(AppDataGlobal.setData(CString("uicolor-presets-user"), CByteBuffer(), nullptr,
                                       CompressedDataTag::AppDataList));
  }
  static CWindowRenderer* rendererOf(CView* view) { return view ? view->getWindow() : nullptr; }
  /// The centre of a view in its window's pixels.
  static CPoint centreOf(CView* view) {
    const CRectangle area = view->getLastTotalArea();
    return {area.x + area.width / 2, area.y + area.height / 2};
  }
  /// Moves the pointer over (x, y) of the view's window.
  void moveTo(CView* view, double x, double y) {
    pointerAt(int(x), int(y), 0, false, 0, rendererOf(view));
    settle();
  }
  /// A click of button (1 left, 3 right) on (x, y) of the view's window, then a pause longer
  /// than a double click.
  void clickAt(CView* view, double x, double y, unsigned button = 1) {
    CWindowRenderer* window = rendererOf(view);
    pointerAt(int(x), int(y), 0, false, 0, window);
    pointerAt(int(x), int(y), button, true, 0, window);
    pointerAt(int(x), int(y), button, false, 0, window);
    pointerTime += 2000;
    settle();
  }
  void clickOn(CView* view, unsigned button = 1) {
    ASSERT_TRUE(view);
    const CPoint p = centreOf(view);
    clickAt(view, p.x, p.y, button);
  }
  /// Types text into the window of view, then Return (unless asked not to).
  void type(CView* view, const std::string& text, bool isReturn = true) {
    auto* window = dynamic_cast<CHeadlessWindow*>(rendererOf(view)->getPlatformWindow());
    ASSERT_TRUE(window);
    for (const char c : text) window->injectKeyPress({std::uint32_t(c), char32_t(c), 0, pointerTime += 40});
    if (isReturn) window->injectKeyPress({0xff0d, U'\r', 0, pointerTime += 40});
    settle();
  }
  /// The text of the rename box open over a paragraph of the list; empty without one.
  std::string renameBoxText(CTextView* list) {
    auto* readout = dynamic_cast<CTextView*>(list->findObject(CString(".temp-editbox.readout")));
    const std::vector<std::string> texts = paragraphTexts(readout);
    return texts.empty() ? "" : texts[0];
  }
  /// A click on the paragraph index of a list, in the list's window.
  void clickOnParagraph(CTextView* list, int index) {
    ASSERT_TRUE(list);
    ASSERT_LT(index, list->getWrapper()->getParagraphCount());
    const CTextWrapper::CParagraph* paragraph = list->getWrapper()->getParagraph(index);
    clickAt(list, list->getDrawOriginX() + 8, list->getDrawOriginY() + paragraph->lines[0].top + 3);
  }
  /// Lets the timers run for the given time.
  void waitFor(double seconds) {
    const double end = CTestRunLoop::now() + seconds;
    while (CTestRunLoop::now() < end) runLoop.pump(30);
  }
  CView* find(CView* root, const char* path) { return dynamic_cast<CView*>(root->findObject(CString(path))); }
  /// The preset manager below a window (managerPath empty: the window itself).
  CPresetManager* managerOf(CView* window, const char* managerPath) {
    return dynamic_cast<CPresetManager*>(*managerPath ? find(window, managerPath) : window);
  }
};

/// The preset managers of the interface: the plug-in's, a window of its own, and the colour
/// schemes' one inside the colour editor.
struct ManagerCase {
  const char* windowTag;
  const char* managerPath;  // below the window; empty: the window itself
  const char* newBank;      // the default names of a new bank and a new preset
  const char* newPreset;
};
const ManagerCase Managers[] = {
    {"ui:win-preset-manager", "", "Bank", "Default"},
    {"ui:uicolor-editor", ".presets", "Bank", "Gray"},
};

TEST_F(KadrinEditorInput, AddOpensTheRenameBoxWhereTypedTextAndReturnRenameTheBankAndThePreset) {
  ASSERT_TRUE(open());
  for (const ManagerCase& c : Managers) {
    CView* window = openWindow(c.windowTag);
    ASSERT_TRUE(window) << c.windowTag;
    CPresetManager* manager = managerOf(window, c.managerPath);
    ASSERT_TRUE(manager) << c.windowTag;
    CTextView* banks = manager->getBankList();
    CTextView* presets = manager->getPresetList();
    const std::vector<std::string> before = paragraphTexts(banks);

    clickOn(find(manager, ".c.banks.buttons.add"));
    ASSERT_TRUE(find(banks, ".temp-editbox")) << c.windowTag << ": the rename box opens on the new bank";
    EXPECT_EQ(renameBoxText(banks), c.newBank) << c.windowTag;
    type(window, "Mine");
    EXPECT_FALSE(find(banks, ".temp-editbox")) << c.windowTag;
    std::vector<std::string> expected = before;
    expected.push_back("Mine");
    EXPECT_EQ(paragraphTexts(banks), expected) << c.windowTag;

    clickOn(find(manager, ".c.presets.buttons.add"));
    ASSERT_TRUE(find(presets, ".temp-editbox")) << c.windowTag << ": the rename box opens on the new preset";
    EXPECT_EQ(renameBoxText(presets), c.newPreset) << c.windowTag;
    type(window, "Soft");
    EXPECT_EQ(paragraphTexts(presets), std::vector<std::string>{"Soft"}) << c.windowTag;
    EXPECT_EQ(faultLines(), std::vector<std::string>{}) << c.windowTag;

    // The names are stored: a new window of the manager reads them back.
    closeWindowsOf(mainRoot(), c.windowTag);
    window = openWindow(c.windowTag);
    ASSERT_TRUE(window) << c.windowTag;
    manager = managerOf(window, c.managerPath);
    ASSERT_TRUE(manager) << c.windowTag;
    EXPECT_EQ(paragraphTexts(manager->getBankList()), expected) << c.windowTag;
    clickOnParagraph(manager->getBankList(), int(expected.size()) - 1);
    EXPECT_EQ(paragraphTexts(manager->getPresetList()), std::vector<std::string>{"Soft"}) << c.windowTag;
    closeWindowsOf(mainRoot(), c.windowTag);
    clearStoredBanks();
  }
}

TEST_F(KadrinEditorInput, AClickOnTheSelectedItemRenamesItAfterTheDelay) {
  storeSharedBanks({{"Mine", {"50d3:Soft", "50d3:Loud"}}});
  storeSharedBanks({{"Mine", {"QNUS:Dark"}}}, AppDataGlobal, "uicolor-presets-user");
  ASSERT_TRUE(open());
  for (const ManagerCase& c : Managers) {
    CView* window = openWindow(c.windowTag);
    ASSERT_TRUE(window) << c.windowTag;
    CPresetManager* manager = managerOf(window, c.managerPath);
    ASSERT_TRUE(manager) << c.windowTag;
    CTextView* banks = manager->getBankList();
    const std::vector<std::string> before = paragraphTexts(banks);
    const int last = int(before.size()) - 1;
    ASSERT_GE(last, 2) << c.windowTag << ": a user bank is listed";

    clickOnParagraph(banks, 1);
    clickOnParagraph(banks, last);
    EXPECT_EQ(banks->getEditor()->getSelectedParagraph(), last) << c.windowTag;
    waitFor(0.7);
    EXPECT_FALSE(find(banks, ".temp-editbox")) << c.windowTag << ": the first click only selects";
    clickOnParagraph(banks, last);
    EXPECT_FALSE(find(banks, ".temp-editbox")) << c.windowTag << ": not before the delay";
    waitFor(0.7);
    ASSERT_TRUE(find(banks, ".temp-editbox")) << c.windowTag << ": the second click opens the box after the delay";
    type(window, "Renamed");
    std::vector<std::string> expected = before;
    expected[last] = "Renamed";
    EXPECT_EQ(paragraphTexts(banks), expected) << c.windowTag;

    // A built-in bank keeps its name.
    clickOnParagraph(banks, 1);
    waitFor(0.7);
    clickOnParagraph(banks, 1);
    waitFor(0.7);
    EXPECT_FALSE(find(banks, ".temp-editbox")) << c.windowTag;
    EXPECT_EQ(faultLines(), std::vector<std::string>{}) << c.windowTag;
    closeWindowsOf(mainRoot(), c.windowTag);
  }
}

/// Where the rename box of a list opens and what the user does to open it.
struct RenameBoxCase {
  const char* what;
  const char* windowTag;
  const char* managerPath;  // below the window; empty: the window itself
  bool isPresetList;
  int item;              // the renamed item; -1: the last one
  int wheelSteps;        // wheel steps down over the list first
  bool isAdd;            // opened by "Add" (the new item) rather than a second click
};
const RenameBoxCase RenameBoxes[] = {
    {"third bank", "ui:win-preset-manager", "", false, 2, 0, false},
    {"second preset", "ui:win-preset-manager", "", true, 1, 0, false},
    {"last bank, list scrolled down", "ui:win-preset-manager", "", false, -1, 12, false},
    {"new bank at the end of a long list", "ui:win-preset-manager", "", false, -1, 0, true},
    {"third scheme bank", "ui:uicolor-editor", ".presets", false, 2, 0, false},
    {"new scheme", "ui:uicolor-editor", ".presets", true, -1, 0, true},
};

/// The rename boxes at an interface scale.
class KadrinRenameBox : public KadrinEditorInput, public ::testing::WithParamInterface<double> {};

TEST_P(KadrinRenameBox, LiesOverTheRenamedItemAlsoInAScrolledList) {
  std::vector<std::pair<std::string, std::vector<std::string>>> banks;
  for (const char* name : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta", "Eta", "Theta", "Iota", "Kappa",
                           "Lambda", "Mu", "Nu", "Xi", "Omicron", "Pi"})
    banks.push_back({name, {"50d3:Soft", "50d3:Loud", "50d3:Mid"}});
  storeSharedBanks(banks);
  storeSharedBanks({{"Mine", {"QNUS:Dark", "QNUS:Light"}}, {"Yours", {}}}, AppDataGlobal, "uicolor-presets-user");
  ASSERT_TRUE(open(GetParam()));
  for (const RenameBoxCase& c : RenameBoxes) {
    CView* window = openWindow(c.windowTag);
    ASSERT_TRUE(window) << c.what;
    CPresetManager* manager = managerOf(window, c.managerPath);
    ASSERT_TRUE(manager) << c.what;
    // Another item is selected first (a window remembers its last selection), so that the first
    // click on the item only selects it; the presets shown are those of the first user bank.
    CTextView* list = c.isPresetList ? manager->getPresetList() : manager->getBankList();
    clickOnParagraph(manager->getBankList(), 1);
    if (c.isPresetList) clickOnParagraph(manager->getBankList(), 2);
    if (c.isPresetList && !c.isAdd) clickOnParagraph(list, 0);
    const CPoint inList = centreOf(list);
    for (int step = 0; step < c.wheelSteps; ++step) {
      pointerAt(int(inList.x), int(inList.y), 5, true, 0, rendererOf(list));
      pointerAt(int(inList.x), int(inList.y), 5, false, 0, rendererOf(list));
    }
    settle();
    int item = c.item;
    if (c.isAdd) {
      clickOn(find(manager, c.isPresetList ? ".c.presets.buttons.add" : ".c.banks.buttons.add"));
      item = list->getWrapper()->getParagraphCount() - 1;
    } else {
      if (item < 0) item = list->getWrapper()->getParagraphCount() - 1;
      clickOnParagraph(list, item);
      // A list that the bank's selection fills again after a slow (sanitized) answer can take
      // the first click before it is filled: click until the item is selected.
      for (int tries = 0; tries < 30 && list->getEditor()->getSelectedParagraph() != item; ++tries) {
        waitFor(0.1);
        clickOnParagraph(list, item);
      }
      waitFor(0.7);
      clickOnParagraph(list, item);
      // The box opens once the click-edit delay has passed; a slow (sanitized) run takes longer.
      waitFor(0.7);
      for (int tries = 0; tries < 50 && !find(list, ".temp-editbox"); ++tries) waitFor(0.1);
    }
    settle();
    CView* box = find(list, ".temp-editbox");
    ASSERT_TRUE(box) << c.what;
    const std::string picture = "-rename-box-x" + std::to_string(int(GetParam())) + "-" + std::to_string(&c - RenameBoxes);
    draw(window, picture.c_str());

    // The box takes the place of the item's line: same top and text start, the line's height,
    // inside the visible part of the list.
    const CTextWrapper::CLine& line = list->getWrapper()->getParagraph(item)->lines[0];
    const CRectangle at = box->getLastTotalArea(), shown = list->getLastClipArea();
    EXPECT_NEAR(at.y, list->getDrawOriginY() + line.top, 1) << c.what;
    EXPECT_NEAR(at.height, line.height, 1) << c.what;
    EXPECT_NEAR(at.x, list->getDrawOriginX() + line.left, 1) << c.what;
    EXPECT_GT(at.width, 0) << c.what;
    EXPECT_GE(at.y, shown.y) << c.what;
    EXPECT_LE(at.y + at.height, shown.y + shown.height) << c.what;
    // Its read-out fills it; what is typed renames that item.
    auto* readout = dynamic_cast<CView*>(box->findObject(CString(".readout")));
    ASSERT_TRUE(readout) << c.what;
    EXPECT_EQ(readout->getLastTotalArea().y, at.y) << c.what;
    // It widens as the name grows and stays on the item's line.
    type(window, "A much longer name", false);
    EXPECT_GT(box->getLastTotalArea().width, at.width) << c.what;
    EXPECT_EQ(box->getLastTotalArea().y, at.y) << c.what;
    draw(window, (picture + "-typing").c_str());
    type(window, "");
    EXPECT_EQ(paragraphTexts(list).at(item), "A much longer name") << c.what;
    EXPECT_EQ(faultLines(), std::vector<std::string>{}) << c.what;
    closeWindowsOf(mainRoot(), c.windowTag);
  }
}

INSTANTIATE_TEST_SUITE_P(Scales, KadrinRenameBox, ::testing::Values(1.0, 2.0));

/// The knobs' scales: the caption texts of each knob's labels, minimum first.
std::vector<std::string> captionTexts(CKnobLabels* labels) {
  std::vector<std::string> texts;
  for (int i = 0; i < labels->getLabels().getItemCount(); ++i)
    if (CCaption* caption = labels->getLabels()[i]) texts.push_back(narrow(caption->getStringAttribute("title")));
  return texts;
}

/// The parameter value texts at the positions 0, 1/6, ..., 1 of each knob.
const struct {
  const char* name;
  std::vector<std::string> scale;
} KnobScales[] = {
    {"period", {"1.0", "3.5", "11", "23", "41", "63", "90"}},
    {"duration", {"0.10", "0.14", "0.26", "0.45", "0.72", "1.07", "1.50"}},
    {"freq", {"60", "108", "193", "346", "621", "1.1k", "2.0k"}},
    {"gain", {"-36", "-30", "-24", "-18", "-12", "-6.0", "0.0"}},
    {"variation", {"0", "8", "17", "25", "33", "42", "50"}},
};

TEST_F(KadrinEditorInput, HoveringAKnobShowsItsScaleOfSevenValueTextsFromTheLowerLeftOverTheTop) {
  ASSERT_TRUE(open());
  for (const auto& k : KnobScales) {
    auto* knob = dynamic_cast<CKnob*>(ui(std::string("ui.main-window.knob-") + k.name + ".knob-base"));
    ASSERT_TRUE(knob) << k.name;
    auto* labels = dynamic_cast<CKnobLabels*>(knob->findObject(CString(".knob-labels")));
    ASSERT_TRUE(labels) << k.name;
    EXPECT_FALSE(labels->isStateSet(CString("show"))) << k.name;
    const CPoint centre = centreOf(knob);
    moveTo(knob, centre.x, centre.y);
    EXPECT_TRUE(labels->isStateSet(CString("show"))) << k.name;
    EXPECT_EQ(captionTexts(labels), k.scale) << k.name;
    // Minimum at the lower left, over the top, maximum at the lower right; each caption readable
    // in the text colour over the backdrop.
    const auto& captions = labels->getLabels();
    ASSERT_EQ(captions.getItemCount(), 7);
    const CRectangle first = captions[0]->getLastTotalArea(), top = captions[3]->getLastTotalArea(),
                     last = captions[6]->getLastTotalArea();
    EXPECT_LT(first.x, centre.x);
    EXPECT_GT(first.y, centre.y - 20);
    EXPECT_NEAR(top.x + top.width / 2, labels->getLastTotalArea().x + labels->getLastTotalArea().width / 2, 1);
    EXPECT_LT(top.y, first.y);
    EXPECT_GT(last.x, centre.x);
    EXPECT_DOUBLE_EQ(last.y, first.y);
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(narrow(captions[i]->getStringAttribute("color")), "KnobLabels") << k.name << i;
      EXPECT_EQ(narrow(captions[i]->getStringAttribute("text-color")), "Text") << k.name << i;
    }
    waitFor(0.3);
    draw(mainRoot(), (std::string("-knob-labels-") + k.name).c_str());
    // Leaving the knob fades the scale out again.
    moveTo(knob, centre.x, 150);
    EXPECT_FALSE(labels->isStateSet(CString("show"))) << k.name;
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinEditorInput, AKnobDragReleasedOutsideTheKnobFadesItsScaleOut) {
  ASSERT_TRUE(open());
  auto* knob = dynamic_cast<CKnob*>(ui("ui.main-window.knob-freq.knob-base"));
  ASSERT_TRUE(knob);
  auto* labels = dynamic_cast<CKnobLabels*>(knob->findObject(CString(".knob-labels")));
  ASSERT_TRUE(labels);
  const CPoint centre = centreOf(knob);
  CWindowRenderer* window = rendererOf(knob);
  const struct {
    const char* mode;  // the setting switched on for the drag, or null
    double pressRadius;
    int releaseDx;
    bool isShownAfter;
  } cases[] = {
      // In tablet mode and in a radial drag the pointer stays where it is released.
      {"tablet-mode", 0, 120, false},
      {"radial-knob-mode", 24, 120, false},
      {"tablet-mode", 0, 300, false},  // outside the window
      {"radial-knob-mode", 24, 300, false},
      {"tablet-mode", 0, 0, true},
      // A linear drag puts the pointer back where it started, on the knob.
      {nullptr, 0, 120, true},
  };
  for (const auto& c : cases) {
    if (c.mode) setSharedSetting(mainEditor->getInterfaceRoot(), c.mode, true);
    settle();
    const int x0 = int(centre.x - c.pressRadius), y0 = int(centre.y);
    moveTo(knob, x0, y0);
    pointerAt(x0, y0, 1, true, 0, window);
    for (int step = 1; step <= 10; ++step)
      pointerAt(x0 + c.releaseDx * step / 10, y0 - 3 * step, 0, false, PlatformButton1Mask, window);
    EXPECT_TRUE(labels->isStateSet(CString("show"))) << "the drag keeps the scale";
    pointerAt(x0 + c.releaseDx, y0 - 30, 1, false, 0, window);
    pointerTime += 2000;
    settle();
    EXPECT_EQ(labels->isStateSet(CString("show")), c.isShownAfter) << (c.mode ? c.mode : "linear") << " " << c.releaseDx;
    if (!c.isShownAfter) {
      EXPECT_DOUBLE_EQ(labels->getDoubleAttribute("opacity"), 0.0) << "faded out";
    }
    if (c.mode) setSharedSetting(mainEditor->getInterfaceRoot(), c.mode, false);
    moveTo(knob, centre.x, 150);
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinEditorInput, DragsInTheColourFieldAndTheHueStripChangeTheEditedColourAndItsReadOut) {
  ASSERT_TRUE(open());
  CView* editor = openWindow("ui:uicolor-editor");
  ASSERT_TRUE(editor);
  auto* picker = dynamic_cast<CColorPicker*>(find(editor, ".picker"));
  CView* grad = find(editor, ".picker.grad-frame.grad");
  CView* spec = find(editor, ".picker.spec-frame.spec");
  auto* readout = dynamic_cast<CTextView*>(find(editor, ".picker.color-frame.editbox.readout"));
  ASSERT_TRUE(picker && grad && spec && readout);
  CObject* panel = ui("ui.palette.Panel");
  ASSERT_EQ(static_cast<CObject*>(picker->getEditedColor()), panel) << "the list starts on the panel colour";
  CWindowRenderer* window = rendererOf(editor);
  const CRectangle field = grad->getLastTotalArea(), strip = spec->getLastTotalArea();

  const struct {
    const char* what;
    CRectangle area;
    CPoint press, to;  // relative to the area; the drag may leave it
    const char* hex;
  } drags[] = {
      {"field, beyond its top-left corner", field, {10, 10}, {-20, -20}, "ffffff"},
      {"field, down to its bottom edge", field, {100, 100}, {128, 300}, "000000"},
      {"field, to its top-right corner", field, {200, 20}, {300, -20}, nullptr},
      {"strip, beyond its top", strip, {16, 100}, {16, -40}, "ff0000"},
      {"strip, to its middle", strip, {16, 10}, {16, 128}, "00ffff"},
  };
  for (const auto& d : drags) {
    const double x0 = d.area.x + d.press.x, y0 = d.area.y + d.press.y;
    const double x1 = d.area.x + d.to.x, y1 = d.area.y + d.to.y;
    moveTo(editor, x0, y0);
    pointerAt(int(x0), int(y0), 1, true, 0, window);
    for (int step = 1; step <= 8; ++step)
      pointerAt(int(x0 + (x1 - x0) * step / 8), int(y0 + (y1 - y0) * step / 8), 0, false, PlatformButton1Mask, window);
    EXPECT_TRUE(picker->getIsDragging()) << d.what;
    pointerAt(int(x1), int(y1), 1, false, 0, window);
    pointerTime += 2000;
    settle();
    EXPECT_FALSE(picker->getIsDragging()) << d.what;
    if (!d.hex) continue;
    ASSERT_EQ(paragraphTexts(readout).size(), 1u) << d.what;
    EXPECT_EQ(paragraphTexts(readout)[0], d.hex) << d.what;
    EXPECT_EQ(narrow(panel->getStringAttribute("tone")), d.hex) << d.what;
  }
  draw(editor, "-color-picker");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

TEST_F(KadrinEditorInput, ARightClickOnTheSignalSelectorTogglesBetweenTheDefaultAndTheLastOtherSignal) {
  ASSERT_TRUE(open());
  CView* button = find(mainRoot(), ".title-bar.param-value-selector.object0.button");
  ASSERT_TRUE(button);
  const char* signal = "plugin.modMain.modKadrinModule.signal";
  ASSERT_EQ(audioValue(signal), 0.0) << "Beep, the default";

  // Chosen from the popup list with the pointer.
  clickOn(button);
  CView* popup = childWindow(button, "ui:window-app-popup-list");
  ASSERT_TRUE(popup);
  auto* list = dynamic_cast<CTextView*>(find(popup, ".list"));
  ASSERT_TRUE(list);
  ASSERT_EQ(paragraphTexts(list).at(2), "Mute");
  clickOnParagraph(list, 2);
  runLoop.pumpAll();
  ASSERT_EQ(audioValue(signal), 2.0);
  EXPECT_FALSE(childWindow(button, "ui:window-app-popup-list")) << "the choice closes the list";

  for (const double expected : {0.0, 2.0, 0.0}) {
    clickOn(button, 3);
    runLoop.pumpAll();
    EXPECT_EQ(audioValue(signal), expected);
    EXPECT_FALSE(childWindow(button, "ui:window-app-popup-list")) << "a right click opens no list";
  }
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

/// The pixels the window shows inside a view's area.
std::vector<std::uint32_t> pixelsOf(const CMemorySurface& surface, CView* view) {
  const CRectangle area = view->getLastTotalArea();
  std::vector<std::uint32_t> pixels;
  for (int y = int(area.y); y < int(area.y + area.height); ++y)
    for (int x = int(area.x); x < int(area.x + area.width); ++x) pixels.push_back(surface.getPixel(x, y));
  return pixels;
}

TEST_F(KadrinEditorInput, TheHintsButtonLooksDifferentOnAndOff) {
  ASSERT_TRUE(open());
  auto* hints = dynamic_cast<CButton*>(find(mainRoot(), ".title-bar.button-hints"));
  ASSERT_TRUE(hints);
  CWindowRenderer* window = rendererOf(hints);
  // Drawn with the pointer away from it, so that only its own state shows (and off the status
  // line at the bottom, which would move up over the title bar).
  const auto look = [&](const char* suffix) {
    moveTo(hints, 5, 100);
    waitFor(0.2);
    return pixelsOf(draw(window, suffix), hints);
  };
  const std::vector<std::uint32_t> off = look("-hints-off");
  clickOn(hints);
  ASSERT_TRUE(hints->getBoolAttribute("is-active"));
  const std::vector<std::uint32_t> on = look("-hints-on");
  EXPECT_NE(on, off) << "the active look";
  clickOn(hints);
  ASSERT_FALSE(hints->getBoolAttribute("is-active"));
  EXPECT_EQ(look("-hints-off-again"), off);
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

/// The font style of the glyphs a one-letter label shows: its letter and whether it is bold.
struct LabelLook {
  std::string letter;
  bool isBold = false;
  bool operator==(const LabelLook& other) const { return letter == other.letter && isBold == other.isBold; }
};
std::ostream& operator<<(std::ostream& out, const LabelLook& look) {
  return out << look.letter << (look.isBold ? " bold" : " regular");
}
LabelLook lookOf(CTextView* label, const CFontObject* font) {
  LabelLook look;
  const CTextWrapper::CParagraph* paragraph = label->getWrapper()->getParagraph(0);
  if (!paragraph || paragraph->lines.getItemCount() == 0) return look;
  const auto& characters = paragraph->lines[0].characters;
  for (int i = 0; i < characters.getItemCount(); ++i) {
    const auto& character = characters[i];
    for (const char letter : {'A', 'B'}) {
      if (character.image == font->getFont(CFontObject::StyleBold)->getImage(letter)) look = {{letter}, true};
      if (character.image == font->getFont(CFontObject::StyleRegular)->getImage(letter)) look = {{letter}, false};
    }
  }
  return look;
}

/// The number of different pixel values inside a view's area (1: a plain fill).
std::size_t shadesOf(const CMemorySurface& surface, CView* view) {
  const std::vector<std::uint32_t> pixels = pixelsOf(surface, view);
  return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
}

TEST_F(KadrinEditorInput, TheABButtonShowsBothLettersWithTheCurrentStateInBold) {
  ASSERT_TRUE(openEditor());
  EXPECT_EQ(faultLines(), std::vector<std::string>{}) << "opening the main window";
  CView* button = find(mainRoot(), ".title-bar.button-ab");
  auto* a = dynamic_cast<CTextView*>(find(mainRoot(), ".title-bar.button-ab.labels.a"));
  auto* b = dynamic_cast<CTextView*>(find(mainRoot(), ".title-bar.button-ab.labels.b"));
  auto* font = dynamic_cast<CFontObject*>(a ? a->findObject(CString(a->getStringAttribute("font-name"))) : nullptr);
  ASSERT_TRUE(button && a && b && font);
  ASSERT_TRUE(font->getFont(CFontObject::StyleBold));
  CWindowRenderer* window = rendererOf(button);
  moveTo(button, 5, 150);

  const struct {
    const char* state;
    LabelLook a, b;
  } states[] = {{"A", {"A", true}, {"B", false}}, {"B", {"A", false}, {"B", true}}, {"A", {"A", true}, {"B", false}}};
  std::vector<std::vector<std::uint32_t>> pictures;
  for (const auto& s : states) {
    if (&s != states) {
      clickOn(button);
      moveTo(button, 5, 150);
    }
    waitFor(0.2);
    const CMemorySurface& surface = draw(window, (std::string("-ab-") + std::to_string(&s - states)).c_str());
    EXPECT_EQ(lookOf(a, font), s.a) << s.state;
    EXPECT_EQ(lookOf(b, font), s.b) << s.state;
    EXPECT_GT(shadesOf(surface, a), 2u) << s.state << ": the letter A is drawn";
    EXPECT_GT(shadesOf(surface, b), 2u) << s.state << ": the letter B is drawn";
    std::vector<std::uint32_t> letters = pixelsOf(surface, a);
    const std::vector<std::uint32_t> second = pixelsOf(surface, b);
    letters.insert(letters.end(), second.begin(), second.end());
    pictures.push_back(letters);
  }
  EXPECT_NE(pictures[0], pictures[1]) << "the bold letter changes with the state";
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

/// The pixels a paragraph's first line takes in a list's window.
std::vector<std::uint32_t> paragraphPixels(const CMemorySurface& surface, CTextView* list, int index) {
  const CTextWrapper::CParagraph* paragraph = list->getWrapper()->getParagraph(index);
  const CRectangle area = list->getLastTotalArea();
  const int top = int(list->getDrawOriginY() + paragraph->lines[0].top);
  std::vector<std::uint32_t> pixels;
  for (int y = top; y < top + int(paragraph->lines[0].height); ++y)
    for (int x = int(area.x); x < int(area.x + area.width); ++x) pixels.push_back(surface.getPixel(x, y));
  return pixels;
}

TEST_F(KadrinEditorInput, PopupListsMarkTheCurrentItemAndHighlightTheHoveredOne) {
  storeSharedBanks({{"Mine", {"50d3:Soft", "50d3:Loud"}}});
  ASSERT_TRUE(open());
  const char* signal = "plugin.modMain.modKadrinModule.signal";
  CView* selector = find(mainRoot(), ".title-bar.param-value-selector.object0.button");
  CView* presets = find(mainRoot(), ".title-bar.button-presets");
  ASSERT_TRUE(selector && presets);

  // The signal's list opens with the current signal selected; a click on it again only closes it.
  clickOn(selector);
  auto* signals = dynamic_cast<CTextView*>(find(childWindow(selector, "ui:window-app-popup-list"), ".list"));
  ASSERT_TRUE(signals);
  EXPECT_EQ(signals->getEditor()->getSelectedParagraph(), 0) << "Beep";
  clickOnParagraph(signals, 1);
  runLoop.pumpAll();
  ASSERT_EQ(audioValue(signal), 1.0) << "Noise";
  clickOn(selector);
  CView* popup = childWindow(selector, "ui:window-app-popup-list");
  signals = dynamic_cast<CTextView*>(find(popup, ".list"));
  ASSERT_TRUE(signals);
  EXPECT_EQ(signals->getEditor()->getSelectedParagraph(), 1) << "Noise";

  // The paragraph under the pointer is highlighted.
  CWindowRenderer* window = rendererOf(signals);
  const CPoint away = {signals->getDrawOriginX() + 8, signals->getDrawOriginY() +
                                                         signals->getWrapper()->getParagraph(0)->lines[0].top + 3};
  moveTo(signals, away.x, away.y);
  const std::vector<std::uint32_t> plain = paragraphPixels(draw(window, "-signals"), signals, 2);
  moveTo(signals, away.x, signals->getDrawOriginY() + signals->getWrapper()->getParagraph(2)->lines[0].top + 3);
  const std::vector<std::uint32_t> hovered = paragraphPixels(draw(window, "-signals-hover"), signals, 2);
  EXPECT_NE(hovered, plain) << "the hovered paragraph";
  clickOnParagraph(signals, 1);
  runLoop.pumpAll();
  EXPECT_EQ(audioValue(signal), 1.0);
  EXPECT_FALSE(childWindow(selector, "ui:window-app-popup-list")) << "a click on the current signal closes the list";

  // The presets' list marks the host's current program.
  clickOn(presets);
  auto* banks = dynamic_cast<CTextView*>(find(childWindow(presets, "ui:window-app-popup-list"), ".list"));
  ASSERT_TRUE(banks);
  clickOnParagraph(banks, 0);
  CView* sessionPopup = childWindow(banks, "ui:window-app-popup-list");
  auto* session = dynamic_cast<CTextView*>(find(sessionPopup, ".list"));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->getWrapper()->getActiveParagraph(), 0) << "the current program";
  EXPECT_FALSE(session->getStringAttribute("active-paragraph-prefix").isEmpty());
  moveTo(session, session->getDrawOriginX() + 8,
         session->getDrawOriginY() + session->getWrapper()->getParagraph(1)->lines[0].top + 3);
  draw(sessionPopup, "-session-programs");
  EXPECT_EQ(faultLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace qen::test
