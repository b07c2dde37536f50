// The placement layer of views: building in the view tree, the value syntaxes of the placement
// attributes, z-index, visibility, disabled state, opacity and redraw requests.
#include "UI/CViewBasePlacement.h"

#include "ViewTestSupport.h"

namespace qen::test {
namespace {

using V = CViewArea;

// Every test starts from a 400 × 300 root holding a 200 × 100 overlay panel, which holds a 20 × 10
// inline item.
class ViewPlacement : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    build({rootView("main", 400, 300, {},
                    {view("panel", {{"placement", "overlay"}, {"width", "200"}, {"height", "100"}},
                          {view("item", {{"placement", "inline"}, {"width", "20"}, {"height", "10"}})})})});
    main = get("main");
    panel = get("main.panel");
    item = get("main.panel.item");
    ASSERT_TRUE(main && panel && item);
  }
  /// Sets the attribute with its handler and expects success.
  static void set(CObject* object, const char* name, const char* value) {
    CErrorCode err = object->setAttribute(name, value, true);
    EXPECT_FALSE(err) << lines(err);
  }
  // Reads one of the area's stored variables, before or after layout depending on when it is
  // called.
  static float value(CTestView* view, V::EVariable variable) { return view->getViewArea()->getValue(variable); }

  CTestView* main = nullptr;
  CTestView* panel = nullptr;
  CTestView* item = nullptr;
};

// The root is its own root view and has no parent. Every view shares the root's sector map, and
// each view's area is the child of its parent view's area.
TEST_F(ViewPlacement, BuildingLinksTheViewsAndTheirAreas) {
  EXPECT_EQ(main->getRootView(), main);
  EXPECT_EQ(main->getParentView(), nullptr);
  EXPECT_NE(main->getSectorMap(), nullptr);
  EXPECT_EQ(item->getParentView(), panel);
  EXPECT_EQ(item->getRootView(), main);
  EXPECT_EQ(item->getSectorMap(), main->getSectorMap());
  EXPECT_EQ(item->getViewArea()->getParentArea(), panel->getViewArea());
  EXPECT_EQ(main->getViewArea()->getParentArea(), nullptr);
  EXPECT_EQ(CViewBasePlacement::fromArea(item->getViewArea()), item);
  EXPECT_EQ(str(item->getName()), "item");
  // The update handler's name is the dotted path from the root, while the view's own name is just
  // "item".
  EXPECT_EQ(str(item->CViewAreaUpdateHandler::getName()), "main.panel.item");
  layout(main);
  EXPECT_EQ(panel->getDrawSizeX(), 200);
  EXPECT_EQ(panel->getDrawSizeY(), 100);
}

// A view whose parent is a plain object, not a view, fails to load.
TEST_F(ViewPlacement, AViewOutsideAViewOrWithoutRootFailsToBuild) {
  CErrorCode err = load({node("core:object", "holder", {}, {view("lost")})});
  EXPECT_NE(lines(err).find("Unable to locate parent view."), std::string::npos) << lines(err);
}

// Plain numbers are multiplied by the scale in LocalSettings, so "26" at 1.5 gives 39. Keywords
// and percentages pick a size mode, and unreadable text such as "abc" falls back to the manual
// mode.
TEST_F(ViewPlacement, WidthAndHeightTakeKeywordsPercentagesAndScaledNumbers) {
  struct Case {
    double scale;
    const char* text;
    int mode;
    float size;  // checked for manual sizes only
  } cases[] = {
      {1.5, "26", V::SizeModeManual, 39}, {1.5, "26px", V::SizeModeManual, 0}, {1, "full", V::SizeModePercent, 0},
      {1, "50%", V::SizeModePercent, 0},  {1, "balanced", V::SizeModeBalanced, 0}, {1, "compact", V::SizeModeCompact, 0},
      {1, "abc", V::SizeModeManual, 0},
  };
  for (const auto& test : cases) {
    LocalSettings = test.scale;
    set(item, "width", test.text);
    set(item, "height", test.text);
    EXPECT_EQ(item->getViewArea()->getSizeModeX(), test.mode) << test.text;
    EXPECT_EQ(item->getViewArea()->getSizeModeY(), test.mode) << test.text;
    if (test.mode == V::SizeModeManual) {
      EXPECT_EQ(value(item, V::sizeX), test.size) << test.text;
      EXPECT_EQ(value(item, V::sizeY), test.size) << test.text;
    }
  }
}

