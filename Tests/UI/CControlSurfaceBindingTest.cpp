// Points bound to interface parameters: counts, the selection parameter, element ranges,
// writing edited points back in runs, linked moves, holding echoes until the unhold timer,
// resets and default points.
#include "ControlSurfaceTestSupport.h"

namespace qen::test {
namespace {

// Fixture for surfaces whose layer points are bound to interface parameters. counted() builds the
// usual surface, layerParam() finds a parameter of its "band" layer, and setCount() drives that
// layer's point count.
class Binding : public ControlSurfaceFixture {
 protected:
  /// A surface whose editable layer "band" counts its points with "ui-param-count" (simple, 4)
  /// and keeps them in "ui-param-x" (bx), "ui-param-y" (by) and "ui-param-sel" (bsel); x holds
  /// 0.1, 0.2, ... 0.8, y 0.5 each.
  CControlSurface* counted(Attributes more = {}) {
    // "unhold-time" becomes the unhold timer's interval, which HeldEchoesWaitForTheUnholdTimer
    // checks as 0.2. "interval-timer-tag" names the timer's template, and
    // AMissingTimerTemplateFails replaces it.
    build({surfaceNode("cs", with({{"unhold-time", "0.2"}, {"interval-timer-tag", "ui:interval-timer"}}, more),
                       {layerNode("band", {{"is-editable", "true"}},
                                  {node("ui:ui-param", "ui-param-count", {{"is-simple-attr", "true"}, {"shared-attribute-value", "4"}}),
                                   bridged("ui-param-x", "bx"), bridged("ui-param-y", "by"), bridged("ui-param-sel", "bsel")})})});
    // bx has eight elements, but the count is 4, so only 0.1 to 0.4 are points at first. Elements
    // 4 to 7 are read as the count grows.
    describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8});
    describe(bridge("by"), 1, "shared::lin", 0, 1, std::vector<double>(8, 0.5));
    // In these tests a selection value of n requests point n - 1 of this layer; for example, 3
    // requests point 2 and 0 requests none.
    describe(bridge("bsel"), 1, "shared::lin", 0, 32, {0});
    return surface();
  }
  CUIParam* layerParam(const char* name) const { return get<CUIParam>(std::string("ui.main.cs.band.") + name); }
  void setCount(const char* value) {
    // The layer rereads its points from the parameters whenever this count changes.
    ASSERT_FALSE(layerParam("ui-param-count")->setAttribute("shared-attribute-value", value, true));
  }
};

TEST_F(Binding, PointsFollowTheirParameters) {
  CControlSurface* cs = counted();
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.1, 0.2, 0.3, 0.4}));
  EXPECT_EQ(xs(cs, 0, true), std::vector<double>(4, 0.5));
  EXPECT_FALSE(cs->layers[0].isInactive);
  // An automation write to element 2 moves point 2 directly.
  uiParam("x")->setAutomationValue(2, CSubDouble(0.35));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[2].x, 0.35);
}

TEST_F(Binding, AGrowingCountLoadsOnlyTheNewPoints) {
  CControlSurface* cs = counted();
  cs->layers[0].points[0].x = 0.99;
  // Growing from 4 to 6 reads only points 4 and 5 from bx. The local edit of point 0 to 0.99
  // survives.
  EXPECT_FALSE(cs->setLayerPointCount(0, 6));
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.99, 0.2, 0.3, 0.4, 0.5, 0.6}));
  cs->layers[0].points[4].x = 0.01;
  // Shrinking lowers pointCount but leaves the slot's data. Point 4 keeps 0.01 while it is out of
  // use.
  EXPECT_FALSE(cs->setLayerPointCount(0, 4));
  EXPECT_EQ(cs->layers[0].pointCount, 4);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[4].x, 0.01) << "the slot stays";
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.99, 0.2, 0.3, 0.4}));
}

TEST_F(Binding, ACountParameterChangeRebuildsTheLayer) {
  CControlSurface* cs = counted();
  // Unlike setLayerPointCount, a change to the count parameter rebuilds the layer. All points are
  // reread, so 6 gives 0.1 to 0.6.
  setCount("6");
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.1, 0.2, 0.3, 0.4, 0.5, 0.6}));
  setCount("2");
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.1, 0.2}));
}

