// The left-button gestures of the control surface outside slider mode, over points drawn with the
// product's surface artwork: clicks, group drags and scaling, area selection, axis locks and
// segment drags, the minimum distance between neighbours, simple XY curves, double clicks and
// the zoom label over an area.
#include <cmath>

#include "ControlSurfaceTestSupport.h"
#include "EmbeddedArtworkSupport.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"

namespace qen::test {
namespace {

// Fixture for the left-button gestures: it registers the text view and the embedded csurface image
// set, builds one counted or simple-XY layer on a laid-out surface and drives the surface through
// its onMousePress, onMouseMove and onMouseRelease handlers.
class Gestures : public ControlSurfaceFixture {
 protected:
  // The base SetUp runs first; the image set added here is the one the surface attributes name as
  // shared::is.csurface, and the text view is needed for the zoom label.
  void SetUp() override {
    ControlSurfaceFixture::SetUp();
    addCreator("ui:textview", &CTextView::create, &CTextView::registerHandlers);
    addEmbeddedImageSet("csurface");
  }
  // Attributes every surface here shares: the csurface image set, area selection on, an unhold
  // time of 0.2 and the interval timer tag, with more added to them.
  static Attributes surfaceAttributes(Attributes more) {
    return with({{"image-set", "shared::is.csurface"}, {"is-selection-area-enabled", "true"}, {"unhold-time", "0.2"},
                 {"interval-timer-tag", "ui:interval-timer"}},
                more);
  }
  /// A counted layer "band" of three points (x on bx, y on by, at most four points) on a 200 × 100
  /// surface, laid out; more attributes for the surface and the layer.
  CControlSurface* counted(Attributes surfaceMore = {}, Attributes layerMore = {},
                           const std::vector<double>& x = {0.2, 0.5, 0.8}, const std::vector<double>& y = {0.5, 0.5, 0.5},
                           std::vector<markup::Node> more = {}) {
    // The count is a simple attribute that starts at the number of x values and may grow to 4; x
    // and y come from the bridges bx and by, and the reset parameter starts at 1 so a reset shows
    // as a change.
    std::vector<markup::Node> params = {
        node("ui:ui-param", "ui-param-count",
             {{"is-simple-attr", "true"}, {"shared-attribute-value", std::to_string(x.size())}, {"simple-max-value", "4"}}),
        bridged("ui-param-x", "bx"), bridged("ui-param-y", "by"), simple("ui-param-reset", "1")};
    std::vector<markup::Node> views = {
        surfaceNode("cs", surfaceAttributes(surfaceMore), {layerNode("band", with({{"is-editable", "true"}}, layerMore), params)})};
    views.insert(views.end(), more.begin(), more.end());
    build(std::move(views));
    std::vector<double> xs = x, ys = y;
    // Both bridges are padded to four values so that a point inserted up to the count maximum has
    // values to read: the default x {0.2, 0.5, 0.8} becomes {0.2, 0.5, 0.8, 0.9} and y gets a
    // fourth 0.5.
    xs.resize(4, 0.9);
    ys.resize(4, 0.5);
    // One value per element on a linear 0 .. 1 range, so a value equals its place across the
    // surface.
    describe(bridge("bx"), 1, "shared::lin", 0, 1, xs);
    describe(bridge("by"), 1, "shared::lin", 0, 1, ys);
    return laidOut();
  }
  /// A simple-XY layer "xy" (x, y pairs on bx) with its segments drawn.
  CControlSurface* simpleXY(const std::vector<double>& values, Attributes surfaceMore = {}) {
    // In simple-XY mode one parameter carries both coordinates, and the layer can drag segments.
    build({surfaceNode("cs", surfaceAttributes(with({{"is-simple-xy-param-mode", "true"}}, surfaceMore)),
                       {layerNode("xy", {{"is-editable", "true"}, {"is-drag-segments", "true"}}, {bridged("ui-param-xy", "bx")})})});
    // Two values per element, read as x, y pairs: {0, 0.5, 0.5, 0.5, 1, 0.5} is three points at x
    // 0, 0.5 and 1.
    describe(bridge("bx"), 2, "shared::lin", 0, 1, values);
    return laidOut();
  }
  // Runs updateControlSurface so the drawn points and segments exist for hit tests; a failure is
  // only an expectation, so the test still gets the surface back.
  CControlSurface* laidOut() {
    CControlSurface* cs = surface();
    CErrorCode err = cs->updateControlSurface();
    EXPECT_FALSE(err) << lines(err);
    return cs;
  }
  /// Where the point is drawn, view pixels.
  static CPoint drawnAt(CControlSurface* cs, int point, int layer = 0) {
    // Linear search of the drawn points; a point that is not drawn fails the test and yields
    // CPoint().
    for (int i = 0; i < cs->drawPoints.getItemCount(); ++i)
      if (cs->drawPoints[i].index == CCSPointIndex(layer, point)) return CPoint(cs->drawPoints[i].x, cs->drawPoints[i].y);
    ADD_FAILURE() << "point " << point << " is not drawn";
    return CPoint();
  }
  // The pointer's screen position follows the view position, so drags measure view pixels.
  void press(CControlSurface* cs, CPoint p, Attributes flags = {}) {
    pointAt(p.x, p.y);
    CEventParams params = mouseParams(p.x, p.y, flags);
    CErrorCode err = cs->onMousePress(params);
    // An ASSERT inside a helper returns only from the helper, not from the test.
    ASSERT_FALSE(err) << lines(err);
  }
  void move(CControlSurface* cs, CPoint p, Attributes flags = {}) {
    pointAt(p.x, p.y);
    // A move carries the left-button flag and button "L", so the surface treats it as a
    // left-button drag.
    CEventParams params = mouseParams(p.x, p.y, with({{"is-button-l", "true"}}, flags));
    params[CString("button")] = "L";
    CErrorCode err = cs->onMouseMove(params);
    ASSERT_FALSE(err) << lines(err);
  }
  void release(CControlSurface* cs, CPoint p, Attributes flags = {}) {
    pointAt(p.x, p.y);
    CEventParams params = mouseParams(p.x, p.y, flags);
    CErrorCode err = cs->onMouseRelease(params);
    ASSERT_FALSE(err) << lines(err);
  }
  /// Press on from, one move to to, release there.
  void drag(CControlSurface* cs, CPoint from, CPoint to, Attributes moveFlags = {}) {
    press(cs, from);
    move(cs, to, moveFlags);
    release(cs, to);
  }
  // Selected points in the selection's own order, which the comparisons below rely on.
  static std::vector<CCSPointIndex> selected(CControlSurface* cs) {
    std::vector<CCSPointIndex> result;
    for (int i = 0; i < cs->selection->getSelectedPointCount(false); ++i)
      result.push_back(cs->selection->getSelectedPoint(i, false));
    return result;
  }
  // The offsets are doubles, so sub-pixel moves such as 0.5 × 0.4 can be made.
  static CPoint offset(CPoint p, double dx, double dy) { return CPoint(p.x + dx, p.y + dy); }
};

using Points3 = std::vector<CCSPointIndex>;

// A 0.5 × 0.4 pixel move is under one pixel, so neither x nor y changes, and the release replaces
// point 0's selection with the clicked point 1.
TEST_F(Gestures, ADragBelowOnePixelMovesNothingAndTheReleaseSelectsOnlyTheClickedPoint) {
  CControlSurface* cs = counted();
  cs->selection->selectPoint(CCSPointIndex(0, 0), true);
  const CPoint p = drawnAt(cs, 1);
  drag(cs, p, offset(p, 0.5, 0.4));
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.2, 0.5, 0.8}));
  EXPECT_EQ(xs(cs, 0, true), std::vector<double>({0.5, 0.5, 0.5}));
  EXPECT_EQ(selected(cs), Points3({CCSPointIndex(0, 1)}));
}

