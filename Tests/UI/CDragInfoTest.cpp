// The drag record: motion into deltas, fine adjustment, step limits and clamping, frozen axes,
// following a parent drag, hiding and returning the cursor (never in tablet mode), and a drag
// that outlives its interface's shared window data.
#include "UI/CDragInfo.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "InputTestSupport.h"

namespace qen::test {
namespace {

// The shift-key precision whose fine-adjustment factor is factor.
double precisionFor(double factor) { return std::log(1 / (1.5 * factor)) / std::log(20.0 / 3.0); }

// Builds a main window with a knob view. The pointer and the drag are driven through the input
// test support, so each drag step is a pointer move followed by update().
class Drags : public InputFixture {
 protected:
  // The shift-key precision is chosen so that the fine factor is 0.25. The window is at (100, 50)
  // and the knob at (10, 20) within it. The pointer starts at (400, 300), which becomes the
  // anchor.
  void buildKnob(bool tabletMode = false) {
    buildWindows({globalSettings(precisionFor(0.25), tabletMode),
                  windowNode("main", 100, 50, 200, 100, {}, {eventView("knob", 10, 20, 30, 40)})});
    pointAt(400, 300);
  }
  CView* knob() const { return view("ui.main.knob"); }
  // The pointer moves by (dx, dy) and the drag updates.
  void moveBy(CDragInfo& drag, double dx, double dy, bool fine = false) {
    // The move is relative to the last event position, so successive calls accumulate.
    pointAt(input().lastEventPos.x + dx, input().lastEventPos.y + dy);
    drag.update(fine);
  }
};

// A second start on an active drag does not register a second update handler, and stop removes the
// one handler.
TEST_F(Drags, StartAnchorsAtTheLastEventAndRegistersOnce) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  EXPECT_TRUE(drag.getIsActive());
  EXPECT_EQ(drag.anchor.x, 400);
  EXPECT_EQ(drag.lastPos.y, 300);
  EXPECT_EQ(input().updateHandlers.getItemCount(), 1);
  drag.stop();
  EXPECT_FALSE(drag.getIsActive());
  EXPECT_EQ(input().updateHandlers.getItemCount(), 0);
}

TEST_F(Drags, FineAdjustmentScalesTheMotionByTheGlobalFactor) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  // The fine factor is 0.25, so a move of (8, -4) is reported as (2, -1).
  moveBy(drag, 8, -4, true);
  EXPECT_NEAR(drag.delta.x, 2, 1e-9);
  EXPECT_NEAR(drag.delta.y, -1, 1e-9);
  moveBy(drag, 8, -4);
  EXPECT_EQ(drag.delta.x, 8);
  EXPECT_EQ(drag.delta.y, -4);
  // Offsets add up the deltas: 2 + 8 = 10 in x and -1 - 4 = -5 in y. The raw offset also takes the
  // fine-scaled values.
  EXPECT_NEAR(drag.offset.x, 10, 1e-9);
  EXPECT_NEAR(drag.rawOffset.y, -5, 1e-9);
}

// With step limits of 0..100, a delta is cut to what is left to the limit. 90 + 15 is 105, which
// passes 100, so the delta is 10. Pushing further gives 0. Going back by 210 reaches raw -102, but
// the delta is only the -100 needed to get from 100 to 0.
TEST_F(Drags, AStepLimitedDragReportsOnlyTheDistanceToTheLimit) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  drag.setMinMax(0, 100);
  moveBy(drag, 90, 0);
  EXPECT_EQ(drag.offset.x, 90);
  moveBy(drag, 15, 0);
  EXPECT_EQ(drag.rawOffset.x, 105);
  EXPECT_EQ(drag.delta.x, 10);
  EXPECT_EQ(drag.offset.x, 110);
  moveBy(drag, 3, 0);
  EXPECT_EQ(drag.delta.x, 0);
  EXPECT_EQ(drag.offset.x, 100);
  moveBy(drag, -210, 0);
  EXPECT_EQ(drag.rawOffset.x, -102);
  EXPECT_EQ(drag.delta.x, -100) << "only as far as the minimum";
  EXPECT_EQ(drag.offset.x, -100);
  moveBy(drag, -1, 0);
  EXPECT_EQ(drag.delta.x, 0);
  EXPECT_EQ(drag.offset.x, 0);
}

// A vertical drag (third argument true) takes setMinMax on y only. So y stops at the limit 5 while
// x moves the full 50.
TEST_F(Drags, SetMinMaxLimitsTheMainAxisOnly) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, true, false, false));
  drag.setMinMax(-5, 5);
  EXPECT_TRUE(drag.isStepLimited);
  EXPECT_TRUE(drag.hasMinY && drag.hasMaxY);
  EXPECT_FALSE(drag.hasMinX || drag.hasMaxX);
  moveBy(drag, 50, 50);
  EXPECT_EQ(drag.delta.x, 50);
  EXPECT_EQ(drag.delta.y, 5);
}

