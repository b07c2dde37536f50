// Freeform drawing (resampling on, thinning off), freehand strokes, the filter-type toggle, the
// point popup and its results, and stepping the active point on a control surface.
#include "ControlSurfaceTestSupport.h"
#include "UI/CValueList.h"

namespace qen::test {
namespace {

/// A surface that keeps the parameters of every "popup-toggle" it runs instead of opening one.
class CPopupRecordingSurface : public CControlSurface {
 public:
  // Factory registered under the tag "test:popup-surface" in SetUp, so markup carrying that tag
  // builds this subclass instead of a plain surface.
  static CObject* create() { return new CPopupRecordingSurface; }
  // Records the parameters and returns an empty error code, which the tests treat as success; the
  // popup tests then see isPopupShown set although nothing opened.
  CErrorCode onPopupToggle(CEventParams& params) override {
    popups.push_back(params);
    return {};
  }
  // One entry per popup request, in call order; tests check its size and read the first entry.
  std::vector<CEventParams> popups;
};

class SurfaceEdits : public ControlSurfaceFixture {
 protected:
  // The base SetUp must run first; the two creators added after it make the tags used by banded()
  // and the popup tests resolvable.
  void SetUp() override {
    ControlSurfaceFixture::SetUp();
    // Backs the "modes" node that banded() adds and that layers reference as the filter-mode list
    // "ui.modes".
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    addCreator("test:popup-surface", &CPopupRecordingSurface::create, &CControlSurfaceEvents::registerHandlers);
  }

  /// A simple-XY surface whose editable layer "xy" keeps its points in bx (two values per
  /// element) and its freeform flag in a simple parameter; with or without either.
  CControlSurface* freeform(const std::vector<double>& values, Attributes layerMore = {}, bool withXY = true,
                            bool withFlag = true) {
    std::vector<markup::Node> params;
    // Without the XY variant bx gets one value per element, which the freeform test uses as a
    // layer lacking its position pair.
    params.push_back(withXY ? bridged("ui-param-xy", "bx") : bridged("ui-param-x", "bx"));
    // The flag parameter starts at "0", so freeform drawing starts off.
    if (withFlag) params.push_back(simple("ui-param-freeform-drawing", "0"));
    build({surfaceNode("cs", {{"is-simple-xy-param-mode", "true"}},
                       {layerNode("xy", with({{"is-editable", "true"}}, layerMore), std::move(params))})});
    // Two values per element for XY, both mapped linearly onto 0 .. 1.
    describe(bridge("bx"), withXY ? 2 : 1, "shared::lin", 0, 1, values);
    CControlSurface* cs = surface();
    // A 100-pixel plot area makes one pixel equal 0.01 of the value range on either axis.
    cs->plotArea = CRectangle(0, 0, 100, 100);
    return cs;
  }
  /// The (x, y) pairs of bx's group 0.
  std::vector<std::pair<double, double>> curve() const {
    const std::vector<double> values = groupValues(bridge("bx"), 0);
    std::vector<std::pair<double, double>> pairs;
    // The i + 1 guard drops a trailing unpaired value; an empty group gives no pairs.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) pairs.emplace_back(values[i], values[i + 1]);
    return pairs;
  }

