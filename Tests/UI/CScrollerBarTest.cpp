// The scroll bar's thumb in the plug-in's shape: its length and position over the scrolled
// view's offset and ratio, the picture's "shown" state, dragging, the wheel, auto-repeat from
// the arrow buttons and from presses beside the thumb, snapshots, and a bar too short to use.
#include <cmath>

#include <cstdio>
#include <cstdlib>

#include "ScrollerBarTestSupport.h"
#include "SurfacePictureSupport.h"

namespace qen::test {
namespace {

class ScrollerBars : public ScrollerBarFixture {
 protected:
  /// Presses at from along the bar, expects part to be dragged, moves by distance in that many
  /// moves and releases; nothing is dragged afterwards.
  void dragAlong(double from, double distance, int moves, int part) {
    // The pointer moves to the start before pressing, and the moves split the distance evenly:
    // from 160, 40 pixels in 10 moves go 164, 168, … 200, and the release comes at that last
    // position.
    const CPoint start = along(from);
    ok(move(start.x, start.y));
    ok(press(start.x, start.y));
    ASSERT_EQ(bar()->getDraggedPart(), part);
    for (int i = 1; i <= moves; ++i) {
      const CPoint p = along(from + distance * i / moves);
      ok(move(p.x, p.y));
    }
    const CPoint end = along(from + distance);
    ok(release(end.x, end.y));
    EXPECT_EQ(bar()->getDraggedPart(), CScrollerBar::PartNone);
  }
  /// The invariants every operation keeps, for a bar of length L.
  void expectInvariants(const std::string& context) {
    // m is the least thumb size as a fraction of the bar, 40 pixels or the whole bar if shorter:
    // 400 pixels give 0.1, 30 give 1. The offset stays in 0 to 1 − ratio and the ratio between the
    // view's least ratio and 1. The thumb is the larger of ratio and m and stays on the bar, and
    // it sits exactly at the offset only when it is not enlarged.
    CScrollerBar* b = bar();
    const double length = b->getLength();
    const double m = std::fmin(length, 40.0) / length;
    const double eps = 1e-6;
    EXPECT_GE(b->getOffset(), -eps) << context;
    EXPECT_LE(b->getOffset(), 1 - b->getRatio() + eps) << context;
    EXPECT_LE(b->getRatio(), 1 + eps) << context;
    EXPECT_GE(b->getRatio(), list()->getViewArea()->getVirtualMinRatioX() - eps) << context;
    EXPECT_NEAR(b->getThumbSize(), std::fmax(b->getRatio(), m), eps) << context;
    EXPECT_GE(b->getThumbPosition(), -eps) << context;
    EXPECT_LE(b->getThumbPosition(), 1 - b->getThumbSize() + eps) << context;
    if (std::fabs(b->getThumbSize() - b->getRatio()) < eps) {
      EXPECT_NEAR(b->getThumbPosition(), b->getOffset(), eps) << context;
    }
  }
};

TEST_F(ScrollerBars, TheModuleCreatesTheBarForItsTag) {
  bool found = false;
  // Walks the creator table until a row without a create function; the object made for the tag is
  // deleted at once, and found records whether it was a CScrollerBar.
  for (const auto* row = CApplication::Creators; row->create; ++row) {
    if (std::string(row->tag) != "ui:scroller-bar") continue;
    CObject* object = row->create();
    found = dynamic_cast<CScrollerBar*>(object) != nullptr;
    delete object;
  }
  EXPECT_TRUE(found);
}

TEST_F(ScrollerBars, TheBarFollowsTheScrolledViewAndShowsItsPictureOnlyWhileThereIsSomethingToScroll) {
  buildBar();
  // A ratio of 1 leaves nothing to scroll, so the picture starts hidden.
  EXPECT_EQ(bar()->getRatio(), 1.0);
  EXPECT_FALSE(picture()->isStateSet("shown"));
  scrollList(0.5, 0.25);
  EXPECT_NEAR(bar()->getOffset(), 0.5, 1e-6);
  EXPECT_NEAR(bar()->getRatio(), 0.25, 1e-6);
  EXPECT_TRUE(picture()->isStateSet("shown"));
  EXPECT_EQ(picture()->getLastTotalArea().height, 22) << "within the first second the state changes at once";
  scrollList(0, 1);
  EXPECT_FALSE(picture()->isStateSet("shown")) << "a ratio of exactly 1 hides the bar";
  EXPECT_EQ(picture()->getLastTotalArea().height, 0);
  // A second after init the state changes through its transition of 0.1 seconds.
  pumpAfter(1.5);
  list()->redrawAll();
  pumpAfter(0.02);
  // Past the first second, the next change goes through the transition instead of applying at
  // once.
  ASSERT_GT(bar()->getTime(), 1.0);
  scrollList(0, 0.5, false);
  EXPECT_TRUE(picture()->isStateSet("shown"));
  // Two short pumps land inside the 0.1-second transition, where the height lies strictly between
  // 0 and 22.
  pumpAfter(0.02);
  pumpAfter(0.02);
  EXPECT_GT(picture()->getLastTotalArea().height, 0);
  EXPECT_LT(picture()->getLastTotalArea().height, 22);
  pumpAfter(0.1);
  pumpAfter(0.02);
  EXPECT_EQ(picture()->getLastTotalArea().height, 22);
  scrollList(0, 1);
  scrollList(0, 0.999);
  EXPECT_TRUE(picture()->isStateSet("shown")) << "any ratio below 1 shows the bar";
}

TEST_F(ScrollerBars, TheBarTakesItsFirstValuesFromTheScrolledViewsFirstLayout) {
  // The list starts with ratio 0.5 and offset 0.25, and the bar takes both from its first layout,
  // with no scroll.
  buildBar({}, false, 400, {{"ratio-x", "0.5"}, {"offset-x", "0.25"}});
  EXPECT_NEAR(bar()->getRatio(), 0.5, 1e-6);
  EXPECT_NEAR(bar()->getOffset(), 0.25, 1e-6);
  EXPECT_TRUE(picture()->isStateSet("shown"));
  EXPECT_EQ(picture()->getLastTotalArea().height, 22);
}

TEST_F(ScrollerBars, AResizeableBarIsAlwaysShown) {
  buildBar({{"is-resizeable", "true"}});
  EXPECT_TRUE(picture()->isStateSet("shown"));
  scrollList(0, 1);
  EXPECT_TRUE(picture()->isStateSet("shown"));
}

TEST_F(ScrollerBars, TheThumbIsAtLeastFortyPixelsLongAndTheRealRangeIsMarkedInsideIt) {
  // On a 30-pixel bar the least thumb is the whole bar, so even a ratio of 0.5 gives a thumb size
  // of 1.
  buildBar({{"is-show-real-range", "true"}}, false, 30);
  scrollList(0, 0.5);
  EXPECT_NEAR(bar()->getThumbSize(), 1.0, 1e-6) << "a bar of 30 pixels shows a thumb of its full length";
  buildBar({{"is-show-real-range", "true"}});
  // At 400 pixels a ratio of 0.05 spans 20 pixels, below the least 40, so the thumb is enlarged to
  // 40 and the real range is marked inside it: 20 pixels wide, at 0.2 × 400 = 80.
  scrollList(0.2, 0.05);
  CScrollerBar* b = bar();
  EXPECT_NEAR(b->getThumbSize() * b->getLength(), 40, 1e-6);
  EXPECT_NEAR(b->getPartRect(CScrollerBar::PartBody).width, 40, 1e-6);
  const CViewClipRegion* marker = b->getClipRegion(b->getRealRangeRegion());
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->getOwnRect().width, 20);
  EXPECT_EQ(marker->getOwnRect().x, 80);
  // For the marker to lie within the thumb, the thumb must start between 60 and 80 pixels.
  const double thumbStart = b->getThumbPosition() * 400;
  EXPECT_GE(marker->getOwnRect().x, std::floor(thumbStart));
  EXPECT_LE(marker->getOwnRect().x + 20, thumbStart + 40);
}

TEST_F(ScrollerBars, OffsetsStayWithinTheScrollableRange) {
  buildBar();
  scrollList(0, 0.25);
  // An offset of 2 is cut to 1 − 0.25 = 0.75, and a scroll back by 5 stops at 0.
  run("scroll", {{"offset", 2.0}});
  EXPECT_NEAR(bar()->getOffset() + bar()->getRatio(), 1.0, 1e-6);
  EXPECT_NEAR(viewOffset(), 0.75, 1e-6) << "the scrolled view follows";
  run("scroll-by", {{"delta", -5.0}});
  EXPECT_EQ(bar()->getOffset(), 0.0);
  EXPECT_EQ(viewOffset(), 0.0);
}

TEST_F(ScrollerBars, RatioChangesKeepTheInvariantsForEveryAnchor) {
  // Each case gives the bar length, the starting offset and ratio, and the new ratio; bars of 100,
  // 60 and 30 pixels make the thumb enlarged for small ratios.
  struct Case {
    int length;
    double offset, ratio, value;
  } cases[] = {
      {400, 0.2, 0.5, 0.3},  {400, 0.2, 0.5, 0.7},  {400, 0.5, 0.3, 0.05}, {400, 0.6, 0.05, 0.02},
      {400, 0.6, 0.05, 0.2}, {400, 0.9, 0.08, 0.5}, {400, 0.0, 0.02, 0.9}, {100, 0.3, 0.2, 0.6},
      {100, 0.3, 0.6, 0.1},  {60, 0.1, 0.3, 0.9},   {30, 0.2, 0.5, 0.1},   {400, 0.95, 0.05, 0.01},
  };
  for (const Case& c : cases) {
    // Anchor −1 keeps the start, 1 keeps the end, and 0 is tried as well; the bar is rebuilt for
    // each so no run starts from another's state.
    for (int anchor : {-1, 0, 1}) {
      buildBar({{"is-resizeable", "true"}}, false, c.length);
      scrollList(c.offset, c.ratio);
      const std::string context = std::to_string(c.length) + " " + std::to_string(c.offset) + " " +
                                  std::to_string(c.ratio) + " -> " + std::to_string(c.value) + " anchor " + std::to_string(anchor);
      expectInvariants(context + " (before)");
      ok(bar()->setScrollRatio(c.value, anchor, true));
      expectInvariants(context);
      EXPECT_NEAR(viewRatio(), bar()->getRatio(), 1e-6) << context;
      EXPECT_NEAR(viewOffset(), bar()->getOffset(), 1e-6) << context;
      if (anchor < 0) {
        EXPECT_NEAR(bar()->getOffset(), c.offset, 1e-6) << context << ": the start stays";
      }
      // The end can stay only when the new ratio fits before it: from offset 0.2 and ratio 0.5, a
      // value of 0.7 keeps the end at 0.7 with offset 0, while 0.9 from offset 0 and ratio 0.02
      // cannot.
      if (anchor > 0 && c.value <= c.ratio + c.offset) {
        EXPECT_NEAR(bar()->getOffset() + bar()->getRatio(), c.offset + c.ratio, 1e-6) << context << ": the end stays";
      }
      // A scroll after the ratio change must keep the invariants as well.
      ok(bar()->setScrollOffset(c.offset + 0.1, true, true));
      expectInvariants(context + " then scrolled");
    }
  }
}

TEST_F(ScrollerBars, ABarThatChangesItsLengthFitsItsThumbToTheNewLength) {
  struct Case {
    int from, to;
    double offset, ratio;
  } cases[] = {{400, 60, 0.5, 0.05}, {60, 400, 0.5, 0.05}, {400, 30, 0.2, 0.5}, {30, 400, 0.2, 0.5}, {400, 100, 0.9, 0.1}};
  for (const Case& c : cases) {
    buildBar({}, false, c.from);
    scrollList(c.offset, c.ratio);
    const std::string context = std::to_string(c.from) + " -> " + std::to_string(c.to);
    expectInvariants(context + " (before)");
    ok(list()->setAttribute("width", c.to, true));
    // Layout and a pump pass the list's new width to the bar before its length is checked.
    layout(list());
    pumpAfter(0.02);
    ASSERT_EQ(bar()->getLength(), c.to) << context;
    expectInvariants(context);
    EXPECT_NEAR(bar()->getOffset(), c.offset, 1e-6) << context;
    EXPECT_NEAR(bar()->getRatio(), c.ratio, 1e-6) << context;
  }
}

TEST_F(ScrollerBars, DraggingTheBodyMovesTheOffsetByThePointersMovementWithinTheRange) {
  struct Case {
    int moves;
    double distance;
    double offset;
  } cases[] = {{1, 40, 0.4}, {10, 40, 0.4}, {10, -40, 0.2}, {1, 400, 0.75}, {10, -400, 0.0}};
  for (const Case& c : cases) {
    buildBar();
    scrollList(0.3, 0.25);
    dragAlong(160, c.distance, c.moves, CScrollerBar::PartBody);
    EXPECT_NEAR(bar()->getOffset(), c.offset, 1e-6) << c.moves << " " << c.distance;
    EXPECT_NEAR(viewOffset(), c.offset, 1e-6);
  }
}

TEST_F(ScrollerBars, TheHandlesOfAResizeableBarChangeTheRatio) {
  buildBar({{"is-resizeable", "true"}});
  scrollList(0.25, 0.5);
  // The end handle keeps the start of the visible range.
  dragAlong(bar()->getPartRect(CScrollerBar::PartEndHandle).x + 1, -40, 1, CScrollerBar::PartEndHandle);
  EXPECT_NEAR(bar()->getRatio(), 0.4, 1e-6);
  EXPECT_NEAR(bar()->getOffset(), 0.25, 1e-6);
  // The start handle keeps its end.
  dragAlong(bar()->getPartRect(CScrollerBar::PartStartHandle).x + 1, -20, 1, CScrollerBar::PartStartHandle);
  EXPECT_NEAR(bar()->getRatio(), 0.45, 1e-6);
  EXPECT_NEAR(bar()->getOffset() + bar()->getRatio(), 0.65, 1e-6);
  EXPECT_NEAR(viewRatio(), 0.45, 1e-6);
}

TEST_F(ScrollerBars, TheRightButtonOnTheBodyOfAResizeableBarZoomsAboutTheCentreWithTheCursorHidden) {
  buildBar({{"is-resizeable", "true"}});
  scrollList(0.25, 0.5);
  const CPoint start = along(200);
  ok(move(start.x, start.y));
  ok(press(start.x, start.y, 'R'));
  ASSERT_EQ(bar()->getDraggedPart(), CScrollerBar::PartBody);
  EXPECT_FALSE(bar()->getIsAutoScrollActive()) << "the second button never pages";
  // 40 pixels to the right widen the ratio by 0.1, to 0.6, about the centre 0.5, so the offset
  // goes from 0.25 to 0.2.
  const CPoint p = along(240);
  ok(move(p.x, p.y));
  EXPECT_TRUE(bar()->getDragInfo().getIsCursorHidden());
  EXPECT_NEAR(bar()->getRatio(), 0.6, 1e-6);
  EXPECT_NEAR(bar()->getOffset(), 0.2, 1e-6) << "the centre stays";
  ok(release(p.x, p.y, 'R'));
  EXPECT_EQ(bar()->getDraggedPart(), CScrollerBar::PartNone);
  // After the release the window's pointer state shows the cursor again.
  EXPECT_FALSE(data().getHIDInfo().isCursorHidden);
}

TEST_F(ScrollerBars, ChangeRatioByZoomsOnlyAResizeableBar) {
  for (bool resizeable : {false, true}) {
    buildBar({{"is-resizeable", resizeable ? "true" : "false"}});
    scrollList(0.25, 0.5);
    // The same delta takes the ratio from 0.5 to 0.3 only on the resizeable bar; the other keeps
    // 0.5, and the view matches either way.
    run("change-ratio-by", {{"delta", -0.2}});
    EXPECT_NEAR(bar()->getRatio(), resizeable ? 0.3 : 0.5, 1e-6) << resizeable;
    EXPECT_NEAR(viewRatio(), resizeable ? 0.3 : 0.5, 1e-6) << resizeable;
  }
}

TEST_F(ScrollerBars, AMoveWithTheLeftButtonHeldIntoABarOfAPopupWindowDragsItUntilThePointerLeaves) {
  buildBar({}, false, 400, {});
  ok(get<CView>("ui.main")->setAttribute("is-popup-window", "true", true));
  scrollList(0.3, 0.25);
  const CRectangle body = bar()->getPartRect(CScrollerBar::PartBody);
  // No press comes first: a move with the left button held over the body of a bar in a popup
  // window starts the drag by itself.
  run("mouse-move", {{"x", body.x + 10}, {"y", 11.0}, {"button", 'L'}});
  EXPECT_EQ(bar()->getDraggedPart(), CScrollerBar::PartBody);
  EXPECT_FALSE(bar()->getDragInfo().getIsCursorHidden()) << "a popup drag keeps the cursor";
  run("mouse-exit");
  EXPECT_EQ(bar()->getDraggedPart(), CScrollerBar::PartNone);
  EXPECT_FALSE(bar()->getDragInfo().getIsActive());
}

TEST_F(ScrollerBars, TheWheelScrollsOrZoomsButNotDuringADrag) {
  buildBar();
  scrollList(0.5, 0.25);
  // Each unit of wheel delta moves the offset by 0.1 against its sign: 1 takes 0.5 → 0.4, and −2
  // takes 0.4 → 0.6.
  run("mouse-wheel", {{"delta", 1}, {"x", 10.0}, {"y", 10.0}});
  EXPECT_NEAR(bar()->getOffset(), 0.4, 1e-6);
  run("mouse-wheel", {{"delta", -2}, {"x", 10.0}, {"y", 10.0}});
  EXPECT_NEAR(bar()->getOffset(), 0.6, 1e-6);
  const CPoint p = along(250);
  ok(move(p.x, p.y));
  ok(press(p.x, p.y));
  ASSERT_NE(bar()->getDraggedPart(), CScrollerBar::PartNone);
  run("mouse-wheel", {{"delta", 1}, {"x", 250.0}, {"y", 10.0}});
  EXPECT_NEAR(bar()->getOffset(), 0.6, 1e-6) << "nothing while a part is dragged";
  scrollList(0.1, 0.25);
  EXPECT_NEAR(bar()->getOffset(), 0.6, 1e-6) << "update-scroller is ignored during a drag";
  ok(release(p.x, p.y));

  buildBar({{"is-resizeable", "true"}});
  scrollList(0.5, 0.25);
  // On a resizeable bar the wheel zooms instead: a delta of 1 widens the ratio from 0.25 to 0.35.
  run("mouse-wheel", {{"delta", 1}, {"x", 10.0}, {"y", 10.0}});
  EXPECT_NEAR(bar()->getRatio(), 0.35, 1e-6);
  EXPECT_NEAR(viewRatio(), 0.35, 1e-6);
}

TEST_F(ScrollerBars, AnArrowReleasedWithinFourTicksMovesNothingAndHeldItStepsFromTheFifth) {
  buildBar();
  scrollList(0.5, 0.25);
  CView* next = get<CView>("ui.main.next");
  const CPoint p = at(next, 5, 5);
  // The press starts the auto-repeat at once, but the first four ticks only wait; a release within
  // them moves nothing and stops the repeat.
  ok(press(p.x, p.y));
  EXPECT_TRUE(bar()->getIsAutoScrollActive());
  for (int i = 0; i < 4; ++i) tick();
  ok(release(p.x, p.y));
  EXPECT_FALSE(bar()->getIsAutoScrollActive());
  EXPECT_NEAR(bar()->getOffset(), 0.5, 1e-6);
  for (int i = 0; i < 3; ++i) tick();
  EXPECT_NEAR(bar()->getOffset(), 0.5, 1e-6);

  ok(press(p.x, p.y));
  for (int i = 0; i < 4; ++i) tick();
  EXPECT_NEAR(bar()->getOffset(), 0.5, 1e-6);
  // Held, the fifth tick makes the first step of 0.1, and each tick after it makes another.
  tick();
  EXPECT_NEAR(bar()->getOffset(), 0.6, 1e-6);
  tick();
  EXPECT_NEAR(bar()->getOffset(), 0.7, 1e-6);
  ok(release(p.x, p.y));
  tick();
  EXPECT_NEAR(bar()->getOffset(), 0.7, 1e-6);
}

TEST_F(ScrollerBars, APressBesideTheThumbPagesTowardsItByOneRatioPerTick) {
  struct Case {
    double at;
    double first, second;
  } cases[] = {{20, 0.25, 0.10}, {380, 0.55, 0.70}};
  for (const Case& c : cases) {
    buildBar();
    scrollList(0.4, 0.15);
    // With offset 0.4 and ratio 0.15 the thumb spans 160 to 220 pixels. A press at 20 lies before
    // it and pages back by 0.15 per tick from the fifth, 0.25 then 0.10; a press at 380 pages
    // forward, 0.55 then 0.70.
    const CPoint p = along(c.at);
    ok(move(p.x, p.y));
    ok(press(p.x, p.y));
    EXPECT_EQ(bar()->getDraggedPart(), CScrollerBar::PartNone);
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_NEAR(bar()->getOffset(), 0.4, 1e-6) << c.at;
    tick();
    EXPECT_NEAR(bar()->getOffset(), c.first, 1e-6) << c.at;
    tick();
    EXPECT_NEAR(bar()->getOffset(), c.second, 1e-6) << c.at;
    ok(release(p.x, p.y));
    EXPECT_FALSE(bar()->getIsAutoScrollActive());
  }
}

TEST_F(ScrollerBars, APressDraggedOffABarThatDoesNotInterceptEndsLikeItsRelease) {
  buildBar({{"is-intercepting", "false"}});
  scrollList(0.4, 0.15);
  const CPoint p = along(20);
  ok(move(p.x, p.y));
  ok(press(p.x, p.y));
  EXPECT_TRUE(bar()->getIsAutoScrollActive());
  // Off the bar the release reaches another view: the bar hears "mouse-cancel".
  const CPoint off = at(list(), 100, 50);
  ok(move(off.x, off.y));
  ok(release(off.x, off.y));
  EXPECT_FALSE(bar()->getIsAutoScrollActive()) << "paging ends with the press";
  for (int i = 0; i < 6; ++i) tick();
  EXPECT_NEAR(bar()->getOffset(), 0.4, 1e-6);

  // A drag of the enlarged thumb hides the cursor; a cancel shows it again.
  scrollList(0.4, 0.05);
  const CRectangle body = bar()->getPartRect(CScrollerBar::PartBody);
  // With ratio 0.05 the thumb is enlarged to 40 pixels; a press just inside its start begins the
  // drag.
  const CPoint q = along(body.x + 5);
  ok(move(q.x, q.y));
  ok(press(q.x, q.y));
  ASSERT_EQ(bar()->getDraggedPart(), CScrollerBar::PartBody);
  const CPoint q2 = along(body.x + 15);
  ok(move(q2.x, q2.y));
  EXPECT_TRUE(bar()->getDragInfo().getIsCursorHidden());
  // mouse-cancel ends the drag as a release would and shows the cursor again.
  ok(bar()->runEvent("mouse-cancel"));
  EXPECT_EQ(bar()->getDraggedPart(), CScrollerBar::PartNone);
  EXPECT_FALSE(bar()->getDragInfo().getIsActive());
  EXPECT_FALSE(bar()->getDragInfo().getIsCursorHidden());
  EXPECT_FALSE(data().getHIDInfo().isCursorHidden);
}

TEST_F(ScrollerBars, TwoDoubleClicksWithSnapshotsReturnToTheFirstPosition) {
  buildBar({{"is-snapshots-enabled", "true"}});
  auto doubleClick = [&](double position) {
    CEventParams params;
    params["is-double-click"] = 1;
    const CPoint p = along(position);
    ok(move(p.x, p.y));
    ok(press(p.x, p.y, 'L', params));
    ok(release(p.x, p.y));
    // Three pumps let the snapshot switch reach both the view and the bar before they are checked.
    for (int i = 0; i < 3; ++i) pumpAfter(0.02);
  };
  auto expectAt = [&](double offset, double ratio, const char* context) {
    EXPECT_NEAR(viewOffset(), offset, 1e-6) << context;
    EXPECT_NEAR(viewRatio(), ratio, 1e-6) << context;
    EXPECT_NEAR(bar()->getOffset(), offset, 1e-6) << context;
    EXPECT_NEAR(bar()->getRatio(), ratio, 1e-6) << context;
  };
  scrollList(0.3, 0.2);
  // A double click switches to the other snapshot, which first holds the whole range, offset 0 and
  // ratio 1, so the picture hides.
  doubleClick(350);
  expectAt(0, 1, "the other snapshot starts as the whole range");
  EXPECT_FALSE(picture()->isStateSet("shown"));
  // This position becomes the second snapshot's, so switching away and back again returns to it.
  scrollList(0.6, 0.3);
  doubleClick(50);
  expectAt(0.3, 0.2, "back to the first position");
  EXPECT_EQ(bar()->getDraggedPart(), CScrollerBar::PartNone) << "a double click drags nothing";
  doubleClick(50);
  expectAt(0.6, 0.3, "two double clicks return to where they started");
}

TEST_F(ScrollerBars, ABarShorterThanATenthOfAPixelIgnoresMovesAndRatioChanges) {
  // A scroller width of 400 on the list leaves the bar shorter than a tenth of a pixel. Such a bar
  // takes no ratio from the view and none from a direct change, and it hovers nothing.
  buildBar({}, false, 400, {{"scroller-width", "400"}});
  ASSERT_LT(bar()->getLength(), 0.1);
  scrollList(0.2, 0.5);
  EXPECT_EQ(bar()->getRatio(), 1.0);
  ok(bar()->setScrollRatio(0.5, 0, true));
  EXPECT_EQ(bar()->getRatio(), 1.0);
  run("mouse-move", {{"x", 0.0}, {"y", 0.0}, {"button", 'L'}});
  EXPECT_EQ(bar()->getHoveredPart(), CScrollerBar::PartNone);
}

TEST_F(ScrollerBars, AVerticalBarWorksAlongItsHeight) {
  buildBar({}, true);
  scrollList(0.2, 0.5);
  // Vertical, the bar is as long as the list's height of 150, so 15 pixels of drag move the offset
  // by 0.1, from 0.2 to 0.3.
  EXPECT_EQ(bar()->getLength(), 150);
  EXPECT_TRUE(picture()->isStateSet("shown"));
  dragAlong(50, 15, 3, CScrollerBar::PartBody);
  EXPECT_NEAR(viewOffset(), 0.3, 1e-6);
}

/// The drawn bar: the framebuffer of the headless window after a frame.
class ScrollerBarPictures : public ScrollerBars {
 protected:
  // The framebuffer of the headless main window.
  const CMemorySurface& surface() const { return headlessSurface(mainWindow()); }
  /// Renders a frame and runs the paint it asks for.
  void frame() {
    // render asks for a paint that only the pumped loop carries out, so pixels are read only after
    // both.
    ok(mainWindow()->render());
    loop.pump();
  }
  /// With KADRIN_SCROLLER_PICTURE set, writes the framebuffer to that name with the suffix
  /// (binary PPM), for a look.
  void writePicture(const char* suffix) const { writeSurfacePicture(surface(), "KADRIN_SCROLLER_PICTURE", suffix); }
  /// The palette colour as 0x00RRGGBB.
  static std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }
};

