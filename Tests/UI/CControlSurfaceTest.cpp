// The control surface's records and model: point indices and slots, what init reads and sets,
// layers and their activity, holding parameter echoes, weak updates and hovering, the position
// conversions, and the selected-point list of the current layer.
#include <cmath>

#include "ControlSurfaceTestSupport.h"
#include "UI/CViewColors.h"

namespace qen::test {
namespace {

using Surface = ControlSurfaceFixture;

// The default index equals (-1, -1); a point index of -1 is undefined even with layer 0, and
// equality compares both fields, so (2, 1) and (2, 0) differ.
TEST(CCSPointIndex, DefinedOnlyWithBothFieldsAndComparesBoth) {
  EXPECT_FALSE(CCSPointIndex(0, -1).isDefined());
  EXPECT_FALSE(CCSPointIndex().isDefined());
  EXPECT_TRUE(CCSPointIndex(0, 0).isDefined());
  EXPECT_TRUE(CCSPointIndex() == CCSPointIndex(-1, -1));
  EXPECT_TRUE(CCSPointIndex(2, 1) != CCSPointIndex(2, 0));
}

// getPoint grows points on demand with copies of defaultPoint as it is at that call: points 0 and
// 1 were made before the default changed and keep their edits, while points 2 to 5 are made
// afterwards with x 0.25 and filter mode 4.
TEST(CCSLayerStruct, GetPointGrowsWithCopiesOfTheDefaultPoint) {
  CCSLayerStruct layer;
  layer.pointCount = 2;
  layer.getPoint(1)->x = 0.7;
  layer.getPoint(0)->y = 0.3;
  layer.defaultPoint.x = 0.25;
  layer.defaultPoint.filterMode = 4;
  CCSPointStruct* fifth = layer.getPoint(5);
  ASSERT_TRUE(fifth);
  EXPECT_EQ(layer.points.getItemCount(), 6);
  EXPECT_EQ(fifth, &layer.points[5]);
  EXPECT_DOUBLE_EQ(layer.points[0].y, 0.3);
  EXPECT_DOUBLE_EQ(layer.points[1].x, 0.7);
  for (int i = 2; i <= 5; ++i) {
    EXPECT_DOUBLE_EQ(layer.points[i].x, 0.25);
    EXPECT_EQ(layer.points[i].filterMode, 4);
  }
  // Growth touches only the storage; pointCount stays at the 2 set above.
  EXPECT_EQ(layer.pointCount, 2);
}

TEST(CCSLayerStruct, ANegativeIndexGivesNullAndChangesNothing) {
  CCSLayerStruct layer;
  // Grows the storage to two points; a negative index then returns null without resizing.
  layer.getPoint(1);
  EXPECT_EQ(layer.getPoint(-1), nullptr);
  EXPECT_EQ(layer.points.getItemCount(), 2);
}

TEST_F(Surface, InitNamesTheColourSlotsAndSetsTheReadOuts) {
  // The fourth colour slot takes its name from "segment-underlay-color"; the other five names are
  // fixed.
  build({surfaceNode("cs", {{"segment-underlay-color", "/Under"}})});
  CControlSurface* cs = surface();
  ASSERT_TRUE(cs);
  const char* names[] = {"/CSSelectBG", "/CSSelectLine", "/CSSegment", "/Under", "/CrosshairLine", "/GraphCurrentLines"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(str(cs->getViewColors()->getColorName(i)), names[i]) << i;
  EXPECT_EQ(str(cs->getStringAttribute("curpos-active-color")), "Default");
  EXPECT_EQ(str(cs->getStringAttribute("curpos-alignment")), "bottom");
  EXPECT_EQ(cs->findAttribute("curpos-band-sel")->getType(), CAttribute::Int);
  EXPECT_EQ(cs->getIntAttribute("curpos-band-sel"), -1);
  for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"}) {
    EXPECT_EQ(cs->findAttribute(name)->getType(), CAttribute::Int) << name;
    EXPECT_EQ(cs->getIntAttribute(name), 1) << name;
  }
  // Laid out outside slider mode: the drawing rectangle is the whole view.
  EXPECT_DOUBLE_EQ(cs->plotArea.width, 200);
  EXPECT_DOUBLE_EQ(cs->plotArea.height, 100);
  // Init makes the first selection, hides the crosshair and starts with the pointer counted as
  // outside.
  EXPECT_TRUE(cs->selection) << "the first selection";
  EXPECT_FALSE(cs->isCrosshairShown);
  EXPECT_TRUE(cs->isMouseOutside);
}

TEST_F(Surface, InitReadsRulesRulersAndModes) {
  // "add-band-auto-types" is read in triples of low, high and filter type, and a trailing
  // incomplete triple is dropped: "0, 100,3,200" gives one, seven numbers give two. "ruler" splits
  // on whitespace, so the double space still gives two names. Simple XY mode allows freehand
  // drawing even when the attribute says false.
  build({surfaceNode("a", {{"add-band-auto-types", "0, 100,3,200"}, {"ruler", "r1  r2"},
                           {"is-simple-xy-param-mode", "true"}, {"is-freehand-mode-allowed", "false"}}),
         surfaceNode("b", {{"add-band-auto-types", "1,2,3,4,5,6,7"}, {"is-freehand-mode-allowed", "false"}})});
  CControlSurface* a = surface("a");
  ASSERT_EQ(a->addBandAutoTypes.getItemCount(), 1);
  EXPECT_EQ(a->addBandAutoTypes[0].rangeLow, 0);
  EXPECT_EQ(a->addBandAutoTypes[0].rangeHigh, 100);
  EXPECT_EQ(a->addBandAutoTypes[0].filterType, 3);
  ASSERT_EQ(a->rulers.getItemCount(), 2);
  EXPECT_EQ(str(a->rulers[1].getObjectName()), "r2");
  EXPECT_TRUE(a->isFreehandModeAllowed) << "simple XY mode allows freehand drawing";
  CControlSurface* b = surface("b");
  EXPECT_EQ(b->addBandAutoTypes.getItemCount(), 2);
  EXPECT_FALSE(b->isFreehandModeAllowed);
}

// addLayer appends even when the name exists and returns the new index; lookup returns the first
// match, is case-sensitive and gives -1 for an unknown name. A new layer is visible with
// minDistance -1.
TEST_F(Surface, LayersAreFoundByTheirFirstName) {
  build();
  CControlSurface* cs = surface();
  EXPECT_EQ(cs->addLayer(CString("band")), 0);
  EXPECT_EQ(cs->addLayer(CString("band")), 1);
  EXPECT_EQ(cs->addLayer(CString("Band")), 2);
  EXPECT_EQ(cs->getLayerByName(CString("band")), 0);
  EXPECT_EQ(cs->getLayerByName(CString("Band")), 2);
  EXPECT_EQ(cs->getLayerByName(CString("none")), -1);
  EXPECT_TRUE(cs->layers[0].isVisible);
  EXPECT_DOUBLE_EQ(cs->layers[0].minDistance, -1);
}

// A layer is active only when all its parameters are: after x is activated the bandwidth
// parameter's bridge still describes nothing, so the layer stays inactive; once it does,
// activating x again makes the layer active, and deactivating x makes it inactive again.
TEST_F(Surface, ALayerStaysInactiveWhileOneOfItsParametersIs) {
  build();
  CControlSurface* cs = surface();
  describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.5});
  const int layer = cs->addLayer(CString("band"));
  cs->layers[layer].paramX = uiParam("x");
  cs->layers[layer].paramBW = uiParam("y");  // its bridge describes nothing: inactive
  cs->activateParam(layer, uiParam("x"));
  EXPECT_TRUE(cs->layers[layer].isInactive);
  describe(bridge("by"), 1, "shared::lin", 0, 1, {0.5});
  cs->activateParam(layer, uiParam("x"));
  EXPECT_FALSE(cs->layers[layer].isInactive);
  cs->deactivateParam(layer, uiParam("x"));
  EXPECT_TRUE(cs->layers[layer].isInactive);
}