  /// A counted surface (tag as given) whose editable layer "band" has four points: x on bx
  /// (0.1 .. 0.4), y on by (0.5), the filter modes on "bmode" and the previous ones on "bprev"
  /// (as given), the selection on bsel and the filter-mode list "ui.modes" ("---" first when
  /// withEmpty); over a plot area of 100 × 100 pixels, the points drawn at x × 100, 50.
  CControlSurface* banded(const std::vector<double>& modes, const std::vector<double>& previous, Attributes more = {},
                          bool withEmpty = false, const char* tag = "ui:control-surface") {
    markup::Node surfaceMarkup =
        surfaceNode("cs", more,
                    {layerNode("band", {{"is-editable", "true"}, {"filter-mode-value-list", "ui.modes"}},
                               {node("ui:ui-param", "ui-param-count", {{"is-simple-attr", "true"}, {"shared-attribute-value", "4"}}),
                                bridged("ui-param-x", "bx"), bridged("ui-param-y", "by"), bridged("ui-param-sel", "bsel"),
                                bridged("ui-param-filter-mode", "bmode"), bridged("ui-param-prev-filter-mode", "bprev")})});
    // Swapping the tag lets the popup tests build a CPopupRecordingSurface from the same markup.
    surfaceMarkup.tag = tag;
    build({surfaceMarkup}, {node("ui:param-bridge", "bmode"), node("ui:param-bridge", "bprev"),
                            node("ui:value-list-manual", "modes", {{"add-empty-value", withEmpty ? "true" : "false"}})});
    describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.1, 0.2, 0.3, 0.4});
    describe(bridge("by"), 1, "shared::lin", 0, 1, {0.5, 0.5, 0.5, 0.5});
    // bsel spans 0 .. 32; the stepping test reads its value as the requested point index plus one.
    describe(bridge("bsel"), 1, "shared::lin", 0, 32, {0});
    describe(bridge("bmode"), 1, "shared::lin", 0, 9, modes);
    describe(bridge("bprev"), 1, "shared::lin", 0, 9, previous);
    CControlSurface* cs = surface();
    cs->plotArea = CRectangle(0, 0, 100, 100);
    // Clearing first leaves exactly the four hand-placed draw points for hit tests, at x 10, 20,
    // 30, 40 and y 50, matching x × 100 and y 0.5 flipped.
    cs->drawPoints.clear();
    for (int i = 0; i < 4; ++i) addDrawPoint(cs, CCSPointIndex(0, i), 10.0 * (i + 1), 50);
    return cs;
  }
  std::vector<double> modes() const { return groupValues(bridge("bmode"), 0); }
  std::vector<double> previousModes() const { return groupValues(bridge("bprev"), 0); }
  // Builds the "index" parameter that the "popup-result" event reads.
  static CEventParams indexParam(int index) {
    CEventParams params;
    params[CString("index")] = index;
    return params;
  }
};

// --- freeform drawing ---------------------------------------------------------------------------------------

TEST_F(SurfaceEdits, TurningFreeformOnResamplesIntoTheLayersPointCount) {
  // Inputs of two and of five points; both must come out with the same count.
  const std::vector<std::vector<double>> before = {{0, 0.2, 1, 0.8}, {0, 0.5, 0.2, 0.4, 0.5, 0.3, 0.7, 0.6, 1, 0.5}};
  for (const std::vector<double>& values : before) {
    CControlSurface* cs = freeform(values);
    // setFreeformDrawingMode returns an empty error code on success, so ASSERT_FALSE checks it
    // succeeded.
    ASSERT_FALSE(cs->setFreeformDrawingMode(0, true));
    const auto points = curve();
    // 60 is the count used when the layer gives no "freeform-drawing-point-count".
    ASSERT_EQ(points.size(), 60u) << values.size() / 2 << " points before";
    // The x values are spaced evenly, j / 59, so the first is 0 and the last is 1.
    for (int j = 0; j < 60; ++j) EXPECT_NEAR(points[std::size_t(j)].first, j / 59.0, 1e-12);
    // Both inputs start at x 0 and end at x 1, so the resampled ends keep their y exactly.
    EXPECT_NEAR(points.front().second, values[1], 1e-9) << "the curve passes through the points";
    EXPECT_NEAR(points.back().second, values.back(), 1e-9);
    EXPECT_TRUE(cs->layers[0].isFreeformDrawing);
    EXPECT_DOUBLE_EQ(double(cs->layers[0].paramFreeformDrawing->getRealValue(0, -1)), 1.0);
  }
}

