// The plug-in's one-point slider: its layout over the product's surface artwork, the press,
// drag and release of its thumb, the display attributes and timers, and its picture.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "ControlSurfaceTestSupport.h"
#include "EmbeddedArtworkSupport.h"
#include "SurfacePictureSupport.h"
#include "SurfaceReferenceSupport.h"
#include "UI/Controls/CColorizedBandColor.h"

namespace qen::test {
namespace {

// Builds surfaces over the embedded artwork and drives the pointer through the surface's own
// handlers. pointAt sets the pointer's screen position, and the event coordinates are given in the
// surface. A failed ASSERT inside a helper ends only that helper, so the test calling it goes on.
class Slider : public ControlSurfaceFixture {
 protected:
  void SetUp() override {
    // The base fixture's set-up runs first, then the image set "csurface" is added, whose name is
    // the tail of the image-set attribute that buildSlider passes.
    ControlSurfaceFixture::SetUp();
    addEmbeddedImageSet("csurface");
  }
  /// The plug-in's slider layer: points on a simple x parameter at 0.5, balanced, fixed in y.
  static markup::Node sliderLayer(const std::string& name, int points = 1, Attributes more = {}) {
    // with() merges the defaults with more, which is how the linked-layer test adds
    // "linked-layer". The single child is a simple x parameter starting at 0.5, the value the
    // double-click test expects the thumb to return to.
    return layerNode(name,
                     with({{"point-count", std::to_string(points)}, {"is-balanced", "true"}, {"is-fixed-y", "true"},
                           {"is-editable", "true"}},
                          more),
                     {simple("ui-param-x", "0.5")});
  }
  /// A slider surface over the product's artwork with one layer "slider" of points (or the
  /// given layers).
  void buildSlider(Attributes more = {}, int points = 1, std::vector<markup::Node> layers = {}) {
    // The default layer is made only when no layers are passed; when layers are given, points is
    // ignored.
    if (layers.empty()) layers.push_back(sliderLayer("slider", points));
    // unhold-time 0.2 is the hold the echo test waits out, and update-fps 15 gives the update
    // timer's 1/15 s tick. The swatch's entry 0 is the colour "CSSliderBar", which the frame test
    // reads back from the first draw point.
    build({surfaceNode("cs", with({{"is-slider-mode", "true"}, {"image-set", "shared::is.csurface"}, {"color-swatch", "ui.slider-swatch"},
                                   {"is-selection-area-enabled", "true"}, {"unhold-time", "0.2"},
                                   {"interval-timer-tag", "ui:interval-timer"}, {"timer-tag", "ui:update-timer"},
                                   {"update-fps", "15"},
                                   {"hairlines-tag", "ui:control-surface-hairlines"}},
                                  more),
                       std::move(layers))},
          {markup::Node{"template", "ui:control-surface-hairlines", {}, {}, true, "ui:view"},
           node("ui:color-swatch", "slider-swatch", {},
                {node("core:object", "c0", {{"is-color", "true"}, {"index", "0"}, {"color", "CSSliderBar"}})})});
  }
  /// Presses on the thumb (dx of the press away from its centre) and moves it by dx more, the
  /// pointer's screen position following; more flags for the move.
  void pressAndMove(CControlSurface* cs, const CCSDrawPoint& thumb, double grab, double dx, Attributes flags = {}) {
    // The screen pointer moves by the same dx as the event's surface coordinate, so the drag looks
    // the same to code reading either one.
    pointAt(200, 100);
    CEventParams press = mouseParams(thumb.x + grab, thumb.y);
    // The handlers return an error code, so false means the event was taken without error.
    ASSERT_FALSE(cs->onMousePress(press));
    pointAt(200 + dx, 100);
    // "is-button-l" marks the left button as held during the move; flags can add more, such as
    // "is-ctrl".
    CEventParams move = mouseParams(thumb.x + grab + dx, thumb.y, with({{"is-button-l", "true"}}, flags));
    ASSERT_FALSE(cs->onMouseMove(move));
  }
  /// Presses at (x, y) of the surface, moves by dx and releases.
  void dragBy(CControlSurface* cs, double x, double y, double dx) {
    pointAt(200, 100);
    CEventParams press = mouseParams(x, y);
    ASSERT_FALSE(cs->onMousePress(press));
    pointAt(200 + dx, 100);
    CEventParams move = mouseParams(x + dx, y, {{"is-button-l", "true"}});
    ASSERT_FALSE(cs->onMouseMove(move));
    // The release carries no button flag, which ends the gesture.
    CEventParams release = mouseParams(x + dx, y);
    ASSERT_FALSE(cs->onMouseRelease(release));
  }
  int thumbWidth(CControlSurface* cs) {
    int w = 0, h = 0;
    // The size of image 200's first layer, the same image number the thumb's draw point carries;
    // only the width is returned.
    cs->getFirstLayerSize(200, true, w, h);
    return w;
  }
};

// With a 200 by 100 surface and, say, a 20-pixel thumb, the plot runs from x 10 and is 180 wide,
// so a thumb centred on either end stays inside the surface.
TEST_F(Slider, KeepsAHorizontalMarginOfHalfTheThumbAndNoVerticalOne) {
  buildSlider();
  CControlSurface* cs = surface();
  const int w = thumbWidth(cs);
  ASSERT_GT(w, 0);
  EXPECT_DOUBLE_EQ(cs->plotArea.x, w / 2.0);
  EXPECT_DOUBLE_EQ(cs->plotArea.y, 0);
  EXPECT_DOUBLE_EQ(cs->plotArea.width, 200 - w);
  EXPECT_DOUBLE_EQ(cs->plotArea.height, 100);
  EXPECT_EQ(cs->sliderCount, 1);
  ASSERT_EQ(cs->drawPoints.getItemCount(), 1);
  // Image 200 is the thumb image, the same one thumbWidth measures.
  EXPECT_EQ(cs->drawPoints[0].imageNumber, 200);
}

// The x value moves by pixels over plot width. For example, with a 180-pixel plot a 10-pixel drag
// takes 0.5 to about 0.5556.
TEST_F(Slider, ADragOfTheThumbMovesThePointByTheDragOverThePlotWidth) {
  buildSlider();
  CControlSurface* cs = surface();
  const double before = cs->layers[0].points[0].x;
  const CCSDrawPoint thumb = cs->drawPoints[0];
  dragBy(cs, thumb.x, thumb.y, 10);
  EXPECT_NEAR(cs->layers[0].points[0].x, before + 10 / cs->plotArea.width, 1e-9);
  // The press selects the dragged point and the release deselects it, so after the gesture no
  // point is selected.
  EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0) << "the release clears the selection";
  EXPECT_FALSE(cs->isPressed);
}

TEST_F(Slider, APressOnTheTrackBesideTheThumbMovesNothing) {
  buildSlider();
  CControlSurface* cs = surface();
  const double before = cs->layers[0].points[0].x;
  // 60 pixels right of the thumb's centre is on the track, not on the thumb, so the drag that
  // follows changes nothing.
  dragBy(cs, cs->drawPoints[0].x + 60, cs->drawPoints[0].y, 10);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, before);
}