// Only layer 0 exists, so reports for -1 and 1 are ignored. getAudioGroup gives -1 for a layer
// outside the list or one without a position parameter, and 0 once layer 0 has an xy parameter.
TEST_F(Surface, ActivityReportsOfLayersOutsideTheListChangeNothing) {
  build();
  CControlSurface* cs = surface();
  cs->addLayer(CString("band"));
  for (int layer : {-1, 1}) {
    cs->activateParam(layer, uiParam("x"));
    cs->deactivateParam(layer, uiParam("x"));
  }
  EXPECT_FALSE(cs->layers[0].isInactive);
  EXPECT_EQ(cs->getAudioGroup(-1), -1);
  EXPECT_EQ(cs->getAudioGroup(1), -1);
  EXPECT_EQ(cs->getAudioGroup(0), -1) << "no position parameter";
  cs->layers[0].paramXY = uiParam("y");
  EXPECT_EQ(cs->getAudioGroup(0), 0);
}

// Holding affects only editable layers' parameters: the fixed layer's y change goes straight to
// the host while x's waits, is replayed by the unhold, and later x changes pass straight through.
TEST_F(Surface, HeldParametersReplayTheirChangesWhenUnheld) {
  build();
  CControlSurface* cs = surface();
  describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.1, 0.2, 0.3});
  describe(bridge("by"), 1, "shared::lin", 0, 1, {0.1, 0.2, 0.3});
  const int editable = addLayerWith(cs, "edit", {{0, 0}});
  const int fixed = addLayerWith(cs, "fixed", {{0, 0}}, false);
  cs->layers[editable].paramX = uiParam("x");
  cs->layers[fixed].paramY = uiParam("y");
  cs->holdEditableLayers();
  host()->take();
  uiParam("x")->setAutomationValue(1, CSubDouble(0.9));
  uiParam("y")->setAutomationValue(1, CSubDouble(0.9));
  EXPECT_EQ(host()->take(), std::vector<std::string>({"update y 1 1"})) << "only the editable layer is held";
  CErrorCode err = cs->doUnholdEditableLayers();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(host()->take(), std::vector<std::string>({"update x 1 1"}));
  uiParam("x")->setAutomationValue(2, CSubDouble(0.9));
  EXPECT_EQ(host()->take(), std::vector<std::string>({"update x 2 1"})) << "no longer held";
}