TEST_F(SurfaceEdits, TurningFreeformOffKeepsOnlyThePointsThatMatter) {
  struct Case {
    // The y of the middle point between the ends (0, 0) and (1, 0), and how many points must
    // survive thinning.
    double middle;
    std::size_t kept;
  };
  // A bump of 0.02 is thinned away (3 to 2) while 0.1 survives (3 stays 3).
  for (const Case& c : {Case{0.02, 2}, Case{0.1, 3}}) {
    CControlSurface* cs = freeform({0, 0, 0.5, c.middle, 1, 0});
    // Setting the flag directly skips resampling, so turning it off thins the three given points
    // as they are.
    cs->layers[0].isFreeformDrawing = true;
    ASSERT_FALSE(cs->setFreeformDrawingMode(0, false));
    const auto points = curve();
    ASSERT_EQ(points.size(), c.kept) << c.middle;
    EXPECT_EQ(points.front(), std::make_pair(0.0, 0.0)) << "the ends stay";
    EXPECT_EQ(points.back(), std::make_pair(1.0, 0.0));
    EXPECT_FALSE(cs->layers[0].isFreeformDrawing);
  }
}

TEST_F(SurfaceEdits, ThinningComparesWithTheLastPointKept) {
  // Of five points only (0.25, 0.01) goes; (0.5, 0.02) stays although its bump is no larger than
  // the 0.02 dropped above, because the comparison starts from the last kept point.
  CControlSurface* cs = freeform({0, 0, 0.25, 0.01, 0.5, 0.02, 0.75, 0.2, 1, 0});
  cs->layers[0].isFreeformDrawing = true;
  ASSERT_FALSE(cs->setFreeformDrawingMode(0, false));
  const auto points = curve();
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[1], std::make_pair(0.5, 0.02));
  EXPECT_EQ(points[2], std::make_pair(0.75, 0.2));
}

TEST_F(SurfaceEdits, FreeformOnALayerWithoutPointsDrawsAFlatLineAtZero) {
  // With no points and a count of 5 the line is x 0, 0.25, 0.5, 0.75, 1 at y 0.
  CControlSurface* cs = freeform({}, {{"freeform-drawing-point-count", "5"}});
  ASSERT_FALSE(cs->setFreeformDrawingMode(0, true));
  const auto points = curve();
  ASSERT_EQ(points.size(), 5u);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(points[std::size_t(j)], std::make_pair(j / 4.0, 0.0));
}

TEST_F(SurfaceEdits, AFreeformPointCountBelowTwoCountsAsTwo) {
  // 1, 0 and a negative count all yield two points, the two ends.
  for (const char* count : {"1", "0", "-3"}) {
    CControlSurface* cs = freeform({0, 0.2, 0.5, 0.9, 1, 0.4}, {{"freeform-drawing-point-count", count}});
    ASSERT_FALSE(cs->setFreeformDrawingMode(0, true));
    const auto points = curve();
    ASSERT_EQ(points.size(), 2u) << count;
    EXPECT_EQ(points[0].first, 0.0);
    EXPECT_EQ(points[1].first, 1.0);
  }
}

TEST_F(SurfaceEdits, FreeformLeavesLayersWithoutItsParametersAlone) {
  struct Case {
    const char* what;
    bool withXY, withFlag;
  };
  // Each case drops one of the two parameters freeform needs; the call still succeeds but changes
  // nothing.
  for (const Case& c : {Case{"no ui-param-xy", false, true}, Case{"no ui-param-freeform-drawing", true, false}}) {
    CControlSurface* cs = freeform({0.1, 0.2, 0.3, 0.4}, {}, c.withXY, c.withFlag);
    const std::vector<double> before = groupValues(bridge("bx"), 0);
    ASSERT_FALSE(cs->setFreeformDrawingMode(0, true)) << c.what;
    EXPECT_FALSE(cs->layers[0].isFreeformDrawing) << c.what;
    EXPECT_EQ(groupValues(bridge("bx"), 0), before) << c.what;
  }
  CControlSurface* cs = freeform({0, 0, 1, 1});
  // Layer indices outside the list are ignored without an error.
  EXPECT_FALSE(cs->setFreeformDrawingMode(3, true)) << "a layer outside the list";
  EXPECT_FALSE(cs->setFreeformDrawingMode(-1, true));
}