TEST_F(Binding, TheSelectionParameterRequestsTheActivePoint) {
  CControlSurface* cs = counted();
  // The selection only requests point 2 through nextActivePoint and does not make it active.
  layerParam("ui-param-sel")->setRealValue(0, CSubDouble(3.0));
  EXPECT_TRUE(cs->nextActivePoint == CCSPointIndex(0, 2));
  cs->activePoint = CCSPointIndex(1, 0);
  // Clearing the selection leaves alone an active point on another layer (layer 1). It clears only
  // this layer's point, as the next two writes show.
  layerParam("ui-param-sel")->setRealValue(0, CSubDouble(0.0));
  EXPECT_TRUE(cs->activePoint == CCSPointIndex(1, 0)) << "the active point of another layer stays";
  cs->activePoint = CCSPointIndex(0, 1);
  layerParam("ui-param-sel")->setRealValue(0, CSubDouble(1.0));
  layerParam("ui-param-sel")->setRealValue(0, CSubDouble(0.0));
  EXPECT_FALSE(cs->activePoint.isDefined());
}

TEST_F(Binding, ARangeBeyondThePointsReadsTheWholeLayer) {
  CControlSurface* cs = counted();
  setCount("3");
  for (int i = 0; i < 3; ++i) cs->layers[0].points[i].x = 0.9;
  // The range given by 2 and 3 reaches past the three points in use, so all three are reread and
  // every 0.9 is lost.
  EXPECT_FALSE(cs->updateParamState(0, cs->layers[0].paramX, 2, 3));
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.1, 0.2, 0.3}));
  cs->layers[0].points[0].x = 0.9;
  // The range given by 1 and 2 lies inside the points, so point 0 keeps its local 0.9.
  EXPECT_FALSE(cs->updateParamState(0, cs->layers[0].paramX, 1, 2));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, 0.9) << "a range inside reads only itself";
}

TEST_F(Binding, MarkedPointsAreWrittenInRunsOfConsecutiveElements) {
  CControlSurface* cs = counted();
  CChangeTally* changes = changesOf("bx");
  // The points are marked out of order, as 1, 3, 2. Sending still writes them as one run, "1 3":
  // first element 1, three elements.
  for (int point : {1, 3, 2}) {
    cs->layers[0].points[point].x = 0.05 * point;
    cs->updateLayerPoint(CCSPointIndex(0, point));
  }
  EXPECT_FALSE(cs->sendLayerUpdates());
  EXPECT_EQ(changes->seen, std::vector<std::string>({"1 3"}));
  EXPECT_NEAR(groupValues(bridge("bx"), 0)[3], 0.15, 1e-12);
  changes->seen.clear();
  cs->updateLayerPoint(CCSPointIndex(0, 1));
  // Without point 2 the run breaks into "1 1" and "3 1", and the pending set is empty afterwards.
  cs->updateLayerPoint(CCSPointIndex(0, 3));
  EXPECT_FALSE(cs->sendLayerUpdates());
  EXPECT_EQ(changes->seen, std::vector<std::string>({"1 1", "3 1"}));
  EXPECT_EQ(cs->pendingPoints.begin(), cs->pendingPoints.end());
  changes->seen.clear();
  // A marked whole layer takes over the single point. It writes all four points in use as "0 4".
  cs->updateLayer(0);
  cs->updateLayerPoint(CCSPointIndex(0, 2));
  EXPECT_FALSE(cs->sendLayerUpdates());
  EXPECT_EQ(changes->seen, std::vector<std::string>({"0 4"})) << "a whole layer writes every point in use";
}

TEST_F(Binding, LinkedMovesAddToTheParameterAndStayInRange) {
  CControlSurface* cs = counted();
  // Element 1 starts at 0.9, so the move of +0.2 is clamped to the top of the range, 1.0.
  uiParam("x")->setAutomationValue(1, CSubDouble(0.9));
  CCSLinkedChangeStruct& move = cs->linkedChanges.add();
  move.index = CCSPointIndex(0, 1);
  move.dx = 0.2;
  // dy is set but moveY is not, so y stays at 0.5.
  move.dy = 0.3;
  move.moveX = true;
  CCSLinkedChangeStruct& outside = cs->linkedChanges.add();
  // Point 7 lies beyond the four points in use, so its move is dropped and bx element 7 keeps 0.8.
  outside.index = CCSPointIndex(0, 7);
  outside.moveX = true;
  outside.dx = 0.1;
  EXPECT_FALSE(cs->sendLayerUpdates());
  EXPECT_DOUBLE_EQ(groupValues(bridge("bx"), 0)[1], 1.0);
  EXPECT_DOUBLE_EQ(groupValues(bridge("by"), 0)[1], 0.5) << "y does not move";
  EXPECT_DOUBLE_EQ(groupValues(bridge("bx"), 0)[7], 0.8) << "point 7 is not in use";
  EXPECT_EQ(cs->linkedChanges.getItemCount(), 0);
}