// Points 0 and 1 are selected and point 1 is dragged 10 pixels right: on the 200-pixel width each
// x grows by 0.05 (0.2 to 0.25, 0.5 to 0.55) while the unselected point 2 stays at 0.8.
TEST_F(Gestures, APressOnAGroupDragsTheGroupAndAShiftPressTogglesThePoint) {
  CControlSurface* cs = counted();
  cs->selection->selectPoint(CCSPointIndex(0, 0), true);
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  const CPoint p = drawnAt(cs, 1);
  drag(cs, p, offset(p, 10, 0));
  EXPECT_NEAR(cs->layers[0].points[0].x, 0.2 + 10 / 200.0, 1e-9);
  EXPECT_NEAR(cs->layers[0].points[1].x, 0.5 + 10 / 200.0, 1e-9);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[2].x, 0.8);
  EXPECT_EQ(selected(cs), Points3({CCSPointIndex(0, 0), CCSPointIndex(0, 1)})) << "the group stays selected";

  // The surface is laid out again so drawnAt finds point 1 where it was moved to.
  ASSERT_FALSE(cs->updateControlSurface());
  press(cs, drawnAt(cs, 1), {{"is-shift", "true"}});
  EXPECT_EQ(selected(cs), Points3({CCSPointIndex(0, 0)}));
  release(cs, drawnAt(cs, 1));
}