// In clamp mode the deltas and the raw and total offsets follow the pointer fully. Only offset is
// held inside the limits taken from the rectangles: x 120 becomes 90 and y -50 becomes -30.
TEST_F(Drags, ClampModeNeverCutsADelta) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  drag.setMinMaxFromRect(CRectangle(0, 0, 100, 100), CRectangle(10, 10, 20, 20));
  EXPECT_FALSE(drag.isStepLimited);
  EXPECT_EQ(drag.minX, -30);
  EXPECT_EQ(drag.minY, -30);
  EXPECT_EQ(drag.maxX, 90);
  EXPECT_EQ(drag.maxY, 90);
  moveBy(drag, 120, -50);
  EXPECT_EQ(drag.delta.x, 120);
  EXPECT_EQ(drag.delta.y, -50);
  EXPECT_EQ(drag.offset.x, 90);
  EXPECT_EQ(drag.offset.y, -30);
  EXPECT_EQ(drag.rawOffset.x, 120);
  EXPECT_EQ(drag.totalOffset.x, 120);
}

// setMinMaxAuto clears step limiting and sets a single bound on the main axis at the current
// offset. A positive offset gets a maximum there; zero or a negative offset gets a minimum. The
// other axis has no bounds.
TEST_F(Drags, SetMinMaxAutoKeepsTheOffsetFromCrossingBackOverZero) {
  buildKnob();
  struct Case {
    bool vertical;
    double offset;
    bool hasMin, hasMax;
    double limit;
  } cases[] = {{false, 0, true, false, 0}, {false, 12, false, true, 12}, {false, -7, true, false, -7},
               {true, 12, false, true, 12}, {true, 0, true, false, 0}};
  for (const Case& c : cases) {
    CDragInfo drag;
    ASSERT_FALSE(drag.start(knob(), nullptr, c.vertical, false, false));
    drag.setMinMax(1, 2);
    (c.vertical ? drag.offset.y : drag.offset.x) = c.offset;
    drag.setMinMaxAuto();
    EXPECT_FALSE(drag.isStepLimited);
    EXPECT_EQ(c.vertical ? drag.hasMinY : drag.hasMinX, c.hasMin) << c.offset;
    EXPECT_EQ(c.vertical ? drag.hasMaxY : drag.hasMaxX, c.hasMax) << c.offset;
    EXPECT_FALSE(c.vertical ? drag.hasMinX || drag.hasMaxX : drag.hasMinY || drag.hasMaxY);
    EXPECT_EQ(c.hasMin ? (c.vertical ? drag.minY : drag.minX) : (c.vertical ? drag.maxY : drag.maxX), c.limit);
  }
}

// On the frozen x axis the delta is 0, and offset and total take the frozen values, while the raw
// offset still follows the pointer. The y part of the frozen points is ignored because y is not
// frozen.
TEST_F(Drags, AFrozenAxisTakesTheFrozenValuesWhileTheRawOffsetGoesOn) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  drag.isFrozenX = true;
  drag.frozenOffset = CPoint(5, 99);
  drag.frozenTotal = CPoint(7, 99);
  moveBy(drag, 4, 3);
  EXPECT_EQ(drag.delta.x, 0);
  EXPECT_EQ(drag.offset.x, 5);
  EXPECT_EQ(drag.totalOffset.x, 7);
  EXPECT_EQ(drag.rawOffset.x, 4);
  EXPECT_EQ(drag.delta.y, 3);
  EXPECT_EQ(drag.offset.y, 3);
  EXPECT_EQ(drag.totalOffset.y, 3);
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  EXPECT_FALSE(drag.isFrozenX) << "start clears the freeze";
}

TEST_F(Drags, AChildDragFollowsItsParent) {
  buildKnob();
  CDragInfo parent, child;
  ASSERT_FALSE(parent.start(knob(), nullptr, false, false, false));
  pointAt(410, 300);
  // The child starts with the pointer at 410 but takes the parent's anchor, 400.
  ASSERT_FALSE(child.start(knob(), &parent, false, false, false));
  EXPECT_EQ(child.anchor.x, 400) << "the parent's anchor";
  moveBy(parent, 6, 2);
  child.update(true);
  // After the parent's move the pointer is at 416. The child's delta 16 is measured from the
  // shared anchor 400, and its last position is copied from the parent.
  EXPECT_EQ(child.delta.x, 16);
  EXPECT_EQ(child.lastPos.x, parent.lastPos.x);
  EXPECT_EQ(child.offset.x, 16);
}

TEST_F(Drags, AProgrammaticMoveReBasesOnTheAnchor) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  moveBy(drag, 30, 0);
  // Moving the cursor through the view resets the drag's last position to the target. The jump
  // back of 30 pixels is therefore not counted, and the next move of 5 gives a delta of 5.
  knob()->moveCursor(CPoint(400, 300));
  EXPECT_EQ(drag.lastPos.x, 400);
  moveBy(drag, 5, 0);
  EXPECT_EQ(drag.delta.x, 5);
}