TEST_F(SurfaceEdits, TheFreeformEventsSwitchTheCurrentLayer) {
  CControlSurface* cs = freeform({0, 0, 1, 1});
  CEventParams none;
  // With one layer, layer 0 is the current one that the toggle acts on.
  ASSERT_FALSE(cs->runEvent("toggle-freeform-drawing", none));
  EXPECT_TRUE(cs->layers[0].isFreeformDrawing);
  EXPECT_EQ(curve().size(), 60u);
  ASSERT_FALSE(cs->runEvent("disable-freeform-drawing"));
  EXPECT_FALSE(cs->layers[0].isFreeformDrawing);
  // (0, 0)–(1, 1) resampled to 60 collinear points thins back to its two ends.
  EXPECT_EQ(curve().size(), 2u) << "a straight line keeps its ends";
  // Disabling when already off leaves the two points as they are.
  ASSERT_FALSE(cs->runEvent("disable-freeform-drawing"));
  EXPECT_EQ(curve().size(), 2u);
}

TEST_F(SurfaceEdits, ALayerInFreeformDrawingHasNoSelectablePoints) {
  CControlSurface* cs = freeform({0, 0, 0.5, 0.5, 1, 1});
  // Baseline: before the switch, point 1 can be selected.
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  ASSERT_EQ(cs->selection->getSelectedPointCount(false), 1);
  ASSERT_FALSE(cs->setFreeformDrawingMode(0, true));
  EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0) << "switching clears the selection";
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  // While freeform is on, selecting a point of the layer has no effect.
  EXPECT_EQ(cs->selection->getSelectedPointCount(false), 0);
}

// --- freehand strokes ---------------------------------------------------------------------------------------

TEST_F(SurfaceEdits, AStrokeSetsEveryCrossedColumnToTheInterpolatedHeight) {
  // All four bands on (mode 1), so the stroke changes only heights.
  CControlSurface* cs = banded({1, 1, 1, 1}, {0, 0, 0, 0});
  cs->setLayerIsVertical(0, true);
  // The last argument is false here; passing true (next tests) resets points to their defaults
  // instead.
  cs->beginFreehandStroke(5, 80, false);
  EXPECT_TRUE(cs->isFreehandDrawing);
  // Heights follow the line from (5, 80) to (45, 40): pixel y = 80 − (x − 5), so x 10 gives 75, y
  // = 1 − 0.75 = 0.25; x 20 → 0.35; x 30 → 0.45.
  cs->handleFreeHandMode(45, 40, false);
  EXPECT_NEAR(cs->layers[0].points[0].y, 0.25, 1e-12);
  EXPECT_NEAR(cs->layers[0].points[1].y, 0.35, 1e-12);
  EXPECT_NEAR(cs->layers[0].points[2].y, 0.45, 1e-12);
  // Point 3's column is at 40, but the pointer ends at x 45 inside its cell, so it takes the
  // pointer's own height 1 − 40 / 100 = 0.60.
  EXPECT_NEAR(cs->layers[0].points[3].y, 0.60, 1e-12) << "the pointer rests in the last point's cell";
  // Until this call the new heights live only in the layer's points; afterwards by holds them and
  // changedParams lists paramY once.
  ASSERT_FALSE(cs->sendLayerUpdates());
  const std::vector<double> ys = groupValues(bridge("by"), 0);
  EXPECT_NEAR(ys[0], 0.25, 1e-12);
  EXPECT_NEAR(ys[3], 0.60, 1e-12);
  ASSERT_EQ(cs->changedParams.getItemCount(), 1);
  EXPECT_EQ(cs->changedParams[0], cs->layers[0].paramY);
}

