// The plug-in's one-point slider: its layout over the product's surface artwork, the press,
// drag and release of its thumb, the display attributes and timers, and its picture.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "ControlSurfaceTestSupport.h"
#include "EmbeddedArtworkSupport.h"
#include "SurfacePictureSupport.h"
#include "UI/Controls/CColorizedBandColor.h"

namespace qen::test {
namespace {

class Slider : public ControlSurfaceFixture {
 protected:
  void SetUp() override {
    ControlSurfaceFixture::SetUp();
    addEmbeddedImageSet("csurface");
  }
  /// A slider surface over the product's artwork with one point on the bridge "bx".
  void buildSlider(Attributes more = {}) {
    build({surfaceNode("cs", with({{"is-slider-mode", "true"}, {"image-set", "shared::is.csurface"},
                                   {"is-selection-area-enabled", "true"}, {"unhold-time", "0.2"},
                                   {"interval-timer-tag", "ui:interval-timer"}, {"timer-tag", "ui:update-timer"},
                                   {"update-fps", "15"},
                                   {"hairlines-tag", "ui:control-surface-hairlines"}},
                                  more),
                       {layerNode("slider", {{"point-count", "1"}, {"is-balanced", "true"}, {"is-fixed-y", "true"}, {"is-editable", "true"}},
                                  {simple("ui-param-x", "0.5")})})},
          {markup::Node{"template", "ui:control-surface-hairlines", {}, {}, true, "ui:view"}});
  }
  static CEventParams at(double x, double y, Attributes flags = {}) {
    CEventParams params;
    params[CString("x")] = x;
    params[CString("y")] = y;
    for (const auto& [name, value] : flags) params[CString(name.c_str())] = value == "true" ? 1 : 0;
    return params;
  }
  /// Presses at (x, y) of the surface, moves by dx and releases.
  void dragBy(CControlSurface* cs, double x, double y, double dx) {
    pointAt(200, 100);
    CEventParams press = at(x, y);
    ASSERT_FALSE(cs->onMousePress(press));
    pointAt(200 + dx, 100);
    CEventParams move = at(x + dx, y, {{"is-button-l", "true"}});
    ASSERT_FALSE(cs->onMouseMove(move));
    CEventParams release = at(x + dx, y);
    ASSERT_FALSE(cs->onMouseRelease(release));
  }
  int thumbWidth(CControlSurface* cs) {
    int w = 0, h = 0;
    cs->getFirstLayerSize(200, true, w, h);
    return w;
  }
};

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
  EXPECT_EQ(cs->drawPoints[0].imageNumber, 200);
}

TEST_F(Slider, ADragOfTheThumbMovesThePointByTheDragOverThePlotWidth) {
  buildSlider();
  CControlSurface* cs = surface();
  const double before = cs->layers[0].points[0].x;
  const CCSDrawPoint thumb = cs->drawPoints[0];
  dragBy(cs, thumb.x, thumb.y, 10);
  EXPECT_NEAR(cs->layers[0].points[0].x, before + 10 / cs->plotArea.width, 1e-9);
  EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0) << "the release clears the selection";
  EXPECT_FALSE(cs->isPressed);
}

TEST_F(Slider, APressOnTheTrackBesideTheThumbMovesNothing) {
  buildSlider();
  CControlSurface* cs = surface();
  const double before = cs->layers[0].points[0].x;
  dragBy(cs, cs->drawPoints[0].x + 60, cs->drawPoints[0].y, 10);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, before);
}

