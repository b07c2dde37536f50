/*
 * Checks the double CRectangle, the 16-bit CRectangleShort and a few numeric helpers. It covers
 * clipping, expanding, emptiness with a small tolerance, printing with two decimals, and importing
 * doubles into shorts with rounding and saturation. expectRect compares field by field with
 * EXPECT_DOUBLE_EQ, so tiny float errors do not fail a case.
 */
#include "Core/CNumeric.h"
#include "Core/CRectangle.h"
#include "Core/CString.h"

#include <gtest/gtest.h>

#include <limits>

namespace qen {
namespace {

void expectRect(const CRectangle& r, double x, double y, double w, double h) {
  EXPECT_DOUBLE_EQ(r.x, x);
  EXPECT_DOUBLE_EQ(r.y, y);
  EXPECT_DOUBLE_EQ(r.width, w);
  EXPECT_DOUBLE_EQ(r.height, h);
}

// In the disjoint case the result is not all zeros: x moves to the other's edge (20), the width
// becomes 0, and the height 5 is kept from the overlap. Only an empty other zeroes every field.
TEST(CRectangle, Clipping) {
  struct Case {
    CRectangle a, b, expected;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {20, 0, 5, 5}, {20, 0, 0, 5}},      // disjoint: empty on other's edge
      {{0, 0, 0, 10}, {0, 0, 10, 10}, {0, 0, 0, 10}},      // empty stays unchanged
      {{1, 2, 3, 4}, {0, 0, 10, 0.000009}, {0, 0, 0, 0}},  // empty other zeroes
      {{2, 2, 4, 4}, {0, 0, 10, 10}, {2, 2, 4, 4}},
  };
  for (const auto& c : cases) {
    CRectangle r = c.a;
    r.clipBy(c.b);
    expectRect(r, c.expected.x, c.expected.y, c.expected.width, c.expected.height);
  }
}

// Expanding an empty rectangle takes the other whole, and expanding by an empty one changes
// nothing. {0,0,1,1} by {2,2,1,1} reaches the far edge 3 in both directions.
TEST(CRectangle, Expanding) {
  CRectangle empty;
  empty.expandBy({1, 2, 3, 4});
  expectRect(empty, 1, 2, 3, 4);
  CRectangle r{0, 0, 1, 1};
  r.expandBy({2, 2, 1, 1});
  expectRect(r, 0, 0, 3, 3);
  r.expandBy(CRectangle{});
  expectRect(r, 0, 0, 3, 3);
}

TEST(CRectangle, EmptinessAndInequality) {
  // The emptiness threshold lies between 0.000009 and 0.00001, so a width of 0.000009 already
  // counts as empty.
  EXPECT_TRUE((CRectangle{0, 0, 0.000009, 5}.isEmpty()));
  EXPECT_FALSE((CRectangle{0, 0, 0.00001, 5}.isEmpty()));
  // Inequality tolerates a shift of 1e-17 in x, but not 0.001 in height.
  EXPECT_FALSE((CRectangle{1, 0, 1, 1} != CRectangle{1 + 1e-17, 0, 1, 1}));
  EXPECT_TRUE((CRectangle{1, 0, 1, 1} != CRectangle{1, 0, 1, 1.001}));
}

TEST(CRectangle, PrintsWithTwoDecimals) {
  EXPECT_EQ(CString(CRectangle(10, 20.5, 100, 50)), "(10.00 20.50; 100.00 x 50.00)");
  // The pinned output is -1.00 for -1.005 and 0.13 for 0.125.
  EXPECT_EQ(CString(CRectangle(-1.005, 0, 0.125, 3)), "(-1.00 0.00; 0.13 x 3.00)");
}

TEST(CRectangleShort, ImportRoundsEdgesToOneDecimalFirst) {
  CRectangleShort r;
  // Edges round to one decimal first: 0.45 becomes 0.5 and then 1, while 0.44 becomes 0.4 and then
  // 0. The test expects width 10 from 10.1.
  r.importRound({0.45, 0, 10.1, 1});
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.width, 10);
  r.importRound({0.44, 0, 10, 1});
  EXPECT_EQ(r.x, 0);
  r.importRound({-0.45, -2.5, 1, 1});
  EXPECT_EQ(r.x, -1) << "halves round away from zero";
  EXPECT_EQ(r.y, -3);
}

TEST(CRectangleShort, ImportSaturatesEdgesAndNeverGivesANegativeSize) {
  struct Case {
    CRectangle in;
    int x, y, width, height;
  } const cases[] = {
      {{-1e9, 0, 2e9, 10}, 0, 0, 32767, 10},           // both edges beyond: the part from 0 on stays
      {{40000, 50000, 10, 10}, 32767, 32767, 0, 0},    // wholly beyond the range
      {{-40000, -40000, 100, 100}, -32768, -32768, 0, 0},
      {{5, 5, -3, 2}, 5, 5, 0, 2},                     // a negative width gives 0
      {{-30000, 0, 60000, 1}, -2767, 0, 32767, 1},     // too long for 16 bits: cut on the left
      {{std::numeric_limits<double>::quiet_NaN(), 1, 4, 4}, 0, 1, 0, 4},  // no number: the edges count as 0
      {{1e308, 0, 1e308, 1}, 32767, 0, 0, 1},
  };
  // In the -30000 case with width 60000, the right edge 30000 stays and the width is cut to 32767,
  // so x becomes 30000 - 32767 = -2767. A NaN x makes both horizontal edges 0, so the width is 0
  // too.
  for (const Case& c : cases) {
    CRectangleShort r;
    r.importRound(c.in);
    EXPECT_EQ(r.x, c.x) << c.in.x << " " << c.in.width;
    EXPECT_EQ(r.y, c.y) << c.in.y << " " << c.in.height;
    EXPECT_EQ(r.width, c.width) << c.in.x << " " << c.in.width;
    EXPECT_EQ(r.height, c.height) << c.in.y << " " << c.in.height;
  }
}

TEST(CRectangleShort, ClipsLikeCRectangle) {
  CRectangleShort a{0, 0, 10, 10};
  a.clipBy({5, 5, 10, 10});
  EXPECT_EQ(a.x, 5);
  EXPECT_EQ(a.width, 5);
  CRectangleShort zero{0, 0, 0, 10};
  zero.clipBy({0, 0, 10, 10});
  EXPECT_EQ(zero.height, 10) << "an empty rectangle stays";
  CRectangleShort b{1, 1, 5, 5};
  // An other with zero width zeroes every field, as it does for CRectangle.
  b.clipBy({0, 0, 0, 10});
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.height, 0);
}

TEST(Numeric, ClampAndCompare) {
  double v = -3;
  clamp(v, 0.0, 1.0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(clampr(5.0, 0.0, 1.0), 1.0);
  EXPECT_EQ(clampr(0.5, 0.0, 1.0), 0.5);
  EXPECT_TRUE(isEqual(1.0, 1.05, 0.05 + 1e-12));
  EXPECT_FALSE(isEqual(1.0, 1.2, 0.1));
  // preroundCoord takes 0.45 to 0.5, the one-decimal step that the import test above relies on.
  EXPECT_DOUBLE_EQ(CPoint::preroundCoord(0.45), 0.5);
  CSubDouble s(2.5);
  EXPECT_EQ(double(s), 2.5);
  EXPECT_EQ(s[3], 0.0);
}

}  // namespace
}  // namespace qen