// Shift on empty space starts an area instead of a point drag.
TEST_F(Gestures, AShiftPressOnEmptySpaceStartsAnAreaThatAddsToTheSelection) {
  CControlSurface* cs = counted();
  cs->selection->selectPoint(CCSPointIndex(0, 0), true);
  const CPoint p = drawnAt(cs, 2);
  press(cs, offset(p, -20, -20), {{"is-shift", "true"}});
  EXPECT_TRUE(cs->isAreaSelecting);
  EXPECT_FALSE(cs->isDraggingPoints);
  move(cs, offset(p, 20, 20), {{"is-shift", "true"}});
  // From 20 pixels before point 2 to 20 pixels after it is 40 pixels apart, counted inclusively as
  // 41.
  EXPECT_DOUBLE_EQ(cs->selectionArea.width, 41) << "the end pixel counts";
  release(cs, offset(p, 20, 20), {{"is-shift", "true"}});
  EXPECT_EQ(selected(cs), Points3({CCSPointIndex(0, 0), CCSPointIndex(0, 2)}));
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.2, 0.5, 0.8})) << "an area moves no point";
}

TEST_F(Gestures, AGroupScalesAroundTheMiddleUnlessItsFarthestPointStartsThere) {
  struct Case {
    double y0, y1, expected0, expected1;
  } cases[] = {
      // The farthest point from 0.5 leads: 10 pixels up scale its distance 0.25 to 0.35.
      {0.75, 0.6, 0.5 + 0.35, 0.5 + 0.1 * 0.35 / 0.25},
      // Both at 0.5: nothing to scale by, the group moves.
      {0.5, 0.5, 0.6, 0.6},
  };
  for (const Case& c : cases) {
    // Two points, both on the surface's scale-multiple-points setting, with y as the case gives.
    CControlSurface* cs = counted({{"is-scale-multiple-points", "true"}}, {}, {0.2, 0.5}, {c.y0, c.y1});
    cs->selection->selectPoint(CCSPointIndex(0, 0), true);
    cs->selection->selectPoint(CCSPointIndex(0, 1), true);
    const CPoint p = drawnAt(cs, 1);
    // Ten pixels up on the 100-pixel height is 0.1 upward in value; in the first case point 0 is
    // farthest from 0.5 (0.25), becomes 0.35, so the factor is 1.4 and point 1's 0.1 becomes 0.14,
    // giving 0.64.
    drag(cs, p, offset(p, 0, -10));
    EXPECT_NEAR(cs->layers[0].points[0].y, c.expected0, 1e-9) << c.y0;
    EXPECT_NEAR(cs->layers[0].points[1].y, c.expected1, 1e-9) << c.y0;
  }
}

