// Clip regions: the effective rectangle, its parts per 128-pixel sector and the draw area of one
// sector, also for rectangles at the ends of the 16-bit range.
#include "UI/CViewClipRegion.h"

#include <gtest/gtest.h>

namespace qen::test {
namespace {

// One whole 128×128 sector, in coordinates local to the sector.
const CRectangleInt WholeSector(0, 0, 128, 128);

// The rectangle is rounded into a 16-bit rectangle, and the parent is set before doUpdate, so the
// effective rectangle and sector span are computed against the parent.
CViewClipRegion& regionOf(CViewClipRegion& region, const CRectangle& rect, const CViewClipRegion* parent = nullptr) {
  CRectangleShort rounded;
  rounded.importRound(rect);
  region.setParent(parent);
  region.setOwnRect(rounded);
  region.doUpdate();
  return region;
}

::testing::AssertionResult partIs(const CViewClipRegion& region, int column, int row, const CRectangleInt& area,
                                  int x, int y, int width, int height) {
  CRectangleInt part;
  // The draw area of one sector; when there is none, the failure says so, otherwise it prints the
  // part that was found.
  if (!region.getSectorDrawArea(column, row, area, part)) return ::testing::AssertionFailure() << "no part";
  if (part == CRectangleInt(x, y, width, height)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << part.x << ", " << part.y << ", " << part.width << ", " << part.height
                                       << ")";
}

// The rectangle covers x 100 to 300 and y 50 to 150, so it spans columns 0 to 2 (256 ≤ 300 < 384)
// and rows 0 to 1; sector (0, 0) holds x 100–128 and y 50–128, hence 28×78, and sector (2, 1)
// holds x 256–300 and y 128–150, hence 44×22 from the sector's origin.
TEST(ViewClipRegion, SplitsItsRectangleAlongTheSectorGrid) {
  CViewClipRegion region;
  regionOf(region, CRectangle(100, 50, 200, 100));
  EXPECT_EQ(region.getFirstSectorColumn(), 0);
  EXPECT_EQ(region.getSectorColumns(), 3);
  EXPECT_EQ(region.getSectorRows(), 2);
  EXPECT_TRUE(partIs(region, 0, 0, WholeSector, 100, 50, 28, 78));
  EXPECT_TRUE(partIs(region, 1, 0, WholeSector, 0, 50, 128, 78));
  EXPECT_TRUE(partIs(region, 2, 1, WholeSector, 0, 0, 44, 22));
  CRectangleInt part;
  EXPECT_FALSE(region.getSectorDrawArea(3, 0, WholeSector, part)) << "outside the spanned block";
  EXPECT_FALSE(region.getSectorDrawArea(0, 0, CRectangleInt(0, 0, 0, 128), part)) << "an empty area";
}

TEST(ViewClipRegion, APartIsClampedIntoTheDrawArea) {
  CViewClipRegion region;
  regionOf(region, CRectangle(100, 50, 200, 100));
  // The part (0, 50, 128, 78) of sector (1, 0) is cut to the area: x 10–30 and y 60–128, hence
  // 20×68.
  EXPECT_TRUE(partIs(region, 1, 0, CRectangleInt(10, 60, 20, 100), 10, 60, 20, 68));
  // The part's x 100–128 misses the area's x 0–64, so it is clamped to x 64 with width 0, while y
  // 50–64 keeps height 14; the call still reports a part.
  EXPECT_TRUE(partIs(region, 0, 0, CRectangleInt(0, 0, 64, 64), 64, 50, 0, 14)) << "part and area do not meet: empty";
}

// The child's 40–60 is cut at the parent's 50, leaving 10×10.
TEST(ViewClipRegion, AChildRegionIsCutByItsParent) {
  CViewClipRegion parent, child, outside;
  regionOf(parent, CRectangle(0, 0, 50, 50));
  regionOf(child, CRectangle(40, 40, 20, 20), &parent);
  EXPECT_EQ(child.getEffectiveRect().width, 10);
  EXPECT_EQ(child.getEffectiveRect().height, 10);
  regionOf(outside, CRectangle(10, 10, 0, 20), &parent);
  EXPECT_EQ(outside.getSectorColumns(), 0) << "an empty rectangle spans no sector";
  CViewClipRegion underEmpty;
  CViewClipRegion empty;
  regionOf(empty, CRectangle());
  regionOf(underEmpty, CRectangle(0, 0, 10, 10), &empty);
  EXPECT_EQ(underEmpty.getSectorColumns(), 0) << "an empty parent leaves nothing";
}

// The clipped rectangle starts at 0 with width 32767; 32767 / 128 ≈ 255.99 gives 256 columns and
// rows, and the last sector, from 32640, keeps only 127 pixels.
TEST(ViewClipRegion, AHugeRectangleSpansTheSectorsFromZeroToTheEndOfTheRange) {
  CViewClipRegion region;
  regionOf(region, CRectangle(-1e9, -1e9, 2e9, 2e9));
  EXPECT_EQ(region.getEffectiveRect().x, 0);
  EXPECT_EQ(region.getEffectiveRect().width, 32767);
  EXPECT_EQ(region.getFirstSectorColumn(), 0);
  EXPECT_EQ(region.getSectorColumns(), 256);
  EXPECT_EQ(region.getSectorRows(), 256);
  EXPECT_TRUE(partIs(region, 255, 255, WholeSector, 0, 0, 127, 127));

  // The rectangle lies wholly left of x 0; it still counts one column, but that column has no draw
  // area.
  CViewClipRegion left;
  regionOf(left, CRectangle(-300, 0, 200, 10));
  EXPECT_EQ(left.getSectorColumns(), 1) << "a rectangle left of the window keeps one, empty, column";
  CRectangleInt part;
  EXPECT_FALSE(left.getSectorDrawArea(0, 0, WholeSector, part));
}

}  // namespace
}  // namespace qen::test