TEST_F(SurfaceEdits, AShortStrokeChangesNothingOutsideSliderMode) {
  CControlSurface* cs = banded({1, 1, 1, 1}, {0, 0, 0, 0});
  cs->setLayerIsVertical(0, true);
  cs->beginFreehandStroke(35, 80, false);
  // Two one-pixel moves accumulate freehandDistance 2, still below the three-pixel delta, so
  // nothing moves.
  cs->handleFreeHandMode(36, 80, false);
  cs->handleFreeHandMode(37, 80, false);
  EXPECT_DOUBLE_EQ(cs->freehandDistance, 2);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(cs->layers[0].points[i].y, 0.5) << i;
  cs->handleFreeHandMode(38, 80, false);
  // At 38 the delta is reached and point 3, whose cell the pointer is in, takes 1 − 80 / 100 =
  // 0.2.
  EXPECT_NEAR(cs->layers[0].points[3].y, 0.2, 1e-12) << "three pixels reach the delta";

  cs->layers[0].points[3].y = 0.5;
  cs->isSliderMode = true;
  // In slider mode the first position already acts: point 3 gets 1 − 70 / 100 = 0.3.
  cs->beginFreehandStroke(39, 70, false);
  EXPECT_NEAR(cs->layers[0].points[3].y, 0.3, 1e-12) << "in slider mode every step acts";
}

TEST_F(SurfaceEdits, AStrokeWithCommandPutsTheCrossedPointsBackToTheirDefaults) {
  CControlSurface* cs = banded({1, 1, 1, 1}, {0, 0, 0, 0});
  cs->setLayerIsVertical(0, true);
  // A value different from the defaults so the reset is visible.
  for (int i = 0; i < 4; ++i) cs->layers[0].points[i].y = 0.9;
  cs->beginFreehandStroke(5, 80, true);
  // The stroke runs from x 5 to 25, crossing the columns of points 0 (x 10) and 1 (x 20) but not
  // point 2 at 30.
  cs->handleFreeHandMode(25, 10, true);
  EXPECT_DOUBLE_EQ(cs->layers[0].points[0].y, cs->layers[0].paramY->getDefAutomationValue(0, 0));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[1].y, cs->layers[0].paramY->getDefAutomationValue(1, 0));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[2].y, 0.9) << "not crossed";
}

TEST_F(SurfaceEdits, AStrokeSwitchesTheBandsItSetsOn) {
  // Point 0 is off (0) with 4 remembered; point 1 is already on with 2; point 2 is off.
  CControlSurface* cs = banded({0, 2, 0, 2}, {4, 0, 0, 0});
  cs->setLayerIsVertical(0, true);
  cs->beginFreehandStroke(5, 50, false);
  cs->handleFreeHandMode(25, 50, false);
  // Point 0 gets its remembered 4, point 1 keeps 2, and point 2 at x 30 lies beyond the stroke's
  // end at 25 and stays 0.
  EXPECT_EQ(modes(), std::vector<double>({4, 2, 0, 2})) << "point 0 crossed, point 1 reached, point 2 untouched";
}

TEST_F(SurfaceEdits, ALeftPressOnAFreeformLayerDrawsFreehand) {
  // Five freeform points on a vertical layer; their draw points are re-placed below at x 0, 25,
  // 50, 75, 100.
  CControlSurface* cs = freeform({0, 0.5, 0.5, 0.5, 1, 0.5}, {{"freeform-drawing-point-count", "5"}, {"is-vertical", "true"}});
  ASSERT_FALSE(cs->setFreeformDrawingMode(0, true));
  cs->drawPoints.clear();
  for (int i = 0; i < 5; ++i) addDrawPoint(cs, CCSPointIndex(0, i), 25.0 * i, 50);
  CEventParams press = mouseParams(40, 30);
  // On a freeform layer the left press starts a freehand stroke rather than the general press
  // handling.
  ASSERT_FALSE(cs->onMousePress(press));
  EXPECT_TRUE(cs->isFreehandDrawing);
  EXPECT_FALSE(cs->isPressed) << "not the general press";
  CEventParams move = mouseParams(60, 30, {{"is-button-l", "true"}});
  ASSERT_FALSE(cs->onMouseMove(move));
  // Moving from x 40 to 60 crosses the column at 50, point 2, which takes 1 − 30 / 100 = 0.7.
  EXPECT_NEAR(cs->layers[0].points[2].y, 0.7, 1e-12) << "the middle column was crossed";
}

