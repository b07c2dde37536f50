// The right button on a control surface: copying the frequency under the cursor to the
// clipboard with a notification that goes at its timer's first tick, freehand strokes, the
// point popup and the selection of the whole layer by a click on empty space.
#include "Core/CClipboard.h"
#include "SurfaceGestureTestSupport.h"

namespace qen::test {
namespace {

class RightButton : public SurfaceGestures {
 protected:
  void SetUp() override {
    SurfaceGestures::SetUp();
    addCreator("core:object", &CObject::create, &CObject::registerHandlers);
  }
  /// A surface that copies frequencies (the attributes more), its notifications made under
  /// "ui.notes" from a template whose timer "timer" ticks ten times a second.
  CControlSurface* copying(Attributes more = {}) {
    CControlSurface* cs = withPoints(
        with({{"copy-freq-to-clipboard", "true"}, {"freq-notify-parent", "ui.notes"}, {"freq-notify-tag", "test:note"}},
             more),
        {},
        {node("core:object", "notes"),
         markup::Node{"template", "test:note", {}, {node("ui:update-timer", "timer", {{"fps", "10"}})}, true, "core:object"}});
    CClipboard::setText(CString("before"));
    return cs;
  }
  /// Right-presses with the pointer at x of the surface's drawing area.
  CErrorCode pressAt(CControlSurface* cs, double x) {
    const CPoint origin = rendererOf("ui.main")->getWindowActualOrigin();
    const CRectangle& total = cs->getViewArea()->getTotalArea();
    pointAt(origin.x + total.x + x, origin.y + total.y + 50);
    CEventParams press = mouseParams(x, 50);
    return cs->onMousePressR(press);
  }
  static std::string clipboard() {
    CString text;
    CClipboard::getText(text);
    return str(text);
  }
  CObject* note() const { return root->findObject("ui.notes.freq-notify"); }
};

TEST_F(RightButton, WithoutARangeTheCopiedFrequencyIsOne) {
  CControlSurface* cs = copying();
  CErrorCode err = pressAt(cs, 120);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(clipboard(), "1.00");
  EXPECT_FALSE(cs->isRightButtonHeld);
  EXPECT_TRUE(selected(cs).empty()) << "nothing else happens";
}

TEST_F(RightButton, TheCopiedFrequencyIsTheLayersRangeAtTheCursorInHundredths) {
  addCreator("test:range", &CMinMax::create, &CMinMax::registerHandlers);
  CControlSurface* cs = copying();
  CMinMax* range = nullptr;
  ASSERT_FALSE(root->findObject("ui")->createChild(range, "test:range", "range", false));
  setLimits(range, 20, 220);
  cs->layers[0].minMaxX.bind(cs, range->getFullName(), CString(), nullptr, CString());
  // 99.5 pixels of the 199 the plot spans: the middle of the range, 120.
  CErrorCode err = pressAt(cs, 99.5);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(clipboard(), "120.00");
  err = pressAt(cs, 39.8);  // t = 0.2: 60
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(clipboard(), "60.00");
}

TEST_F(RightButton, AnEmptyOrUnknownNotificationParentFailsAfterTheCopy) {
  struct Case {
    const char* parent;
    const char* message;
  } cases[] = {{"", "Object name attribute 'freq-notify-parent' cannot be empty."},
               {"ui.nowhere", "Name attribute 'freq-notify-parent' refers to a non-existent object 'ui.nowhere'"}};
  for (const Case& c : cases) {
    CControlSurface* cs = copying({{"freq-notify-parent", c.parent}});
    CErrorCode err = pressAt(cs, 120);
    ASSERT_TRUE(err) << c.parent;
    EXPECT_NE(lines(err).find(c.message), std::string::npos) << lines(err);
    EXPECT_EQ(clipboard(), "1.00");
  }
}

TEST_F(RightButton, TheNotificationGoesAtItsTimersFirstTickAndASecondCopyReplacesIt) {
  CControlSurface* cs = copying();
  ASSERT_FALSE(pressAt(cs, 120));
  ASSERT_TRUE(note());
  ASSERT_FALSE(note()->setAttribute("first", 1, true));
  ASSERT_FALSE(pressAt(cs, 130));
  ASSERT_TRUE(note());
  EXPECT_FALSE(note()->findAttribute("first")) << "the first notification was replaced";
  EXPECT_EQ(root->findObject("ui.notes")->getChilds().getItemCount(), 1);
  for (int i = 0; i < 3 && note(); ++i) pumpAfter(0.1);
  EXPECT_FALSE(note()) << "gone at the timer's tick";
  EXPECT_FALSE(cs->freqNotifyWindow.get());
}

TEST_F(RightButton, ANotificationItsParentReleasedIsNeverTouched) {
  CControlSurface* cs = copying();
  ASSERT_FALSE(pressAt(cs, 120));
  ASSERT_TRUE(note());
  note()->release();
  ASSERT_FALSE(cs->onFreqNotifyTimer());
  ASSERT_FALSE(pressAt(cs, 120));
  EXPECT_TRUE(note()) << "the next copy shows its own";
}

TEST_F(RightButton, WithFreehandAllowedTheRightButtonDrawsAcrossTheColumns) {
  CControlSurface* cs = withPoints({{"is-freehand-mode-allowed", "true"}});
  cs->layers[0].isVertical = true;  // points side by side, their heights drawn
  CEventParams press = mouseParams(95, 20);
  ASSERT_FALSE(cs->onMousePressR(press));
  EXPECT_TRUE(cs->isFreehandDrawing);
  EXPECT_FALSE(cs->hoveredPoint.isDefined());
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].y, 0.5) << "a stroke shorter than the delta changes nothing";
  CEventParams move = mouseParams(100, 30, {{"is-button-r", "true"}});
  ASSERT_FALSE(cs->onMouseMove(move));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].y, 0.7);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].y, 0.5);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[2].y, 0.5);
  CEventParams release = mouseParams(100, 30);
  CErrorCode err = cs->onMouseReleaseR(release);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_FALSE(cs->isFreehandDrawing);
  EXPECT_TRUE(selected(cs).empty()) << "a stroke selects nothing";
}