// 50 % of the panel's 200 gives the item a drawn width of 100.
TEST_F(ViewPlacement, PercentWidthIsAFractionOfTheParent) {
  set(item, "width", "50%");
  layout(main);
  EXPECT_EQ(item->getDrawSizeX(), 100);
}

// "full-compact" on the width of an inline view makes it a top band. On the height it makes a left
// band. The placement attribute is rewritten to match.
TEST_F(ViewPlacement, FullCompactTurnsAnInlineViewIntoABand) {
  set(item, "width", "full-compact");
  EXPECT_EQ(item->getPlacement(), V::PlacementTop);
  EXPECT_EQ(attr("main.panel.item", "placement"), "top");
  EXPECT_EQ(item->getViewArea()->getSizeModeX(), V::SizeModeFullCompact);

  set(item, "placement", "inline");
  set(item, "height", "full-compact");
  EXPECT_EQ(item->getPlacement(), V::PlacementLeft);
  EXPECT_EQ(item->getViewArea()->getSizeModeY(), V::SizeModeFullCompact);
}

// Keywords match only in lower case, so "Top" fails. The placement then stays window-overlay, the
// last one the loop set.
TEST_F(ViewPlacement, PlacementKeywordsAreExactAndMatchNeedsAView) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {{"inline", V::PlacementInline},   {"full", V::PlacementFull},
               {"top", V::PlacementTop},         {"bottom", V::PlacementBottom},
               {"left", V::PlacementLeft},       {"right", V::PlacementRight},
               {"overlay", V::PlacementOverlay}, {"window-overlay", V::PlacementWindowOverlay}};
  for (const auto& test : cases) {
    set(item, "placement", test.text);
    EXPECT_EQ(item->getPlacement(), test.code) << test.text;
  }

  CErrorCode err = item->setAttribute("placement", "Top", true);
  EXPECT_NE(lines(err).find("Invalid placement 'Top'."), std::string::npos) << lines(err);
  EXPECT_EQ(item->getPlacement(), V::PlacementWindowOverlay) << "a failing attribute leaves the area";

  set(item, "placement-match", "^");
  set(item, "placement", "match");
  EXPECT_EQ(item->getPlacement(), V::PlacementMatch);
  EXPECT_EQ(item->getViewArea()->getMatchArea(), panel->getViewArea());
  set(item, "width", "5");
  EXPECT_NE(value(item, V::sizeX), 5) << "width is ignored while matching";
  layout(main);
  EXPECT_EQ(item->getDrawSizeX(), panel->getDrawSizeX());

  set(item, "placement-match", "^nothing");
  err = item->setAttribute("placement", "match", true);
  EXPECT_NE(lines(err).find("Invalid match '^nothing'."), std::string::npos) << lines(err);
}

// The root stays full even for the invalid "Top", and set() expects no error for it.
TEST_F(ViewPlacement, ARootViewIgnoresPlacement) {
  set(main, "placement", "Top");
  EXPECT_EQ(main->getPlacement(), V::PlacementFull);
}

// Each alignment attribute maps its three keywords, in order, to −1, 0 and 1. A keyword from the
// other axis fails and leaves 1, the last value set.
TEST_F(ViewPlacement, AlignmentKeywordsGiveMinusOneZeroOrOne) {
  struct Case {
    const char* name;
    const char* texts[3];
    int (V::*get)() const noexcept;
    const char* error;
  } cases[] = {
      {"alignment-h", {"left", "center", "right"}, &V::getAlignmentX, "Invalid alignment-h 'top'."},
      {"alignment-v", {"top", "center", "bottom"}, &V::getAlignmentY, "Invalid alignment-v 'left'."},
      {"inline-alignment-h", {"left", "center", "right"}, &V::getInlineAlignmentX, "Invalid inline-alignment-h 'top'."},
      {"inline-alignment-v", {"top", "center", "bottom"}, &V::getInlineAlignmentY, "Invalid inline-alignment-v 'left'."},
  };
  for (const auto& test : cases) {
    for (int i = 0; i < 3; ++i) {
      set(item, test.name, test.texts[i]);
      EXPECT_EQ((item->getViewArea()->*test.get)(), i - 1) << test.name << " " << test.texts[i];
    }
    // A horizontal list starts with "left", so it gets "top" as its wrong keyword; a vertical list
    // gets "left".
    const char* wrong = test.texts[0][0] == 'l' ? "top" : "left";
    CErrorCode err = item->setAttribute(test.name, wrong, true);
    EXPECT_NE(lines(err).find(test.error), std::string::npos) << lines(err);
    EXPECT_EQ((item->getViewArea()->*test.get)(), 1) << "a failing attribute leaves the area";
  }
}

