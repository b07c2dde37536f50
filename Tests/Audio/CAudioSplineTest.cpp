#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Audio/CAudioSpline.h"

using qen::CAudioSpline;

namespace {

constexpr double Untouched = -123.0;

// Output positions with room to spare: values past the ones a call may write stay Untouched.
std::vector<double> outputFor(int m) { return std::vector<double>(std::size_t(m) + 4, Untouched); }

std::vector<double> firstValues(const std::vector<double>& out, int count) {
  return std::vector<double>(out.begin(), out.begin() + count);
}

TEST(CAudioSpline, LinearTableDrawsTheDiagonalInQuarters) {
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(5, 0.5, true));
  const double xs[] = {0, 1}, ys[] = {0, 1};
  std::vector<double> out = outputFor(5);
  spline.buildSpline(xs, ys, 2, out.data(), 5, -1.0, 1);
  EXPECT_EQ(firstValues(out, 5), (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
  EXPECT_EQ(out[5], Untouched);
}

TEST(CAudioSpline, SingleControlPointGivesItsValueEverywhere) {
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(16, 0.5, false));
  for (double x : {0.0, 0.3, 1.0, -2.0, 5.0}) {
    const double xs[] = {x}, ys[] = {0.7};
    std::vector<double> out = outputFor(8);
    spline.buildSpline(xs, ys, 1, out.data(), 8, 0.0, 1);
    EXPECT_EQ(firstValues(out, 8), std::vector<double>(8, 0.7)) << "x " << x;
    // Averaged down by 3, only the (8 - 1) / 3 + 1 values are written.
    out = outputFor(8);
    spline.buildSpline(xs, ys, 1, out.data(), 8, 0.0, 3);
    EXPECT_EQ(firstValues(out, 4), (std::vector<double>{0.7, 0.7, 0.7, Untouched})) << "x " << x;
  }
}

TEST(CAudioSpline, NoControlPointGivesZeros) {
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(16, 0.5, false));
  std::vector<double> out = outputFor(10);
  spline.buildSpline(nullptr, nullptr, 0, out.data(), 10, 0.5, 3);
  EXPECT_EQ(firstValues(out, 5), (std::vector<double>{0, 0, 0, 0, Untouched}));
}

TEST(CAudioSpline, PositionsTheCurveMissesGetTheFillValue) {
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(64, 0.5, false));
  const double xs[] = {0.2, 0.6}, ys[] = {0.5, 0.9};
  std::vector<double> out = outputFor(11);
  spline.buildSpline(xs, ys, 2, out.data(), 11, 0.0, 1);
  for (int x : {0, 1, 7, 8, 9, 10}) EXPECT_EQ(out[std::size_t(x)], 0.0) << "position " << x;
  EXPECT_EQ(out[2], 0.5);
  EXPECT_EQ(out[6], 0.9);
  for (int x = 3; x <= 5; ++x) {
    EXPECT_GT(out[std::size_t(x)], out[std::size_t(x) - 1]) << "position " << x;
    EXPECT_LT(out[std::size_t(x)], 0.9) << "position " << x;
  }
}

// With a density that rounds every segment's step count to 1 or less, each segment is one
// straight step to its end point, whatever the table's shape.
TEST(CAudioSpline, SegmentOfOneStepIsDrawnStraight) {
  const double xs[] = {0, 0.5, 1}, ys[] = {0, 1, 0};
  CAudioSpline straight;
  ASSERT_TRUE(straight.init(32, 0.05, false));
  std::vector<double> out = outputFor(9);
  straight.buildSpline(xs, ys, 3, out.data(), 9, -1.0, 1);
  EXPECT_EQ(firstValues(out, 9), (std::vector<double>{0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0}));

  // The same points with enough steps follow the cubic instead.
  CAudioSpline curved;
  ASSERT_TRUE(curved.init(32, 4.0, false));
  std::vector<double> curve = outputFor(9);
  curved.buildSpline(xs, ys, 3, curve.data(), 9, -1.0, 1);
  EXPECT_NE(firstValues(curve, 9), firstValues(out, 9));
}

TEST(CAudioSpline, AveragesDownByAWholeFactor) {
  // Four rows put the curve points on the output positions, so the drawing is exact.
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(4, 0.5, true));
  const double xs[] = {0, 1}, ys[] = {1, 5};
  std::vector<double> out = outputFor(5);
  spline.buildSpline(xs, ys, 2, out.data(), 5, 0.0, 1);
  ASSERT_EQ(firstValues(out, 5), (std::vector<double>{1, 2, 3, 4, 5}));
  out = outputFor(5);
  spline.buildSpline(xs, ys, 2, out.data(), 5, 0.0, 2);
  EXPECT_EQ(firstValues(out, 3), (std::vector<double>{1, 2.5, 5}));
}

struct CTableRowCase {
  int n;
  bool linear;
  int row;
  double weights[4];
};

TEST(CAudioSpline, WeightTableRowsHoldTheirT) {
  const CTableRowCase cases[] = {
      {4, false, 1, {-0.0625, 0.5625, 0.5625, -0.0625}},  // t = 0.5
      {4, false, 0, {-0.0703125, 0.8671875, 0.2265625, -0.0234375}},  // t = 0.25
      {4, true, 0, {0, 0.75, 0.25, 0}},
      {8, true, 3, {0, 0.5, 0.5, 0}},
  };
  for (const CTableRowCase& c : cases) {
    CAudioSpline spline;
    ASSERT_TRUE(spline.init(c.n, 1.0, c.linear));
    EXPECT_EQ(spline.getStepCount(), c.n);
    const double* w = spline.getWeights(c.row);
    ASSERT_NE(w, nullptr);
    for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(w[k], c.weights[k]) << "n " << c.n << " row " << c.row << " weight " << k;
  }
}