TEST_F(ScrollerBarPictures, TheThumbIsDrawnFromItsCapsAndATiledBodyAndLightsUpWhileHovered) {
  buildBar();
  // Offset 0.5 and ratio 0.25 put the thumb from 200 to 300 pixels on the 400-pixel bar.
  scrollList(0.5, 0.25);
  frame();
  writePicture("");
  CScrollerBar* b = bar();
  ASSERT_EQ(b->getLength(), 400);
  int c1w = 0, c1h = 0, c2w = 0, c2h = 0, bodyW = 0, bodyH = 0;
  b->getFirstLayerSize(CScrollerBar::ImageEndCap, true, c1w, c1h);
  b->getFirstLayerSize(CScrollerBar::ImageStartCap, true, c2w, c2h);
  b->getFirstLayerSize(CScrollerBar::ImageBody, true, bodyW, bodyH);
  ASSERT_GT(c1w, 0);
  ASSERT_GT(bodyW, 0);
  const int x0 = int(b->getDrawOriginX()), y0 = int(b->getDrawOriginY());
  // Placed as the image sizes say: start cap from 200, end cap from 300 - c1, the body between.
  EXPECT_EQ(b->getImagePoint(CScrollerBar::ImageStartCap).x, x0 + 200);
  EXPECT_EQ(b->getImagePoint(CScrollerBar::ImageEndCap).x, x0 + 300 - c1w);
  EXPECT_EQ(b->getImagePoint(CScrollerBar::ImageBody).x, x0 + 200 + c2w);
  // The cap is centred across the 22-pixel bar, with any odd pixel left above: an image 15 high
  // gives (22 − 15 + 1) / 2 = 4.
  EXPECT_EQ(b->getImagePoint(CScrollerBar::ImageStartCap).y, y0 + (22 - c2h + 1) / 2);
  const CMemorySurface& s = surface();
  const std::uint32_t background = s.getPixel(x0 + 100, y0 + 11);
  EXPECT_EQ(background, rgb(30, 30, 30)) << "the window's own colour beside the thumb";
  EXPECT_EQ(s.getPixel(x0 + 199, y0 + 11), background);
  EXPECT_EQ(s.getPixel(x0 + 300, y0 + 11), background);
  // Along the middle row, every pixel of the thumb's 100 differs from the background.
  for (int x = 200; x < 300; ++x) EXPECT_NE(s.getPixel(x0 + x, y0 + 11), background) << x;
  // The body repeats its picture every bodyW pixels up to the end cap.
  const int bodyStart = 200 + c2w, bodyEnd = 300 - c1w;
  // The loop stops while x + bodyW is still before the end cap, so a tile cut short by the cap is
  // never compared.
  for (int x = bodyStart; x + bodyW < bodyEnd; ++x)
    for (int y = 0; y < 22; ++y)
      EXPECT_EQ(s.getPixel(x0 + x, y0 + y), s.getPixel(x0 + x + bodyW, y0 + y)) << x << " " << y;
  // The caps are the two ends of one rounded thumb: mirror images of each other.
  for (int i = 0; i < c1w; ++i)
    for (int y = 0; y < 22; ++y)
      EXPECT_EQ(s.getPixel(x0 + 200 + i, y0 + y), s.getPixel(x0 + 299 - i, y0 + y)) << i << " " << y;
  // The middle of the first body tile, read unhovered for comparing with the hovered colour.
  const std::uint32_t plain = s.getPixel(x0 + bodyStart + bodyW / 2, y0 + 11);

  // Hovered, the body and its caps take the colour state "Hilite".
  const CPoint p = along(250);
  ok(move(p.x, p.y));
  EXPECT_EQ(b->getHoveredPart(), CScrollerBar::PartBody);
  frame();
  writePicture("-hover");
  const std::uint32_t lit = s.getPixel(x0 + bodyStart + bodyW / 2, y0 + 11);
  EXPECT_NE(lit, plain);
  EXPECT_GT(lit & 0xff, (lit >> 16) & 0xff) << "the blue of ScrollerBar_Hilite";
  EXPECT_EQ((plain & 0xff), (plain >> 16) & 0xff) << "the grey of ScrollerBar";
  const CPoint away = at(list(), 100, 50);
  ok(move(away.x, away.y));
  EXPECT_EQ(b->getHoveredPart(), CScrollerBar::PartNone);
  frame();
  // Once the pointer has left, the next frame draws the plain colour again.
  EXPECT_EQ(s.getPixel(x0 + bodyStart + bodyW / 2, y0 + 11), plain);
}

