// The control surface's point geometry: valid indices, counts and labels, the drawing order,
// the nearest drawn point and segment, distances, positions on segments, the selection area,
// the dragged element's position and the filter type of new points.
#include "ControlSurfaceTestSupport.h"

namespace qen::test {
namespace {

using Geometry = ControlSurfaceFixture;

TEST_F(Geometry, AnIndexIsValidOnlyBelowThePointCount) {
  build();
  CControlSurface* cs = surface();
  const int layer = addLayerWith(cs, "band", {{0, 0}, {0, 0}, {0, 0}});
  // getPoint(5) makes slots up to 5 exist while the point count stays 3.
  cs->layers[layer].getPoint(5);
  EXPECT_TRUE(cs->getPointStruct(CCSPointIndex(layer, 2)));
  EXPECT_EQ(cs->getPointStruct(CCSPointIndex(layer, 3)), nullptr) << "slot 3 exists but is not in use";
  // A negative layer, a negative point and a layer past the only one (0) are all invalid.
  for (CCSPointIndex index : {CCSPointIndex(-1, 0), CCSPointIndex(0, -1), CCSPointIndex(1, 0)})
    EXPECT_FALSE(cs->checkPointIndex(index)) << index.layer << " " << index.point;
}

TEST_F(Geometry, PointCountsComeFromTheCountOrTheElements) {
  build({surfaceNode("counted"), surfaceNode("xy", {{"is-simple-xy-param-mode", "true"}})});
  describe(bridge("bx"), 1, "shared::lin", 0, 1, {0.1, 0.2, 0.3});
  int count = -1, maximum = -1;
  CControlSurface* counted = surface("counted");
  const int layer = counted->addLayer(CString("band"));
  CErrorCode err = counted->getPointCount(layer, count, maximum, -1);
  // A counted surface whose layer has no count parameter fails, and the message names the missing
  // parameter and the source.
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("UIParamCount not defined."), std::string::npos);
  EXPECT_NE(lines(err).find("Sources/UI/Controls/CControlSurfaceBase"), std::string::npos);
  // 4.4 gives a count of 4; the maximum is 32.
  uiParam("count")->setRealValue(0, CSubDouble(4.4));
  counted->layers[layer].paramCount = uiParam("count");
  EXPECT_FALSE(counted->getPointCount(layer, count, maximum, -1));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(maximum, 32);
  // A layer outside the list is no error but sets both outputs to 0.
  EXPECT_FALSE(counted->getPointCount(5, count, maximum, -1)) << "a layer outside";
  EXPECT_EQ(count, 0);
  EXPECT_EQ(maximum, 0);