// Pieces are read left to right and each is scaled, then rounded when asked. At 1.5: "3" sets all
// sides to 5, "B4" makes bottom 6, "LR0" zeroes left and right, "*LT1" adds 2 to give left 2 and
// top 7, and "*RB-1" adds −2 to give right −2 and bottom 4. Without rounding the same steps give
// 1.5, 6, −1.5 and 4.5.
TEST_F(ViewPlacement, BordersReadSidesAdditionsScaleAndRounding) {
  struct Case {
    const char* text;
    double scale;
    bool round;
    double left, top, right, bottom;
  } cases[] = {
      {"3 B4 LR0 *LT1 *RB-1", 1, true, 1, 4, -1, 3},
      {"3 B4 LR0 *LT1 *RB-1", 1.5, true, 2, 7, -2, 4},
      {"3 B4 LR0 *LT1 *RB-1", 1.5, false, 1.5, 6, -1.5, 4.5},
      {"LR5", 1, true, 5, 0, 5, 0},
      {"T3 B-5", 1, true, 0, 3, 0, -5},
      {"TR1 BL-1", 1, true, -1, 1, 1, -1},
      {"lt+2  *r", 1, true, 2, 2, 0, 0},
      {"L- T5-", 1, true, 0, 0, 0, 0},
      {"", 1, true, 0, 0, 0, 0},
  };
  for (const auto& test : cases) {
    LocalSettings = test.scale;
    // Starting from −9 shows that every side is written even when the text says nothing about it,
    // as with "".
    double left = -9, top = -9, right = -9, bottom = -9;
    item->convertStringToBorders(test.text, left, top, right, bottom, test.round, true);
    EXPECT_EQ(left, test.left) << test.text << " at " << test.scale;
    EXPECT_EQ(top, test.top) << test.text << " at " << test.scale;
    EXPECT_EQ(right, test.right) << test.text << " at " << test.scale;
    EXPECT_EQ(bottom, test.bottom) << test.text << " at " << test.scale;
  }
  EXPECT_TRUE(logged().empty());
}

// The same border text as above, scaled by 1.5 and rounded, is stored in the four inner-border
// variables.
TEST_F(ViewPlacement, InnerBorderIsScaledAndRoundedIntoTheArea) {
  LocalSettings = 1.5;
  set(item, "inner-border", "3 B4 LR0 *LT1 *RB-1");
  EXPECT_EQ(value(item, V::innerBorderLeft), 2);
  EXPECT_EQ(value(item, V::innerBorderTop), 7);
  EXPECT_EQ(value(item, V::innerBorderRight), -2);
  EXPECT_EQ(value(item, V::innerBorderBottom), 4);
  set(item, "inner-border", "1");
  for (V::EVariable side : {V::innerBorderLeft, V::innerBorderTop, V::innerBorderRight, V::innerBorderBottom})
    EXPECT_EQ(value(item, side), 2) << "1.5 rounds away from zero";
}

// "X" is not a side letter, so a line is logged and reading stops. L5 is kept, while T3 after it
// is never read.
TEST_F(ViewPlacement, ABorderPieceWithAnotherLetterIsLoggedAndEndsTheReading) {
  set(item, "outer-border", "L5 X T3");
  EXPECT_EQ(value(item, V::outerBorderLeft), 5);
  EXPECT_EQ(value(item, V::outerBorderTop), 0);
  EXPECT_EQ(logged(), std::vector<std::string>{"Invalid border syntax: 'L5 X T3' (2) // main.panel.item"});
}