TEST_F(Slider, APressOnTheTrackStartsAnAreaSelection) {
  buildSlider();
  CControlSurface* cs = surface();
  CEventParams press = mouseParams(cs->drawPoints[0].x + 60, cs->drawPoints[0].y);
  // A track press starts a rubber-band selection instead of a point drag and selects nothing yet;
  // the release ends it.
  ASSERT_FALSE(cs->onMousePress(press));
  EXPECT_TRUE(cs->isAreaSelecting);
  EXPECT_FALSE(cs->isDraggingPoints);
  EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0);
  CEventParams release = mouseParams(cs->drawPoints[0].x + 60, cs->drawPoints[0].y);
  ASSERT_FALSE(cs->onMouseRelease(release));
  EXPECT_FALSE(cs->isAreaSelecting);
}

TEST_F(Slider, ADoubleClickOnTheThumbResetsItToTheDefault) {
  buildSlider();
  CControlSurface* cs = surface();
  dragBy(cs, cs->drawPoints[0].x, cs->drawPoints[0].y, 10);
  ASSERT_GT(cs->layers[0].points[0].x, 0.5);
  // The layout is recomputed so that drawPoints follows the dragged value; otherwise the
  // double-click would land where the thumb used to be.
  ASSERT_FALSE(cs->updateControlSurface());
  const CCSDrawPoint thumb = cs->drawPoints[0];
  pointAt(200, 100);
  CEventParams press = mouseParams(thumb.x, thumb.y, {{"is-double-click", "true"}});
  // A double-click on the thumb puts x back to 0.5, the parameter's starting value given in
  // sliderLayer.
  ASSERT_FALSE(cs->onMousePress(press));
  CEventParams release = mouseParams(thumb.x, thumb.y);
  ASSERT_FALSE(cs->onMouseRelease(release));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, 0.5);
  EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0) << "the release clears the selection";
  EXPECT_FALSE(cs->isPressed);
}

