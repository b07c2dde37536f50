// Brush-stroked lines: stamps along segments, coverage that keeps the larger value, the window
// and the clip, compositing, the coverage buffer's sizes, and positions that stay inside the
// buffer on bitmaps of any size.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "AllocationCounter.h"
#include "BitmapTestSupport.h"
#include "Other/CLineDrawer.h"
#include "Other/CLinearBitmap.h"

namespace qen::test {
namespace {

constexpr std::int64_t OnePixel = CLineDrawer::OnePixel;

/// The coverage byte of bitmap pixel (x, y).
int coverageAt(const CLineDrawer& drawer, int x, int y) {
  const int row = y + CLineDrawer::Margin, column = x + CLineDrawer::Margin;
  return drawer.getCoverage()[std::size_t(row) * std::size_t(drawer.getRowStride()) + CLineDrawer::RowHeaderBytes +
                              std::size_t(column)];
}

/// Fails unless every touched row's span lies inside the buffer's columns.
void expectSpansInsideTheBuffer(const CLineDrawer& drawer) {
  for (int r = 0; r < drawer.getBufferHeight() + 2 * CLineDrawer::Margin; ++r) {
    int start, end;
    if (!drawer.getSpan(r, start, end)) continue;
    EXPECT_GE(start, 0) << "row " << r;
    EXPECT_LT(start, end) << "row " << r;
    EXPECT_LE(end, drawer.getBufferWidth() + 2 * CLineDrawer::Margin) << "row " << r;
  }
}

/// Strokes the points with the brush over the whole bitmap in white.
void stroke(CLinearBitmap& bitmap, const std::vector<CPoint>& points, const CBrush& brush, double opacity = 1.0,
            const CRectangleInt* clip = nullptr) {
  const CColor white = linearColor(255, 255, 255);
  bitmap.drawPolyLine(points.data(), int(points.size()), 0, 0, &brush, clip ? *clip : bitmap.getBounds(), &white, 255,
                      opacity);
}

TEST(CLineDrawer, ASegmentGetsAStampEveryQuarterOfTheBrushWidth) {
  // 1 × 1 stamps with 16 sub-pixel columns; each stamp's byte tells its sub-pixel column.
  Bytes stamps(256);
  for (int i = 0; i < 256; ++i) stamps[std::size_t(i)] = std::uint8_t(15 + 16 * (i % 16));
  const auto brush = loadedBrush(2.0, 4, 1, 0.0, stamps);
  CLinearBitmap bitmap;
  prepare(bitmap, 32, 16);
  stroke(bitmap, {{2, 5}, {12, 5}}, *brush);

  // Length 10, step 0.5: m = 20 stamps 10/21 apart from the start, then the end stamp.
  std::map<int, int> expected;
  const std::int64_t start = 10 * OnePixel, step = std::llround(10.0 / 21 * double(OnePixel));
  auto put = [&](std::int64_t x) {
    const int column = int(x >> 22) - CLineDrawer::Margin, value = 15 + 16 * int((x >> 18) & 15);
    expected[column] = std::max(expected[column], value);
  };
  for (int i = 0; i < 20; ++i) put(start + i * step);
  put(20 * OnePixel);
  const CLineDrawer& drawer = *bitmap.getLineDrawer();
  int spanStart, spanEnd;
  ASSERT_TRUE(drawer.getSpan(5 + CLineDrawer::Margin, spanStart, spanEnd));
  EXPECT_EQ(spanStart, 2 + CLineDrawer::Margin);
  EXPECT_EQ(spanEnd, 13 + CLineDrawer::Margin);
  // Only the bytes inside the span are meaningful.
  for (int x = 2; x < 13; ++x) EXPECT_EQ(coverageAt(drawer, x, 5), expected.count(x) ? expected[x] : 0) << x;
  EXPECT_EQ(expected.size(), 11u);
  EXPECT_EQ(expected[2], 255);  // the third stamp, 20/21 of a pixel on
  EXPECT_EQ(expected[11], 15);  // the twentieth stamp, at 9 1/21
}

TEST(CLineDrawer, CrossingStrokesKeepTheLargerCoverage) {
  const auto brush = dotBrush(4.0, 100);
  CLinearBitmap bitmap;
  prepare(bitmap, 16, 16);
  stroke(bitmap, {{0, 5}, {10, 5}, {5, 0}, {5, 10}}, *brush);
  EXPECT_EQ(coverageAt(*bitmap.getLineDrawer(), 5, 5), 100);
  EXPECT_EQ(pixelAt(bitmap, 5, 5), (Pixel{99, 99, 99, 0}));  // (255 × 100) >> 8, once
}

TEST(CLineDrawer, CompositingBlendsTheShadeByCoverageAndOpacity) {
  struct Case {
    int value;
    double colorOpacity, opacity;
    int expected;  // a channel over black with shade 255
  } cases[] = {
      {255, 1.0, 1.0, 254},                        // 255/256 of the colour in one pass
      {128, 1.0, 1.0, 127}, {255, 1.0, 0.5, 127},  // coverage × 16384 on 2^23
      {255, 0.5, 0.5, 63},  {255, 1.0, 2.0, 254},  // above full counts as full
      {255, 1.0, -1.0, 0},                         // negative: nothing
  };
  for (const Case& c : cases) {
    const auto brush = dotBrush(4.0, c.value);
    CLinearBitmap bitmap;
    prepare(bitmap, 8, 8);
    const CColor white = linearColor(255, 255, 255, c.colorOpacity);
    const CPoint points[] = {{2, 2}, {2, 2}};
    bitmap.drawPolyLine(points, 2, 0, 0, brush.get(), bitmap.getBounds(), &white, 255, c.opacity);
    EXPECT_EQ(pixelAt(bitmap, 2, 2), (Pixel{c.expected, c.expected, c.expected, 0}))
        << c.value << " " << c.colorOpacity << " " << c.opacity;
  }
}

TEST(CLineDrawer, TwoIdenticalPointsGiveOneStampAndOnePointNone) {
  const auto brush = dotBrush(2.0);
  CLinearBitmap bitmap;
  prepare(bitmap, 8, 8);
  stroke(bitmap, {{3, 4}}, *brush);
  EXPECT_EQ(bitmap.getLineDrawer(), nullptr);
  stroke(bitmap, {{3, 4}, {3, 4}}, *brush);
  EXPECT_EQ(changedPixels(bitmap), (std::vector<std::pair<int, int>>{{3, 4}}));
}

TEST(CLineDrawer, ABrushWithoutWidthStampsOnlyTheEnd) {
  for (double width : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
    const auto brush = dotBrush(width);
    CLinearBitmap bitmap;
    prepare(bitmap, 8, 8);
    stroke(bitmap, {{1, 1}, {6, 1}, {6, 6}}, *brush);
    EXPECT_EQ(changedPixels(bitmap), (std::vector<std::pair<int, int>>{{6, 6}})) << width;
  }
}

TEST(CLineDrawer, AStrokeIsCutAtTheWindowAndCompositedInsideTheClip) {
  // 3 × 3 stamps of full coverage centred by a scaled width of 1.
  const auto brush = loadedBrush(2.0, 0, 3, 1.0, Bytes(9, 255));
  CLinearBitmap bitmap;
  prepare(bitmap, 16, 16);
  const CRectangleInt clip(4, 4, 4, 4);
  stroke(bitmap, {{0, 6}, {15, 6}}, *brush, 1.0, &clip);
  std::vector<std::pair<int, int>> expected;
  for (int y = 5; y <= 7; ++y)
    for (int x = 4; x < 8; ++x) expected.emplace_back(x, y);
  EXPECT_EQ(changedPixels(bitmap), expected);
  expectSpansInsideTheBuffer(*bitmap.getLineDrawer());
}

TEST(CLineDrawer, AnInvisibleLastSegmentLeavesOutTheEndStamp) {
  // Step 4: the visible part of the first segment (14 → 4 in coverage columns) gets stamps at
  // 14 and 10 2/3; the end stamp would lie on the window's left edge, coverage column 4.
  const auto brush = dotBrush(16.0);
  const CRectangleInt clip(4, 4, 4, 4);
  const int row = 6 + CLineDrawer::Margin;
  for (bool lastInvisible : {true, false}) {
    CLinearBitmap bitmap;
    prepare(bitmap, 16, 16);
    std::vector<CPoint> points = {{6, 6}, {-30, 6}};
    if (lastInvisible) points.emplace_back(-30, 7);  // wholly left of the window
    stroke(bitmap, points, *brush, 1.0, &clip);
    int start, end;
    ASSERT_TRUE(bitmap.getLineDrawer()->getSpan(row, start, end));
    EXPECT_EQ(start, lastInvisible ? 10 : 4);
    EXPECT_EQ(end, 15);
  }
  CLinearBitmap bitmap;
  prepare(bitmap, 16, 16);
  stroke(bitmap, {{-30, 6}, {-20, 6}}, *brush, 1.0, &clip);
  int start, end;
  for (int r = 0; r < 32; ++r) EXPECT_FALSE(bitmap.getLineDrawer()->getSpan(r, start, end)) << r;
}

TEST(CLineDrawer, SegmentsWithPointsThatAreNotFiniteAreInvisible) {
  const auto brush = dotBrush(4.0);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  CLinearBitmap bitmap;
  prepare(bitmap, 16, 16);
  stroke(bitmap, {{nan, 2}, {3, 3}, {3, 3}, {inf, 5}}, *brush);
  EXPECT_EQ(changedPixels(bitmap), (std::vector<std::pair<int, int>>{}));
  stroke(bitmap, {{nan, 2}, {3, 3}, {3, 3}}, *brush);
  EXPECT_EQ(changedPixels(bitmap), (std::vector<std::pair<int, int>>{{3, 3}}));
}

TEST(CLineDrawer, TheBufferFollowsTheBitmapsPowersOfTwo) {
  const auto brush = dotBrush(2.0);
  CLinearBitmap bitmap;
  prepare(bitmap, 128, 128);
  stroke(bitmap, {{1, 1}, {5, 5}}, *brush);
  const CLineDrawer& drawer = *bitmap.getLineDrawer();
  EXPECT_EQ(drawer.getRowStride(), 280);
  EXPECT_EQ(drawer.getBufferHeight() + 16, 272);

  prepare(bitmap, 100, 40);
  stroke(bitmap, {{1, 1}, {5, 5}}, *brush);
  EXPECT_EQ(drawer.getWidthBits(), 7);
  const CColor white = linearColor(255, 255, 255);
  const CPoint points[] = {{1, 1}, {5, 5}};
  prepare(bitmap, 127, 40);
  CAllocationCounter kept;
  bitmap.drawPolyLine(points, 2, 0, 0, brush.get(), bitmap.getBounds(), &white, 255, 1.0);
  EXPECT_EQ(kept.total(), 0) << "100 and 127 both take 7 bits";
  prepare(bitmap, 128, 40);
  CAllocationCounter replaced;
  bitmap.drawPolyLine(points, 2, 0, 0, brush.get(), bitmap.getBounds(), &white, 255, 1.0);
  EXPECT_EQ(replaced.poolRequests(), 1);
  EXPECT_EQ(drawer.getWidthBits(), 8);
  EXPECT_EQ(drawer.getRowStride(), 256 + 24);
}

TEST(CLineDrawer, StrokesFarRightOnAWideBitmapMatchThoseNearItsLeft) {
  // 64-bit positions: at column 1010 a 32-bit position with 22 fraction bits would overflow.
  Bytes stamps(3 * 3 * 256);
  for (std::size_t i = 0; i < stamps.size(); ++i) stamps[i] = std::uint8_t((i * 37) % 256);
  const auto brush = loadedBrush(2.0, 4, 3, 1.0, stamps);
  CLinearBitmap bitmap;
  prepare(bitmap, 1100, 40);
  stroke(bitmap, {{10.3, 5.7}, {30.9, 20.2}, {12.25, 33.5}}, *brush);
  stroke(bitmap, {{1010.3, 5.7}, {1030.9, 20.2}, {1012.25, 33.5}}, *brush);
  int drawn = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      EXPECT_EQ(pixelAt(bitmap, x, y), pixelAt(bitmap, x + 1000, y)) << x << "," << y;
      drawn += pixelAt(bitmap, x, y)[0] != 0;
    }
  EXPECT_GT(drawn, 40);
}

TEST(CLineDrawer, RoundedStepsNeverCarryStampsOutOfTheBuffer) {
  // A long, almost straight segment ending on the window's edge: each of its 266 steps is
  // rounded away from zero by almost half a unit, which adds up to more than the window's
  // inset. The stamps stay on the window's edge instead of reaching row or column -1.
  const auto brush = dotBrush(1.5);  // step 0.375: 266 stamps over a length of 100
  const double inset = 0.00001, lean = 136.17 / double(OnePixel);
  // Along the top edge (coverage row -1 would lie before the buffer) and along the left edge
  // (column -1 would overwrite the row's span end).
  const std::vector<CPoint> paths[] = {{{2.0, inset + lean - 8}, {102.0, inset - 8}},
                                       {{inset + lean - 8, 2.0}, {inset - 8, 102.0}}};
  for (const auto& path : paths) {
    CLinearBitmap bitmap;
    prepare(bitmap, 128, 128);
    stroke(bitmap, path, *brush);
    expectSpansInsideTheBuffer(*bitmap.getLineDrawer());
    EXPECT_TRUE(changedPixels(bitmap).empty()) << "the stroke lies 8 pixels outside the clip";
  }
}

}  // namespace
}  // namespace qen::test
