// The spotlight: its geometry from percentages and logical pixels, the weight at the centre and
// at several distances against the formula computed here, and the cases that draw nothing.
#include <cmath>

#include "../Support/AllocationCounter.h"
#include "CViewTestSupport.h"
#include "Other/CPalette.h"
#include "UI/Controls/CSpotlightBase.h"
#include "UI/Resources/CPaletteObject.h"

namespace qen::test {
namespace {

// Fixture for the spotlight tests. Each test builds a root with a light, draws it into a fresh
// sector and compares pixels against a channel blend worked out here from the same weight formula.
class SpotlightTest : public ConcreteViews {
 protected:
  void SetUp() override {
    ConcreteViews::SetUp();
    // The spotlight is registered with the base view's handler set, so its geometry and colour
    // attributes must come through CView::registerHandlers.
    addCreator("ui:spotlight-base", &CSpotlightBase::create, &CView::registerHandlers);
  }
  /// A root of 200 × 100 (palette "test", or with an empty name neither palette: the object
  /// "ui.palette" is no dynamic palette) with a spotlight over all of it: centre (50, 40),
  /// radius 60, the colour Grey, brightness 0.33, then more.
  CSpotlightBase* buildLight(Attributes more = {}, const char* palette = "test") {
    // The defaults come first in with(), and a test's `more` attributes come after them. A test
    // that passes its own radius or centre therefore overrides these values, as the geometry tests
    // rely on.
    build({node("core:object", "palette"),
           drawnRoot("main", 200, 100, {{"palette", palette}},
                     {node("ui:spotlight-base", "light",
                           with(with(overlayAt(0, 0, 200, 100), {{"color", "Grey"}, {"center-x", "50"}, {"center-y", "40"},
                                                                 {"radius", "60"}, {"brightness", "0.33"}}),
                                more))})});
    auto* light = get<CSpotlightBase>("ui.main.light");
    // Layout runs only when the light was built, so a failed build returns nullptr without laying
    // anything out.
    if (light) layout(get("ui.main"));
    return light;
  }
  static std::unique_ptr<CSector> lit(CView* view) {
    auto sector = makeSector(0, 0);
    // drawAll runs only if preparation reports something to draw. Otherwise the sector keeps the
    // plain background, which is what the "draws nothing" tests compare against.
    if (view->getIsPrepareDraw(1)) view->drawAll(*sector);
    return sector;
  }
  /// The formula for one channel of background p towards l at distance d.
  static int expected(int p, int l, double a, double radius, double d) {
    // e scales distance so that the edge of the radius maps to d·e = 1.5, giving q = 2.25.
    const double e = 1.5 / radius;
    const double q = (d * e) * (d * e);
    // The rational fall-off gives k = a at d = 0, because numerator and denominator are both
    // 11.768513… there. The numerator reaches zero when q = 11.7685, that is d·e ≈ 3.43 or about
    // 2.29 radii. Past that point k turns negative and is clamped to 0.
    double k = a * (11.768513091756 - q) / (q * q * (5.82967906616499 + q * q) + 10.6368849774454 * q + 11.768513091756);
    int weight = int(k);
    // 32768 is full light. A weight above it, for example from a brightness of 5, is cut to 32768.
    weight = weight < 0 ? 0 : weight > 32768 ? 32768 : weight;
    // This is a fixed-point blend with 15 fractional bits. For p = 100, l = 200 and weight 16384:
    // (3276800 + 1638400) >> 15 = 150, halfway between the two.
    return (p * 32768 + (l - p) * weight) >> 15;
  }
};

TEST_F(SpotlightTest, TheCentreMovesTheOpacityTimesBrightnessOfTheWay) {
  // At distance 0 the weight is the amplitude itself: 0.33 · 32768 = 10813.44, truncated to 10813.
  EXPECT_EQ(CSpotlightBase::weightAt(0.33 * 1.0 * 32768, 1.5 / 300, 0), 10813);
  CSpotlightBase* light = buildLight();
  ASSERT_TRUE(light && light->getLightColor());
  EXPECT_EQ(light->getLightColor(), paletteColor("Grey")) << "the named colour of the view's palette";
  auto sector = lit(light);
  // The background is read from a sector nothing was drawn into, so it is the colour the light
  // blends from.
  const std::vector<int> background = pixel(makeSector(0, 0)->screenBitmap, 0, 0);
  int lr, lg, lb;
  light->getLightColor()->getRGB(lr, lg, lb, 255);
  // The amplitude combines the colour's opacity with the brightness in the same 32768 scale that
  // weightAt uses.
  const double a = light->getLightColor()->getOpacity() * 0.33 * 32768;
  struct Case {
    int x, y;
  } cases[] = {{50, 40}, {60, 40}, {50, 70}, {90, 80}, {120, 40}, {127, 99}};
  for (const Case& c : cases) {
    const double d = std::hypot(c.x - 50.0, c.y - 40.0);
    const std::vector<int> want = {expected(background[0], lr, a, 60, d), expected(background[1], lg, a, 60, d),
                                   expected(background[2], lb, a, 60, d)};
    EXPECT_EQ(pixel(sector->screenBitmap, c.x, c.y), want) << c.x << ", " << c.y;
  }
}

TEST_F(SpotlightTest, GeometryFollowsPercentagesScaleAndOffsets) {
  {
    // With an interface scale of 1.25, logical values are scaled. Centre 100 becomes 125, offset
    // 20 becomes 25 and radius 300 becomes 375.
    CScopedInterfaceScale scoped(1.25);
    CSpotlightBase* light = buildLight({{"center-x", "100"}, {"radius", "300"}, {"offset-x", "20"}});
    EXPECT_DOUBLE_EQ(light->getCenterX(), 125 + 25);
    EXPECT_DOUBLE_EQ(light->getRadius(), 375);
  }
  CSpotlightBase* light = buildLight({{"center-x", "50%"}, {"center-y", "50%"}, {"radius", "50%"}});
  EXPECT_DOUBLE_EQ(light->getCenterX(), 100);
  EXPECT_DOUBLE_EQ(light->getCenterY(), 50);
  // On a 200 × 100 view, a radius of 50% is 50% of 200.
  EXPECT_DOUBLE_EQ(light->getRadius(), 100) << "half the larger side";
}

TEST_F(SpotlightTest, NoFiniteFallOffOrNoColourDrawsNothing) {
  const std::vector<int> background = pixel(makeSector(0, 0)->screenBitmap, 50, 40);
  // A radius of zero, an empty radius and a non-numeric radius all leave the centre pixel at the
  // background.
  for (const char* radius : {"0", "", "wide"}) {
    CSpotlightBase* light = buildLight({{"radius", radius}});
    EXPECT_EQ(pixel(lit(light)->screenBitmap, 50, 40), background) << "radius '" << radius << "'";
  }
  // With an empty palette name no colour is found, so the light has no colour and draws nothing.
  CSpotlightBase* light = buildLight({}, "");
  EXPECT_EQ(light->getLightColor(), nullptr);
  EXPECT_EQ(pixel(lit(light)->screenBitmap, 50, 40), background) << "no palette, no colour";
}

TEST_F(SpotlightTest, AColourWithoutShadeTablesDrawsNothing) {
  // A palette without "Default": a name it lacks gives its default colour, which has no shades.
  CPalette built;
  CColor grey;
  grey.assignLinear(128, 128, 128);
  built.setColor("Grey", grey);
  CScopedResource file("test/NoDefault.plte", stored(built));
  CObject* object = nullptr;
  // The palette object is added under "pal" and then loaded from the stored resource, so
  // "nodefault" names a palette that only has Grey.
  ASSERT_FALSE(CObject::SharedObject->findObject("pal")->addChild(object, "test:palette", "nodefault", false));
  CAttribute name;
  name.assignOptimal("test/NoDefault.plte");
  ASSERT_FALSE(dynamic_cast<CPaletteObject*>(object)->attrFile(name));
  // "Missing" is not in the palette. The palette's default colour is used instead, and it has no
  // shade table, so nothing is drawn.
  CSpotlightBase* light = buildLight({{"color", "Missing"}}, "nodefault");
  ASSERT_TRUE(light);
  ASSERT_TRUE(light->getLightColor()) << "the palette's default colour";
  EXPECT_FALSE(light->getLightColor()->getTable());
  EXPECT_EQ(pixel(lit(light)->screenBitmap, 50, 40), pixel(makeSector(0, 0)->screenBitmap, 50, 40));
  // With the default colour name Grey, the palette's own colour has shades and lights the pixel.
  light = buildLight({}, "nodefault");
  EXPECT_NE(pixel(lit(light)->screenBitmap, 50, 40), pixel(makeSector(0, 0)->screenBitmap, 50, 40)) << "its own colour lights";
}

TEST_F(SpotlightTest, WindowCentresAndOffsetsPlaceTheLightInTheWindow) {
  // A light of 100 × 60 at (left, top) of a 200 × 100 window.
  auto lightAt = [this](int left, int top, Attributes more) {
    // Each call builds a fresh root with no palette attribute; only the light's position and extra
    // attributes change.
    build({drawnRoot("main", 200, 100, {},
                     {node("ui:spotlight-base", "light",
                           with(with(overlayAt(left, top, 100, 60), {{"color", "Grey"}, {"radius", "60"}, {"brightness", "0.33"}}),
                                more))})});
    auto* light = get<CSpotlightBase>("ui.main.light");
    if (light) layout(get("ui.main"));
    return light;
  };
  // The plug-in's lights: 30 % and 20 % of the window, less 75 % of the view's position.
  CSpotlightBase* light = lightAt(40, 20, {{"use-window-size-center", "true"}, {"center-x", "30%"}, {"center-y", "20%"},
                                           {"offset-x", "-75%"}, {"offset-y", "-75%"}});
  ASSERT_TRUE(light);
  // Centre x is 30% of 200 = 60, less 75% of 40 = 30, giving 30. Centre y is 20 − 15 = 5.
  EXPECT_DOUBLE_EQ(light->getCenterX(), 0.3 * 200 - 0.75 * 40);
  EXPECT_DOUBLE_EQ(light->getCenterY(), 0.2 * 100 - 0.75 * 20);
  // Less 100 % of the position: the centre stays at one window point wherever the view is.
  for (int left : {0, 30, 90}) {
    // An offset of −100% subtracts the whole position. At left 30 the centre is 70 − 30 = 40 in
    // view coordinates, which is still window x 70.
    light = lightAt(left, 10, {{"center-x", "70"}, {"center-y", "30"}, {"offset-x", "-100%"}, {"offset-y", "-100%"}});
    ASSERT_TRUE(light);
    EXPECT_DOUBLE_EQ(left + light->getCenterX(), 70) << left;
    EXPECT_DOUBLE_EQ(10 + light->getCenterY(), 30) << left;
  }
  // Without the window size, half of the view's own size lights its middle.
  light = lightAt(40, 20, {{"center-x", "50%"}, {"center-y", "50%"}});
  // 50% of the 100 × 60 view gives (50, 30) in view coordinates, which is (90, 50) in the window.
  EXPECT_DOUBLE_EQ(light->getCenterX(), 50);
  EXPECT_DOUBLE_EQ(light->getCenterY(), 30);
  auto sector = lit(light);
  const std::vector<int> background = pixel(makeSector(0, 0)->screenBitmap, 0, 0);
  int lr, lg, lb;
  light->getLightColor()->getRGB(lr, lg, lb, 255);
  const double a = light->getLightColor()->getOpacity() * 0.33 * 32768;
  EXPECT_EQ(pixel(sector->screenBitmap, 90, 50),
            (std::vector<int>{expected(background[0], lr, a, 60, 0), expected(background[1], lg, a, 60, 0),
                              expected(background[2], lb, a, 60, 0)}))
      << "the view's middle is the centre";
  // Window x 20 lies left of the view, which starts at 40, so the pixel there is untouched.
  EXPECT_EQ(pixel(sector->screenBitmap, 20, 50), background) << "outside the view";
}

TEST_F(SpotlightTest, AWeightAboveAFullLightIsLimited) {
  CSpotlightBase* light = buildLight({{"brightness", "5"}});
  int lr, lg, lb;
  light->getLightColor()->getRGB(lr, lg, lb, 255);
  // Brightness 5 pushes the weight over 32768. The clamp makes the centre exactly the light's
  // colour.
  EXPECT_EQ(pixel(lit(light)->screenBitmap, 50, 40), (std::vector<int>{lr, lg, lb}));
  // At distance 25 with e = 0.15, d·e = 3.75 and q ≈ 14.06, above 11.7685. The numerator is
  // negative, so the weight clamps to 0.
  EXPECT_EQ(CSpotlightBase::weightAt(0.9 * 32768, 1.5 / 10, 25), 0) << "the ring outside the light";
}

TEST_F(SpotlightTest, DrawingAllocatesNothing) {
  CSpotlightBase* light = buildLight();
  auto sector = makeSector(0, 0);
  // Preparation runs before the counter exists, so only the draw call's allocations are counted.
  light->getIsPrepareDraw(1);
  CAllocationCounter counter;
  light->draw(*sector);
  EXPECT_EQ(counter.total(), 0);
}

}  // namespace
}  // namespace qen::test