TEST(CAudioSpline, LastCubicRowGivesTheNextPointExactly) {
  const double points[4] = {0.1234567, -3.3, 0.7071067811865476, 1e-9};
  for (int n : {1, 3, 7, 64, 100, 1000}) {
    CAudioSpline spline;
    ASSERT_TRUE(spline.init(n, 0.5, false));
    const double* w = spline.getWeights(n - 1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::vector<double>(w, w + 4), (std::vector<double>{0, 0, 1, 0})) << "n " << n;
    EXPECT_EQ(w[0] * points[0] + w[1] * points[1] + w[2] * points[2] + w[3] * points[3], points[2]) << "n " << n;
    EXPECT_EQ(spline.getWeights(n), nullptr);
    EXPECT_EQ(spline.getWeights(-1), nullptr);
  }
}

// Where the curve runs back over positions it drew already, the earlier part of it stays.
TEST(CAudioSpline, EarlierCurveWinsWhereItFoldsBack) {
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(8, 0.05, true));
  const double xs[] = {0, 1, 0.25}, ys[] = {0, 1, 5};
  std::vector<double> out = outputFor(5);
  spline.buildSpline(xs, ys, 3, out.data(), 5, -1.0, 1);
  EXPECT_EQ(firstValues(out, 4), (std::vector<double>{0, 0.25, 0.5, 0.75}));
}

TEST(CAudioSpline, PointsOutsideTheRangeOnlyAffectPositionsInside) {
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(8, 0.05, true));
  const double xs[] = {-1, 2}, ys[] = {0, 3};
  std::vector<double> out = outputFor(5);
  spline.buildSpline(xs, ys, 2, out.data(), 5, -1.0, 1);
  EXPECT_EQ(firstValues(out, 6), (std::vector<double>{1, 1.25, 1.5, 1.75, 2, Untouched}));

  // Far away points give the line's values without overflowing a position.
  const double farXs[] = {-1e300, 1e300}, farYs[] = {0, 1};
  out = outputFor(5);
  spline.buildSpline(farXs, farYs, 2, out.data(), 5, -1.0, 1);
  for (int x = 0; x < 5; ++x) EXPECT_NEAR(out[std::size_t(x)], 0.5, 1e-12) << "position " << x;
}

TEST(CAudioSpline, NaNPointsDrawNothing) {
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(8, 0.5, false));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double xs[] = {nan, nan}, ys[] = {0, 1};
  std::vector<double> out = outputFor(5);
  spline.buildSpline(xs, ys, 2, out.data(), 5, 0.25, 1);
  EXPECT_EQ(firstValues(out, 6), (std::vector<double>{0.25, 0.25, 0.25, 0.25, 0.25, Untouched}));
}

// Without a table (never set up, or set up with no rows) every segment is one straight step.
TEST(CAudioSpline, WithoutATableSegmentsAreStraight) {
  const double xs[] = {0, 0.5, 1}, ys[] = {0, 1, 0};
  const std::vector<double> straight = {0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25, 0};
  CAudioSpline fresh;
  EXPECT_EQ(fresh.getStepCount(), 0);
  std::vector<double> out = outputFor(9);
  fresh.buildSpline(xs, ys, 3, out.data(), 9, -1.0, 1);
  EXPECT_EQ(firstValues(out, 9), straight);

  CAudioSpline empty;
  ASSERT_TRUE(empty.init(16, 4.0, false));
  EXPECT_FALSE(empty.init(0, 4.0, false));
  EXPECT_EQ(empty.getStepCount(), 0);
  EXPECT_EQ(empty.getWeights(0), nullptr);
  out = outputFor(9);
  empty.buildSpline(xs, ys, 3, out.data(), 9, -1.0, 1);
  EXPECT_EQ(firstValues(out, 9), straight);
}

TEST(CAudioSpline, OutOfRangeCountsAreSafe) {
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(8, 0.5, true));
  const double xs[] = {0, 1}, ys[] = {1, 5};
  std::vector<double> out = outputFor(5);
  spline.buildSpline(xs, ys, 2, out.data(), 0, 0.0, 1);
  spline.buildSpline(xs, ys, 2, out.data(), -3, 0.0, 2);
  EXPECT_EQ(out, outputFor(5)) << "m below 1 writes nothing";

  std::vector<double> byOne = outputFor(5);
  spline.buildSpline(xs, ys, 2, byOne.data(), 5, 0.0, 1);
  spline.buildSpline(xs, ys, 2, out.data(), 5, 0.0, 0);
  EXPECT_EQ(out, byOne) << "k below 1 counts as 1";
}

// When the half window is wider than the output, the end values stand in for the missing
// ones: the averages stay between the drawn values and nothing past the m values is touched.
TEST(CAudioSpline, AveragingWiderThanTheOutputStaysInside) {
  CAudioSpline spline;
  ASSERT_TRUE(spline.init(8, 0.05, true));
  const double xs[] = {0, 1}, ys[] = {1, 3};
  for (int m : {1, 2, 3})
    for (int k : {2, 5, 9}) {
      std::vector<double> out = outputFor(m);
      spline.buildSpline(xs, ys, 2, out.data(), m, 0.0, k);
      const int written = (m - 1) / k + 1;
      for (int x = 0; x < written; ++x) {
        EXPECT_GE(out[std::size_t(x)], 1.0) << "m " << m << " k " << k;
        EXPECT_LE(out[std::size_t(x)], 3.0) << "m " << m << " k " << k;
      }
      for (std::size_t x = std::size_t(m); x < out.size(); ++x) EXPECT_EQ(out[x], Untouched) << "m " << m << " k " << k;
    }
}

}  // namespace
