#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Audio/CAudioSpline.h"

using qen::CAudioSpline;

namespace {

constexpr double Untouched = -123.0;
constexpr int Spare = 4;
using Values = std::vector<double>;

// buildSpline into m output positions and Spare more, all Untouched before the call; gives
// every position, so a test sees what the call wrote and what it left alone.
Values build(const CAudioSpline& spline, const Values& xs, const Values& ys, int m, double fill, int k) {
  Values out(std::size_t(std::max(m, 0) + Spare), Untouched);
  spline.buildSpline(xs.data(), ys.data(), int(xs.size()), out.data(), m, fill, k);
  return out;
}

// The first count positions of out.
Values head(const Values& out, int count) { return Values(out.begin(), out.begin() + count); }

// A spline set up with init, which must succeed.
class CReadySpline : public CAudioSpline {
 public:
  CReadySpline(int n, double density, bool linear) { EXPECT_TRUE(init(n, density, linear)); }
};

TEST(CAudioSpline, LinearTableDrawsTheDiagonalInQuarters) {
  const CReadySpline spline(5, 0.5, true);
  EXPECT_EQ(head(build(spline, {0, 1}, {0, 1}, 5, -1.0, 1), 6), (Values{0, 0.25, 0.5, 0.75, 1, Untouched}));
}

TEST(CAudioSpline, SingleControlPointGivesItsValueEverywhere) {
  const CReadySpline spline(16, 0.5, false);
  for (double x : {0.0, 0.3, 1.0, -2.0, 5.0}) {
    EXPECT_EQ(head(build(spline, {x}, {0.7}, 8, 0.0, 1), 9), (Values{0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7, 0.7, Untouched}))
        << "x " << x;
    // Averaged down by 3, only the (8 - 1) / 3 + 1 values are written.
    EXPECT_EQ(head(build(spline, {x}, {0.7}, 8, 0.0, 3), 4), (Values{0.7, 0.7, 0.7, Untouched})) << "x " << x;
  }
}

TEST(CAudioSpline, NoControlPointGivesZeros) {
  const CReadySpline spline(16, 0.5, false);
  EXPECT_EQ(head(build(spline, {}, {}, 10, 0.5, 3), 5), (Values{0, 0, 0, 0, Untouched}));
}

TEST(CAudioSpline, PositionsTheCurveMissesGetTheFillValue) {
  const CReadySpline spline(64, 0.5, false);
  const Values out = build(spline, {0.2, 0.6}, {0.5, 0.9}, 11, 0.0, 1);
  for (int x : {0, 1, 7, 8, 9, 10}) EXPECT_EQ(out[std::size_t(x)], 0.0) << "position " << x;
  EXPECT_EQ(out[2], 0.5);
  EXPECT_EQ(out[6], 0.9);
  for (std::size_t x = 3; x <= 5; ++x) {
    EXPECT_GT(out[x], out[x - 1]) << "position " << x;
    EXPECT_LT(out[x], 0.9) << "position " << x;
  }
}

// With a density that rounds every segment's step count to 1 or less, each segment is one
// straight step to its end point, whatever the table's shape.
TEST(CAudioSpline, SegmentOfOneStepIsDrawnStraight) {
  const Values xs = {0, 0.5, 1}, ys = {0, 1, 0};
  const Values straight = head(build(CReadySpline(32, 0.05, false), xs, ys, 9, -1.0, 1), 9);
  EXPECT_EQ(straight, (Values{0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0}));
  // The same points with enough steps follow the cubic instead.
  EXPECT_NE(head(build(CReadySpline(32, 4.0, false), xs, ys, 9, -1.0, 1), 9), straight);
}

TEST(CAudioSpline, AveragesDownByAWholeFactor) {
  // Four rows put the curve points on the output positions, so the drawing is exact.
  const CReadySpline spline(4, 0.5, true);
  ASSERT_EQ(head(build(spline, {0, 1}, {1, 5}, 5, 0.0, 1), 5), (Values{1, 2, 3, 4, 5}));
  EXPECT_EQ(head(build(spline, {0, 1}, {1, 5}, 5, 0.0, 2), 4), (Values{1, 2.5, 5, 4}));
}

struct CTableRowCase {
  int n;
  bool linear;
  int row;
  double weights[4];
};

TEST(CAudioSpline, WeightTableRowsHoldTheirT) {
  const CTableRowCase cases[] = {
      {4, false, 1, {-0.0625, 0.5625, 0.5625, -0.0625}},              // t = 0.5
      {4, false, 0, {-0.0703125, 0.8671875, 0.2265625, -0.0234375}},  // t = 0.25
      {4, true, 0, {0, 0.75, 0.25, 0}},
      {8, true, 3, {0, 0.5, 0.5, 0}},
  };
  for (const CTableRowCase& c : cases) {
    const CReadySpline spline(c.n, 1.0, c.linear);
    EXPECT_EQ(spline.getStepCount(), c.n);
    const double* w = spline.getWeights(c.row);
    ASSERT_NE(w, nullptr);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(w[k], c.weights[k]) << "n " << c.n << " row " << c.row << " weight " << k;
  }
}

TEST(CAudioSpline, LastCubicRowGivesTheNextPointExactly) {
  const double points[4] = {0.1234567, -3.3, 0.7071067811865476, 1e-9};
  for (int n : {1, 3, 7, 64, 100, 1000}) {
    const CReadySpline spline(n, 0.5, false);
    const double* w = spline.getWeights(n - 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Values(w, w + 4), (Values{0, 0, 1, 0})) << "n " << n;
    EXPECT_EQ(w[0] * points[0] + w[1] * points[1] + w[2] * points[2] + w[3] * points[3], points[2]) << "n " << n;
    EXPECT_EQ(spline.getWeights(n), nullptr);
    EXPECT_EQ(spline.getWeights(-1), nullptr);
  }
}

// Where the curve runs back over positions it drew already, the earlier part of it stays.
TEST(CAudioSpline, EarlierCurveWinsWhereItFoldsBack) {
  const CReadySpline spline(8, 0.05, true);
  EXPECT_EQ(head(build(spline, {0, 1, 0.25}, {0, 1, 5}, 5, -1.0, 1), 4), (Values{0, 0.25, 0.5, 0.75}));
}

TEST(CAudioSpline, PointsOutsideTheRangeOnlyAffectPositionsInside) {
  const CReadySpline spline(8, 0.05, true);
  EXPECT_EQ(head(build(spline, {-1, 2}, {0, 3}, 5, -1.0, 1), 6), (Values{1, 1.25, 1.5, 1.75, 2, Untouched}));
  // Far away points give the line's values without overflowing a position.
  const Values far = build(spline, {-1e300, 1e300}, {0, 1}, 5, -1.0, 1);
  for (std::size_t x = 0; x < 5; ++x) EXPECT_NEAR(far[x], 0.5, 1e-12) << "position " << x;
}

TEST(CAudioSpline, NaNPointsDrawNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const CReadySpline spline(8, 0.5, false);
  EXPECT_EQ(head(build(spline, {nan, nan}, {0, 1}, 5, 0.25, 1), 6), (Values{0.25, 0.25, 0.25, 0.25, 0.25, Untouched}));
}

// Without a table (never set up, or set up with no rows) every segment is one straight step.
TEST(CAudioSpline, WithoutATableSegmentsAreStraight) {
  const Values xs = {0, 0.5, 1}, ys = {0, 1, 0};
  const Values straight = {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0};
  const CAudioSpline fresh;
  EXPECT_EQ(fresh.getStepCount(), 0);
  EXPECT_EQ(head(build(fresh, xs, ys, 9, -1.0, 1), 9), straight);

  CReadySpline emptied(16, 4.0, false);
  EXPECT_FALSE(emptied.init(0, 4.0, false));
  EXPECT_EQ(emptied.getStepCount(), 0);
  EXPECT_EQ(emptied.getWeights(0), nullptr);
  EXPECT_EQ(head(build(emptied, xs, ys, 9, -1.0, 1), 9), straight);
}

TEST(CAudioSpline, OutOfRangeCountsAreSafe) {
  const CReadySpline spline(8, 0.5, true);
  EXPECT_EQ(build(spline, {0, 1}, {1, 5}, 0, 0.0, 1), Values(Spare, Untouched)) << "m below 1 writes nothing";
  EXPECT_EQ(build(spline, {0, 1}, {1, 5}, -3, 0.0, 2), Values(Spare, Untouched)) << "m below 1 writes nothing";
  EXPECT_EQ(build(spline, {0, 1}, {1, 5}, 5, 0.0, 0), build(spline, {0, 1}, {1, 5}, 5, 0.0, 1))
      << "k below 1 counts as 1";
}

// When the half window is wider than the output, the end values stand in for the missing
// ones: the averages stay between the drawn values and nothing past the m values is touched.
TEST(CAudioSpline, AveragingWiderThanTheOutputStaysInside) {
  const CReadySpline spline(8, 0.05, true);
  for (int m : {1, 2, 3})
    for (int k : {2, 5, 9}) {
      const Values out = build(spline, {0, 1}, {1, 3}, m, 0.0, k);
      for (int x = 0; x < (m - 1) / k + 1; ++x) {
        EXPECT_GE(out[std::size_t(x)], 1.0) << "m " << m << " k " << k;
        EXPECT_LE(out[std::size_t(x)], 3.0) << "m " << m << " k " << k;
      }
      EXPECT_EQ(Values(out.begin() + m, out.end()), Values(Spare, Untouched)) << "m " << m << " k " << k;
    }
}

}  // namespace