TEST_F(Slider, AnEchoDuringTheDragWaitsUntilTheUnholdTime) {
  buildSlider();
  CControlSurface* cs = surface();
  auto* param = get<CUIParam>("ui.main.cs.slider.ui-param-x");
  ASSERT_TRUE(param);
  const CCSDrawPoint thumb = cs->drawPoints[0];
  pressAndMove(cs, thumb, 0, 10);
  const double dragged = cs->layers[0].points[0].x;
  // The shared attribute's echoes, as its binding delivers them.
  ASSERT_FALSE(param->setAttribute("shared-attribute-value", "0.8", true));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, dragged) << "an echo during the drag does not move the thumb";
  CEventParams release = mouseParams(thumb.x + 10, thumb.y);
  ASSERT_FALSE(cs->onMouseRelease(release));
  // The release starts the unhold timer instead of taking echoes at once.
  ASSERT_TRUE(cs->unholdTimer.get());
  ASSERT_FALSE(param->setAttribute("shared-attribute-value", "0.9", true));
  // The 1e-4 tolerance covers the four decimals the simple attribute keeps.
  EXPECT_NEAR(cs->layers[0].points[0].x, dragged, 1e-4) << "still held until the unhold time";
  // Up to 20 pumps of 0.05 s (1 s in all) leaves plenty of room for the 0.2 s unhold time; the
  // loop stops once the timer is gone.
  for (int i = 0; i < 20 && cs->unholdTimer.get(); ++i) pumpAfter(0.05);
  EXPECT_FALSE(cs->unholdTimer.get());
  // Only the last echo, 0.9, is applied once the hold ends.
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, 0.9) << "replayed after the unhold time";
}

TEST_F(Slider, TheDraggedValueReachesTheParameterAtTheUpdateTicksAndTheRelease) {
  buildSlider();
  CControlSurface* cs = surface();
  auto* param = get<CUIParam>("ui.main.cs.slider.ui-param-x");
  ASSERT_TRUE(param);
  ASSERT_TRUE(cs->updateTimer.get());
  const CCSDrawPoint thumb = cs->drawPoints[0];
  pressAndMove(cs, thumb, 0, 10);
  const double dragged = cs->layers[0].points[0].x;
  ASSERT_GT(dragged, 0.5);
  // A move only changes the layer point; the parameter is written by the timer's tick or by the
  // release.
  EXPECT_DOUBLE_EQ(double(param->getRealValue(0, -1)), 0.5) << "a move alone writes nothing";
  // The first pump starts the timers' system timer; a tick comes one interval (1/15 s) later.
  for (int i = 0; i < 5; ++i) pumpAfter(0.05);
  // The simple attribute keeps four decimals.
  EXPECT_NEAR(double(param->getRealValue(0, -1)), dragged, 1e-4) << "written at the update timer's tick";
  // A second move after the tick, to 15 pixels, checks that the release writes the latest value
  // and not the one already written.
  pointAt(215, 100);
  CEventParams further = mouseParams(thumb.x + 15, thumb.y, {{"is-button-l", "true"}});
  ASSERT_FALSE(cs->onMouseMove(further));
  const double last = cs->layers[0].points[0].x;
  CEventParams release = mouseParams(thumb.x + 15, thumb.y);
  ASSERT_FALSE(cs->onMouseRelease(release));
  EXPECT_NEAR(double(param->getRealValue(0, -1)), last, 1e-4) << "written at the release";
  const double written = double(param->getRealValue(0, -1));
  // The point is changed and pushed through updateLayerPoint after the release. The pumps then
  // show that the update timer no longer copies points to the parameter.
  cs->layers[0].points[0].x = 0.9;
  cs->updateLayerPoint(CCSPointIndex(0, 0));
  for (int i = 0; i < 5; ++i) pumpAfter(0.05);
  EXPECT_DOUBLE_EQ(double(param->getRealValue(0, -1)), written) << "no more ticks are listened to";
}