// With the host refusing x, the replay sends x, returns the refusal and stops, so y's held change
// is not sent and y stays held.
TEST_F(Surface, TheFirstErrorOfAReplayStopsIt) {
  build();
  CControlSurface* cs = surface();
  describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.1, 0.2});
  describe(bridge("by"), 1, "shared::lin", 0, 1, {0.1, 0.2});
  const int layer = addLayerWith(cs, "edit", {{0, 0}});
  cs->layers[layer].paramX = uiParam("x");
  cs->layers[layer].paramY = uiParam("y");
  cs->holdEditableLayers();
  uiParam("x")->setAutomationValue(0, CSubDouble(0.9));
  uiParam("y")->setAutomationValue(0, CSubDouble(0.9));
  host()->take();
  ASSERT_FALSE(host()->setAttribute("fail", "x", false));
  CErrorCode err = cs->doUnholdEditableLayers();
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("The host refused 'x'."), std::string::npos);
  EXPECT_EQ(host()->take(), std::vector<std::string>({"update x 0 1"}));
  uiParam("y")->setAutomationValue(1, CSubDouble(0.9));
  EXPECT_TRUE(host()->take().empty()) << "y is still held";
}

// The timer is made as a child, bound to unholdTimer and listened to for "tick". Its first tick
// replays the held change and clears unholdTimer; the timer object itself is gone only after one
// more pump, once the tick handler has returned.
TEST_F(Surface, TheUnholdTimerGoesAfterItsOwnTick) {
  build();
  CControlSurface* cs = surface();
  describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.1});
  const int layer = addLayerWith(cs, "edit", {{0, 0}});
  cs->layers[layer].paramX = uiParam("x");
  cs->holdEditableLayers();
  uiParam("x")->setAutomationValue(0, CSubDouble(0.9));
  host()->take();
  CEventParams attrs;
  attrs[CString("interval")] = 0.2;
  attrs[CString("update-timer")] = "ui.main.window-renderer.render-timer";
  CIntervalTimer* timer = nullptr;
  CErrorCode err = cs->createChild(timer, "ui:interval-timer", "unhold-timer", false, &attrs);
  ASSERT_FALSE(err) << lines(err);
  cs->unholdTimer.bindRequired(cs, timer->getFullName(), CString(), nullptr, CString());
  cs->listenObject(timer->getFullName(), "tick", "unhold-timer");
  const CString timerName = timer->getFullName();
  // Up to 30 pumps of 0.05 s, 1.5 s in all, wait for the first update, well past the 0.2 s
  // interval.
  for (int i = 0; i < 30 && !host()->trace.size(); ++i) pumpAfter(0.05);
  EXPECT_EQ(host()->take(), std::vector<std::string>({"update x 0 1"}));
  EXPECT_FALSE(cs->unholdTimer.get());
  pumpAfter(0.05);
  EXPECT_FALSE(root->findObject(timerName)) << "released once its tick had returned";
}