TEST_F(Gestures, CtrlLocksTheHorizontalAxisAndCtrlAltTheVertical) {
  struct Case {
    Attributes flags;
    double x, y;
  } cases[] = {{{}, 0.5 + 10 / 200.0, 0.5 + 0.1},
               {{{"is-ctrl", "true"}}, 0.5, 0.5 + 0.1},
               {{{"is-ctrl", "true"}, {"is-alt", "true"}}, 0.5 + 10 / 200.0, 0.5}};
  for (const Case& c : cases) {
    CControlSurface* cs = counted();
    const CPoint p = drawnAt(cs, 1);
    // Ten pixels right and up: unlocked that is x + 0.05 and y + 0.1; Ctrl keeps x at 0.5 and Ctrl
    // with Alt keeps y at 0.5.
    drag(cs, p, offset(p, 10, -10), c.flags);
    EXPECT_NEAR(cs->layers[0].points[1].x, c.x, 1e-9) << c.flags.size();
    EXPECT_NEAR(cs->layers[0].points[1].y, c.y, 1e-9) << c.flags.size();
  }
}

TEST_F(Gestures, NeighboursKeepTheLayersMinimumDistance) {
  struct Case {
    const char* minDistance;
    bool vertical;
    double dx, dy;
    double expected;
  } cases[] = {
      {"0.1", false, -100, 0, 0.3}, {"0.1", false, 100, 0, 0.7},  {"-1", false, -100, 0, 0},
      {"0", false, 100, 0, 1.0},     {"0.1", true, 0, -45, 0.7}, {"0.1", true, 0, 45, 0.3},
  };
  for (const Case& c : cases) {
    // Horizontal layers keep the distance in x, vertical layers in y.
    const std::vector<double> along = {0.2, 0.5, 0.8}, across = {0.5, 0.5, 0.5};
    // Point 1 sits between 0.2 and 0.8. With 0.1 a drag of 100 pixels (0.5) stops 0.1 short of the
    // neighbour, at 0.3 or 0.7; with -1 or 0 it passes the neighbour and ends at 0 or 1.
    // Vertically 45 pixels is 0.45, so 0.95 and 0.05 stop at 0.7 and 0.3.
    CControlSurface* cs = counted({}, {{"min-distance", c.minDistance}, {"is-vertical", c.vertical ? "true" : "false"}},
                                  c.vertical ? across : along, c.vertical ? along : across);
    const CPoint p = drawnAt(cs, 1);
    drag(cs, p, offset(p, c.dx, c.dy));
    const double moved = c.vertical ? cs->layers[0].points[1].y : cs->layers[0].points[1].x;
    EXPECT_NEAR(moved, c.expected, 1e-9) << c.minDistance << " " << c.dx << " " << c.dy;
  }
}

TEST_F(Gestures, ASegmentMovesVerticallyAndTheReleaseGivesBackTheSelectionBeforeThePress) {
  // Points at x 0.1, 0.5 and 0.9 give two segments, checked next.
  CControlSurface* cs = counted({}, {{"is-drag-segments", "true"}}, {0.1, 0.5, 0.9}, {0.5, 0.5, 0.5});
  ASSERT_EQ(cs->segments.getItemCount(), 2);
  cs->selection->selectPoint(CCSPointIndex(0, 0), true);
  const CPoint a = drawnAt(cs, 1), b = drawnAt(cs, 2);
  // Halfway between points 1 and 2 at their height, a point on the second segment.
  const CPoint middle((a.x + b.x) / 2, a.y);
  press(cs, middle);
  // The press selects the segment's two points for the drag, dropping point 0 for now.
  EXPECT_EQ(selected(cs), Points3({CCSPointIndex(0, 1), CCSPointIndex(0, 2)}));
  move(cs, offset(middle, 10, -10));
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.1, 0.5, 0.9})) << "a segment moves vertically only";
  // Both ends of the segment rise by 0.1 for 10 pixels up, and the 10 pixels sideways are ignored.
  EXPECT_EQ(xs(cs, 0, true), std::vector<double>({0.5, 0.6, 0.6}));
  release(cs, offset(middle, 10, -10));
  EXPECT_EQ(selected(cs), Points3({CCSPointIndex(0, 0)}));
}