// With both cursor flags set, the cursor is hidden only after the first movement. stop moves the
// cursor back to the anchor, shows it again, leaves no hide count behind and zeroes offset and
// delta.
TEST_F(Drags, HidesTheCursorWhileDraggingAndReturnsItToTheAnchor) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, true, true));
  EXPECT_FALSE(desktop.isCursorHidden()) << "hidden only once the drag moves";
  moveBy(drag, 30, 10);
  EXPECT_TRUE(drag.getIsCursorHidden());
  EXPECT_TRUE(desktop.isCursorHidden());
  EXPECT_NEAR(drag.getCursorDistance(), std::hypot(30, 10), 1e-9);
  drag.stop();
  EXPECT_EQ(CCursorWindow::Events, (std::vector<std::string>{"move 400 300"}));
  EXPECT_FALSE(desktop.isCursorHidden());
  EXPECT_EQ(input().cursorHideCount, 0);
  EXPECT_EQ(drag.offset.x, 0);
  EXPECT_EQ(drag.delta.x, 0);
}

TEST_F(Drags, ReturningTheCursorHidesItForTheJumpWhenTheDragHidesIt) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, true, true));
  // Moving the cursor back with the hiding flags set hides it for the jump. The next stop shows it
  // again.
  drag.moveCursorToOrigin();
  EXPECT_TRUE(desktop.isCursorHidden());
  EXPECT_EQ(CCursorWindow::Events, (std::vector<std::string>{"move 400 300"}));
  drag.stop();
  EXPECT_FALSE(desktop.isCursorHidden());
}

// In tablet mode none of the cursor calls hides, warps or moves the cursor, even with both flags
// set.
TEST_F(Drags, InTabletModeTheCursorIsNeverHiddenOrMoved) {
  buildKnob(true);
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, true, true));
  moveBy(drag, 30, 10);
  drag.moveCursorToOrigin();
  drag.wrapAroundCursor();
  drag.center(CRectangle(0, 0, 10, 10));
  drag.stop();
  EXPECT_EQ(desktop.getHideCount(), 0);
  EXPECT_TRUE(desktop.getWarps().empty());
  EXPECT_TRUE(CCursorWindow::Events.empty());
  EXPECT_EQ(input().cursorHideCount, 0);
}

TEST_F(Drags, WrappingAroundRunsOnTheWindowAndMakesNoDelta) {
  buildKnob();
  CDragInfo drag;
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  // The pointer at 900 lies past the main window, which spans 100..300 in x.
  pointAt(900, 300);
  drag.wrapAroundCursor();
  EXPECT_EQ(CCursorWindow::Events, (std::vector<std::string>{"wrap"}));
  // Wrapping re-bases the drag, so the update after the wrap sees no motion.
  drag.update(false);
  EXPECT_EQ(drag.delta.x, 0);
}

TEST_F(Drags, CenteringMovesTheCursorIntoTheViewAndAnchorsThere) {
  buildKnob();
  CDragInfo drag;
  // Before start the drag has no view, so centering moves nothing.
  drag.center(CRectangle(0, 0, 10, 20));
  EXPECT_TRUE(CCursorWindow::Events.empty()) << "needs a view";
  ASSERT_FALSE(drag.start(knob(), nullptr, false, false, false));
  drag.center(CRectangle(0, 0, 10, 20));
  // The target is window (100, 50) plus knob (10, 20) plus half of the 10 × 20 rectangle (5, 10),
  // which gives (115, 80). That point also becomes the new anchor.
  EXPECT_EQ(CCursorWindow::Events, (std::vector<std::string>{"move 115 80"}));
  EXPECT_EQ(drag.anchor.x, 115);
  EXPECT_EQ(drag.anchor.y, 80);
}

// Each call on a drag that was never started returns without effect, and the cursor distance is 0.
TEST_F(Drags, AnInactiveDragDoesNothing) {
  buildKnob();
  CDragInfo drag;
  drag.update(false);
  drag.stop();
  drag.wrapAroundCursor();
  drag.moveCursorToOrigin();
  EXPECT_EQ(drag.getCursorDistance(), 0);
  EXPECT_TRUE(CCursorWindow::Events.empty());
}

TEST_F(Drags, ADragOutlivingItsSharedWindowDataDoesNothingOutsideItself) {
  buildKnob();
  auto drag = std::make_unique<CDragInfo>();
  ASSERT_FALSE(drag->start(knob(), nullptr, false, true, true));
  moveBy(*drag, 5, 5);
  ASSERT_TRUE(desktop.isCursorHidden());
  const int shows = desktop.getShowCount();
  // Once the shared window data is released, stop only resets the drag itself. It sends no cursor
  // events and no show, even though the cursor was hidden.
  sharedData()->release();
  drag->stop();
  EXPECT_FALSE(drag->getIsActive());
  EXPECT_TRUE(CCursorWindow::Events.empty());
  EXPECT_EQ(desktop.getShowCount(), shows);
  // A new start and the destruction of the drag after the release still touch no cursor window.
  ASSERT_FALSE(drag->start(knob(), nullptr, false, true, true));
  drag.reset();
  EXPECT_TRUE(CCursorWindow::Events.empty());
}

}  // namespace
}  // namespace qen::test