TEST_F(Slider, TheReleaseReturnsTheHiddenCursorToTheThumbOutsideTabletMode) {
  // The slider is rebuilt on each pass, so the tablet setting of one pass does not carry state
  // from the other.
  for (const bool tablet : {false, true}) {
    buildSlider();
    CControlSurface* cs = surface();
    ASSERT_FALSE(get<CGlobalSettings>("ui.global-settings")->setAttribute("tablet-mode", tablet ? "true" : "false", true));
    const CCSDrawPoint thumb = cs->drawPoints[0];
    // Grabbed 2 pixels right of the thumb's centre.
    const double grab = thumb.x + 2 - (cs->plotArea.x + 0.5 * cs->plotArea.width);
    pressAndMove(cs, thumb, 2, 10);
    // Outside tablet mode the drag hides the cursor; in tablet mode it stays visible.
    EXPECT_EQ(input().isCursorHidden, !tablet);
    const double x = cs->layers[0].points[0].x;
    // The recorded cursor events are cleared so that only those caused by the release are counted.
    CCursorWindow::Events.clear();
    CEventParams release = mouseParams(thumb.x + 12, thumb.y);
    ASSERT_FALSE(cs->onMouseRelease(release));
    std::vector<std::string> moves;
    for (const std::string& event : CCursorWindow::Events)
      if (event.rfind("move ", 0) == 0) moves.push_back(event);
    if (tablet) {
      EXPECT_TRUE(moves.empty());
      continue;
    }
    CWindowRenderer* window = rendererOf("ui.main");
    const CRectangle& total = cs->getViewArea()->getTotalArea();
    // The expected screen point is the window's origin, plus the surface's area, plus the point's
    // new x mapped onto the plot, plus the same grab. It is truncated to whole pixels as in the
    // recorded event.
    const double screenX = window->getDoubleAttribute("actual-x") + total.x + cs->plotArea.x + x * cs->plotArea.width + grab;
    const double screenY = window->getDoubleAttribute("actual-y") + total.y + thumb.y;
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], "move " + std::to_string(int(screenX)) + " " + std::to_string(int(screenY)));
  }
}

TEST_F(Slider, ACtrlDragMovesTheLinkedLayersPartnerTheOtherWay) {
  for (const bool ctrl : {false, true}) {
    // Layer "a" is linked to layer "b", and each has one point at 0.5.
    buildSlider({}, 1, {sliderLayer("a", 1, {{"linked-layer", "b"}}), sliderLayer("b")});
    CControlSurface* cs = surface();
    ASSERT_EQ(cs->layers.getItemCount(), 2);
    const CCSDrawPoint& last = cs->drawPoints[cs->drawPoints.getItemCount() - 1];
    // The last draw point is the one drawn on top, so it is the one the press picks.
    ASSERT_TRUE(last.index == CCSPointIndex(0, 0)) << "the first layer's thumb lies on top";
    const CCSDrawPoint thumb = last;
    pressAndMove(cs, thumb, 0, 10, {{"is-ctrl", ctrl ? "true" : "false"}});
    CEventParams release = mouseParams(thumb.x + 10, thumb.y);
    ASSERT_FALSE(cs->onMouseRelease(release));
    const double step = 10 / cs->plotArea.width;
    EXPECT_NEAR(double(get<CUIParam>("ui.main.cs.a.ui-param-x")->getRealValue(0, -1)), 0.5 + step, 1e-4) << ctrl;
    // With 10/180 ≈ 0.0556 per 10 pixels, ctrl gives a ≈ 0.5556 and b ≈ 0.4444; without ctrl b
    // stays at 0.5.
    EXPECT_NEAR(double(get<CUIParam>("ui.main.cs.b.ui-param-x")->getRealValue(0, -1)), ctrl ? 0.5 - step : 0.5, 1e-4) << ctrl;
  }
}

TEST_F(Slider, TheSliderCountChangeIsSentOnce) {
  buildSlider();
  CControlSurface* cs = surface();
  CChangeTally* tally = nullptr;
  CErrorCode err = root->findObject("ui")->createChild(tally, "test:changes", "changes", false, nullptr);
  ASSERT_FALSE(err) << lines(err);
  // A tally object under "ui" records each "slider-count-changed" event the surface sends.
  tally->listenObject(cs->getFullName(), "slider-count-changed", "count");
  ASSERT_EQ(cs->sliderCount, 1);
  cs->sliderCount = 0;  // as before the first layout
  // Three layouts in a row all find one slider where the count was zero. prepareDraw and the pump
  // then deliver anything queued, and exactly one event must arrive.
  for (int i = 0; i < 3; ++i) {
    err = cs->updateControlSurface();
    ASSERT_FALSE(err) << lines(err);
  }
  ASSERT_TRUE(cs->prepareDraw());
  loop.pump();
  EXPECT_EQ(cs->sliderCount, 1);
  EXPECT_EQ(tally->seen.size(), 1u);
}