// At 1.5 the spread keeps fractions: 1 → 1.5, 3 → 4.5, −1 → −1.5. The bottom, not named, is 0.
TEST_F(ViewPlacement, SpreadIsScaledButNotRounded) {
  LocalSettings = 1.5;
  set(item, "spread", "L1 T3 R-1");
  EXPECT_FLOAT_EQ(item->getViewArea()->getSpreadLeft(), 1.5f);
  EXPECT_FLOAT_EQ(item->getViewArea()->getSpreadTop(), 4.5f);
  EXPECT_FLOAT_EQ(item->getViewArea()->getSpreadRight(), -1.5f);
  EXPECT_FLOAT_EQ(item->getViewArea()->getSpreadBottom(), 0.f);
}

// At scale 2, plain numbers double: 30 → 60, 4 → 8, 7 → 14. "auto" leaves the compact width as it
// was. Percentages are resolved at layout against the panel: 10 % of 200 = 20 and 50 % of 100 =
// 50.
TEST_F(ViewPlacement, LimitsAndCompactSizesFollowTheirSyntax) {
  LocalSettings = 2;
  set(item, "max-width", "30");
  set(item, "min-height", "4");
  set(item, "compact-width", "7");
  EXPECT_EQ(value(item, V::maxSizeX), 60);
  EXPECT_EQ(value(item, V::minSizeY), 8);
  EXPECT_EQ(value(item, V::compactSizeX), 14);
  set(item, "compact-width", "auto");
  EXPECT_EQ(value(item, V::compactSizeX), 14) << "auto changes nothing";
  set(item, "min-width", "compact");
  set(item, "min-width", "10%");
  set(item, "max-height", "50%");
  layout(main);
  EXPECT_EQ(value(item, V::minSizeX), 20) << "10 % of the panel's 200";
  EXPECT_EQ(value(item, V::maxSizeY), 50);
}

// Both attributes are reset to 1 before each case. Opacity takes percentages and clamps to 0…1,
// with "abc" giving 0. Draw-opacity keeps 0.5 but gives 1 for "abc", "50%" and "7".
TEST_F(ViewPlacement, OpacityTakesPercentagesAndIsClamped) {
  struct Case {
    const char* name;
    const char* text;
    double expected;
  } cases[] = {{"opacity", "50%", 0.5},     {"opacity", "2", 1},        {"opacity", "-3", 0},
               {"opacity", "abc", 0},       {"opacity", "0.25", 0.25},  {"draw-opacity", "abc", 1},
               {"draw-opacity", "0.5", 0.5}, {"draw-opacity", "50%", 1}, {"draw-opacity", "7", 1}};
  for (const auto& test : cases) {
    set(item, "opacity", "1");
    set(item, "draw-opacity", "1");
    set(item, test.name, test.text);
    const bool isOpacity = std::string(test.name) == "opacity";
    EXPECT_DOUBLE_EQ(isOpacity ? item->getOpacity() : item->getDrawOpacity(), test.expected)
        << test.name << " " << test.text;
  }
}

// Cumulative opacity multiplies down the tree: 0.5 × 0.5 = 0.25. Only the panel has a draw
// opacity, so the item's cumulative draw opacity is 0.5.
TEST_F(ViewPlacement, CumulativeOpacitiesMultiplyDownTheTree) {
  set(panel, "opacity", "50%");
  set(item, "opacity", "0.5");
  set(panel, "draw-opacity", "0.5");
  EXPECT_DOUBLE_EQ(item->getCumulativeOpacity(), 0.25);
  EXPECT_DOUBLE_EQ(item->getCumulativeDrawOpacity(), 0.5);
  set(panel, "opacity", "1");
  EXPECT_DOUBLE_EQ(panel->getCumulativeOpacity(), 1);
  EXPECT_DOUBLE_EQ(item->getCumulativeOpacity(), 0.5);
}