TEST_F(Binding, HeldEchoesWaitForTheUnholdTimer) {
  CControlSurface* cs = counted();
  // While held, parameter echoes are kept from the points, so point 1 stays at 0.2.
  cs->holdEditableLayers();
  uiParam("x")->setAutomationValue(1, CSubDouble(0.65));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].x, 0.2) << "held";
  // Unholding does not replay at once. It creates the child "unhold-timer", whose tick replays the
  // held value.
  EXPECT_FALSE(cs->unholdEditableLayers());
  auto* timer = get<CIntervalTimer>("ui.main.cs.unhold-timer");
  ASSERT_TRUE(timer);
  EXPECT_DOUBLE_EQ(timer->getInterval(), 0.2);
  EXPECT_EQ(cs->unholdTimer.get(), timer);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].x, 0.2);
  // Pumps up to twenty times 0.05 seconds, stopping once the surface drops its timer.
  for (int i = 0; i < 20 && cs->unholdTimer.get(); ++i) pumpAfter(0.05);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].x, 0.65) << "replayed by the timer's tick";
  pumpAfter(0.05);
  // One more pump lets the released timer go.
  EXPECT_FALSE(get<CIntervalTimer>("ui.main.cs.unhold-timer"));
}

TEST_F(Binding, ASecondUnholdEndsThePendingHoldFirst) {
  CControlSurface* cs = counted();
  cs->holdEditableLayers();
  // The first hold ends, but its timer is still pending.
  EXPECT_FALSE(cs->unholdEditableLayers());
  uiParam("x")->setAutomationValue(1, CSubDouble(0.65));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].x, 0.2);
  // A second unhold ends that pending hold at once, replaying 0.65, and starts a new timer. The
  // surface then has two children: the layer and that timer.
  EXPECT_FALSE(cs->unholdEditableLayers());
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].x, 0.65);
  ASSERT_TRUE(cs->unholdTimer.get());
  EXPECT_EQ(cs->getChilds().getItemCount(), 2) << "the layer and the new timer";
}

TEST_F(Binding, AnEditRightAfterTheTickKeepsItsOwnTimer) {
  CControlSurface* cs = counted();
  cs->holdEditableLayers();
  EXPECT_FALSE(cs->unholdEditableLayers());
  auto* first = get<CIntervalTimer>("ui.main.cs.unhold-timer");
  // The tick ends the hold and hands its timer to a bridged release; a new edit ends before
  // the release is delivered.
  CErrorCode err = cs->runEvent("unhold-timer");
  ASSERT_FALSE(err) << lines(err);
  EXPECT_TRUE(get<CIntervalTimer>("ui.main.cs.unhold-timer")) << "still there until the bridge runs";
  // A new hold and unhold start before the old timer's release is delivered, so they create a
  // second timer.
  cs->holdEditableLayers();
  EXPECT_FALSE(cs->unholdEditableLayers());
  CObject* second = cs->unholdTimer.get();
  ASSERT_TRUE(second);
  EXPECT_NE(second, static_cast<CObject*>(first));
  // The old timer's release arrives here. It must not clear unholdTimer, which now points to the
  // second timer.
  pumpAfter(0.01);
  EXPECT_FALSE(get<CIntervalTimer>("ui.main.cs.unhold-timer"));
  EXPECT_EQ(cs->unholdTimer.get(), second) << "the new timer survives the old one's release";
  uiParam("x")->setAutomationValue(1, CSubDouble(0.65));
  for (int i = 0; i < 20 && cs->unholdTimer.get(); ++i) pumpAfter(0.05);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].x, 0.65) << "and ends the hold";
}

TEST_F(Binding, AMissingTimerTemplateFails) {
  CControlSurface* cs = counted({{"interval-timer-tag", "ui:no-such-timer"}});
  // The error text names the missing tag, and the surface keeps no timer.
  CErrorCode err = cs->unholdEditableLayers();
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("ui:no-such-timer"), std::string::npos) << lines(err);
  EXPECT_FALSE(cs->unholdTimer.get());
}