TEST_F(Slider, ThirtySlidersAreKeptAndTheThumbsBeyondThemHaveNoTrack) {
  // 32 points exceed the slider table, so MaxSliders (30) caps sliderCount while all 32 draw
  // points stay.
  buildSlider({}, 32);
  CControlSurface* cs = surface();
  ASSERT_EQ(cs->layers[0].pointCount, 32);
  EXPECT_EQ(cs->drawPoints.getItemCount(), 32);
  EXPECT_EQ(cs->sliderCount, CControlSurface::MaxSliders);
  EXPECT_EQ(cs->sliderCount, 30);
  for (int i = 0; i < 30; ++i) EXPECT_TRUE(cs->sliders[i].point == CCSPointIndex(0, i)) << i;
  EXPECT_EQ(cs->hairlineViews.getItemCount(), 30);
  // Two rulers per slider.
  EXPECT_EQ(cs->rulers.getItemCount(), 60);
  ASSERT_TRUE(cs->prepareDraw());
  int tracks = 0, thumbs = 0;
  for (int i = 0; i < cs->getDrawQueue().getItemCount(); ++i) {
    // Image 203 is counted as a track and 200 as a thumb: each of the 30 sliders has a track, and
    // every thumb is drawn, including the two beyond the table.
    tracks += cs->getDrawQueue()[i].image == 203;
    thumbs += cs->getDrawQueue()[i].image == 200;
  }
  EXPECT_EQ(tracks, 30);
  EXPECT_EQ(thumbs, 32) << "every thumb is drawn";
  for (int point : {30, 31}) {
    const CCSDrawPoint* drawn = nullptr;
    for (int i = 0; i < cs->drawPoints.getItemCount(); ++i)
      if (cs->drawPoints[i].index == CCSPointIndex(0, point)) drawn = &cs->drawPoints[i];
    ASSERT_TRUE(drawn);
    // Hovering 40 pixels right of a thumb that has no slider entry must not make it the caption
    // point.
    cs->hoverAt(drawn->x + 40, drawn->y);
    EXPECT_FALSE(cs->hoveredCaptionPoint == CCSPointIndex(0, point)) << "no caption hover beyond the table";
  }
}

TEST_F(Slider, UpdateRateZeroRemovesTheTimerAndFifteenMakesItAgain) {
  buildSlider();
  CControlSurface* cs = surface();
  ASSERT_TRUE(cs->updateTimer.get());
  // An update rate of zero removes the update timer; setting 15 again creates a new one.
  ASSERT_FALSE(cs->setAttribute("update-fps", 0, true));
  EXPECT_FALSE(cs->updateTimer.get());
  ASSERT_FALSE(cs->setAttribute("update-fps", 15, true));
  EXPECT_TRUE(cs->updateTimer.get());
}

TEST_F(Slider, ColorizedBandsCannotBeSwitchedOnInSimpleXYMode) {
  build({surfaceNode("cs", {{"is-simple-xy-param-mode", "true"}})});
  CControlSurface* cs = surface();
  // The request returns no error but leaves the flag off: in simple xy mode the switch is ignored
  // without failing.
  ASSERT_FALSE(cs->setAttribute("colorized-bands-enable", "true", true));
  EXPECT_FALSE(cs->isColorizedBands);
}

TEST_F(Slider, ALayerWithoutSwatchFailsTheGeometry) {
  buildSlider();
  CControlSurface* cs = surface();
  // With the swatch removed, the next layout reports an error instead of drawing without colours.
  cs->colorSwatch.reset();
  CErrorCode err = cs->updateControlSurface();
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to locate color swatch"), std::string::npos);
}

