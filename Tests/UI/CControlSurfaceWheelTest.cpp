// The wheel over a control surface steps the bandwidth of the hovered point (during a press of
// every selected point) or, in simple XY mode, the height of the point under it, always within
// 0..1; the extra mouse buttons step the hovered point's filter mode round its list.
#include "SurfaceGestureTestSupport.h"
#include "UI/CValueList.h"

namespace qen::test {
namespace {

using Wheel = SurfaceGestures;

// The hovered point is the target even though another point is selected. Its bandwidth starts at
// 0.5, so one step up gives 0.5 + 0.2 = 0.7. After the step the selection is empty.
TEST_F(Wheel, AStepChangesTheHoveredPointsBandwidthAndMakesItTheActivePoint) {
  CControlSurface* cs = withPoints();
  // Pinning the default factor at 0.2 makes the expected 0.7 in this test a fixed number.
  ASSERT_DOUBLE_EQ(settings()->getWheelFactor(), 0.2);
  cs->selection->selectPoint(CCSPointIndex(0, 2), true);
  cs->hoveredPoint = CCSPointIndex(0, 1);
  CEventParams step = wheel(1);
  CErrorCode err = cs->onMouseWheel(step);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].bw, 0.5 + settings()->getWheelFactor());
  EXPECT_DOUBLE_EQ(cs->layers[0].points[2].bw, 0.5) << "the selected point is not the target";
  EXPECT_TRUE(selected(cs).empty()) << "the selection is cleared";
  EXPECT_DOUBLE_EQ(selValue(), 2) << "the hovered point is requested as the active point";
}

TEST_F(Wheel, StepsStayInsideTheRangeAndShiftScalesThem) {
  struct Case {
    double start, delta;
    bool isShift;
  } cases[] = {{0.95, 1, false}, {0.05, -1, false}, {0.5, -1, true}, {0.5, 2, false}};
  for (const Case& c : cases) {
    CControlSurface* cs = withPoints();
    // withPoints builds a new surface for each case, so the precision is set again each time. A
    // false error code means the attribute was accepted.
    ASSERT_FALSE(settings()->setAttribute("shift-key-precision", 0.5, true));
    const double factor = c.isShift ? settings()->getShiftFactor() : 1.0;
    // The expected value uses the same formula as the code under test: start + delta × (shift
    // factor or 1) × wheel factor, held inside 0..1.
    const double expected = std::min(1.0, std::max(0.0, c.start + c.delta * factor * settings()->getWheelFactor()));
    cs->layers[0].points[0].bw = c.start;
    cs->hoveredPoint = CCSPointIndex(0, 0);
    CEventParams step = wheel(c.delta, 0, 0, c.isShift);
    ASSERT_FALSE(cs->onMouseWheel(step));
    EXPECT_DOUBLE_EQ(cs->layers[0].points[0].bw, expected) << c.start << " " << c.delta << " " << c.isShift;
  }
}

// While a button is held, the step goes to every selected point (0 and 2) instead of the hovered
// point 1. The selection stays as it was.
TEST_F(Wheel, DuringAPressEverySelectedPointStepsAndTheSelectionStays) {
  CControlSurface* cs = withPoints();
  cs->selection->selectPoint(CCSPointIndex(0, 0), true);
  cs->selection->selectPoint(CCSPointIndex(0, 2), true);
  cs->hoveredPoint = CCSPointIndex(0, 1);
  // The flag is set directly, so the held button is simulated without a press event.
  cs->isPressed = true;
  CEventParams step = wheel(-1);
  ASSERT_FALSE(cs->onMouseWheel(step));
  const double lowered = 0.5 - settings()->getWheelFactor();
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].bw, lowered);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].bw, 0.5);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[2].bw, lowered);
  // selected() names each point as "layer:index".
  EXPECT_EQ(selected(cs), std::vector<std::string>({"0:0", "0:2"}));
}