// --- filter types -------------------------------------------------------------------------------------------

TEST_F(SurfaceEdits, TogglingABandOffRemembersItsTypeAndOnRestoresIt) {
  CControlSurface* cs = banded({3, 1, 1, 1}, {0, 0, 0, 0});
  // With the second argument false the call toggles both ways; true (further down) only switches
  // bands on.
  cs->togglePointFilterType(CCSPointIndex(0, 0), false, true);
  // Switching off writes 0 and keeps the old mode 3 in the previous-mode list; switching on again
  // reads it back.
  EXPECT_EQ(modes()[0], 0);
  EXPECT_EQ(previousModes()[0], 3);
  cs->togglePointFilterType(CCSPointIndex(0, 0), false, true);
  EXPECT_EQ(modes()[0], 3);
}

TEST_F(SurfaceEdits, ABandWithoutARememberedTypeTakesTheAutomaticType) {
  // With 0 remembered, switching on falls back to the type the "add-band-auto-types" rules give
  // for the point's position, 5 here.
  CControlSurface* cs = banded({0, 1, 1, 1}, {0, 0, 0, 0}, {{"add-band-auto-types", "0,0,5,1,9,6"}});
  cs->togglePointFilterType(CCSPointIndex(0, 0), false, true);
  EXPECT_EQ(modes()[0], 5);
}

TEST_F(SurfaceEdits, OnlyEnableLeavesABandThatIsOnAlone) {
  CControlSurface* cs = banded({3, 1, 1, 1}, {0, 0, 0, 0});
  cs->togglePointFilterType(CCSPointIndex(0, 0), true, true);
  EXPECT_EQ(modes()[0], 3);
  EXPECT_EQ(previousModes()[0], 0);
}

TEST_F(SurfaceEdits, ADoubleClickOnAPointTogglesItsBand) {
  CControlSurface* cs = banded({3, 1, 1, 1}, {0, 0, 0, 0});
  // (20, 50) is point 1's draw position, so point 1's band is toggled.
  CEventParams press = mouseParams(20, 50, {{"is-double-click", "true"}});
  ASSERT_FALSE(cs->onMousePress(press));
  // Mode 1 is switched off and remembered in bprev; the other points keep theirs.
  EXPECT_EQ(modes(), std::vector<double>({3, 0, 1, 1}));
  EXPECT_EQ(previousModes()[1], 1);
}

TEST_F(SurfaceEdits, TheFirstMoveOfADragSwitchesTheDraggedBandsOn) {
  CControlSurface* cs = banded({0, 0, 1, 1}, {2, 0, 0, 0});
  CEventParams press = mouseParams(10, 50);
  // pointAt sets the pointer position: 200 at the press and 210 at the move.
  pointAt(200, 100);
  ASSERT_FALSE(cs->onMousePress(press));
  pointAt(210, 100);
  CEventParams move = mouseParams(20, 50, {{"is-button-l", "true"}});
  ASSERT_FALSE(cs->onMouseMove(move));
  // Point 0, off with 2 remembered, is switched on to 2 by the first move of its drag.
  EXPECT_EQ(modes()[0], 2) << "the dragged point's band";
  EXPECT_EQ(modes()[1], 0) << "not selected";
}

// --- the point popup and its results ------------------------------------------------------------------------

