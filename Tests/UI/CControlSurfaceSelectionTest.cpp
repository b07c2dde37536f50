// The control surface's selection: clicks on points and segments, selectable layers, the active
// point and its selection parameter, stepping through points, scaling permission (also as the
// drag controller asks it) and the selection contexts.
#include "ControlSurfaceTestSupport.h"

namespace qen::test {
namespace {

// Fixture on a surface whose only layer holds three drawn points, two of them 0.5 pixels apart,
// plus a selection parameter whose value is the active point's index plus one, with 0 for none.
class Selection : public ControlSurfaceFixture {
 protected:
  /// A surface whose layer 0 has three points drawn at x 30, 10.2 and 10.7 (y 50) and the
  /// selection parameter "sel" (0..32, value 0).
  CControlSurface* withPoints(Attributes more = {}) {
    build({surfaceNode("cs", std::move(more))});
    CControlSurface* cs = surface();
    describe(bridge("bsel"), 1, "shared::lin", 0, 32, {0});
    const int layer = addLayerWith(cs, "band", {{0.5, 0.5}, {0.1, 0.5}, {0.2, 0.5}});
    cs->layers[layer].paramSel = uiParam("sel");
    addDrawPoint(cs, CCSPointIndex(layer, 0), 30, 50);
    addDrawPoint(cs, CCSPointIndex(layer, 1), 10.2, 50, 0.2);
    addDrawPoint(cs, CCSPointIndex(layer, 2), 10.7, 50, 0.2);
    return cs;
  }
  double selValue() { return uiParam("sel")->getRealValue(0, -1); }
  // Formats each entry as layer:point, in list order, so lists compare as plain strings.
  static std::vector<std::string> listed(const CControlSurfaceSelection::CPointList& list) {
    std::vector<std::string> result;
    for (int i = 0; i < list.getItemCount(); ++i)
      result.push_back(std::to_string(list[i].layer) + ":" + std::to_string(list[i].point));
    return result;
  }
  using Points = std::vector<std::string>;
};

TEST_F(Selection, TogglingTheActivePointReleasesItsSelectionParameter) {
  CControlSurface* cs = withPoints();
  CControlSurfaceSelection* sel = cs->selection;
  // A click on point 0 selects it, records it as clicked and requests it as active, so sel reads 0
  // + 1 = 1.
  EXPECT_FALSE(sel->selectPointAt(30, 50, false, true));
  EXPECT_EQ(listed(sel->selectedPoints), Points({"0:0"}));
  EXPECT_EQ(listed(sel->clickedPoints), Points({"0:0"}));
  EXPECT_DOUBLE_EQ(selValue(), 1) << "the point is requested as the active point";
  cs->activePoint = CCSPointIndex(0, 0);
  // With point 0 active and the third argument true, the same click deselects it and sel drops to
  // 0.
  EXPECT_FALSE(sel->selectPointAt(30, 50, true, true));
  EXPECT_TRUE(sel->selectedPoints.getItemCount() == 0);
  EXPECT_DOUBLE_EQ(selValue(), 0);

  sel->selectPoint(CCSPointIndex(0, 0), true);
  sel->selectPoint(CCSPointIndex(0, 1), true);
  // sel 1 marks point 0 as active; the toggle click at 10.2 hits point 1, which is removed while
  // sel keeps pointing at point 0.
  uiParam("sel")->setRealValue(0, CSubDouble(1.0));
  EXPECT_FALSE(sel->selectPointAt(10.2, 50, true, true));
  EXPECT_EQ(listed(sel->selectedPoints), Points({"0:0"})) << "a point that is not active is only deselected";
  EXPECT_DOUBLE_EQ(selValue(), 1);
}

TEST_F(Selection, ASegmentClickSelectsBothEndsUntilTheRelease) {
  CControlSurface* cs = withPoints();
  CControlSurfaceSelection* sel = cs->selection;
  // Segment 0 runs from point 1 to point 0 along y 50; the click at (100, 54) hits it 4 pixels off
  // the line.
  addSegment(cs, CCSPointIndex(0, 1), CCSPointIndex(0, 0), CPoint(10, 50), CPoint(190, 50));
  sel->selectPoint(CCSPointIndex(0, 2), true);
  // Point 2 was already selected at the press, so it stays first in the list, followed by the
  // segment's ends.
  sel->pointsAtPress = sel->selectedPoints;
  cs->dragInfo.offset.x = 4;
  EXPECT_FALSE(sel->selectPointAt(100, 54, false, true));
  EXPECT_EQ(sel->selectedSegment, 0);
  EXPECT_EQ(listed(sel->selectedPoints), Points({"0:2", "0:1", "0:0"}));
  EXPECT_EQ(listed(sel->clickedPoints), Points({"0:2"})) << "the ends are not clicked";
  EXPECT_EQ(listed(sel->segmentPoints), Points({"0:1", "0:0"}));
  EXPECT_TRUE(cs->dragInfo.isFrozenX) << "the drag moves the segment vertically only";
  // The frozen offset keeps the drag offset of 4 set before the click.
  EXPECT_DOUBLE_EQ(cs->dragInfo.frozenOffset.x, 4);
  EXPECT_DOUBLE_EQ(selValue(), 0) << "no end point becomes active";
  // Clearing the segment removes only its ends and resets the index to -1; a second call finds no
  // segment and changes nothing.
  sel->clearSelectedSegment();
  EXPECT_EQ(listed(sel->selectedPoints), Points({"0:2"}));
  EXPECT_EQ(sel->selectedSegment, -1);
  EXPECT_EQ(sel->segmentPoints.getItemCount(), 0);
  sel->clearSelectedSegment();
  EXPECT_EQ(listed(sel->selectedPoints), Points({"0:2"})) << "nothing without a segment";
}

TEST_F(Selection, PointsOfHiddenInactiveOrFreeformLayersCannotBeSelected) {
  CControlSurface* cs = withPoints();
  // Member pointers let one loop set each blocking flag in turn and reset it before the next one.
  bool CCSLayerStruct::*flags[] = {&CCSLayerStruct::arePointsHidden, &CCSLayerStruct::isInactive,
                                   &CCSLayerStruct::isFreeformDrawing};
  for (auto flag : flags) {
    cs->layers[0].*flag = true;
    cs->selection->selectPoint(CCSPointIndex(0, 0), true);
    EXPECT_EQ(cs->selection->selectedPoints.getItemCount(), 0);
    cs->layers[0].*flag = false;
  }
  // Index 3 is past the layer's three points.
  cs->selection->selectPoint(CCSPointIndex(0, 3), true);
  EXPECT_EQ(cs->selection->selectedPoints.getItemCount(), 0) << "not a valid index";
  // Selecting point 0 a second time adds no duplicate, and after the call with false the clicked
  // list is empty.
  cs->selection->selectPoint(CCSPointIndex(0, 0), true);
  cs->selection->selectPoint(CCSPointIndex(0, 0), false);
  EXPECT_EQ(listed(cs->selection->selectedPoints), Points({"0:0"}));
  EXPECT_EQ(cs->selection->clickedPoints.getItemCount(), 0);
}

TEST_F(Selection, TheActivePointFollowsUpdatesOutsideSimpleXYMode) {
  for (const char* xy : {"false", "true"}) {
    CControlSurface* cs = withPoints({{"is-simple-xy-param-mode", xy}});
    const bool simple = std::string(xy) == "true";
    // In simple xy mode updateActivePoint leaves the active point, curpos-band-sel (-1) and the
    // selection alone; otherwise it makes point 2 active, exports 2 and selects it.
    CErrorCode err = cs->selection->updateActivePoint(CCSPointIndex(0, 2), true);
    EXPECT_FALSE(err) << lines(err);
    EXPECT_EQ(cs->activePoint == CCSPointIndex(0, 2), !simple) << xy;
    EXPECT_EQ(cs->getIntAttribute("curpos-band-sel"), simple ? -1 : 2) << xy;
    EXPECT_EQ(cs->selection->selectedPoints.getItemCount(), simple ? 0 : 1) << xy;
    // Index 7 is invalid in both modes; it clears the active point and exports -1.
    err = cs->selection->updateActivePoint(CCSPointIndex(0, 7), true);
    EXPECT_FALSE(err) << lines(err);
    EXPECT_FALSE(cs->activePoint.isDefined());
    EXPECT_EQ(cs->getIntAttribute("curpos-band-sel"), -1);
  }
}

TEST_F(Selection, ARequestedActivePointArrivesAtTheNextPass) {
  CControlSurface* cs = withPoints();
  cs->selection->setNextActivePoint(CCSPointIndex(0, 1));
  EXPECT_FALSE(cs->activePoint.isDefined());
  // The requested point stays pending until actualizeNextActivePoint moves it into activePoint and
  // clears nextActivePoint.
  cs->selection->actualizeNextActivePoint();
  EXPECT_TRUE(cs->activePoint == CCSPointIndex(0, 1));
  EXPECT_FALSE(cs->nextActivePoint.isDefined());
}

TEST_F(Selection, StepsFollowTheDrawnColumnsAndWrapAround) {
  CControlSurface* cs = withPoints();
  struct Case {
    CCSPointIndex active;
    int step;
    const char* target;
  } cases[] = {{CCSPointIndex(), 1, "0:0"},     {CCSPointIndex(0, 1), 1, "0:2"}, {CCSPointIndex(0, 2), 1, "0:0"},
               {CCSPointIndex(0, 0), 1, "0:1"}, {CCSPointIndex(0, 1), -1, "0:0"}, {CCSPointIndex(0, 0), -1, "0:2"},
               {CCSPointIndex(1, 4), 1, "0:1"}, {CCSPointIndex(1, 4), -1, "0:0"}};
  for (const Case& c : cases) {
    cs->activePoint = c.active;
    EXPECT_FALSE(cs->selection->selectNextActivePoint(c.step));
    EXPECT_EQ(listed(cs->selection->selectedPoints), Points({c.target})) << c.active.layer << ":" << c.active.point;
  }
  // Without drawn columns, an invalid active point stepping back falls to the last point by index,
  // 0:2.
  cs->drawPoints.clear();
  cs->activePoint = CCSPointIndex(0, 9);
  EXPECT_FALSE(cs->selection->selectNextActivePoint(-1));
  EXPECT_EQ(listed(cs->selection->selectedPoints), Points({"0:2"})) << "an invalid target becomes the last point";
}

TEST_F(Selection, OnlySelectedPointsOfPositionParametersScale) {
  CControlSurface* cs = withPoints();
  CControlSurfaceSelection* sel = cs->selection;
  cs->layers[0].paramY = uiParam("y");
  cs->layers[0].paramX = uiParam("x");
  // With nothing selected, canScalePoint allows every parameter and point.
  EXPECT_TRUE(sel->canScalePoint(uiParam("x"), 0)) << "without a selection everything scales";
  // Once point 1 is selected, only that point scales through the y parameter.
  sel->selectPoint(CCSPointIndex(0, 1), false);
  EXPECT_TRUE(sel->canScalePoint(uiParam("y"), 1));
  EXPECT_FALSE(sel->canScalePoint(uiParam("y"), 0));
  EXPECT_FALSE(sel->canScalePoint(uiParam("x"), 1)) << "x alone is no layer's y or xy parameter";
  // The hit test finds selected point 1 drawn at 10.2, but not unselected point 0 at 30.
  EXPECT_TRUE(sel->hasSelectedPointsAt(10.2, 50));
  EXPECT_FALSE(sel->hasSelectedPointsAt(30, 50));
}

TEST_F(Selection, AScaleDragOfTheControllerSkipsUnselectedPoints) {
  build({surfaceNode("cs", {}, {node("ui:ui-param-controller", "ctl",
                                     {{"ui-param", "ui.params.y"},
                                      {"control-surface", "^"},
                                      {"timer-tag", "ui:update-timer"},
                                      {"update-fps", "0"},
                                      {"sensitivity", "1.0"},
                                      {"is-click-through", "true"}})})});
  pointAt(400, 300);
  CControlSurface* cs = surface();
  describe(bridge("by"), 1, "shared::lin", 0, 1, {0.2, 0.6});
  const int layer = addLayerWith(cs, "band", {{0, 0.2}, {0, 0.6}});
  cs->layers[layer].paramY = uiParam("y");
  auto* ctl = get<CUIParamController>("ui.main.cs.ctl");
  ctl->updateUIParams();
  EXPECT_EQ(ctl->getControlSurface(), cs);
  cs->selection->selectPoint(CCSPointIndex(layer, 1), false);
  // A scale drag from (400, 300) to (400, 400) with only point 1 selected leaves point 0 at 0.2
  // while point 1 moves from 0.6 to 0.5.
  ctl->startDrag(CUIParamController::ChangeModeScale, -1, -1, nullptr);
  ASSERT_TRUE(ctl->getIsDragging());
  pointAt(400, 400);
  ctl->move(false, false, false);
  ctl->finish();
  const std::vector<double> values = groupValues(bridge("by"), 0);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_NEAR(values[0], 0.2, 1e-9);
  EXPECT_NEAR(values[1], 0.5, 1e-9);
}

TEST_F(Selection, EachKeyKeepsItsOwnSelection) {
  CControlSurface* cs = withPoints();
  CControlSurfaceSelection* first = cs->selection;
  first->selectPoint(CCSPointIndex(0, 0), true);
  // A non-empty selection key makes updateSelectionContext switch to another selection object,
  // bound to the same surface and starting empty.
  cs->selectionKey = CString("Group=1,Bridge=ui.bx");
  EXPECT_FALSE(cs->updateSelectionContext());
  CControlSurfaceSelection* second = cs->selection;
  EXPECT_NE(second, first);
  EXPECT_EQ(second->surface, cs);
  EXPECT_EQ(second->selectedPoints.getItemCount(), 0);
  second->selectPoint(CCSPointIndex(0, 2), true);
  cs->selectionKey = CString();
  // Back on the empty key, the first object returns with point 0 still selected and untouched by
  // the second context's point 2.
  EXPECT_FALSE(cs->updateSelectionContext());
  EXPECT_EQ(cs->selection, first);
  EXPECT_EQ(listed(first->selectedPoints), Points({"0:0"})) << "a context that comes back finds its selection";
}

TEST_F(Selection, ClickedPointsOfASharedSelectionParameterCarryOver) {
  for (bool shared : {false, true}) {
    CControlSurface* cs = withPoints();
    // Describing bsel again with the shared flag decides whether clicked points follow into the
    // new context.
    describe(bridge("bsel"), 1, "shared::lin", 0, 32, {0}, {}, shared);
    cs->selection->selectPoint(CCSPointIndex(0, 0), true);
    cs->selection->selectPoint(CCSPointIndex(0, 1), false);
    cs->selectionKey = CString("Group=1,Bridge=ui.bx");
    EXPECT_FALSE(cs->updateSelectionContext());
    // Only point 0, selected with true, carries over, as both selected and clicked; point 1,
    // selected with false, does not, and without sharing the new context starts empty.
    EXPECT_EQ(listed(cs->selection->selectedPoints), shared ? Points({"0:0"}) : Points()) << shared;
    EXPECT_EQ(listed(cs->selection->clickedPoints), shared ? Points({"0:0"}) : Points()) << shared;
  }
}

TEST_F(Selection, InvalidPointsAreDroppedFromTheSelection) {
  CControlSurface* cs = withPoints();
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  cs->selection->selectPoint(CCSPointIndex(0, 2), true);
  // Lowering the count to 2 makes point 2 invalid, so validation removes it from both the selected
  // and the clicked list.
  cs->layers[0].pointCount = 2;
  cs->selection->validateSelectedPoints();
  EXPECT_EQ(listed(cs->selection->selectedPoints), Points({"0:1"}));
  EXPECT_EQ(listed(cs->selection->clickedPoints), Points({"0:1"}));
}

}  // namespace
}  // namespace qen::test
