// The knob in the plug-in's shape: its geometry, linear and radial drags, the radial mapping,
// the image of a value, the double-click reset, the element that disables it, the wheel, the
// redraws a parameter change causes, hovering and its labels, and the building errors.
#include <algorithm>
#include <cmath>

#include "KnobTestSupport.h"

namespace qen::test {
namespace {

// Adds two helpers to the shared knob fixture: a log filter so a clean build compares equal to an
// empty list, and a whole press-move-release gesture.
class Knobs : public KnobFixture {
 protected:
  /// The log lines but the renderer's note of its first paint.
  std::vector<std::string> problems() const {
    std::vector<std::string> out;
    // The renderer's "First paint" note is expected on every build, so only the other lines count
    // as problems.
    for (const std::string& line : logged())
      if (line.find("First paint") == std::string::npos) out.push_back(line);
    return out;
  }
  /// Presses at p with the button and modifiers, moves to each of the points, releases.
  void dragThrough(const CPoint& p, const std::vector<CPoint>& points, int button = 'L', CEventParams more = {}) {
    // The pointer first moves to the press point, so the knob sees it arrive there before the
    // button goes down.
    ok(move(p.x, p.y, more));
    ok(press(p.x, p.y, button, more));
    for (const CPoint& q : points) ok(move(q.x, q.y, more));
    // With no points the release happens where the press did, which makes this a plain click.
    const CPoint end = points.empty() ? p : points.back();
    ok(release(end.x, end.y, button, more));
  }
};

TEST(KnobCreators, TheModuleCreatesKnobsAndKnobLabelsByTheirTags) {
  EXPECT_TRUE(moduleCreates<CKnob>("ui:knob"));
  EXPECT_TRUE(moduleCreates<CKnobLabels>("ui:knob-labels"));
}

TEST_F(Knobs, TheGeometryFollowsTheAreaAndTheAttributes) {
  buildKnobs();
  CKnob* k = knob();
  ASSERT_TRUE(k);
  // The centre (35, 33.3) and the radii 18.9 and 30.8 are 0.5 and 0.45 of a 70 by 74 area, and
  // 0.27 and 0.44 of its width.
  EXPECT_DOUBLE_EQ(k->getPixelCenterX(), 35);
  EXPECT_NEAR(k->getPixelCenterY(), 33.3, 1e-9);
  EXPECT_NEAR(k->getPixelInnerRadius(), 18.9, 1e-9);
  EXPECT_NEAR(k->getPixelOuterRadius(), 30.8, 1e-9);
  EXPECT_EQ(k->getRangeFirst(), 0);
  // Range 0 to 84 means 85 images, which the rounding test below relies on.
  EXPECT_EQ(k->getRangeLast(), 84);
  EXPECT_DOUBLE_EQ(k->getShownValue(), 0.25);
  EXPECT_FALSE(k->getIsDisabled());
  EXPECT_EQ(k->getKnobParam(), param());
  EXPECT_EQ(k->getController(), controller());
  EXPECT_EQ(problems(), std::vector<std::string>{});
}

// Radii 18.9 and 30.8 split the cases: inside the outer radius a press drags, and beyond it (31)
// nothing does. Only with the radial setting on does the ring between the radii give a radial
// drag.
TEST_F(Knobs, APressPicksTheDragByDistanceAndTheRadialSetting) {
  struct Case {
    bool radial;
    double distance;
    int mode;
  } cases[] = {{false, 0, CKnob::DragLinear},  {false, 18.8, CKnob::DragLinear}, {false, 19, CKnob::DragLinear},
               {false, 30.7, CKnob::DragLinear}, {false, 31, CKnob::DragNone},   {true, 18.8, CKnob::DragLinear},
               {true, 19, CKnob::DragRadial},  {true, 30.7, CKnob::DragRadial}, {true, 31, CKnob::DragNone}};
  for (const Case& c : cases) {
    buildKnobs({}, c.radial);
    // The 200 degree angle keeps the press off the axes, so only its distance decides the mode.
    const CPoint p = polar(knob(), c.distance, 200);
    ok(move(p.x, p.y));
    ok(press(p.x, p.y));
    EXPECT_EQ(knob()->getDragMode(), c.mode) << c.radial << " " << c.distance;
    EXPECT_EQ(controller()->getIsDragging(), c.mode != CKnob::DragNone) << c.radial << " " << c.distance;
    ok(release(p.x, p.y));
    // After each release the drag mode and the controller's dragging flag must both be cleared
    // before the next case builds afresh.
    EXPECT_EQ(knob()->getDragMode(), CKnob::DragNone);
    EXPECT_FALSE(controller()->getIsDragging());
  }
}

TEST_F(Knobs, ALinearDragMovesTheValueByTheDragFactorAndStopsAtTheEnds) {
  buildKnobs();
  const CPoint c = polar(knob(), 0, 0);
  dragThrough(c, {CPoint(c.x, c.y - 10), CPoint(c.x, c.y - 20)});
  // Starting from 0.25, 20 pixels up at 0.005 per pixel gives 0.35.
  EXPECT_NEAR(value(), 0.35, 1e-9) << "20 pixels up at 0.005 per pixel";
  EXPECT_NEAR(knob()->getShownValue(), 0.35, 1e-9) << "re-read at the release";
  // Down in steps of 5 pixels: the value leaves 0 at 75 pixels (0.35 - 0.375), where the drag
  // stops accumulating; 20 pixels back up are counted from there.
  std::vector<CPoint> steps;
  for (int d = 5; d <= 400; d += 5) steps.emplace_back(c.x, c.y + d);
  // The last point goes back up 20 pixels from 400.
  steps.emplace_back(c.x, c.y + 380);
  dragThrough(c, steps);
  // 0.35 - 0.005 × 55 = 0.075.
  EXPECT_NEAR(value(), 0.35 - 0.005 * 55, 1e-9) << "the movement past 0 is not accumulated";
}

TEST_F(Knobs, TheRadialMappingCoversTheArcAndSnapsInTheDeadZone) {
  buildKnobs({}, true);
  struct Case {
    double degrees;  // on the screen, counter-clockwise from the right
    double expected;
  } cases[] = {{90, 0.507042}, {0, 0.859155}, {179.9, 0.155}, {-179.9, 0.155}, {-90, 0}, {-88, 1}};
  for (const Case& c : cases) {
    const CPoint p = polar(knob(), 25, c.degrees);
    ok(move(p.x, p.y));
    ok(press(p.x, p.y));
    EXPECT_NEAR(value(), c.expected, 2e-3) << c.degrees << ": set at the press";
    ok(release(p.x, p.y));
  }
  // Exactly at the ends of the arc: f = zone-end gives 1, f = zone-start gives 0.
  const CKnob* k = knob();
  for (const auto& [f, expected] : {std::pair<double, double>{0.60, 1.0}, {0.89, 0.0}}) {
    // This is f turned back into a pixel-space angle: f 0.5 points right, and with y growing
    // downwards f 0.6 lies 36 degrees below the right.
    const double a = (f - 0.5) * 2 * M_PI;
    const CPoint p = at(k, k->getPixelCenterX() + 25 * std::cos(a), k->getPixelCenterY() + 25 * std::sin(a));
    ok(move(p.x, p.y));
    ok(press(p.x, p.y));
    EXPECT_NEAR(value(), expected, 1e-3) << f;
    ok(release(p.x, p.y));
  }
}

TEST_F(Knobs, ARadialDragFollowsThePointerAroundTheRing) {
  buildKnobs({}, true);
  const CPoint start = polar(knob(), 25, 90);
  ok(move(start.x, start.y));
  ok(press(start.x, start.y));
  // At 80 pixels the point lies far beyond the outer radius 30.8, yet only the angle counts once a
  // radial drag has begun.
  const CPoint right = polar(knob(), 80, 0);
  ok(move(right.x, right.y));
  EXPECT_NEAR(value(), 0.859155, 1e-3) << "moves outside the ring still steer it";
  ok(release(right.x, right.y));
  EXPECT_EQ(knob()->getDragMode(), CKnob::DragNone);
}

TEST_F(Knobs, TheImageOfAValueRoundsHalvesAwayFromZero) {
  buildKnobs();
  CKnob* k = knob();
  const CImageSet* set = k->getImageSet();
  struct Case {
    double value;
    int image;
  } cases[] = {{0.5, 42}, {42.5 / 84, 43}, {-1, 0}, {-0.2, 0}, {0, 0}, {1, 84}, {1.7, 84}};
  for (const Case& c : cases) {
    setValue(c.value);
    ASSERT_TRUE(k->prepareDraw()) << c.value;
    EXPECT_EQ(k->getDrawData().positionImage, set->getImage(c.image)) << c.value;
    // The base image stays the first image of the set whatever the value.
    EXPECT_EQ(k->getDrawData().baseImage, set->getImage(0));
  }
}

TEST_F(Knobs, AnUnknownRangeDrawsNothing) {
  buildKnobs({knobView("knob", 80, 90, {{"image-set-range", "Missing"}})});
  // A range name the image sets do not know leaves the last index at -1, and prepareDraw then
  // refuses to draw.
  EXPECT_EQ(knob()->getRangeLast(), -1);
  EXPECT_FALSE(knob()->prepareDraw());
}

TEST_F(Knobs, ADoubleClickResetsTheElementAndStartsNoDrag) {
  buildKnobs();
  const CPoint c = polar(knob(), 5, 0);
  CEventParams dbl;
  dbl["is-double-click"] = 1;
  ok(move(c.x, c.y));
  ok(press(c.x, c.y, 'L', dbl));
  // A double-click press resets instead of dragging, so neither the knob nor the controller enters
  // a drag.
  EXPECT_DOUBLE_EQ(value(), 0.5) << "the default";
  EXPECT_EQ(knob()->getDragMode(), CKnob::DragNone);
  EXPECT_FALSE(controller()->getIsDragging());
  ok(release(c.x, c.y));
  EXPECT_DOUBLE_EQ(knob()->getShownValue(), 0.5);
}

TEST_F(Knobs, ANegativeElementDisablesTheKnobAndZeroEnablesAndReloadsIt) {
  buildKnobs();
  CKnob* k = knob();
  ok(k->setAttribute("element", -1, true));
  EXPECT_TRUE(k->getIsDisabled());
  setValue(0.75);
  // While the element is negative, parameter changes do not reach the shown value, the wheel does
  // nothing, and startDrag starts no drag.
  EXPECT_DOUBLE_EQ(k->getShownValue(), 0.25) << "a disabled element follows nothing";
  const CPoint c = polar(k, 0, 0);
  ok(wheel(c, 1));
  EXPECT_DOUBLE_EQ(value(), 0.75) << "the wheel is ignored";
  k->startDrag(true, 35, 33, false, nullptr);
  EXPECT_EQ(k->getDragMode(), CKnob::DragNone);
  EXPECT_FALSE(controller()->getIsDragging());
  ok(k->setAttribute("element", 0, true));
  EXPECT_FALSE(k->getIsDisabled());
  // Setting the element back to 0 re-reads the parameter, picking up the 0.75 set while disabled.
  EXPECT_DOUBLE_EQ(k->getShownValue(), 0.75) << "reloaded";
}

TEST_F(Knobs, TheWheelStepsThroughTheController) {
  buildKnobs();
  const CPoint c = polar(knob(), 0, 0);
  ok(move(c.x, c.y));
  ok(wheel(c, 1));
  // 0.25 plus one wheel step of 0.2 is 0.45.
  EXPECT_NEAR(value(), 0.45, 1e-9) << "one step of the wheel factor 0.2";
  ok(wheel(c, -1, mods(false, false, true)));
  EXPECT_NEAR(value(), 0.45 - 0.2 * globals()->getShiftFactor(), 1e-4) << "a fine step with Shift";
  for (int i = 0; i < 4; ++i) ok(wheel(c, 1));
  // Four more steps would pass 1.0, but the value is held at the top.
  EXPECT_DOUBLE_EQ(value(), 1.0) << "clamped";
}

TEST_F(Knobs, OnlyChangesOfItsElementThatMoveTheValueRedraw) {
  buildKnobs();
  CKnob* k = knob();
  // A first frame clears the redraw flag left by building, so the first check starts clean.
  frame();
  // The lambda reads the redraw flag and then runs a frame, so each check sees only what happened
  // since the last one.
  auto redrawn = [&] {
    const bool dirty = k->getIsRedrawAll();
    frame();
    return dirty;
  };
  ASSERT_FALSE(redrawn());
  ok(k->updateParamState(param(), 1, 3));
  EXPECT_FALSE(redrawn()) << "another element";
  ok(k->updateParamState(param(), 0, 0));
  EXPECT_FALSE(redrawn()) << "the same value";
  // Doubles near 0.25 are about 5.6e-17 apart, so adding 1e-17 leaves the value as it was.
  setValue(0.25 + 1e-17);
  EXPECT_FALSE(redrawn()) << "not more than 2^-52";
  setValue(0.3);
  EXPECT_TRUE(redrawn());
  EXPECT_DOUBLE_EQ(k->getShownValue(), 0.3);
}

TEST_F(Knobs, HoveringShowsTheLabelsOnlyWhileTheSettingIsOn) {
  for (bool show : {true, false}) {
    buildKnobs({}, false, show);
    // The point (200, -80) lies outside the knob, giving a hover-free start before the pointer
    // enters.
    const CPoint outside = at(knob(), 200, -80);
    ok(move(outside.x, outside.y));
    ASSERT_FALSE(labels()->isStateSet(CString("show"))) << show;
    const CPoint c = polar(knob(), 0, 0);
    ok(move(c.x, c.y));
    EXPECT_EQ(labels()->isStateSet(CString("show")), show) << show;
    ok(move(outside.x, outside.y));
    EXPECT_FALSE(labels()->isStateSet(CString("show"))) << show;
  }
}

TEST_F(Knobs, AKnobWithoutItsControllerFailsToBuild) {
  markup::Node view = knobView("knob", 80, 90);
  auto& children = view.children[0].children;
  // This drops the last child of the view's first child. The error expected below names
  // '.ui-param-controller', the object the knob fails to find without it.
  children.pop_back();
  CErrorCode err = loadWindows({labelTemplate(), valueListTemplate(), swatch(), settings(false, true),
                                windowNode("main", 0, 0, 240, 200, {{"palette", "knob"}}, {std::move(view)})});
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to find object '.ui-param-controller'"), std::string::npos) << lines(err);
}

TEST_F(Knobs, AMissingSwatchNamesColourTwoBareAfterTheLogLines) {
  const CErrorCode err = loadWindows({labelTemplate(), valueListTemplate(), settings(false, true),
                                      windowNode("main", 0, 0, 240, 200, {{"palette", "knob"}},
                                                 {knobView("knob", 80, 90, {{"color-swatch", "ui.no-swatch"}})})});
  // A missing swatch does not fail the build: it is logged, and colour 2 is left as a bare "/".
  ASSERT_FALSE(err) << lines(err);
  const std::vector<std::string> logLines = logged();
  EXPECT_NE(std::find(logLines.begin(), logLines.end(), "NULL pointer usage detected!"), logLines.end());
  CViewColors* colors = knob()->getViewColors();
  ASSERT_TRUE(colors);
  EXPECT_EQ(str(colors->getColorName(2)), "/");
  EXPECT_EQ(str(colors->getColorName(1)), "Indicator");
  EXPECT_EQ(str(colors->getColorName(0)), "");
}

TEST_F(Knobs, TheSwatchIndexChoosesColourTwo) {
  buildKnobs({knobView("knob", 80, 90, {{"color-index", "3"}})});
  // Colour index 3 yields the name "/Custom4".
  EXPECT_EQ(str(knob()->getViewColors()->getColorName(2)), "/Custom4");
}

}  // namespace
}  // namespace qen::test
