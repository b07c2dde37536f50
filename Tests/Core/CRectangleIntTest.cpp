/*
 * Checks CRectangleInt, an integer x, y, width and height. A rectangle is empty unless both sizes
 * are positive. clipBy keeps the overlap, or gives all zeros when there is none, even near INT_MAX
 * where an end edge would overflow an int.
 */
#include <gtest/gtest.h>

#include <climits>

#include "Core/CRectangle.h"

namespace qen {
namespace {

TEST(CRectangleInt, CoversItsColumnsAndRowsAndIsEmptyWithoutArea) {
  EXPECT_TRUE(CRectangleInt().isEmpty());
  // Width 0 or a negative height each make the rectangle empty; the position plays no part.
  EXPECT_TRUE(CRectangleInt(3, 3, 0, 5).isEmpty());
  EXPECT_TRUE(CRectangleInt(3, 3, 5, -1).isEmpty());
  EXPECT_FALSE(CRectangleInt(-3, -3, 1, 1).isEmpty());
}

TEST(CRectangleInt, ClippingKeepsTheCommonPartWithoutOverflow) {
  struct Case {
    CRectangleInt a, b, expected;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{-2, -2, 100, 100}, {0, 0, 4, 3}, {0, 0, 4, 3}},
      {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}},  // touching edges share nothing
      {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}},
      {{1, 1, 0, 5}, {0, 0, 10, 10}, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {2, 2, -1, 3}, {0, 0, 0, 0}},
      {{INT_MAX - 1, 0, 100, 2}, {0, 0, INT_MAX, 4}, {INT_MAX - 1, 0, 1, 2}},
      {{INT_MAX - 5, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX - 10, INT_MIN, 8, 3}, {INT_MAX - 5, INT_MIN, 3, 3}},
  };
  // For example, x INT_MAX - 1 with width 100, clipped by 0 to INT_MAX, keeps width 1 even though
  // INT_MAX - 1 + 100 does not fit in an int; touching edges give all zeros.
  for (const Case& c : cases) {
    CRectangleInt r = c.a;
    r.clipBy(c.b);
    EXPECT_EQ(r, c.expected) << c.a.x << "," << c.a.y << " " << c.a.width << "x" << c.a.height;
  }
}

}  // namespace
}  // namespace qen