// The popup itself lists filter types; a layer without them opens none (the popup's own tests
// cover the opening).
TEST_F(RightButton, WithoutFreehandThePressStartsNoStrokeAndALayerWithoutFilterTypesOpensNoPopup) {
  CControlSurface* cs = withPoints({{"is-freehand-mode-allowed", "false"}});
  CEventParams press = mouseParams(100, 50);
  ASSERT_FALSE(cs->onMousePressR(press));
  EXPECT_FALSE(cs->isFreehandDrawing);
  EXPECT_FALSE(cs->isPopupShown);
}

TEST_F(RightButton, AClickOnEmptySpaceSelectsTheWholeCurrentLayer) {
  struct Case {
    double strokeLength;
    bool isSliderMode;
    std::vector<std::string> selection;
  } cases[] = {{2, false, {"0:0", "0:1", "0:2"}}, {10, false, {}}, {2, true, {}}};
  for (const Case& c : cases) {
    CControlSurface* cs = withPoints({{"is-freehand-mode-allowed", "true"}});
    cs->isSliderMode = c.isSliderMode;
    CEventParams press = mouseParams(60, 80);
    ASSERT_FALSE(cs->onMousePressR(press));
    CEventParams move = mouseParams(60 + c.strokeLength, 80, {{"is-button-r", "true"}});
    ASSERT_FALSE(cs->onMouseMove(move));
    CEventParams release = mouseParams(60 + c.strokeLength, 80);
    CErrorCode err = cs->onMouseReleaseR(release);
    ASSERT_FALSE(err) << lines(err);
    EXPECT_EQ(selected(cs), c.selection) << c.strokeLength << " " << c.isSliderMode;
  }
}

}  // namespace
}  // namespace qen::test