TEST_F(ViewPlacement, ZIndexFollowsATargetOrTheDefaultOrder) {
  // Clearing the log first keeps only the lines written by this load.
  log.clear();
  CErrorCode err = load({rootView("w2", 100, 100, {},
                  {view("a", {{"z-index", "5000 ^"}},
                        {view("below", {{"z-index", "-1 ^"}}), view("lost", {{"z-index", "-1 nowhere"}}),
                         view("plain"), view("lifted", {{"z-index", "200"}}),
                         view("moving", {{"is-dynamic", "true"}}, {view("inner")})}),
                   view("b", {{"z-index-static-childs", "70"}}, {view("c"), view("d", {{"is-force-non-dynamic", "true"}})}),
                   view("e")})});
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(get("w2.a")->getZIndex(), 5000);
  EXPECT_EQ(get("w2.a.below")->getZIndex(), 4999);
  // The target "nowhere" is not found, so a line is logged and the view gets the default order:
  // 5000 + 1000 + 2.
  EXPECT_EQ(get("w2.a.lost")->getZIndex(), 5000 + 1000 + 2) << "default order: parent + 1000 + children so far";
  std::vector<std::string> zLines;
  for (const std::string& line : logged())
    if (line.rfind("Z-index", 0) == 0) zLines.push_back(line);
  EXPECT_EQ(zLines, std::vector<std::string>{"Z-index target not found: nowhere // w2.a.lost"});
  EXPECT_EQ(get("w2.a.plain")->getZIndex(), 5000 + 1000 + 3);
  EXPECT_EQ(get("w2.a.lifted")->getZIndex(), 5000 + 1000 + 4 + 200);
  // A dynamic view adds 1500 instead of 1000, and its child inherits the dynamic flag. The inner
  // view therefore gets 6505 + 1500 + 1.
  EXPECT_EQ(get("w2.a.moving")->getZIndex(), 5000 + 1500 + 5);
  EXPECT_TRUE(get("w2.a.moving.inner")->getIsDynamic());
  EXPECT_EQ(get("w2.a.moving.inner")->getZIndex(), 5000 + 1500 + 5 + 1500 + 1);
  EXPECT_EQ(get("w2.b")->getZIndex(), 1000 + 2 + 200000) << "children of the root add 100000 each";
  // z-index-static-childs gives b's children the base 70 in place of b's own index.
  EXPECT_EQ(get("w2.b.c")->getZIndex(), 70 + 1000 + 1);
  EXPECT_FALSE(get("w2.b.d")->getIsDynamic());
  EXPECT_EQ(get("w2.e")->getZIndex(), 1000 + 3 + 300000);
}

// The visibility handler runs only when the visibility actually changes. is-visible writes its
// opposite into is-hidden, and a weak hide hides the area without calling the handler.
TEST_F(ViewPlacement, HidingCallsTheVisibilityUpdateOnlyOnAChange) {
  set(item, "is-hidden", "true");
  EXPECT_EQ(item->visibilityUpdates, 1);
  EXPECT_FALSE(item->getViewArea()->getIsVisible());
  set(item, "is-hidden", "true");
  EXPECT_EQ(item->visibilityUpdates, 1) << "the current value changes nothing";
  set(item, "is-visible", "true");
  EXPECT_EQ(item->visibilityUpdates, 2);
  EXPECT_TRUE(item->getViewArea()->getIsVisible());
  EXPECT_FALSE(item->getBoolAttribute("is-hidden")) << "is-visible stores the opposite in is-hidden";

  set(item, "is-weak-hide", "true");
  set(item, "is-visible", "false");
  EXPECT_FALSE(item->getViewArea()->getIsVisible());
  EXPECT_TRUE(item->getBoolAttribute("is-hidden"));
  EXPECT_EQ(item->visibilityUpdates, 2) << "a weak hide tells nobody";
}

// The view's refusal in its visibility update is the error setAttribute returns.
TEST_F(ViewPlacement, AFailingVisibilityUpdateIsReturned) {
  item->failVisibilityUpdate = true;
  CErrorCode err = item->setAttribute("is-hidden", "true", true);
  EXPECT_NE(lines(err).find("The view refused to be shown."), std::string::npos) << lines(err);
}

