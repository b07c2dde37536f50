// A control surface inside a scrollable base view zooms it to a dragged area, shows the whole
// range again, pans it with Alt and the right button, and scrolls it smoothly so that the
// selected points (or the end of an area selection) stay 20 pixels inside the visible part;
// range changes make the layers on that range read their positions again.
#include <cmath>

#include "SurfaceGestureTestSupport.h"
#include "UI/CViewArea.h"

namespace qen::test {
namespace {

class Zoom : public SurfaceGestures {
 protected:
  /// A surface filling the scrollable base view "base" (200 × 100 at the window's corner,
  /// minimum ratios 0.1), which it zooms and scrolls, with the points of withPoints.
  CControlSurface* inBase(Attributes more = {}, std::vector<markup::Node> children = {}) {
    markup::Node cs =
        surfaceNode("cs",
                    with({{"outer-border", "L0 T0"}, {"placement", "full"}, {"width", "full"}, {"height", "full"},
                          {"is-zooming-enabled", "true"}, {"unhold-time", "0.2"},
                          {"interval-timer-tag", "ui:interval-timer"}, {"is-selection-area-enabled", "true"},
                          {"scroller-base-view-x", "^"}, {"scroller-base-view-y", "^"}, {"scroller-base-view-y-alt", "^"}},
                         more),
                    std::move(children));
    build({node("ui:view", "base",
                overlayAt(0, 0, 200, 100, {{"is-scrollable", "true"}, {"min-ratio-x", "0.1"}, {"min-ratio-y", "0.1"}}),
                {cs})});
    return addPoints(surface("base.cs"));
  }
  CView* base() const { return get<CView>("ui.main.base"); }
  double attr(const char* name) const { return base()->getDoubleAttribute(name); }
  double offsetX() const { return base()->getViewArea()->getValue(CViewArea::virtualOffsetX); }
  /// Sets the base view's horizontal ratio and offset and lays the window out again.
  void scrollBase(double ratio, double offset) {
    ASSERT_FALSE(base()->setAttribute("ratio-x", ratio, true));
    ASSERT_FALSE(base()->setAttribute("offset-x", offset, true));
    CErrorCode err = get<CView>("ui.main")->updateDelayedOperations();
    ASSERT_FALSE(err) << lines(err);
  }
  /// Puts the pointer at (x, y) of the surface's whole area.
  void pointInSurface(CControlSurface* cs, double x, double y) {
    const CPoint origin = rendererOf("ui.main")->getWindowActualOrigin();
    const CRectangle& total = cs->getViewArea()->getTotalArea();
    pointAt(origin.x + total.x + x, origin.y + total.y + y);
  }
};

TEST_F(Zoom, ADragOfNinePixelsChangesNothingAndOneOfTenZooms) {
  CControlSurface* cs = inBase();
  ASSERT_DOUBLE_EQ(cs->plotArea.width, 200);
  cs->zoomAreaStartX = 0;
  cs->zoomAreaStartY = 0.5;
  ASSERT_FALSE(cs->zoomIn(CPoint(9 / 200.0, 0.5)));
  EXPECT_FALSE(base()->findAttribute("ratio-x"));
  EXPECT_FALSE(base()->findAttribute("offset-y"));
  ASSERT_FALSE(cs->zoomIn(CPoint(10 / 200.0, 0.5)));
  // Both spans are below the minimum ratio and widen round their centres; the horizontal one
  // still begins at 0.
  EXPECT_NEAR(attr("ratio-x"), 0.1, 1e-12);
  EXPECT_NEAR(attr("offset-x"), 0, 1e-12);
  EXPECT_NEAR(attr("ratio-y"), 0.1, 1e-12);
  EXPECT_NEAR(attr("offset-y"), 0.45, 1e-12);
}

TEST_F(Zoom, SpansWidenRoundTheirCentreAndStayInsideTheRange) {
  struct Case {
    double start, end, ratio, offset;
  } cases[] = {
      {0.3, 0.7, 0.4, 0.3},     // wide enough
      {0.55, 0.5, 0.1, 0.475},  // widened both ways
      {0.96, 1.0, 0.1, 0.9},    // shifted back so that it ends at 1
      {0.0, 0.04, 0.1, 0.0},    // widened near the start: it still begins at 0
  };
  for (const Case& c : cases) {
    CControlSurface* cs = inBase();
    cs->zoomAreaStartX = c.start;
    cs->zoomAreaStartY = 0.2;
    ASSERT_FALSE(cs->zoomIn(CPoint(c.end, 0.8)));
    EXPECT_NEAR(attr("ratio-x"), c.ratio, 1e-12) << c.start << ".." << c.end;
    EXPECT_NEAR(attr("offset-x"), c.offset, 1e-12) << c.start << ".." << c.end;
    EXPECT_NEAR(attr("ratio-y"), 0.6, 1e-12);
    EXPECT_NEAR(attr("offset-y"), 0.2, 1e-12);
  }
}

TEST_F(Zoom, AnAltAreaDragZoomsAtTheReleaseAndAnAltDoubleClickZoomsOut) {
  CControlSurface* cs = inBase();
  pointInSurface(cs, 40, 20);
  CEventParams press = mouseParams(40, 20, {{"is-alt", "true"}});
  ASSERT_FALSE(cs->onMousePress(press));
  ASSERT_TRUE(cs->isZoomAreaMode);
  CEventParams release = mouseParams(120, 80, {{"is-alt", "true"}});
  CErrorCode err = cs->onMouseRelease(release);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_NEAR(attr("ratio-x"), 0.4, 1e-12);
  EXPECT_NEAR(attr("offset-x"), 0.2, 1e-12);
  EXPECT_NEAR(attr("ratio-y"), 0.6, 1e-12);
  EXPECT_NEAR(attr("offset-y"), 0.2, 1e-12);
  EXPECT_FALSE(cs->isZoomAreaMode);

  cs->isScrollingToPoint = true;
  CEventParams doubleClick = mouseParams(60, 60, {{"is-alt", "true"}, {"is-double-click", "true"}});
  ASSERT_FALSE(cs->onMousePress(doubleClick));
  EXPECT_DOUBLE_EQ(attr("ratio-x"), 1);
  EXPECT_DOUBLE_EQ(attr("offset-x"), 0);
  EXPECT_DOUBLE_EQ(attr("ratio-y"), 1);
  EXPECT_DOUBLE_EQ(attr("offset-y"), 0);
  EXPECT_FALSE(cs->isScrollingToPoint);
  EXPECT_FALSE(cs->isPressed) << "the double click does nothing else";
}

TEST_F(Zoom, PanningKeepsTheVisiblePartInsideTheRange) {
  CControlSurface* cs = inBase();
  scrollBase(0.5, 0);
  struct Case {
    double by, offset;
  } cases[] = {{0.1, 0.1}, {0.7, 0.5}, {-1, 0}};
  for (const Case& c : cases) {
    ASSERT_FALSE(cs->zoomPan(c.by, 0));
    EXPECT_NEAR(attr("offset-x"), c.offset, 1e-7) << c.by;
  }
}

TEST_F(Zoom, AnAltRightDragPansTheBaseViewWithoutCrosshair) {
  CControlSurface* cs = inBase();
  scrollBase(0.5, 0);
  ASSERT_FALSE(cs->setAttribute("is-crosshair-shown", "true", true));
  auto crosshairFills = [cs] {
    EXPECT_TRUE(cs->prepareDraw());
    int fills = 0;
    const auto& queue = cs->getDrawQueue();
    for (int i = 0; i < queue.getItemCount(); ++i)
      fills += queue[i].kind == CControlSurfaceVisual::CDrawQueueItem::Fill &&
               (queue[i].clipRegion == cs->cursorLineClipRegionH || queue[i].clipRegion == cs->cursorLineClipRegionV);
    return fills;
  };
  ASSERT_EQ(crosshairFills(), 2);
  cs->isMouseOutside = false;

  pointAt(200, 100);
  CEventParams press = mouseParams(50, 50, {{"is-alt", "true"}});
  ASSERT_FALSE(cs->onMousePressR(press));
  ASSERT_TRUE(cs->isRightButtonHeld);
  EXPECT_TRUE(cs->getIsMouseOutside()) << "the read-outs treat the mouse as outside";
  EXPECT_EQ(crosshairFills(), 0);
  pointAt(220, 100);
  CEventParams move = mouseParams(70, 50, {{"is-alt", "true"}, {"is-button-r", "true"}});
  ASSERT_FALSE(cs->onMouseMove(move));
  EXPECT_NEAR(attr("offset-x"), 20 / cs->getViewArea()->getTotalArea().width, 1e-12);

  CEventParams release = mouseParams(70, 50);
  ASSERT_FALSE(cs->onMouseReleaseR(release));
  EXPECT_FALSE(cs->isRightButtonHeld);
  EXPECT_FALSE(cs->getIsMouseOutside());
  EXPECT_EQ(crosshairFills(), 2);
}

TEST_F(Zoom, APointIsScrolledToOnlyWhenLessThanTwentyPixelsInside) {
  CControlSurface* cs = inBase();
  scrollBase(0.5, 0.1);  // 400 pixels in all, 40 .. 240 visible
  ASSERT_NEAR(base()->getViewArea()->getTotalArea().width, 400, 1e-3);
  struct Case {
    double pixel, offset;
  } cases[] = {
      {215, 0.1},                        // 25 pixels inside the far edge: stays
      {225, 0.1 + 5 / 400.0},            // 15 inside: now 20 inside
      {55, 0.1 - 5 / 400.0},             // 15 inside the near edge: now 20 inside
      {65, 0.1},                         // 25 inside the near edge: stays
  };
  for (const Case& c : cases) {
    cs->scrollStateX = -1;
    cs->scrollToPoint(c.pixel / 400, 0.5, true);
    EXPECT_NEAR(cs->scrollStateX, c.offset, 1e-6) << c.pixel;
  }
}

TEST_F(Zoom, AutoScrollApproachesItsTargetGeometricallyAndStops) {
  CControlSurface* cs = inBase();
  scrollBase(0.5, 0);
  // Point 2 at x 0.85 = pixel 340: scrolled to 20 pixels inside the far edge, offset 0.4.
  cs->selection->selectPoint(CCSPointIndex(0, 2), true);
  cs->scrollToPointStart();
  ASSERT_TRUE(cs->isScrollingToPoint);
  for (int tick = 1; tick <= 3; ++tick) {
    ASSERT_FALSE(cs->onAutoScrollTimer());
    EXPECT_NEAR(offsetX(), 0.4 * (1 - std::pow(0.85, tick)), 1e-6) << tick;
  }
  int ticks = 3;
  while (cs->isScrollingToPoint && ticks < 1000) {
    ASSERT_FALSE(cs->onAutoScrollTimer());
    ++ticks;
  }
  EXPECT_FALSE(cs->isScrollingToPoint) << "stopped once the offsets no longer change";
  // The layout keeps a change below its tolerance from the offset, so the last steps stay away.
  EXPECT_NEAR(offsetX(), 0.4, 1e-3);
}

TEST_F(Zoom, TheAutoScrollTimerTicksOnTheMainLoopClock) {
  CControlSurface* cs = inBase({{"auto-scroll-timer", ".auto-scroll-timer"}},
                               {node("ui:update-timer", "auto-scroll-timer", {{"fps", "15"}})});
  scrollBase(0.5, 0);
  cs->selection->selectPoint(CCSPointIndex(0, 2), true);
  cs->scrollToPointStart();
  for (int i = 0; i < 3; ++i) pumpAfter(1.0 / 15);
  EXPECT_GT(offsetX(), 0.05);
  EXPECT_LT(offsetX(), 0.4);
}

TEST_F(Zoom, NothingScrollsInSliderModeOrWhileAModeOrStrokeRuns) {
  bool CControlSurfaceBase::*flags[] = {&CControlSurfaceBase::isSliderMode, &CControlSurfaceBase::isBandwidthMode,
                                        &CControlSurfaceBase::isDynMode, &CControlSurfaceBase::isFreehandDrawing};
  for (auto flag : flags) {
    CControlSurface* cs = inBase();
    scrollBase(0.5, 0);
    cs->selection->selectPoint(CCSPointIndex(0, 2), true);
    cs->scrollToPointStart();
    cs->*flag = true;
    ASSERT_FALSE(cs->onAutoScrollTimer());
    EXPECT_DOUBLE_EQ(offsetX(), 0);
    EXPECT_TRUE(cs->isScrollingToPoint);
  }
}

TEST_F(Zoom, AnAreaSelectionDraggedPastTheEdgeScrollsAndGrows) {
  CControlSurface* cs = inBase();
  scrollBase(0.5, 0);
  pointInSurface(cs, 60, 80);
  CEventParams press = mouseParams(60, 80);
  ASSERT_FALSE(cs->onMousePress(press));
  ASSERT_TRUE(cs->isAreaSelecting);
  pointInSurface(cs, 230, 90);  // 30 pixels past the visible part
  ASSERT_FALSE(cs->onAutoScrollTimer());
  // Aimed at 20 pixels inside: offset 50 / 400, of which the first tick goes 15 %.
  EXPECT_NEAR(offsetX(), 0.15 * 50 / 400, 1e-6);
  EXPECT_DOUBLE_EQ(cs->selectionArea.width, 230 + 1 - 60);
  EXPECT_DOUBLE_EQ(cs->selectionArea.height, 90 + 1 - 80);
}

class Ranges : public SurfaceGestures {};

TEST_F(Ranges, AnUnknownSenderIsLoggedOnceAndChangesNothing) {
  CControlSurface* cs = withPoints();
  cs->layers[0].points[0].x = 0.9;
  CEventParams params;
  params[CString("sender")] = "ui.nothing";
  CErrorCode err = cs->onMinMaxUpdate(params);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(logged(), std::vector<std::string>({"Unable to find min/max object: ui.nothing // ui.main.cs"}));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, 0.9);
}

TEST_F(Ranges, AChangedRangeRereadsThePositionsOfItsLayersOnly) {
  build({surfaceNode("cs", {},
                     {layerNode("on", {{"point-count", "1"}, {"is-editable", "true"}, {"min-max-x", "ui.range"}},
                                {bridged("ui-param-x", "bx")}),
                      layerNode("off", {{"point-count", "1"}, {"is-editable", "true"}}, {bridged("ui-param-x", "by")})})},
        {node("ui:min-max", "range", {{"min", "0"}, {"max", "1"}})});
  describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.5});
  describe(bridge("by"), 1, "shared::lin", 0, 1, {0.5});
  CControlSurface* cs = surface();
  cs->layers[0].points[0].x = 0.9;
  cs->layers[1].points[0].x = 0.9;
  setLimits(get<CMinMax>("ui.range"), 0, 2);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, 0.25) << "0.5 of a range 0..2";
  EXPECT_DOUBLE_EQ(cs->layers[1].points[0].x, 0.9);
  EXPECT_TRUE(logged().empty());
}

}  // namespace
}  // namespace qen::test
