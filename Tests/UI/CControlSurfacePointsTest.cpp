// Inserting and deleting points of counted and simple-XY layers, and keeping a simple-XY
// layer's points sorted by x with the stored point indices following them.
#include "ControlSurfaceTestSupport.h"

namespace qen::test {
namespace {

// Fixture that builds a counted or a simple-XY layer and sets the plot area directly, without a
// layout, so pixel positions map to values by simple division.
class Points : public ControlSurfaceFixture {
 protected:
  /// A counted layer "band" (count 4 in a simple attribute, x on bx: 0.1 .. 0.8, y on by: 0.5,
  /// selection on bsel) over a plot area of 100 × 100 pixels.
  CControlSurface* counted() {
    // The count starts at 4 of the eight values each bridge holds, and the selection goes to bsel.
    build({surfaceNode("cs", {},
                       {layerNode("band", {{"is-editable", "true"}},
                                  {node("ui:ui-param", "ui-param-count", {{"is-simple-attr", "true"}, {"shared-attribute-value", "4"}}),
                                   bridged("ui-param-x", "bx"), bridged("ui-param-y", "by"), bridged("ui-param-sel", "bsel")})})});
    describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8});
    describe(bridge("by"), 1, "shared::lin", 0, 1, {0.51, 0.52, 0.53, 0.54, 0.55, 0.56, 0.57, 0.58});
    // The selection bridge ranges 0 .. 32, enough to hold a point number.
    describe(bridge("bsel"), 1, "shared::lin", 0, 32, {0});
    surface()->plotArea = CRectangle(0, 0, 100, 100);
    return surface();
  }
  /// A simple-XY layer "xy" on bx (two values per element) with points at the given x (y as
  /// given, defaults the same) over a plot area of 1000 × 1000 pixels.
  CControlSurface* simpleXY(const std::vector<double>& values) {
    build({surfaceNode("cs", {{"is-simple-xy-param-mode", "true"}},
                       {layerNode("xy", {{"is-editable", "true"}}, {bridged("ui-param-xy", "bx")})})});
    describe(bridge("bx"), 2, "shared::lin", 0, 1, values);
    surface()->plotArea = CRectangle(0, 0, 1000, 1000);
    return surface();
  }
  int count() const {
    return int(get<CUIParam>("ui.main.cs.band.ui-param-count")->getRealValue(0, -1));
  }
};

// Deleting point 1 of four copies the last point (0.4, 0.54) into slot 1 and drops the count to 3.
TEST_F(Points, DeletingAPointMovesTheLastPointIntoItsPlace) {
  CControlSurface* cs = counted();
  EXPECT_FALSE(cs->deletePoint(CCSPointIndex(0, 1), false, -1));
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.1, 0.4, 0.3}));
  EXPECT_EQ(xs(cs, 0, true), std::vector<double>({0.51, 0.54, 0.53}));
}

TEST_F(Points, DeletingAPointThatIsNotThereRemovesNothing) {
  CControlSurface* cs = counted();
  // Point 4 lies past the count of 4, layer 3 does not exist and the default index is undefined,
  // so none of these deletes anything.
  EXPECT_FALSE(cs->deletePoint(CCSPointIndex(0, 4), false, -1));
  EXPECT_FALSE(cs->deletePoint(CCSPointIndex(3, 0), false, -1));
  EXPECT_FALSE(cs->deletePoint(CCSPointIndex(), false, -1));
  // With six points drawn but a count of 4, point 5 is outside the count, and its bridge value 0.6
  // is kept.
  cs->layers[0].pointCount = 6;  // more points drawn than the count parameter holds
  EXPECT_FALSE(cs->deletePoint(CCSPointIndex(0, 5), false, -1));
  EXPECT_EQ(count(), 4);
  EXPECT_DOUBLE_EQ(groupValues(bridge("bx"), 0)[5], 0.6);
}