TEST_F(ScrollerBarPictures, AVerticalBarDrawsItsEnlargedThumbDownwardsWithTheRealRangeInvertedInside) {
  buildBar({{"is-show-real-range", "true"}, {"is-resizeable", "true"}}, true);
  // A ratio of 0.1 on 150 pixels is 15, below the least 40, so the thumb is enlarged to 40, and
  // the real range at 0.5 × 150 = 75 is drawn inverted inside it.
  scrollList(0.5, 0.1);
  frame();
  writePicture("-vertical");
  CScrollerBar* b = bar();
  ASSERT_EQ(b->getLength(), 150);
  const int x0 = int(b->getDrawOriginX()), y0 = int(b->getDrawOriginY());
  const int top = int(std::lround(b->getThumbPosition() * 150));
  EXPECT_NEAR(b->getThumbSize() * 150, 40, 1e-9);
  const CMemorySurface& s = surface();
  // Two pixels above the thumb's top is background.
  const std::uint32_t background = s.getPixel(x0 + 11, top - 2 + y0);
  EXPECT_EQ(background, rgb(30, 30, 30));
  EXPECT_NE(s.getPixel(x0 + 11, y0 + top + 20), background);
  // The marker: the real range (offset 75 px, 15 px long) inverted in the middle fifth across.
  const CViewClipRegion* marker = b->getClipRegion(b->getRealRangeRegion());
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->getOwnRect().y, y0 + 75);
  EXPECT_EQ(marker->getOwnRect().height, 15);
  // Row 80 lies inside the marker's 75 to 90; two rows below the thumb's top lies on the thumb but
  // outside the marker.
  const std::uint32_t inside = s.getPixel(x0 + 11, y0 + 80);
  const std::uint32_t outside = s.getPixel(x0 + 11, y0 + top + 2);
  EXPECT_NE(inside, outside);
  EXPECT_EQ(s.getPixel(x0 + 3, y0 + 80), s.getPixel(x0 + 3, y0 + 74)) << "beside the marker the thumb is not inverted";
}

}  // namespace
}  // namespace qen::test