TEST_F(Gestures, SimpleXYEndsStayPutAndInnerPointsStopShortOfThem) {
  CControlSurface* cs = simpleXY({0, 0.5, 0.5, 0.5, 1, 0.5});
  // The ends are dragged 30 pixels inward, point 0 to the right and point 2 to the left; the
  // layout is renewed before each so drawnAt is current.
  for (int point : {0, 2}) {
    ASSERT_FALSE(cs->updateControlSurface());
    const CPoint p = drawnAt(cs, point);
    drag(cs, p, offset(p, point == 0 ? 30 : -30, 0));
  }
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0, 0.5, 1}));
  ASSERT_FALSE(cs->updateControlSurface());
  CPoint p = drawnAt(cs, 1);
  // 150 pixels right is 0.75, which would carry point 1 from 0.5 to 1.25; it stops 0.001 short of
  // the end at 1, and the 250 pixels left then stop it 0.001 short of 0.
  drag(cs, p, offset(p, 150, 0));
  EXPECT_NEAR(cs->layers[0].points[1].x, 0.999, 1e-12);
  ASSERT_FALSE(cs->updateControlSurface());
  p = drawnAt(cs, 1);
  drag(cs, p, offset(p, -250, 0));
  EXPECT_NEAR(cs->layers[0].points[1].x, 0.001, 1e-12);
}

TEST_F(Gestures, WhileASweepRunsTheEndsOfItsLayerMoveSideways) {
  CControlSurface* cs = simpleXY({0, 0.5, 0.5, 0.5, 1, 0.5});
  const CPoint p = drawnAt(cs, 0);
  press(cs, p);
  ASSERT_EQ(selected(cs), Points3({CCSPointIndex(0, 0)}));
  // Setting the sweep's temporary layer and its point for group 0 is what lets the end point 0
  // move: 30 pixels right gives x 0.15.
  cs->sweep.tempLayer = 0;
  cs->sweep.pointsByGroup[0] = CCSPointIndex(0, 1);
  move(cs, offset(p, 30, 0));
  EXPECT_NEAR(cs->layers[0].points[0].x, 30 / 200.0, 1e-9);
  // The sweep map is emptied before the release, so only the move runs with it.
  cs->sweep.pointsByGroup.clear();
  release(cs, offset(p, 30, 0));
}

TEST_F(Gestures, ASimpleXYGroupOnADrawnCurveMovesSidewaysUnlessCtrlIsHeldAndIsWrittenAtOnce) {
  for (const bool ctrl : {false, true}) {
    // Four points with points 1 and 2 selected as a group, and segments drawn.
    CControlSurface* cs = simpleXY({0, 0.5, 0.3, 0.5, 0.6, 0.5, 1, 0.5}, {{"is-draw-segments", "true"}});
    cs->selection->selectPoint(CCSPointIndex(0, 1), true);
    cs->selection->selectPoint(CCSPointIndex(0, 2), true);
    const CPoint p = drawnAt(cs, 1);
    press(cs, p);
    // Ctrl also locks the horizontal axis: the group then moves vertically only.
    move(cs, offset(p, 20, -10), ctrl ? Attributes{{"is-ctrl", "true"}} : Attributes{});
    const std::vector<double> expected =
        ctrl ? std::vector<double>{0, 0.5, 0.3, 0.6, 0.6, 0.6, 1, 0.5} : std::vector<double>{0, 0.5, 0.4, 0.5, 0.7, 0.5, 1, 0.5};
    // The bridge is read before the release: without Ctrl x grows by 20 / 200 = 0.1 (0.3 to 0.4,
    // 0.6 to 0.7) and y stays; with Ctrl x stays and y grows by 0.1.
    const std::vector<double> written = groupValues(bridge("bx"), 0);
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(written[i], expected[i], 1e-9) << ctrl << " " << i;
    release(cs, offset(p, 20, -10));
  }
}