TEST_F(SurfaceEdits, ThePopupOfAPointCarriesItsPlacementListAndSelectedItem) {
  // withEmpty puts "---" before the modes, so list items are offset by one.
  banded({2, 1, 1, 1}, {0, 0, 0, 0}, {{"popup-list-tag", "ui:window-app-popup-list"}}, true, "test:popup-surface");
  auto* cs = get<CPopupRecordingSurface>("ui.main.cs");
  ASSERT_TRUE(cs);
  ASSERT_FALSE(cs->showPopupForPointAt(11, 49));
  ASSERT_EQ(cs->popups.size(), 1u);
  CEventParams& params = cs->popups[0];
  // The shifts are divided by the view scale, so they are compared after undoing it.
  const double scale = CViewBasePlacement::applyScale(1.0);
  EXPECT_EQ(CRecorder::text(getTextParam(params, "popup-tag")), "ui:window-app-popup-list");
  EXPECT_EQ(getIntParam(params, "is-manual-coords", 0), 1);
  EXPECT_EQ(getIntParam(params, "is-popup-toggle-always-create", 0), 1);
  // The shift is the click position plus the draw origin, divided by the scale.
  EXPECT_DOUBLE_EQ(getDoubleParam(params, "shift-x", 0), (11 + cs->getDrawOriginX()) / scale);
  EXPECT_DOUBLE_EQ(getDoubleParam(params, "shift-y", 0), (49 + cs->getDrawOriginY()) / scale);
  EXPECT_EQ(CRecorder::text(getTextParam(params, "popup-inner-border")), "LR6");
  EXPECT_EQ(CRecorder::text(getTextParam(params, "popup-text-source")), "ui.modes");
  // Mode 2 plus the one leading "---" item gives item 3.
  EXPECT_EQ(getIntParam(params, "selected-item", -1), 3) << "one leading item and mode 2";
  EXPECT_TRUE(cs->isPopupShown);
  // Opening the popup makes the clicked point, point 0, the only selected one.
  EXPECT_EQ(cs->selection->selectedPoints.getItemCount(), 1);
  EXPECT_TRUE(cs->selection->selectedPoints[0] == CCSPointIndex(0, 0));
}

TEST_F(SurfaceEdits, ThePopupOpensNeitherInSliderNorInSimpleXYModeNorOffAPoint) {
  for (const char* mode : {"is-slider-mode", "is-simple-xy-param-mode"}) {
    banded({2, 1, 1, 1}, {0, 0, 0, 0}, {}, false, "test:popup-surface");
    auto* cs = get<CPopupRecordingSurface>("ui.main.cs");
    (std::string(mode) == "is-slider-mode" ? cs->isSliderMode : cs->isSimpleXYParamMode) = true;
    cs->drawPoints.clear();
    // A single draw point exactly under the click, so only the mode blocks the popup.
    addDrawPoint(cs, CCSPointIndex(0, 0), 10, 50);
    ASSERT_FALSE(cs->showPopupForPointAt(10, 50));
    EXPECT_TRUE(cs->popups.empty()) << mode;
    EXPECT_FALSE(cs->isPopupShown) << mode;
  }
  banded({2, 1, 1, 1}, {0, 0, 0, 0}, {}, false, "test:popup-surface");
  auto* cs = get<CPopupRecordingSurface>("ui.main.cs");
  // (80, 10) is far from every draw point at y 50.
  ASSERT_FALSE(cs->showPopupForPointAt(80, 10));
  EXPECT_TRUE(cs->popups.empty()) << "no point there";
}

TEST_F(SurfaceEdits, APopupResultGivesTheSelectedPointsTheChosenType) {
  CControlSurface* cs = banded({2, 1, 1, 1}, {0, 0, 0, 0}, {}, true);
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  cs->selection->selectPoint(CCSPointIndex(0, 3), true);
  CEventParams params = indexParam(5);
  ASSERT_FALSE(cs->runEvent("popup-result", params));
  // Index 5 minus the one leading item gives mode 4, written to the selected points 1 and 3 only.
  EXPECT_EQ(modes(), std::vector<double>({2, 4, 1, 4})) << "index 5 after one leading item";
}

TEST_F(SurfaceEdits, APopupResultOfTheDeleteEntryDeletesOnlyTheFirstSelectedPoint) {
  CControlSurface* cs = banded({2, 1, 1, 1}, {0, 0, 0, 0});
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  cs->selection->selectPoint(CCSPointIndex(0, 2), true);
  // -2 is the delete entry here; only the first selected point, 1, is removed.
  CEventParams params = indexParam(-2);
  ASSERT_FALSE(cs->runEvent("popup-result", params));
  EXPECT_EQ(cs->layers[0].pointCount, 3);
  // The remaining points are 0.1, 0.4, 0.3: the last point takes the deleted point's slot instead
  // of the others shifting down.
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.1, 0.4, 0.3})) << "the last point moved into the deleted one's place";
  params = indexParam(-1);
  cs->selection->selectPoint(CCSPointIndex(0, 0), true);
  ASSERT_FALSE(cs->runEvent("popup-result", params));
  // Outside simple XY mode -1 deletes nothing.
  EXPECT_EQ(cs->layers[0].pointCount, 3) << "-1 deletes only in simple XY mode";
}