TEST_F(Slider, TheThumbIsDrawnWhereThePointIsAndMovesWithIt) {
  buildSlider();
  CControlSurface* cs = surface();
  // The style's switch, as its binding delivers it.
  ASSERT_FALSE(cs->setAttribute("ui-style-shadow-hidden", "false", true));
  ASSERT_TRUE(cs->prepareDraw());
  const auto& queue = cs->getDrawQueue();
  // The track's two caps and the track, the thumb's shadow, the thumb.
  ASSERT_EQ(queue.getItemCount(), 5);
  EXPECT_EQ(queue[0].image, 202);
  EXPECT_EQ(queue[1].image, 203);
  EXPECT_EQ(queue[2].image, 204);
  EXPECT_EQ(queue[3].image, 205);
  EXPECT_DOUBLE_EQ(queue[3].opacity, 0.33);
  EXPECT_EQ(queue[4].image, 200);
  // The thumb's x is (plot width − 1) × value + plot x, rounded to tenths and then to a whole
  // pixel after the origin is added. For example, 179 × 0.5 + 10 = 99.5, and with an origin of 10
  // lround(109.5) = 110.
  const double px = (cs->plotArea.width - 1) * cs->layers[0].points[0].x + cs->plotArea.x;
  EXPECT_EQ(queue[4].position.x, int(std::lround(cs->getDrawOriginX() + std::round(px * 10) / 10)));
  ASSERT_FALSE(cs->setAttribute("ui-style-shadow-hidden", "true", true));
  ASSERT_TRUE(cs->prepareDraw());
  EXPECT_EQ(cs->getDrawQueue().getItemCount(), 4) << "no shadow";

  CErrorCode err = rendererOf("ui.main")->render();
  ASSERT_FALSE(err) << lines(err);
  loop.pump();
  const CMemorySurface& picture = headlessSurface(rendererOf("ui.main"));
  // The rendered frame is passed to writeSurfacePicture under that name and the suffix "-slider".
  writeSurfacePicture(picture, "KADRIN_SLIDER_PICTURE", "-slider");
  // The track and thumb leave pixels unlike the bare background of the window's corner.
  int drawn = 0;
  for (int y = 0; y < picture.getHeight(); ++y)
    for (int x = 0; x < picture.getWidth(); ++x) drawn += picture.getPixel(x, y) != picture.getPixel(0, 0);
  EXPECT_GT(drawn, 0);
}

TEST(ColorizedBandColor, ABlackColourStaysAndAGreyIsBrightenedToFull) {
  struct Case {
    double r, g, b, er, eg, eb;
  } cases[] = {{0, 0, 0, 0, 0, 0}, {0.5, 0.5, 0.5, 1, 1, 1}, {1, 0, 0, 1, 0, 0}};
  for (const Case& c : cases) {
    double r = c.r, g = c.g, b = c.b;
    CColorizedBandColor::optimizeColor(r, g, b);
    EXPECT_NEAR(r, c.er, 1e-12);
    EXPECT_NEAR(g, c.eg, 1e-12);
    EXPECT_NEAR(b, c.eb, 1e-12);
  }
}

TEST_F(Slider, AWheelStepOverTheTrackMovesThePointByTheWheelPrecision) {
  buildSlider();
  CControlSurface* cs = surface();
  auto* settings = get<CGlobalSettings>("ui.global-settings");
  // With a precision of 0.5, getWheelFactor supplies the size of one step.
  ASSERT_FALSE(settings->setAttribute("mouse-wheel-precision", 0.5, true));
  auto* param = get<CUIParam>("ui.main.cs.slider.ui-param-x");
  const CRectangle track = cs->sliders[0].trackRect;
  // The window's pointer over the track beside the thumb (the surface stands at 10, 10 of the
  // window), then a step down.
  const CPoint window = rendererOf("ui.main")->getWindowActualOrigin();
  // The hover goes through the window's event path, so window and surface offsets are added: the
  // pointer lands 5 pixels inside the track's left end, on its middle row.
  CEventParams hover = mouseParams(window.x + 10 + track.x + 5, window.y + 10 + track.y + track.height / 2);
  CErrorCode err = rendererOf("ui.main")->runEvent("mouse-move", hover);
  ASSERT_FALSE(err) << lines(err);
  ASSERT_TRUE(cs->hoveredCaptionPoint == CCSPointIndex(0, 0));
  CEventParams down = hover;
  // A mouse-move event carrying a delta of −1 is treated as a wheel step down.
  down[CString("delta")] = -1;
  err = rendererOf("ui.main")->runEvent("mouse-move", down);
  ASSERT_FALSE(err) << lines(err);
  const double moved = 0.5 - settings->getWheelFactor();
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, moved);
  // Unlike a drag, a wheel step writes the parameter right away, without waiting for the update
  // timer.
  EXPECT_NEAR(double(param->getRealValue(0, -1)), moved, 1e-4) << "the step reaches the parameter at once";

  // The pressed flag is set directly to simulate a held left button, and the handler must then
  // ignore the wheel.
  cs->isPressed = true;
  CEventParams step = mouseParams(track.x + 5, track.y + track.height / 2);
  step[CString("delta")] = 1;
  ASSERT_FALSE(cs->onMouseWheel(step));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, moved) << "nothing while a left press is held";
}

}  // namespace
}  // namespace qen::test
namespace qen::test {
namespace {

/// A box of framebuffer pixels, right and bottom exclusive.
struct PixelBox {
  // Half-open bounds: {0, 0, 10, 5} holds x 0 to 9 and y 0 to 4.
  int left, top, right, bottom;
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

/// The box an image of the surface covers when drawn at position (its first layer's offset and size).
PixelBox imageBox(CControlSurface* cs, int image, CPointInt position) {
  // A missing image or layer fails the test and returns an empty box, which contains no pixel.
  const CImage* found = cs->getImageNoContext(image, true);
  const CImageLayer* layer = found ? found->getFirstLayer() : nullptr;
  EXPECT_TRUE(layer) << image;
  if (!layer) return {0, 0, 0, 0};
  const auto& data = layer->getData();
  // The layer's x and y are its offset from the drawing position. For example, a position of (110,
  // 50) with an offset of −8 and a 16-pixel box gives {102, 42, 118, 58}.
  return {position.x + data.x, position.y + data.y, position.x + data.x + data.boxWidth,
          position.y + data.y + data.boxHeight};
}

/// The slider at an interface scale (and optionally with render workers).
class SliderPixels : public Slider, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
    // The scale is set before the base set-up so that building the fixture and the slider already
    // happens at the parameter's scale. It lives in the optional member for the whole test.
    scale.emplace(GetParam());
    Slider::SetUp();
  }
  /// Every pixel of the window's frame after a render.
  std::vector<std::uint32_t> frame() {
    CErrorCode err = rendererOf("ui.main")->render();
    EXPECT_FALSE(err) << lines(err);
    loop.pump();
    const CMemorySurface& picture = headlessSurface(rendererOf("ui.main"));
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < picture.getHeight(); ++y)
      for (int x = 0; x < picture.getWidth(); ++x) pixels.push_back(picture.getPixel(x, y));
    return pixels;
  }
  std::optional<CScopedInterfaceScale> scale;
};