TEST_F(Slider, ADoubleClickOnTheThumbResetsItToTheDefault) {
  buildSlider();
  CControlSurface* cs = surface();
  dragBy(cs, cs->drawPoints[0].x, cs->drawPoints[0].y, 10);
  ASSERT_GT(cs->layers[0].points[0].x, 0.5);
  ASSERT_FALSE(cs->updateControlSurface());
  const CCSDrawPoint thumb = cs->drawPoints[0];
  pointAt(200, 100);
  CEventParams press = at(thumb.x, thumb.y, {{"is-double-click", "true"}});
  ASSERT_FALSE(cs->onMousePress(press));
  CEventParams release = at(thumb.x, thumb.y);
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
  pointAt(200, 100);
  CEventParams press = at(thumb.x, thumb.y);
  ASSERT_FALSE(cs->onMousePress(press));
  pointAt(210, 100);
  CEventParams move = at(thumb.x + 10, thumb.y, {{"is-button-l", "true"}});
  ASSERT_FALSE(cs->onMouseMove(move));
  const double dragged = cs->layers[0].points[0].x;
  // The shared attribute's echoes, as its binding delivers them.
  ASSERT_FALSE(param->setAttribute("shared-attribute-value", "0.8", true));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, dragged) << "an echo during the drag does not move the thumb";
  CEventParams release = at(thumb.x + 10, thumb.y);
  ASSERT_FALSE(cs->onMouseRelease(release));
  ASSERT_TRUE(cs->unholdTimer.get());
  ASSERT_FALSE(param->setAttribute("shared-attribute-value", "0.9", true));
  EXPECT_NEAR(cs->layers[0].points[0].x, dragged, 1e-4) << "still held until the unhold time";
  for (int i = 0; i < 20 && cs->unholdTimer.get(); ++i) pumpAfter(0.05);
  EXPECT_FALSE(cs->unholdTimer.get());
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, 0.9) << "replayed after the unhold time";
}

TEST_F(Slider, TheSliderCountChangeIsSentOnce) {
  buildSlider();
  CControlSurface* cs = surface();
  CChangeTally* tally = nullptr;
  CErrorCode err = root->findObject("ui")->createChild(tally, "test:changes", "changes", false, nullptr);
  ASSERT_FALSE(err) << lines(err);
  tally->listenObject(cs->getFullName(), "slider-count-changed", "count");
  ASSERT_EQ(cs->sliderCount, 1);
  cs->sliderCount = 0;  // as before the first layout
  for (int i = 0; i < 3; ++i) {
    err = cs->updateControlSurface();
    ASSERT_FALSE(err) << lines(err);
  }
  ASSERT_TRUE(cs->prepareDraw());
  loop.pump();
  EXPECT_EQ(cs->sliderCount, 1);
  EXPECT_EQ(tally->seen.size(), 1u);
}

TEST_F(Slider, UpdateRateZeroRemovesTheTimerAndFifteenMakesItAgain) {
  buildSlider();
  CControlSurface* cs = surface();
  ASSERT_TRUE(cs->updateTimer.get());
  ASSERT_FALSE(cs->setAttribute("update-fps", 0, true));
  EXPECT_FALSE(cs->updateTimer.get());
  ASSERT_FALSE(cs->setAttribute("update-fps", 15, true));
  EXPECT_TRUE(cs->updateTimer.get());
}

TEST_F(Slider, ColorizedBandsCannotBeSwitchedOnInSimpleXYMode) {
  build({surfaceNode("cs", {{"is-simple-xy-param-mode", "true"}})});
  CControlSurface* cs = surface();
  ASSERT_FALSE(cs->setAttribute("colorized-bands-enable", "true", true));
  EXPECT_FALSE(cs->isColorizedBands);
}

