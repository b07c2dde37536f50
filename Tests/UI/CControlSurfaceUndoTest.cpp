// Point insertions and deletions of a control surface bound to audio parameters make one undo
// entry each, named after the edit; a sweep's temporary point makes none. The module's creators
// make surfaces, their layers and fixed points.
#include "SurfaceOnAudioTestSupport.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfo.h"

namespace qen::test {
namespace {

class SurfaceUndo : public SurfaceOnAudioFixture {
 protected:
  void SetUp() override {
    SurfaceOnAudioFixture::SetUp();
    for (const char* name : {"px", "py"}) {
      CAudioParamInfo& info = named(floatInfo((std::string("plugin.") + name).c_str(), "10,20,30,40"), name);
      info.storageInfo.isSingleGroup = true;
      info.defaultStorage.setInfo(info.storageInfo);
      info.defaultStorage.setElements(
          Change(CAudioParamStorage::NewLayoutGroup, 0, {10, 20, 30, 40}, true, info.storageInfo));
      define((std::string("plugin.") + name).c_str(), info);
      bridge(name, (std::string("plugin.") + name).c_str());
    }
    // A surface is a view: here the root view of its own, beside the shared window data.
    makeNeighbours();
    cs = makeSurface({{"interface-client", "^interface-client"}});
    ASSERT_TRUE(cs);
    CControlSurfaceLayer* layer = makeLayer(cs, "band", {{"is-editable", "true"}});
    ASSERT_TRUE(layer);
    param(layer, "ui-param-count", {{"is-simple-attr", "true"}, {"shared-attribute-value", "2"}});
    param(layer, "ui-param-x", {{"bridge", "^^^px"}});
    param(layer, "ui-param-y", {{"bridge", "^^^py"}});
    settleSurface(cs);
  }

  CControlSurface* cs = nullptr;
};

TEST_F(SurfaceUndo, InsertionsAndDeletionsAreOneEntryEach) {
  ASSERT_EQ(cs->layers[0].pointCount, 2);
  const std::size_t before = historyNames().size();
  CErrorCode err = cs->insertPointAt(0, 50, 50, false, -1);
  ASSERT_FALSE(err) << lines(err);
  settle();
  EXPECT_EQ(cs->layers[0].pointCount, 3);
  ASSERT_EQ(historyNames().size(), before + 1);
  EXPECT_EQ(historyNames().back(), "Control point add");

  err = cs->deletePoint(CCSPointIndex(0, 0), false, -1);
  ASSERT_FALSE(err) << lines(err);
  settle();
  EXPECT_EQ(cs->layers[0].pointCount, 2);
  ASSERT_EQ(historyNames().size(), before + 2);
  EXPECT_EQ(historyNames().back(), "Control point remove");
}

TEST_F(SurfaceUndo, ADragOfOnePointIsOneEntry) {
  CHIDInfo* input = cs->getHIDInfo();
  ASSERT_TRUE(input);
  // Point 0 (x 10, y 10 of 40) drawn where the plot puts it.
  CCSDrawPoint& drawn = cs->drawPoints.add();
  drawn.index = CCSPointIndex(0, 0);
  drawn.x = cs->layers[0].points[0].x * 100;
  drawn.y = 100 - cs->layers[0].points[0].y * 100;
  drawn.hitLeft = drawn.x - 5;
  drawn.hitTop = drawn.y - 5;
  drawn.hitWidth = drawn.hitHeight = 10;
  const double before = cs->layers[0].points[0].x;
  const std::size_t entries = historyNames().size();
  input->mousePos = input->lastEventPos = CPoint(200, 100);
  auto at = [](double x, double y, bool isButtonL) {
    CEventParams params;
    params[CString("x")] = x;
    params[CString("y")] = y;
    if (isButtonL) params[CString("is-button-l")] = 1;
    return params;
  };
  CEventParams press = at(drawn.x, drawn.y, false);
  CErrorCode err = cs->onMousePress(press);
  ASSERT_FALSE(err) << lines(err);
  input->mousePos = input->lastEventPos = CPoint(210, 100);
  CEventParams move = at(drawn.x + 10, drawn.y, true);
  err = cs->onMouseMove(move);
  ASSERT_FALSE(err) << lines(err);
  CEventParams release = at(drawn.x + 10, drawn.y, false);
  // This window-less surface has no run-time template for the unhold timer, so the release's
  // last step (holding echoes back) fails; the entry is made before it.
  err = cs->onMouseRelease(release);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Run-time template"), std::string::npos) << lines(err);
  // The handler stops at the failure with the flags of its earlier steps as they are.
  EXPECT_FALSE(cs->isPressed);
  EXPECT_FALSE(cs->isDraggingPoints);
  settle();
  EXPECT_GT(cs->layers[0].points[0].x, before);
  ASSERT_EQ(historyNames().size(), entries + 1);
  EXPECT_EQ(historyNames().back(), "Control point position change");
}

TEST_F(SurfaceUndo, ACtrlDoubleClickResetsTheSelectedPointsHeightsAndItsReleaseChangesNothing) {
  CUIParam* heights = cs->layers[0].paramY;
  ASSERT_TRUE(heights);
  const double defaults[2] = {cs->layers[0].points[0].y, cs->layers[0].points[1].y};
  for (int i = 0; i < 2; ++i) heights->setAutomationValue(i, CSubDouble(0.9));
  settle();
  ASSERT_NE(cs->layers[0].points[1].y, defaults[1]);
  const double changed = cs->layers[0].points[0].y;
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  const std::size_t entries = historyNames().size();
  CEventParams press;
  press[CString("x")] = 70;
  press[CString("y")] = 70;
  press[CString("is-double-click")] = 1;
  press[CString("is-ctrl")] = 1;
  CErrorCode err = cs->onMousePress(press);
  ASSERT_FALSE(err) << lines(err);
  settle();
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].y, defaults[1]);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].y, changed) << "not selected";
  EXPECT_EQ(historyNames().size(), entries + 1);
  EXPECT_TRUE(cs->isIgnoreRelease);
  EXPECT_FALSE(cs->isPressed);
  CEventParams release;
  release[CString("x")] = 70;
  release[CString("y")] = 70;
  // The release returns before its last step, which this window-less surface could not take.
  err = cs->onMouseRelease(release);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_FALSE(cs->isIgnoreRelease);
  EXPECT_EQ(cs->selection->getSelectedPointCount(false), 1) << "the release changed nothing";
  settle();
  EXPECT_EQ(historyNames().size(), entries + 1);
}