// calcWeakUpdates copies the drawn points' values into lastDrawPoints and sets isWeakUpdatePending
// only when a changed point has a slider: the first call only records, a change of point 1 (no
// slider) updates its record alone, and a change of point 0, which slider 0 shows, sets the flag.
TEST_F(Surface, WeakUpdatesRedrawOnlyTheSliderOfAChangedPoint) {
  build({surfaceNode("cs")});
  CControlSurface* cs = surface();
  cs->isSliderMode = true;
  const int layer = addLayerWith(cs, "group", {{0.5, 0.5}, {0.2, 0.2}});
  addDrawPoint(cs, CCSPointIndex(layer, 0), 10, 10);
  addDrawPoint(cs, CCSPointIndex(layer, 1), 20, 20);
  cs->sliderCount = 1;
  cs->sliders[0].point = CCSPointIndex(layer, 0);
  cs->sliders[0].trackRect = CRectangle(5, 5, 30, 10);
  cs->calcWeakUpdates();
  ASSERT_EQ(cs->lastDrawPoints.getItemCount(), 2) << "the records follow the drawn points";
  EXPECT_DOUBLE_EQ(cs->lastDrawPoints[1].x, 0.2);
  EXPECT_FALSE(cs->isWeakUpdatePending);

  cs->layers[layer].getPoint(1)->x = 0.3;
  cs->calcWeakUpdates();
  EXPECT_DOUBLE_EQ(cs->lastDrawPoints[1].x, 0.3);
  EXPECT_FALSE(cs->isWeakUpdatePending) << "point 1 has no slider";

  cs->layers[layer].getPoint(0)->x = 0.6;
  cs->calcWeakUpdates();
  EXPECT_TRUE(cs->isWeakUpdatePending);
  EXPECT_DOUBLE_EQ(cs->lastDrawPoints[0].x, 0.6);
}