TEST_F(Gestures, ADoubleClickInsertsAPointUpToTheMaximumAndOnAPointLeavesTheCountedLayerAlone) {
  CControlSurface* cs = counted({{"is-dblclick-add-point", "true"}});
  // The count parameter's value, read afresh after each gesture.
  const auto count = [&] { return int(get<CUIParam>("ui.main.cs.band.ui-param-count")->getRealValue(0, -1)); };
  press(cs, drawnAt(cs, 1), {{"is-double-click", "true"}});
  EXPECT_EQ(count(), 3) << "a double click on a point inserts nothing";
  EXPECT_FALSE(cs->isPressed);
  release(cs, drawnAt(cs, 1));
  // Empty space away from the three points, where a double click inserts.
  const CPoint empty(150, 20);
  press(cs, empty, {{"is-double-click", "true"}});
  EXPECT_EQ(count(), 4);
  EXPECT_FALSE(cs->isPressed) << "the press ends with the insertion";
  release(cs, empty);
  // Laid out again so the fourth point takes part in the hit test.
  ASSERT_FALSE(cs->updateControlSurface());
  // The count is now at the maximum of 4, so this double click on empty space inserts nothing.
  press(cs, CPoint(30, 80), {{"is-double-click", "true"}});
  EXPECT_EQ(count(), 4) << "at the maximum";
  EXPECT_FALSE(cs->isPressed);
  release(cs, CPoint(30, 80));
}

TEST_F(Gestures, ASimpleXYDoubleClickOnAPointDeletesIt) {
  CControlSurface* cs = simpleXY({0, 0.5, 0.5, 0.2, 1, 0.5});
  const CPoint p = drawnAt(cs, 1);
  press(cs, p, {{"is-double-click", "true"}});
  release(cs, p);
  // The double click removes point 1's pair (0.5, 0.2), leaving the two ends.
  EXPECT_EQ(groupValues(bridge("bx"), 0), std::vector<double>({0, 0.5, 1, 0.5}));
}

TEST_F(Gestures, ASimpleXYCtrlDoubleClickRestoresTheOneSelectedPointsHeight) {
  // Point 1's default height is 0.7; it is moved down to 0.2.
  CControlSurface* cs = simpleXY({0, 0.5, 0.5, 0.7, 1, 0.5});
  // The height is changed on the point itself and written through sendLayerUpdates before the
  // gesture.
  cs->layers[0].getPoint(1)->y = 0.2;
  cs->updateLayerPoint(CCSPointIndex(0, 1));
  ASSERT_FALSE(cs->sendLayerUpdates());
  ASSERT_EQ(groupValues(bridge("bx"), 0), std::vector<double>({0, 0.5, 0.5, 0.2, 1, 0.5}));
  // The layout is renewed after the write so the drawn position matches.
  cs = laidOut();
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  const CPoint p = drawnAt(cs, 1);
  press(cs, p, {{"is-double-click", "true"}, {"is-ctrl", "true"}});
  EXPECT_EQ(groupValues(bridge("bx"), 0), std::vector<double>({0, 0.5, 0.5, 0.7, 1, 0.5}));
  EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0);
  // The press marks the release to be ignored, so the following release selects nothing and clears
  // the mark.
  EXPECT_TRUE(cs->isIgnoreRelease);
  release(cs, p);
  EXPECT_FALSE(cs->isIgnoreRelease);
  EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0) << "the release selects nothing";
}

TEST_F(Gestures, LeavingTheSurfaceForgetsTheHoverAndEnteringItAgainCountsThePointerIn) {
  CControlSurface* cs = counted();
  // Hovering over point 1 sets the hovered point; the hovered segment is set by hand so the exit
  // can be seen to clear it.
  cs->hoverAt(drawnAt(cs, 1).x, drawnAt(cs, 1).y);
  ASSERT_TRUE(cs->hoveredPoint == CCSPointIndex(0, 1));
  cs->hoveredSegment = 0;
  ASSERT_FALSE(cs->onMouseEnter());
  EXPECT_FALSE(cs->isMouseOutside);
  ASSERT_FALSE(cs->onMouseExit());
  EXPECT_TRUE(cs->isMouseOutside);
  EXPECT_FALSE(cs->hoveredPoint.isDefined());
  EXPECT_EQ(cs->hoveredPoints.getItemCount(), 0);
  EXPECT_EQ(cs->hoveredSegment, -1);
  EXPECT_TRUE(cs->isCurrentGraphPointDirty);
}