// In simple XY mode the target is found from the event position, not from hoveredPoint. Only y
// moves: x and bandwidth stay at 0.5.
TEST_F(Wheel, InSimpleXYModeThePointUnderTheWheelChangesItsHeight) {
  CControlSurface* cs = withPoints({{"is-simple-xy-param-mode", "true"}});
  CEventParams step = wheel(1, 101, 80);
  ASSERT_FALSE(cs->onMouseWheel(step));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].y, 0.5 + settings()->getWheelFactor());
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].x, 0.5);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].bw, 0.5);
  // The same event is sent again with the button held. In this mode a held button makes the wheel
  // do nothing.
  cs->isPressed = true;
  ASSERT_FALSE(cs->onMouseWheel(step));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].y, 0.5 + settings()->getWheelFactor()) << "nothing while pressed";
}

// Adds a filter-mode parameter and a value list to the points of withPoints, so that the extra
// mouse buttons have a mode to step.
class ExtraButtons : public SurfaceGestures {
 protected:
  /// The points of withPoints with the filter-mode parameter "fm" (0..3) of point 0 and a list
  /// of four modes.
  CControlSurface* withModes() {
    // The creator must be registered before withPoints builds the tree that contains a node of
    // this tag.
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    CControlSurface* cs = withPoints({}, {}, {node("ui:value-list-manual", "modes")});
    CStructArray<CString, 32> modes;
    // The four names give modes 0..3, which matches simple-max-value 3 on the parameter below.
    for (const char* mode : {"Off", "Peaking", "Low shelf", "High shelf"}) modes.add() = CString(mode);
    EXPECT_FALSE(get<CValueList>("ui.modes")->setValues(modes));
    CEventParams attributes;
    attributes[CString("is-simple-attr")] = "true";
    attributes[CString("simple-max-value")] = "3";
    CUIParam* mode = nullptr;
    CErrorCode err = root->findObject("ui.params")->createChild(mode, "ui:ui-param", "fm", false, &attributes);
    EXPECT_FALSE(err) << lines(err);
    // Layer 0 finds its mode parameter directly and its list by path. Point 0 is hovered, so the
    // button test has a target.
    cs->layers[0].paramFilterMode = mode;
    cs->layers[0].filterModeValueList = CString("ui.modes");
    cs->hoveredPoint = CCSPointIndex(0, 0);
    return cs;
  }
  static CEventParams xbutton(int button) {
    CEventParams params;
    params[CString("xbutton")] = button;
    return params;
  }
};

// Button 1 steps up and button 2 steps down. Each wraps around at the ends: 3 goes to 0 and 0 goes
// to 3. Any other button (5 here) leaves the mode as it was, and the call still succeeds.
TEST_F(ExtraButtons, StepTheHoveredPointsFilterModeAndWrapAtBothEnds) {
  struct Case {
    double from;
    int button;
    double to;
  } cases[] = {{1, 1, 2}, {3, 1, 0}, {0, 2, 3}, {2, 2, 1}, {2, 5, 2}};
  for (const Case& c : cases) {
    CControlSurface* cs = withModes();
    CUIParam* mode = cs->layers[0].paramFilterMode;
    mode->setRealValue(0, CSubDouble(c.from), -1);
    CEventParams params = xbutton(c.button);
    ASSERT_FALSE(cs->onMouseXButtonRelease(params));
    EXPECT_DOUBLE_EQ(double(mode->getRealValue(0, -1)), c.to) << c.from << " button " << c.button;
  }
}

// With no hovered point there is no target. The release still returns no error and the mode stays
// at 1.
TEST_F(ExtraButtons, DoNothingWithoutAHoveredPoint) {
  CControlSurface* cs = withModes();
  CUIParam* mode = cs->layers[0].paramFilterMode;
  mode->setRealValue(0, CSubDouble(1.0), -1);
  cs->hoveredPoint = cs->undefinedPoint;
  CEventParams params = xbutton(1);
  ASSERT_FALSE(cs->onMouseXButtonRelease(params));
  EXPECT_DOUBLE_EQ(double(mode->getRealValue(0, -1)), 1);
}

}  // namespace
}  // namespace qen::test