// At (100, 50) the only point lies on the layer that cannot be edited, so no point is hovered, but
// the edit layer's segment 3 pixels below is. At (21, 51) the edit layer's point 0 is hit; a
// hovered point clears the hovered segment and marks the current graph point dirty.
// clearHoveredPoints returns no error and undefines the point.
TEST_F(Surface, HoverFindsPointsOfEditableLayersAndSegmentsBetween) {
  build();
  CControlSurface* cs = surface();
  const int fixed = addLayerWith(cs, "fixed", {{0, 0}}, false);
  const int edit = addLayerWith(cs, "edit", {{0, 0}, {1, 1}});
  addDrawPoint(cs, CCSPointIndex(fixed, 0), 100, 50);
  addDrawPoint(cs, CCSPointIndex(edit, 0), 20, 50);
  addSegment(cs, CCSPointIndex(edit, 0), CCSPointIndex(edit, 1), CPoint(20, 53), CPoint(180, 53));
  cs->hoverAt(100, 50);
  EXPECT_FALSE(cs->hoveredPoint.isDefined()) << "the point of the layer that cannot be edited";
  EXPECT_EQ(cs->hoveredPoints.getItemCount(), 0);
  EXPECT_EQ(cs->hoveredSegment, 0);
  cs->hoverAt(21, 51);
  EXPECT_TRUE(cs->hoveredPoint == CCSPointIndex(edit, 0));
  EXPECT_EQ(cs->hoveredSegment, -1);
  EXPECT_TRUE(cs->isCurrentGraphPointDirty);
  EXPECT_FALSE(cs->clearHoveredPoints());
  EXPECT_FALSE(cs->hoveredPoint.isDefined());
}

// Slider 0 covers y 0 up to 10 and slider 1 y 10 up to 20, both x 0 up to 100: y 10 falls to
// slider 1, and x 100 lies outside both.
TEST_F(Surface, HoverFindsTheSliderUnderThePointer) {
  build();
  CControlSurface* cs = surface();
  const int layer = addLayerWith(cs, "group", {{0.5, 0.5}, {0.5, 0.5}});
  cs->sliderCount = 2;
  cs->sliders[0] = {CRectangle(0, 0, 100, 10), CCSPointIndex(layer, 0)};
  cs->sliders[1] = {CRectangle(0, 10, 100, 10), CCSPointIndex(layer, 1)};
  cs->hoverAt(50, 10);
  EXPECT_TRUE(cs->hoveredCaptionPoint == CCSPointIndex(layer, 1)) << "top edge inclusive";
  cs->hoverAt(100, 5);
  EXPECT_FALSE(cs->hoveredCaptionPoint.isDefined()) << "right edge exclusive";
}

// With the log range and the bridge both spanning 20 to 20000, 0.25 maps to 0.25 in both
// directions. No vertical range is bound, so the vertical conversion returns its input. Once the
// bridge's lower limit is 0 the log mapping cannot be applied and the result is 0.
TEST_F(Surface, PositionsMapThroughTheRangeAndTheParameter) {
  build({}, {node("ui:min-max", "range", {{"is-log", "true"}, {"scale-power", "1"}})});
  CControlSurface* cs = surface();
  CMinMax* range = get<CMinMax>("ui.range");
  setLimits(range, 20, 20000);
  const int layer = cs->addLayer(CString("band"));
  cs->layers[layer].paramX = uiParam("x");
  cs->layers[layer].minMaxX.bind(cs, CString("ui.range"), CString(), nullptr, CString());
  describe(bridge("bx"), 1, "shared::lin", 20, 20000, {100});
  EXPECT_NEAR(cs->convertNormVisualPosToAutomation(0.25, false, layer), 0.25, 1e-12);
  EXPECT_NEAR(cs->convertAutomationToNormVisualPos(0.25, false, layer), 0.25, 1e-12);
  EXPECT_DOUBLE_EQ(cs->convertNormVisualPosToAutomation(0.25, true, layer), 0.25) << "no vertical range";

  describe(bridge("bx"), 1, "shared::lin", 0, 20000, {100});
  EXPECT_DOUBLE_EQ(cs->convertNormVisualPosToAutomation(0.25, false, layer), 0)
      << "a logarithmic mapping needs positive limits";
}