// Disabling the parent disables the child, though not on its own, and marks the child for a full
// redraw. Disabling the child itself runs its mouse-exit commands once, even though it was already
// disabled through the parent.
TEST_F(ViewPlacement, DisablingRunsMouseExitRedrawsAndIsInherited) {
  build({rootView("w2", 100, 100, {},
                  {view("p", {}, {view("c", {}, {command("leave", "mouse-exit", {{"toggle-attr", "left"}})})})})});
  CTestView* parent = get("w2.p");
  CTestView* child = get("w2.p.c");
  layout(parent);
  set(parent, "is-disabled", "true");
  EXPECT_TRUE(child->getIsDisabled());
  EXPECT_FALSE(child->getIsOwnDisabled());
  EXPECT_TRUE(child->getIsRedrawAll()) << "the subtree is redrawn";

  set(child, "is-disabled", "true");
  EXPECT_EQ(child->getIntAttribute("left"), 1) << "mouse-exit ran although the parent is disabled";
  EXPECT_TRUE(child->getIsDisabled());
  set(child, "is-disabled", "true");
  // Setting the same value again runs no mouse-exit.
  EXPECT_EQ(child->getIntAttribute("left"), 1) << "no change, no mouse-exit";
  set(parent, "is-disabled", "false");
  EXPECT_TRUE(child->getIsDisabled());
  EXPECT_FALSE(parent->getIsDisabled());
}

// A rectangle with width 0 is dropped. Any other rectangle is moved by the view's draw origin,
// resets the last prepare frame to 0 and queues the area once in the system's redraw list.
TEST_F(ViewPlacement, RedrawRequestsAreQueuedInWindowCoordinates) {
  layout(main);
  CExpressionSystem& system = *main->getViewArea()->getExpressionSystem();
  // Holding the layout's requests aside leaves the list counted below with only the item's
  // request.
  CExpressionSystem::CTakenList first(system, system.getRedrawList());  // what the layout queued

  item->redrawArea(CRectangle(1, 2, 0, 5));
  EXPECT_EQ(item->getRedrawRects().getItemCount(), 0) << "a rectangle of width 0 is dropped";
  item->setLastPrepareFrame(9);
  item->redrawArea(CRectangle(1, 2, 3, 4));
  ASSERT_EQ(item->getRedrawRects().getItemCount(), 1);
  const CRectangle& r = item->getRedrawRects()[0];
  EXPECT_EQ(r.x, item->getDrawOriginX() + 1);
  EXPECT_EQ(r.y, item->getDrawOriginY() + 2);
  EXPECT_EQ(item->getLastPrepareFrame(), 0);
  ASSERT_TRUE(system.getRedrawList());
  EXPECT_EQ(system.getRedrawList()->getItemCount(), 1);
  EXPECT_EQ((*system.getRedrawList())[0], item->getViewArea());

  // After a whole-view redraw, a further rectangle adds nothing, and the area is not queued a
  // second time.
  item->redrawAll();
  item->redrawArea(CRectangle(5, 5, 3, 3));
  EXPECT_EQ(item->getRedrawRects().getItemCount(), 1) << "absorbed by the whole-view redraw";
  EXPECT_EQ(system.getRedrawList()->getItemCount(), 1) << "each area is queued once";
}

// Taking the request clears both the rectangle and the whole-view flag. It marks one sector dirty,
// with a dirty rectangle the size of the item's clip area, so the whole view wins over the small
// rectangle.
TEST_F(ViewPlacement, AWholeViewRedrawMarksTheClipAreaEvenWithRectangles) {
  layout(main);
  CSectorMap& map = *main->getSectorMap();
  // Resizing the map to the root's 400 × 300 gives it sectors; clearing their dirty list leaves
  // only what this request marks.
  ASSERT_FALSE(map.resize(main, 400, 300));
  map.getDirtySectors().clear();
  item->redrawArea(CRectangle(0, 0, 2, 2));
  item->redrawAll();
  item->takeRedrawRequest(map);
  EXPECT_FALSE(item->getIsRedrawAll());
  EXPECT_EQ(item->getRedrawRects().getItemCount(), 0);
  ASSERT_EQ(map.getDirtySectors().getItemCount(), 1);
  const CRectangle& dirty = map.getSector(CPointInt(0, 0))->dirtyRect;
  EXPECT_EQ(dirty.width, item->getClipArea().width);
  EXPECT_EQ(dirty.height, item->getClipArea().height);
}

}  // namespace
}  // namespace qen::test