TEST_P(SliderPixels, TheTrackCapsAndThumbCoverExactlyTheirImagesPixels) {
  buildSlider();
  // Confirms that the scale is in effect for the placement code.
  EXPECT_DOUBLE_EQ(CViewBasePlacement::applyScale(1.0), GetParam());
  CControlSurface* cs = surface();
  ASSERT_FALSE(cs->setAttribute("ui-style-shadow-hidden", "true", true));
  ASSERT_TRUE(cs->prepareDraw());
  const double originX = cs->getDrawOriginX(), originY = cs->getDrawOriginY();
  const CRectangle& plot = cs->plotArea;
  // The balanced single point sits on the middle row; the thumb at px = (width - 1) x + left.
  const CPointInt thumb(int(std::lround(originX + std::round(((plot.width - 1) * 0.5 + plot.x) * 10) / 10)),
                        int(std::lround(originY + plot.y + plot.height / 2)));
  // The caps are placed at the two ends of the plot, on the thumb's row.
  const CPointInt endB(int(std::lround(originX + plot.x)), thumb.y);
  const CPointInt endA(int(std::lround(originX + plot.x + plot.width)), thumb.y);
  const PixelBox capB = imageBox(cs, 202, endB), capA = imageBox(cs, 204, endA), knob = imageBox(cs, 200, thumb);
  // Only the rows are taken from image 203's box; the columns come from the caps, because the
  // track is tiled only between them.
  const PixelBox trackRows = imageBox(cs, 203, endB);
  // The track, tiled across, clipped to the span between the caps as drawn.
  const PixelBox track{capB.right, trackRows.top, capA.left, trackRows.bottom};

  CErrorCode err = rendererOf("ui.main")->render();
  ASSERT_FALSE(err) << lines(err);
  loop.pump();
  const CMemorySurface& picture = headlessSurface(rendererOf("ui.main"));
  const auto background = picture.getPixel(0, 0);
  int strays = 0, gaps = 0;
  for (int y = 0; y < picture.getHeight(); ++y)
    for (int x = 0; x < picture.getWidth(); ++x) {
      const bool inside = capB.contains(x, y) || capA.contains(x, y) || knob.contains(x, y) || track.contains(x, y);
      // A stray is any changed pixel outside every image's box.
      if (!inside && picture.getPixel(x, y) != background) ++strays;
    }
  // Along the thumb's row from cap B's left edge to cap A's right edge, every pixel must be drawn,
  // so the caps and the track leave no seam.
  for (int x = capB.left; x < capA.right; ++x) gaps += picture.getPixel(x, thumb.y) == background;
  EXPECT_EQ(strays, 0) << "nothing is drawn outside the images' boxes";
  EXPECT_EQ(gaps, 0) << "the track meets both caps on its middle row";
  // The thumb's own rows (above and below the track) are drawn within its box and reach its rows.
  int top = picture.getHeight(), bottom = -1;
  for (int y = 0; y < picture.getHeight(); ++y) {
    // Rows that the track covers at the thumb's column are skipped, so the top and bottom found
    // belong to the thumb alone.
    if (track.contains(thumb.x, y)) continue;
    for (int x = knob.left; x < knob.right; ++x)
      if (picture.getPixel(x, y) != background) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  EXPECT_EQ(top, knob.top);
  // The thumb must reach exactly its box's first and last rows, which are right and bottom
  // exclusive.
  EXPECT_EQ(bottom, knob.bottom - 1);
  EXPECT_NE(picture.getPixel(thumb.x, knob.top + 2), background);
}

TEST_P(SliderPixels, TheFrameIsTheCapsTrackShadowAndThumbDrawnByHand) {
  struct Case {
    bool shadowHidden, selected;
    int thumbImage;
    bool shadow;
  } cases[] = {{false, false, 200, true}, {true, false, 200, false}, {false, true, 201, false}};
  for (const Case& c : cases) {
    buildSlider();
    CControlSurface* cs = surface();
    ASSERT_FALSE(cs->setAttribute("ui-style-shadow-hidden", c.shadowHidden ? "true" : "false", true));
    // Nothing drawn: the background.
    cs->layers[0].isVisible = false;
    ASSERT_FALSE(cs->updateControlSurface());
    CLinearBitmap background;
    startReference(background, renderedFrame());
    cs->layers[0].isVisible = true;
    ASSERT_FALSE(cs->updateControlSurface());
    ASSERT_EQ(str(cs->drawPoints[0].colorName), "CSSliderBar") << "the swatch's colour 0";
    // The selection is made after the layout and before the frame is rendered, so only the thumb
    // image changes.
    if (c.selected) cs->selection->selectPoint(CCSPointIndex(0, 0), false);

    const double originX = cs->getDrawOriginX(), originY = cs->getDrawOriginY();
    const CRectangle& plot = cs->plotArea;
    const CPointInt thumb(int(std::lround(originX + std::round(((plot.width - 1) * 0.5 + plot.x) * 10) / 10)),
                          int(std::lround(originY + std::round((plot.y + plot.height / 2) * 10) / 10)));
    const CPointInt endB(int(std::lround(originX + plot.x)), thumb.y);
    const CPointInt endA(int(std::lround(originX + plot.x + plot.width)), thumb.y);
    const PixelBox capB = imageBox(cs, 202, endB), capA = imageBox(cs, 204, endA);
    const CRectangle& area = cs->getViewArea()->getTotalArea();
    // The track's clip: from cap B's right edge to cap A's left edge, over the full height of the
    // surface's area.
    const CRectangleInt between(capB.right, int(area.y), capA.left - capB.right, int(area.height));
    // The caps and track are drawn in the colour "CSSliderBarPit", the shadow and thumb in
    // "CSSliderBar"; the track entry is tiled across the clip.
    std::vector<DrawnImage> images = {{202, endB, 1.0, "CSSliderBarPit"},
                                      {203, endB, 1.0, "CSSliderBarPit", between, true},
                                      {204, endA, 1.0, "CSSliderBarPit"}};
    if (c.shadow) images.push_back({205, thumb, 0.33, "CSSliderBar"});
    images.push_back({c.thumbImage, thumb, 1.0, "CSSliderBar"});
    const CMemorySurface& drawn = renderedFrame();
    // Confirms that something was drawn, so matching the reference is not just matching the
    // background.
    EXPECT_FALSE(sameAsReference(drawn, background));
    CLinearBitmap reference;
    drawReference(reference, cs, background, images);
    EXPECT_TRUE(sameAsReference(drawn, reference)) << c.shadowHidden << c.selected;
  }
}

TEST_P(SliderPixels, FourRenderWorkersDrawTheSameFrame) {
  // The attributes are set before each build, so every window is made with that worker count.
  rendererAttributes = {{"num-threads", "0"}};
  buildSlider();
  ASSERT_EQ(rendererOf("ui.main")->getWorkers().getWorkerCount(), 0);
  const std::vector<std::uint32_t> single = frame();
  rendererAttributes = {{"num-threads", "4"}};
  buildSlider();
  ASSERT_EQ(rendererOf("ui.main")->getWorkers().getWorkerCount(), 4);
  // The frame drawn with four workers must match the one drawn with none, pixel for pixel.
  EXPECT_TRUE(frame() == single);
}

// Each SliderPixels test runs once at scale 1.0 and once at 1.25.
INSTANTIATE_TEST_SUITE_P(Scales, SliderPixels, ::testing::Values(1.0, 1.25));

}  // namespace
}  // namespace qen::test