  CControlSurface* xy = surface("xy");
  const int simple = xy->addLayer(CString("band"));
  // In simple XY mode, with no position parameter yet, the count is 0.
  EXPECT_FALSE(xy->getPointCount(simple, count, maximum, -1));
  EXPECT_EQ(count, 0) << "no position parameter";
  xy->layers[simple].paramX = uiParam("x");
  EXPECT_FALSE(xy->getPointCount(simple, count, maximum, -1));
  // The count is bx's three elements; the maximum in this mode is 999.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(maximum, 999);
}

TEST_F(Geometry, PointLabelsFollowTheBaseCharacterWithinTheLimits) {
  build({surfaceNode("shown", {{"max-point-number-shown", "16"}, {"max-point-number-shown-groups", "1"}}),
         surfaceNode("hidden")});
  for (const char* name : {"shown", "hidden"}) {
    CControlSurface* cs = surface(name);
    std::vector<std::pair<double, double>> points(12, {0, 0});
    const int layer = addLayerWith(cs, "band", points);
    cs->layers[layer].paramX = uiParam("x");
    const bool shown = std::string(name) == "shown";
    // Labels count up in character codes from '1', so index 8 gives "9" and index 9 the next code,
    // ":"; the surface without the limits shows none.
    EXPECT_EQ(str(cs->getPointNumber(CCSPointIndex(layer, 0))), shown ? "1" : "");
    EXPECT_EQ(str(cs->getPointNumber(CCSPointIndex(layer, 8))), shown ? "9" : "");
    EXPECT_EQ(str(cs->getPointNumber(CCSPointIndex(layer, 9))), shown ? ":" : "");
    // Index 12 is past the twelve points, so the label is empty even where labels are shown.
    EXPECT_EQ(str(cs->getPointNumber(CCSPointIndex(layer, 12))), "") << "not valid";
  }
}

TEST_F(Geometry, SortedLayersAreDrawnByPosition) {
  build();
  CControlSurface* cs = surface();
  const int layer = addLayerWith(cs, "band", {{0.5, 0.1}, {0.2, 0.9}, {0.5, 0.5}});
  auto order = [&] {
    std::vector<int> result;
    for (int i = 0; i < cs->layers[layer].order.getItemCount(); ++i) result.push_back(cs->layers[layer].order[i]);
    return result;
  };
  // An unsorted layer is drawn in index order.
  EXPECT_EQ(order(), std::vector<int>({0, 1, 2}));
  cs->layers[layer].isSorted = true;
  cs->reorderLayerPoints(layer);
  // Sorted by x: 0.2 (point 1) first, then the two 0.5 points in index order, 0 before 2.
  EXPECT_EQ(order(), std::vector<int>({1, 0, 2}));
  cs->layers[layer].isVertical = true;
  cs->reorderLayerPoints(layer);
  // Vertical layers sort by y instead: 0.1, 0.5, 0.9 gives 0, 2, 1.
  EXPECT_EQ(order(), std::vector<int>({0, 2, 1}));
}

TEST_F(Geometry, TheNearestDrawPointIsTheLaterOneOnTies) {
  build();
  CControlSurface* cs = surface();
  EXPECT_EQ(cs->getNearestDrawPoint(10, 10, false, false), -1) << "no draw points";
  const int edit = addLayerWith(cs, "edit", {{0, 0}, {0, 0}, {0, 0}});
  // The last argument false marks this layer apart; the third argument true of getNearestDrawPoint
  // leaves out its point.
  const int fixed = addLayerWith(cs, "fixed", {{0, 0}}, false);
  addDrawPoint(cs, CCSPointIndex(edit, 0), 50, 50);
  addDrawPoint(cs, CCSPointIndex(edit, 1), 50, 50);
  addDrawPoint(cs, CCSPointIndex(edit, 2), 54, 50);
  addDrawPoint(cs, CCSPointIndex(fixed, 0), 52, 50);
  // At x 51 points 0 and 1 (x 50) and 3 (x 52) are all one pixel away; the last, 3, wins.
  EXPECT_EQ(cs->getNearestDrawPoint(51, 50, false, false), 3);
  EXPECT_EQ(cs->getNearestDrawPoint(51, 50, true, false), 1) << "the later of two at the same distance";
  // Point 2 at 54 is one pixel away and nearer than the points at 50.
  EXPECT_EQ(cs->getNearestDrawPoint(53, 50, true, false), 2);
  EXPECT_EQ(cs->getNearestDrawPoint(58, 50, true, false), 2);
  // 58 is four pixels from 54 and hits; 59 lies on the square's excluded edge.
  EXPECT_EQ(cs->getNearestDrawPoint(59, 50, true, false), -1) << "the hit square's right edge is outside";
  // With the last argument true only x counts and no hit limit applies, so the rightmost point
  // wins even from x 200.
  EXPECT_EQ(cs->getNearestDrawPoint(200, 0, true, true), 2) << "by x alone every point competes";
  cs->layers[edit].arePointsHidden = true;
  EXPECT_EQ(cs->getNearestDrawPoint(51, 50, true, false), -1);
}

TEST_F(Geometry, SegmentsAreHitAwayFromTheirEnds) {
  build();
  CControlSurface* cs = surface();
  const int layer = addLayerWith(cs, "band", {{0, 0}, {1, 1}});
  addSegment(cs, CCSPointIndex(layer, 0), CCSPointIndex(layer, 1), CPoint(0, 0), CPoint(100, 0));
  struct Case {
    double x, y;
    int hit;
  } cases[] = {{9.79, 5, -1}, {11, 5, 0}, {50, 5.9, 0}, {50, 6, -1}, {89, 5, 0}, {90.3, 5, -1}};
  for (const Case& c : cases) EXPECT_EQ(cs->getNearestSegment(c.x, c.y, true), c.hit) << c.x << " " << c.y;
  cs->layers[layer].isInactive = true;
  // An inactive layer's segment is found only when the third argument is false.
  EXPECT_EQ(cs->getNearestSegment(50, 5, true), -1);
  EXPECT_EQ(cs->getNearestSegment(50, 5, false), 0);
}

TEST(ControlSurfaceDistances, PointsToLinesAndSegments) {
  using B = CControlSurfaceBase;
  // A point 3 above a horizontal line is 3 away.
  EXPECT_DOUBLE_EQ(B::getDistancePointToLine(CPoint(5, 3), CPoint(0, 0), CPoint(1, 0)), 3);
  CPoint nearest;
  // Beyond the start the distance is to the start: (−3, 4) gives 5 and the nearest point x 0;
  // beyond the end, (13, 4) gives 5 and x 10.
  EXPECT_DOUBLE_EQ(B::getDistancePointToSegment(CPoint(-3, 4), CPoint(0, 0), CPoint(10, 0), &nearest, false), 5);
  EXPECT_DOUBLE_EQ(nearest.x, 0);
  EXPECT_DOUBLE_EQ(B::getDistancePointToSegment(CPoint(13, 4), CPoint(0, 0), CPoint(10, 0), &nearest, false), 5);
  EXPECT_DOUBLE_EQ(nearest.x, 10);
  EXPECT_DOUBLE_EQ(B::getDistancePointToSegment(CPoint(4, 4), CPoint(0, 0), CPoint(10, 0), &nearest, false), 4);
  EXPECT_DOUBLE_EQ(nearest.x, 4);
  EXPECT_DOUBLE_EQ(B::getDistancePointToSegment(CPoint(3, 4), CPoint(0, 0), CPoint(0, 0), nullptr, false), 5)
      << "a segment of no length: the distance from its start";
  EXPECT_DOUBLE_EQ(B::getDistancePointToSegment(CPoint(0, 0), CPoint(-1e-9, 0), CPoint(1e-9, 0), nullptr, false), 1e10)
      << "projection strictly between the ends of a tiny segment";
  // With the last argument true, x 50 gives the plain distance 5 but x 5, near the start, gives
  // 1e10.
  EXPECT_DOUBLE_EQ(B::getDistancePointToSegment(CPoint(50, 5), CPoint(0, 0), CPoint(100, 0), nullptr, true), 5);
  EXPECT_DOUBLE_EQ(B::getDistancePointToSegment(CPoint(5, 5), CPoint(0, 0), CPoint(100, 0), nullptr, true), 1e10);
}

TEST_F(Geometry, PositionsOnSegmentsRunFromZeroToOne) {
  build();
  CControlSurface* cs = surface();
  addSegment(cs, CCSPointIndex(0, 0), CCSPointIndex(0, 1), CPoint(10, 10), CPoint(110, 10));
  addSegment(cs, CCSPointIndex(0, 0), CCSPointIndex(0, 1), CPoint(10, 10), CPoint(10.0005, 10));
  CPoint nearest;
  // (35 − 10) / 100 = 0.25 along the segment; the nearest point lies on it at y 10.
  EXPECT_DOUBLE_EQ(cs->getPositionOnSegment(35, 40, cs->segments[0], nearest), 0.25);
  EXPECT_DOUBLE_EQ(nearest.y, 10);
  // Positions past either end are limited to 1 and 0.
  EXPECT_DOUBLE_EQ(cs->getPositionOnSegment(500, 10, cs->segments[0], nearest), 1);
  EXPECT_DOUBLE_EQ(cs->getPositionOnSegment(-5, 10, cs->segments[0], nearest), 0);
  // A segment 0.0005 long gives 0 wherever the point is.
  EXPECT_DOUBLE_EQ(cs->getPositionOnSegment(500, 10, cs->segments[1], nearest), 0) << "shorter than 0.001";
}

TEST_F(Geometry, TheSelectionAreaIsGrownBySevenPixels) {
  build();
  CControlSurface* cs = surface();
  // A zero width makes the area empty before any growing.
  cs->selectionArea = CRectangle(20, 20, 0, 10);
  EXPECT_FALSE(cs->isInsideSelectionArea(20, 25)) << "an empty area holds nothing";
  cs->selectionArea = CRectangle(20, 20, 10, 10);
  // The area 20 .. 30 grown by seven pixels gives 13 .. 37, with 13 inside and 37 outside.
  EXPECT_TRUE(cs->isInsideSelectionArea(13, 13));
  EXPECT_FALSE(cs->isInsideSelectionArea(12.9, 13));
  EXPECT_TRUE(cs->isInsideSelectionArea(36.9, 36.9));
  EXPECT_FALSE(cs->isInsideSelectionArea(37, 30));
}

TEST_F(Geometry, TheDraggedElementIsMappedOntoThePlotArea) {
  build();
  CControlSurface* cs = surface();
  cs->plotArea = CRectangle(10, 20, 100, 50);
  const int layer = addLayerWith(cs, "band", {{0.2, 0.4}, {0.6, 0.8}, {1.5, -1}});
  CPoint out(7, 7);
  // Without a dragged element the call returns false and sets out to (0, 0).
  EXPECT_FALSE(cs->getDragElementCoords(out)) << "nothing dragged";
  EXPECT_DOUBLE_EQ(out.x, 0);
  cs->dragPoint = CCSPointIndex(layer, 0);
  EXPECT_TRUE(cs->getDragElementCoords(out));
  // x = 10 + 0.2 × 100 = 30 and y = 20 + (1 − 0.4) × 50 = 50.
  EXPECT_DOUBLE_EQ(out.x, 30);
  EXPECT_DOUBLE_EQ(out.y, 50);
  cs->dragPoint = CCSPointIndex(layer, 2);
  EXPECT_TRUE(cs->getDragElementCoords(out));
  // (1.5, −1) is limited to the plot area's right and bottom edges, 110 and 70.
  EXPECT_DOUBLE_EQ(out.x, 110) << "limited to the plot area";
  EXPECT_DOUBLE_EQ(out.y, 70);

  cs->selection->segmentPoints.add(CCSPointIndex(layer, 0));
  cs->selection->segmentPoints.add(CCSPointIndex(layer, 1));
  // The segment goes from point 1 to point 0, the opposite way to segmentPoints.
  addSegment(cs, CCSPointIndex(layer, 1), CCSPointIndex(layer, 0), CPoint(), CPoint());
  cs->dragSegment = 0;
  cs->dragSegmentPosition = 0.25;
  EXPECT_TRUE(cs->getDragElementCoords(out));
  // Position 0.75 from point 0 gives x 0.2 + 0.75 × 0.4 = 0.5 and y 0.4 + 0.75 × 0.4 = 0.7.
  EXPECT_DOUBLE_EQ(out.x, 10 + 0.5 * 100) << "the segment runs the other way: 1 - 0.25";
  EXPECT_DOUBLE_EQ(out.y, 20 + (1 - 0.7) * 50);
}

TEST_F(Geometry, NewPointsTakeTheFilterTypeOfTheFirstMatchingRule) {
  // Rules come in triples: low, high and type, with bounds in bx's 0 .. 1000 units.
  build({surfaceNode("cs", {{"add-band-auto-types", "0,100,3, 50,500,4"}})});
  CControlSurface* cs = surface();
  describe(bridge("bx"), 1, "shared::lin", 0, 1000, {0});
  const int layer = cs->addLayer(CString("band"));
  cs->layers[layer].paramX = uiParam("x");
  // 0.08 is 80, inside both ranges; the first rule wins with 3.
  EXPECT_DOUBLE_EQ(cs->getFilterAutoType(layer, 0.08), 3);
  EXPECT_DOUBLE_EQ(cs->getFilterAutoType(layer, 0.2), 4);
  // 900 matches no rule and gives 0.
  EXPECT_DOUBLE_EQ(cs->getFilterAutoType(layer, 0.9), 0);
  EXPECT_DOUBLE_EQ(cs->getFilterAutoType(3, 0.08), 0) << "a layer outside";
}

}  // namespace
}  // namespace qen::test