TEST_F(Binding, ResettingASliderWorksInSliderModeOnly) {
  build({surfaceNode("cs", {},
                     {layerNode("group", {{"point-count", "1"}, {"is-balanced", "true"}, {"is-fixed-y", "true"}, {"is-editable", "true"}},
                                {simple("ui-param-x", "0.5")}),
                      layerNode("linked", {{"point-count", "1"}, {"is-editable", "true"}}, {simple("ui-param-x", "0.5")})})});
  CControlSurface* cs = surface();
  // Links layer 0 to the "linked" layer, so a reset of layer 0 also resets its partner.
  cs->layers[0].linkedLayer = CString("linked");
  for (const char* layer : {"group", "linked"})
    ASSERT_FALSE(get<CUIParam>(std::string("ui.main.cs.") + layer + ".ui-param-x")->setAttribute("shared-attribute-value", "0.8", true));
  addDrawPoint(cs, CCSPointIndex(0, 0), 20, 20);
  cs->hoveredPoints.add(CCSPointIndex(0, 0));
  // Outside slider mode the reset does nothing: the point stays at 0.8 and the hovered point
  // stays.
  cs->resetSliderAt(20, 20, true);
  EXPECT_EQ(cs->hoveredPoints.getItemCount(), 1) << "not even the hover changes";
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, 0.8);
  cs->isSliderMode = true;
  // In slider mode the point at 20,20 is reset, its hover is cleared, and the linked layer's point
  // goes back to 0.5 too.
  cs->resetSliderAt(20, 20, true);
  EXPECT_EQ(cs->hoveredPoints.getItemCount(), 0);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].x, 0.5) << "back to its default";
  EXPECT_DOUBLE_EQ(cs->layers[1].points[0].x, 0.5) << "and its partner";
}

TEST_F(Binding, ALayerWithoutADescriptionShowsNoDefaultPoints) {
  build({surfaceNode("cs", {{"is-simple-xy-param-mode", "true"}}, {layerNode("xy", {}, {bridged("ui-param-xy", "bx")})})});
  CControlSurface* cs = surface();
  // With no description yet, reading the XY parameter is no error, but the layer gets no points
  // and no default points are shown.
  EXPECT_FALSE(cs->updateParamState(0, cs->layers[0].paramXY, 0, 0));
  EXPECT_FALSE(cs->isShowingDefaultPoints);
  EXPECT_EQ(cs->layers[0].pointCount, 0);
}

TEST_F(Binding, AnEmptySimpleXYLayerShowsTheFirstDefaultListUntilWritten) {
  build({surfaceNode("cs", {{"is-simple-xy-param-mode", "true"}}, {layerNode("xy", {}, {bridged("ui-param-xy", "bx")})})});
  CControlSurface* cs = surface();
  // The XY values come as x,y pairs. The non-empty default list 0.2, 0.3, 0.7, 0.6 gives the two
  // points (0.2, 0.3) and (0.7, 0.6).
  describe(bridge("bx"), 2, "shared::lin", 0, 1, {}, {}, false, {{}, {0.2, 0.3, 0.7, 0.6}});
  EXPECT_FALSE(cs->updateParamState(0, cs->layers[0].paramXY, 0, 0));
  EXPECT_TRUE(cs->isShowingDefaultPoints);
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.2, 0.7}));
  EXPECT_EQ(xs(cs, 0, true), std::vector<double>({0.3, 0.6}));
  // Marking one point while defaults are shown marks the whole layer. Sending then writes all four
  // default values and ends the default display.
  cs->updateLayerPoint(CCSPointIndex(0, 1));
  EXPECT_TRUE(cs->pendingLayers.findNode(0)) << "the whole layer is marked";
  EXPECT_FALSE(cs->sendLayerUpdates());
  EXPECT_EQ(groupValues(bridge("bx"), 0), std::vector<double>({0.2, 0.3, 0.7, 0.6}));
  EXPECT_FALSE(cs->isShowingDefaultPoints);
}

TEST_F(Binding, FlagParametersSetTheLayerFlags) {
  build({surfaceNode("cs", {},
                     {layerNode("band", {{"point-count", "2"}, {"is-editable", "true"}},
                                {simple("ui-param-freeform-drawing", "0"), simple("ui-param-hide-points", "0")})})});
  CControlSurface* cs = surface();
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  // 0.6 turns freeform drawing on, and the selected point stays selected.
  ASSERT_FALSE(get<CUIParam>("ui.main.cs.band.ui-param-freeform-drawing")->setAttribute("shared-attribute-value", "0.6", true));
  EXPECT_TRUE(cs->layers[0].isFreeformDrawing);
  EXPECT_EQ(cs->selection->selectedPoints.getItemCount(), 1);
  // Hiding the points also deselects them.
  ASSERT_FALSE(get<CUIParam>("ui.main.cs.band.ui-param-hide-points")->setAttribute("shared-attribute-value", "1", true));
  EXPECT_TRUE(cs->layers[0].arePointsHidden);
  EXPECT_EQ(cs->selection->selectedPoints.getItemCount(), 0) << "hidden points are deselected";
}

TEST_F(Binding, TheCurrentLayersPositionParameterNamesTheSelectionKey) {
  CControlSurface* cs = counted();
  // The key names group 0 and the bridge "ui.bx" of the layer's x parameter.
  EXPECT_EQ(str(cs->selectionKey), "Group=0,Bridge=ui.bx");
}

}  // namespace
}  // namespace qen::test