TEST_F(Points, InsertingAddsACountedPointAndRequestsIt) {
  CControlSurface* cs = counted();
  // A press at (50, 25) on the 100-pixel area gives y 1 − 25 / 100 = 0.75; the count grows to 5
  // and the new point is number 4.
  EXPECT_FALSE(cs->insertPointAt(0, 50, 25, false, -1));
  EXPECT_EQ(count(), 5);
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.1, 0.2, 0.3, 0.4, 0.5}));
  EXPECT_DOUBLE_EQ(cs->layers[0].points[4].y, 0.75);
  EXPECT_TRUE(cs->lastInsertedPoint == CCSPointIndex(0, 4));
  // The selection parameter then reads 5 for the new point 4.
  EXPECT_DOUBLE_EQ(double(cs->layers[0].paramSel->getRealValue(0, -1)), 5) << "the new point is requested as active";
}

TEST_F(Points, LayersThatCannotTakePointsAddNothing) {
  // The layer has neither a count nor a simple-XY parameter, so it cannot grow or shrink.
  build({surfaceNode("cs", {}, {layerNode("band", {{"point-count", "1"}}, {bridged("ui-param-x", "bx")})})});
  CControlSurface* cs = surface();
  cs->lastInsertedPoint = CCSPointIndex(0, 0);
  EXPECT_FALSE(cs->insertPointAt(0, 5, 5, false, -1));
  // A failed insertion clears the last inserted point.
  EXPECT_FALSE(cs->lastInsertedPoint.isDefined());
  EXPECT_FALSE(cs->insertPointAt(-1, 5, 5, false, -1));
  EXPECT_FALSE(cs->deletePoint(CCSPointIndex(0, 0), false, -1));
  EXPECT_EQ(cs->layers[0].pointCount, 1);
}

TEST_F(Points, SimpleXYInsertionsKeepClearOfTheEnds) {
  struct Case {
    double x;
    bool added;
  } cases[] = {{0.5, false}, {1, true}, {999.5, false}, {999, true}};
  for (const Case& c : cases) {
    CControlSurface* cs = simpleXY({0, 0.5, 0.5, 0.2, 1, 0.5});
    EXPECT_FALSE(cs->insertPointAt(0, c.x, 300, false, -1));
    EXPECT_EQ(cs->layers[0].pointCount, c.added ? 4 : 3) << c.x;
    if (!c.added) continue;
    const std::vector<double> values = groupValues(bridge("bx"), 0);
    const double at = c.x / 1000;
    // The new pair goes in by x order, with y 1 − 300 / 1000 = 0.7: before the middle point for x
    // under 500, after it otherwise.
    const std::vector<double> expected =
        c.x < 500 ? std::vector<double>{0, 0.5, at, 0.7, 0.5, 0.2, 1, 0.5} : std::vector<double>{0, 0.5, 0.5, 0.2, at, 0.7, 1, 0.5};
    ASSERT_EQ(values.size(), expected.size()) << c.x;
    for (std::size_t i = 0; i < values.size(); ++i) EXPECT_NEAR(values[i], expected[i], 1e-12) << c.x << " " << i;
  }
}

TEST_F(Points, SimpleXYDeletionsResetTheEndsAndCloseUpInBetween) {
  CControlSurface* cs = simpleXY({0, 0.5, 0.5, 0.2, 1, 0.5});
  cs->layers[0].getPoint(0)->y = 0.9;
  cs->updateLayerPoint(CCSPointIndex(0, 0));
  ASSERT_FALSE(cs->sendLayerUpdates());
  EXPECT_DOUBLE_EQ(groupValues(bridge("bx"), 0)[1], 0.9);
  // Deleting an end point keeps it and resets its y from 0.9 back to 0.5 instead of removing it.
  EXPECT_FALSE(cs->deletePoint(CCSPointIndex(0, 0), false, -1));
  EXPECT_EQ(cs->layers[0].pointCount, 3) << "the first point is reset instead";
  EXPECT_DOUBLE_EQ(groupValues(bridge("bx"), 0)[1], 0.5);
  // Deleting the inner point closes the pair list up to the two ends.
  EXPECT_FALSE(cs->deletePoint(CCSPointIndex(0, 1), false, -1));
  EXPECT_EQ(groupValues(bridge("bx"), 0), std::vector<double>({0, 0.5, 1, 0.5}));
  EXPECT_EQ(cs->layers[0].pointCount, 2);
}