// In simple XY mode the bound log range is skipped and 0.4 passes through; a layer index outside
// the list also returns its input.
TEST_F(Surface, SimpleXYModeIgnoresRangesWhenAsked) {
  build({surfaceNode("cs", {{"is-simple-xy-param-mode", "true"}})}, {node("ui:min-max", "range", {{"is-log", "true"}})});
  CControlSurface* cs = surface();
  setLimits(get<CMinMax>("ui.range"), 20, 20000);
  describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.5});
  const int layer = cs->addLayer(CString("band"));
  cs->layers[layer].paramX = uiParam("x");
  cs->layers[layer].minMaxX.bind(cs, CString("ui.range"), CString(), nullptr, CString());
  EXPECT_DOUBLE_EQ(cs->convertNormVisualPosToAutomation(0.4, false, layer), 0.4);
  EXPECT_DOUBLE_EQ(cs->convertAutomationToNormVisualPos(0.4, false, 7), 0.4) << "a layer outside the list";
}

// The position is the x of a point of the current layer capped at 1, so 1.5 gives 1.0; an index
// outside the points, no layer, or a current layer outside the list gives 0.
TEST_F(Surface, SpectrumPositionsOfPointsOutsideGiveZero) {
  build();
  CControlSurface* cs = surface();
  EXPECT_DOUBLE_EQ(cs->getPointSpectrumPos(0), 0) << "no layer";
  addLayerWith(cs, "band", {{0.4, 0}, {1.5, 0}});
  EXPECT_DOUBLE_EQ(cs->getPointSpectrumPos(0), 0.4);
  EXPECT_DOUBLE_EQ(cs->getPointSpectrumPos(1), 1.0);
  EXPECT_DOUBLE_EQ(cs->getPointSpectrumPos(-1), 0);
  EXPECT_DOUBLE_EQ(cs->getPointSpectrumPos(2), 0);
  cs->currentLayer = 3;
  EXPECT_DOUBLE_EQ(cs->getPointSpectrumPos(0), 0);
}

// The indices are those selected on layer 0, in selection order, 2 then 0, with the other layer's
// point left out; previous receives the list as it was before the call. An extra index not yet
// listed is appended, one already listed adds nothing, and the result is true only when the list
// changed: the same extra twice gives false, and replacing 3 by 1 alone counts as a change.
TEST_F(Surface, SelectedPointIndicesReportEveryChange) {
  build();
  CControlSurface* cs = surface();
  addLayerWith(cs, "band", {{0, 0}, {0.2, 0}, {0.4, 0}, {0.6, 0}});
  addLayerWith(cs, "other", {{0, 0}});
  cs->selection->selectPoint(CCSPointIndex(0, 2), false);
  cs->selection->selectPoint(CCSPointIndex(1, 0), false);
  cs->selection->selectPoint(CCSPointIndex(0, 0), false);
  CArray<int, 32> indices, previous;
  EXPECT_TRUE(cs->getSelectedPointIndices(-1, indices, previous));
  ASSERT_EQ(indices.getItemCount(), 2);
  EXPECT_EQ(indices[0], 2);
  EXPECT_EQ(indices[1], 0);
  EXPECT_EQ(previous.getItemCount(), 0);

  EXPECT_TRUE(cs->getSelectedPointIndices(3, indices, previous)) << "the extra point grows the list";
  ASSERT_EQ(indices.getItemCount(), 3);
  EXPECT_EQ(indices[2], 3);
  EXPECT_FALSE(cs->getSelectedPointIndices(3, indices, previous));
  EXPECT_TRUE(cs->getSelectedPointIndices(0, indices, previous)) << "0 is counted already: the list shrinks";
  EXPECT_EQ(indices.getItemCount(), 2);

  ASSERT_TRUE(cs->getSelectedPointIndices(3, indices, previous));
  EXPECT_TRUE(cs->getSelectedPointIndices(1, indices, previous)) << "a change of the last element alone counts";
  ASSERT_EQ(previous.getItemCount(), 3);
  EXPECT_EQ(previous[2], 3);
  EXPECT_EQ(indices[2], 1);
}

}  // namespace
}  // namespace qen::test