TEST_F(Gestures, AShiftClickOnEmptySpaceInsertsAPoint) {
  CControlSurface* cs = counted({{"is-dblclick-add-point", "true"}});
  const CPoint empty(150, 20);
  press(cs, empty, {{"is-shift", "true"}});
  // The release is half a pixel from the press, under one pixel, so it still counts as a click and
  // inserts a fourth point.
  release(cs, offset(empty, 0.5, 0), {{"is-shift", "true"}});
  EXPECT_EQ(int(get<CUIParam>("ui.main.cs.band.ui-param-count")->getRealValue(0, -1)), 4);
}

TEST_F(Gestures, AClickOnEmptySpaceWithNothingSelectedResetsTheLayer) {
  struct Case {
    Attributes flags;
    bool selectedBefore;
    double expected;
  } cases[] = {{{}, false, 0}, {{{"is-alt", "true"}}, false, 1}, {{}, true, 1}};
  // The reset parameter starts at 1, so 0 means the click wrote a reset: only a plain click with
  // nothing selected does; Alt or an earlier selection leaves it at 1.
  for (const Case& c : cases) {
    CControlSurface* cs = counted();
    if (c.selectedBefore) cs->selection->selectPoint(CCSPointIndex(0, 0), true);
    press(cs, CPoint(150, 20), c.flags);
    release(cs, CPoint(150, 20), c.flags);
    EXPECT_DOUBLE_EQ(double(get<CUIParam>("ui.main.cs.band.ui-param-reset")->getRealValue(0, -1)), c.expected)
        << c.flags.size() << c.selectedBefore;
  }
}

TEST_F(Gestures, TheZoomLabelShowsOnlyOverAnAreaOfTenPixelsOrMore) {
  CControlSurface* cs = counted({{"is-zooming-enabled", "true"}, {"zoom-in-label", "ui.main.zoom-label"}}, {}, {0.2, 0.5, 0.8},
                                {0.5, 0.5, 0.5}, {node("ui:textview", "zoom-label", overlayAt(0, 0, 40, 12))});
  auto* label = get<CTextView>("ui.main.zoom-label");
  // The label is found through the zoom-in-label path given in the surface attributes.
  ASSERT_TRUE(cs->zoomInLabel.get() == label);
  const CPoint start(30, 20);
  // Alt on empty space starts a zoom area rather than a selection area.
  press(cs, start, {{"is-alt", "true"}});
  ASSERT_TRUE(cs->isZoomAreaMode);
  // An area 7 pixels wide (the end pixel counts): its diagonal of 9.9 pixels is too small.
  move(cs, offset(start, 6, 6), {{"is-alt", "true"}});
  EXPECT_EQ(label->getIntAttribute("is-hidden"), 1);
  // Seven pixels each way make an area 8 pixels wide, with a diagonal of about 11.3 pixels, enough
  // to show the label.
  move(cs, offset(start, 7, 7), {{"is-alt", "true"}});
  EXPECT_EQ(label->getIntAttribute("is-hidden"), 0);
  EXPECT_DOUBLE_EQ(label->getViewArea()->getValue(CViewArea::outerBorderLeft), 34);
  EXPECT_DOUBLE_EQ(label->getViewArea()->getValue(CViewArea::outerBorderTop), 21);
  release(cs, offset(start, 7, 7));
  // After the release the label is hidden again.
  EXPECT_EQ(label->getIntAttribute("is-hidden"), 1) << "the release hides it";
}

}  // namespace
}  // namespace qen::test