TEST_F(SurfaceUndo, ASweepPointRegistersNoUndo) {
  CErrorCode err = cs->insertPointAt(0, 50, 50, true, -1);
  ASSERT_FALSE(err) << lines(err);
  settle();
  err = cs->deletePoint(CCSPointIndex(0, 2), true, -1);
  ASSERT_FALSE(err) << lines(err);
  settle();
  for (const std::string& name : historyNames()) {
    EXPECT_NE(name, "Control point add");
    EXPECT_NE(name, "Control point remove");
  }
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST(ControlSurfaceCreators, TheModuleCreatesSurfacesLayersAndFixedPoints) {
  EXPECT_TRUE(moduleCreates<CControlSurface>("ui:control-surface"));
  EXPECT_TRUE(moduleCreates<CControlSurfaceLayer>("ui:control-surface-layer"));
  EXPECT_TRUE(moduleCreates<CObject>("ui:cs-point"));
}

}  // namespace
}  // namespace qen::test

namespace qen::test {
namespace {

TEST_F(SurfaceUndo, EachWheelStepOnASliderIsOneCombinableEntry) {
  addCreator("ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
  auto* settings = make<CGlobalSettings>(ui, "ui:global-settings", "global-settings");
  ASSERT_FALSE(settings->setAttribute("mouse-wheel-precision", 0.0, true));
  cs->isSliderMode = true;
  cs->hoveredCaptionPoint = CCSPointIndex(0, 0);
  const double before = cs->layers[0].points[0].x;
  const std::size_t entries = historyNames().size();
  CEventParams step;
  step[CString("delta")] = 1;
  CErrorCode err = cs->onMouseWheel(step);
  ASSERT_FALSE(err) << lines(err);
  settle();
  EXPECT_GT(cs->layers[0].points[0].x, before);
  ASSERT_EQ(historyNames().size(), entries + 1);
  err = cs->onMouseWheel(step);
  ASSERT_FALSE(err) << lines(err);
  settle();
  EXPECT_EQ(historyNames().size(), entries + 1) << "the second step joins the first";
}

TEST_F(SurfaceUndo, ARightButtonStrokeIsOneEntryAtTheRelease) {
  cs->isFreehandModeAllowed = true;
  cs->freehandRightButtonDelta = 3;
  cs->layers[0].isVertical = true;  // the stroke sets the heights of the points it crosses
  CCSDrawPoint& drawn = cs->drawPoints.add();
  drawn.index = CCSPointIndex(0, 0);
  drawn.x = cs->layers[0].points[0].x * 100;
  drawn.y = 100 - cs->layers[0].points[0].y * 100;
  const std::size_t entries = historyNames().size();
  auto at = [](double x, double y) {
    CEventParams params;
    params[CString("x")] = x;
    params[CString("y")] = y;
    return params;
  };
  CEventParams press = at(drawn.x, 20);
  CErrorCode err = cs->onMousePressR(press);
  ASSERT_FALSE(err) << lines(err);
  CEventParams move = at(drawn.x, 40);
  err = cs->onMouseMove(move);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].y, 0.6);
  settle();
  EXPECT_EQ(historyNames().size(), entries) << "nothing before the release";
  CEventParams release = at(drawn.x, 40);
  // As in the drag above, the window-less surface cannot hold echoes back after the entry.
  err = cs->onMouseReleaseR(release);
  ASSERT_TRUE(err);
  settle();
  ASSERT_EQ(historyNames().size(), entries + 1);
  EXPECT_EQ(historyNames().back(), "Control point position change");
}

}  // namespace
}  // namespace qen::test