TEST_F(SurfaceEdits, APopupResultInSimpleXYModeDeletesWithMinusOne) {
  build({surfaceNode("cs", {{"is-simple-xy-param-mode", "true"}},
                     {layerNode("xy", {{"is-editable", "true"}, {"filter-mode-value-list", "ui.modes"}}, {bridged("ui-param-xy", "bx")})})},
        {node("ui:value-list-manual", "modes")});
  describe(bridge("bx"), 2, "shared::lin", 0, 1, {0, 0, 0.3, 0.3, 0.6, 0.6, 1, 1});
  CControlSurface* cs = surface();
  cs->plotArea = CRectangle(0, 0, 100, 100);
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  CEventParams params = indexParam(-1);
  ASSERT_FALSE(cs->runEvent("popup-result", params));
  // Point 1, pair (0.3, 0.3), is removed and the later pairs keep their order.
  EXPECT_EQ(groupValues(bridge("bx"), 0), std::vector<double>({0, 0, 0.6, 0.6, 1, 1}));
}

TEST_F(SurfaceEdits, APopupResultWithNothingSelectedInsertsAPointWhereThePopupOpened) {
  CControlSurface* cs = banded({2, 1, 1, 1}, {0, 0, 0, 0});
  // With nothing selected, the stored popup position and layer decide where the new point goes.
  cs->popupX = 70;
  cs->popupY = 25;
  cs->popupLayer = 0;
  CEventParams params = indexParam(0);
  ASSERT_FALSE(cs->runEvent("popup-result", params));
  EXPECT_EQ(cs->layers[0].pointCount, 5);
  EXPECT_NEAR(cs->layers[0].points[4].x, 0.7, 1e-12);
  // x = 70 / 100 = 0.7 and y = 1 − 25 / 100 = 0.75, added as the fifth point, index 4.
  EXPECT_NEAR(cs->layers[0].points[4].y, 0.75, 1e-12);
}

// --- stepping -----------------------------------------------------------------------------------------------

TEST_F(SurfaceEdits, StepsMoveTheActivePointButNotInSimpleXYMode) {
  CControlSurface* cs = banded({1, 1, 1, 1}, {0, 0, 0, 0});
  cs->activePoint = CCSPointIndex(0, 1);
  ASSERT_FALSE(cs->runEvent("sel-next"));
  // paramSel holds the requested point plus one: 3 means point 2.
  EXPECT_DOUBLE_EQ(double(cs->layers[0].paramSel->getRealValue(0, -1)), 3) << "point 2 requested";
  EXPECT_TRUE(cs->selection->selectedPoints.getItemCount() == 1 && cs->selection->selectedPoints[0] == CCSPointIndex(0, 2));
  ASSERT_FALSE(cs->runEvent("sel-prev"));
  // 1 means point 0, so both steps are counted from the active point 1.
  EXPECT_DOUBLE_EQ(double(cs->layers[0].paramSel->getRealValue(0, -1)), 1) << "point 0 requested";

  CControlSurface* xy = freeform({0, 0, 0.5, 0.5, 1, 1});
  xy->drawPoints.clear();
  // A draw point exists, yet steps in simple XY mode select nothing.
  addDrawPoint(xy, CCSPointIndex(0, 0), 0, 100);
  ASSERT_FALSE(xy->runEvent("sel-next"));
  ASSERT_FALSE(xy->runEvent("sel-prev"));
  EXPECT_EQ(xy->selection->getSelectedPointCount(false), 0);
}

}  // namespace
}  // namespace qen::test