TEST_F(Slider, ALayerWithoutSwatchFailsTheGeometry) {
  buildSlider();
  CControlSurface* cs = surface();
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
  const double px = (cs->plotArea.width - 1) * cs->layers[0].points[0].x + cs->plotArea.x;
  EXPECT_EQ(queue[4].position.x, int(std::lround(cs->getDrawOriginX() + std::round(px * 10) / 10)));
  ASSERT_FALSE(cs->setAttribute("ui-style-shadow-hidden", "true", true));
  ASSERT_TRUE(cs->prepareDraw());
  EXPECT_EQ(cs->getDrawQueue().getItemCount(), 4) << "no shadow";

  CErrorCode err = rendererOf("ui.main")->render();
  ASSERT_FALSE(err) << lines(err);
  loop.pump();
  const CMemorySurface& picture = headlessSurface(rendererOf("ui.main"));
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

}  // namespace
}  // namespace qen::test
namespace qen::test {
namespace {

/// A box of framebuffer pixels, right and bottom exclusive.
struct PixelBox {
  int left, top, right, bottom;
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

/// The box an image of the surface covers when drawn at position (its first layer's offset and size).
PixelBox imageBox(CControlSurface* cs, int image, CPointInt position) {
  const CImage* found = cs->getImageNoContext(image, true);
  const CImageLayer* layer = found ? found->getFirstLayer() : nullptr;
  EXPECT_TRUE(layer) << image;
  if (!layer) return {0, 0, 0, 0};
  const auto& data = layer->getData();
  return {position.x + data.x, position.y + data.y, position.x + data.x + data.boxWidth,
          position.y + data.y + data.boxHeight};
}

/// The slider at an interface scale (and optionally with render workers).
class SliderPixels : public Slider, public ::testing::WithParamInterface<double> {
 protected:
  void SetUp() override {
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
  EXPECT_DOUBLE_EQ(CViewBasePlacement::applyScale(1.0), GetParam());
  CControlSurface* cs = surface();
  ASSERT_FALSE(cs->setAttribute("ui-style-shadow-hidden", "true", true));
  ASSERT_TRUE(cs->prepareDraw());
  const double originX = cs->getDrawOriginX(), originY = cs->getDrawOriginY();
  const CRectangle& plot = cs->plotArea;
  // The balanced single point sits on the middle row; the thumb at px = (width - 1) x + left.
  const CPointInt thumb(int(std::lround(originX + std::round(((plot.width - 1) * 0.5 + plot.x) * 10) / 10)),
                        int(std::lround(originY + plot.y + plot.height / 2)));
  const CPointInt endB(int(std::lround(originX + plot.x)), thumb.y);
  const CPointInt endA(int(std::lround(originX + plot.x + plot.width)), thumb.y);
  const PixelBox capB = imageBox(cs, 202, endB), capA = imageBox(cs, 204, endA), knob = imageBox(cs, 200, thumb);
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
      if (!inside && picture.getPixel(x, y) != background) ++strays;
    }
  for (int x = capB.left; x < capA.right; ++x) gaps += picture.getPixel(x, thumb.y) == background;
  EXPECT_EQ(strays, 0) << "nothing is drawn outside the images' boxes";
  EXPECT_EQ(gaps, 0) << "the track meets both caps on its middle row";
  // The thumb's own rows (above and below the track) are drawn within its box and reach its rows.
  int top = picture.getHeight(), bottom = -1;
  for (int y = 0; y < picture.getHeight(); ++y) {
    if (track.contains(thumb.x, y)) continue;
    for (int x = knob.left; x < knob.right; ++x)
      if (picture.getPixel(x, y) != background) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  EXPECT_EQ(top, knob.top);
  EXPECT_EQ(bottom, knob.bottom - 1);
  EXPECT_NE(picture.getPixel(thumb.x, knob.top + 2), background);
}

TEST_P(SliderPixels, FourRenderWorkersDrawTheSameFrame) {
  rendererAttributes = {{"num-threads", "0"}};
  buildSlider();
  ASSERT_EQ(rendererOf("ui.main")->getWorkers().getWorkerCount(), 0);
  const std::vector<std::uint32_t> single = frame();
  rendererAttributes = {{"num-threads", "4"}};
  buildSlider();
  ASSERT_EQ(rendererOf("ui.main")->getWorkers().getWorkerCount(), 4);
  EXPECT_TRUE(frame() == single);
}

INSTANTIATE_TEST_SUITE_P(Scales, SliderPixels, ::testing::Values(1.0, 1.25));

}  // namespace
}  // namespace qen::test
