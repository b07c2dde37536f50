// The bandwidth and dyn drag modes of a control surface: with both buttons (and Ctrl for dyn)
// horizontal movement over the plot width adds to the selected points' values from where they
// started, the drag freezes at the end of the range, and ending a mode returns the cursor.
#include "SurfaceGestureTestSupport.h"

namespace qen::test {
namespace {

class DragModes : public SurfaceGestures {
 protected:
  /// Presses the left button on point 1 (drawn at 100, 50) with the pointer at (200, 100).
  CControlSurface* pressedOnPoint() {
    CControlSurface* cs = withPoints();
    pointAt(200, 100);
    CEventParams press = mouseParams(100, 50);
    CErrorCode err = cs->onMousePress(press);
    EXPECT_FALSE(err) << lines(err);
    return cs;
  }
  /// Moves the pointer to (200 + dx, 100) with the named flags; the left button's code is "L".
  void moveTo(CControlSurface* cs, double dx, std::vector<std::string> flags) {
    pointAt(200 + dx, 100);
    Attributes set;
    for (const std::string& flag : flags) set.emplace_back(flag, "true");
    CEventParams move = mouseParams(100 + dx, 50, set);
    move[CString("button")] = "L";
    CErrorCode err = cs->onMouseMove(move);
    ASSERT_FALSE(err) << lines(err);
  }
  static double bw(CControlSurface* cs, int point) { return cs->layers[0].points[point].bw; }
};

TEST_F(DragModes, BothButtonsChangeTheBandwidthByTheMovementOverThePlotWidth) {
  CControlSurface* cs = pressedOnPoint();
  ASSERT_EQ(selected(cs), std::vector<std::string>({"0:1"}));
  moveTo(cs, 10, {"is-button-l", "is-button-r"});
  ASSERT_TRUE(cs->isBandwidthMode);
  moveTo(cs, 30, {"is-button-l", "is-button-r"});
  EXPECT_DOUBLE_EQ(bw(cs, 1), 0.5 + 20 / cs->plotArea.width);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].x, 0.5) << "the point itself stays";
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].dyn, 0.5);
  moveTo(cs, 50, {"is-button-l", "is-alt"});
  EXPECT_DOUBLE_EQ(bw(cs, 1), 0.5 + 40 / cs->plotArea.width) << "Alt with the left button alone asks for it too";
}

TEST_F(DragModes, BothButtonsWithCtrlChangeTheDynValue) {
  CControlSurface* cs = pressedOnPoint();
  moveTo(cs, 10, {"is-button-l", "is-button-r", "is-ctrl"});
  ASSERT_TRUE(cs->isDynMode);
  EXPECT_FALSE(cs->isBandwidthMode);
  moveTo(cs, -10, {"is-button-l", "is-button-r", "is-ctrl"});
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].dyn, 0.5 - 20 / cs->plotArea.width);
  EXPECT_DOUBLE_EQ(bw(cs, 1), 0.5);
}

TEST_F(DragModes, MovingPastTheEndOfTheRangeFreezesTheDragThere) {
  CControlSurface* cs = pressedOnPoint();
  const double width = cs->plotArea.width;
  ASSERT_DOUBLE_EQ(width, 200);
  moveTo(cs, 0, {"is-button-l", "is-button-r"});
  moveTo(cs, 120, {"is-button-l", "is-button-r"});
  EXPECT_DOUBLE_EQ(bw(cs, 1), 1);
  moveTo(cs, 170, {"is-button-l", "is-button-r"});
  EXPECT_DOUBLE_EQ(bw(cs, 1), 1);
  // Back by 40 from where the drag froze (120), not from where the pointer went.
  moveTo(cs, 130, {"is-button-l", "is-button-r"});
  EXPECT_DOUBLE_EQ(bw(cs, 1), 0.5 + 80 / width);
}

TEST_F(DragModes, EndingAModePutsTheCursorBackAtTheDragsOrigin) {
  CControlSurface* cs = pressedOnPoint();
  const CPoint origin = cs->dragInfo.anchor;
  moveTo(cs, 10, {"is-button-l", "is-button-r"});
  moveTo(cs, 30, {"is-button-l", "is-button-r"});
  CCursorWindow::Events.clear();
  moveTo(cs, 40, {"is-button-l"});
  EXPECT_FALSE(cs->isBandwidthMode);
  ASSERT_FALSE(CCursorWindow::Events.empty());
  EXPECT_EQ(CCursorWindow::Events.back(),
            "move " + std::to_string(int(origin.x)) + " " + std::to_string(int(origin.y)));
}

TEST_F(DragModes, TheLeftReleaseEndsTheBandwidthMode) {
  CControlSurface* cs = pressedOnPoint();
  moveTo(cs, 10, {"is-button-l", "is-button-r"});
  ASSERT_TRUE(cs->isBandwidthMode);
  CEventParams release = mouseParams(110, 50);
  CErrorCode err = cs->onMouseRelease(release);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_FALSE(cs->isBandwidthMode);
}

TEST_F(DragModes, APointLeavingTheSelectionLeavesTheOthersOnTheirOwnStartValues) {
  CControlSurface* cs = withPoints();
  cs->layers[0].points[0].bw = 0.2;
  cs->layers[0].points[2].bw = 0.8;
  cs->selection->selectPoint(CCSPointIndex(0, 0), true);
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  pointAt(200, 100);
  ASSERT_FALSE(cs->startBandwidthMode());
  pointAt(220, 100);
  ASSERT_FALSE(cs->handleBandwidthMode(0, 0, false));
  EXPECT_DOUBLE_EQ(bw(cs, 0), 0.3);
  EXPECT_DOUBLE_EQ(bw(cs, 1), 0.6);
  // Point 0 leaves, point 2 joins (it has no start value).
  cs->selection->clearSelectedPoint(CCSPointIndex(0, 0));
  cs->selection->selectPoint(CCSPointIndex(0, 2), true);
  pointAt(240, 100);
  ASSERT_FALSE(cs->handleBandwidthMode(0, 0, false));
  EXPECT_DOUBLE_EQ(bw(cs, 0), 0.3);
  EXPECT_DOUBLE_EQ(bw(cs, 1), 0.7);
  EXPECT_DOUBLE_EQ(bw(cs, 2), 0.8);
  cs->stopBandwidthMode();
  EXPECT_FALSE(cs->isBandwidthMode);
}

}  // namespace
}  // namespace qen::test