TEST_F(Points, SortingOrdersByXAndKeepsTheOrderOfEqualX) {
  // The pairs (0.3, 0.1), (0.1, 0.2) and (0.2, 0.3) sort by x to 0.1, 0.2, 0.3, each y travelling
  // with its x.
  CControlSurface* cs = simpleXY({0.3, 0.1, 0.1, 0.2, 0.2, 0.3});
  EXPECT_FALSE(cs->sortSimpleXYPoints(0, true, -1, nullptr));
  EXPECT_EQ(groupValues(bridge("bx"), 0), std::vector<double>({0.1, 0.2, 0.2, 0.3, 0.3, 0.1}));
  EXPECT_EQ(xs(cs, 0), std::vector<double>({0.1, 0.2, 0.3}));

  // 0.100004 and 0.1 are taken as equal x, so their order counts as sorted and no value is
  // written.
  cs = simpleXY({0.100004, 0.1, 0.1, 0.2});
  CChangeTally* changes = changesOf("bx");
  EXPECT_FALSE(cs->sortSimpleXYPoints(0, true, -1, nullptr));
  EXPECT_TRUE(changes->seen.empty()) << "already in order: nothing is written";
  EXPECT_EQ(groupValues(bridge("bx"), 0), std::vector<double>({0.100004, 0.1, 0.1, 0.2}));
  EXPECT_FALSE(cs->sortSimpleXYPoints(0, false, -1, nullptr));
}

TEST_F(Points, StoredIndicesFollowTheirPoints) {
  // Point 0 has x 0.3 and point 1 x 0.1, so sorting moves point 0 to index 2 and point 1 to index
  // 0.
  CControlSurface* cs = simpleXY({0.3, 0.1, 0.1, 0.2, 0.2, 0.3});
  cs->hoveredPoints.add(CCSPointIndex(0, 0));
  cs->hoveredPoint = CCSPointIndex(0, 0);
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  cs->selection->selectPoint(CCSPointIndex(0, 0), true);
  EXPECT_FALSE(cs->sortSimpleXYPoints(0, true, -1, nullptr));
  EXPECT_TRUE(cs->hoveredPoints[0] == CCSPointIndex(0, 2));
  EXPECT_TRUE(cs->hoveredPoint == CCSPointIndex(0, 0)) << "only during a drag";
  ASSERT_EQ(cs->selection->selectedPoints.getItemCount(), 2);
  // The selection order stays as it was made (point 1, then point 0) and holds the new indices 0
  // and 2.
  EXPECT_TRUE(cs->selection->selectedPoints[0] == CCSPointIndex(0, 0));
  EXPECT_TRUE(cs->selection->selectedPoints[1] == CCSPointIndex(0, 2));
}

TEST_F(Points, EditedSimpleXYPointsAreSortedWhenWritten) {
  CControlSurface* cs = simpleXY({0, 0.5, 0.4, 0.5, 0.6, 0.5, 1, 0.5});
  // Moving point 1 from 0.4 to 0.8 carries it past 0.6, so writing sorts it to index 2 and its
  // selection follows.
  cs->layers[0].getPoint(1)->x = 0.8;
  cs->updateLayerPoint(CCSPointIndex(0, 1));
  cs->selection->selectPoint(CCSPointIndex(0, 1), true);
  EXPECT_FALSE(cs->sendLayerUpdates());
  EXPECT_EQ(groupValues(bridge("bx"), 0), std::vector<double>({0, 0.5, 0.6, 0.5, 0.8, 0.5, 1, 0.5}));
  EXPECT_TRUE(cs->selection->selectedPoints[0] == CCSPointIndex(0, 2));
}

}  // namespace
}  // namespace qen::test
