// One-pixel lines, clipped poly-lines, curves of one point per column and the areas filled
// below or above them, with coordinates that are not finite left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "BitmapTestSupport.h"
#include "Other/CLinearBitmap.h"

namespace qen::test {
namespace {

using Pixels = std::vector<std::pair<int, int>>;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

/// The changed pixels sorted by column, then row.
Pixels sortedByColumn(Pixels pixels) {
  std::sort(pixels.begin(), pixels.end());
  return pixels;
}

/// A curve of one point per column from the given rows; x values beyond the first are unread.
std::vector<CPoint> curve(double firstX, std::initializer_list<double> rows) {
  std::vector<CPoint> points;
  for (double y : rows) points.emplace_back(points.empty() ? firstX : -1000.0, y);
  return points;
}

/// A bitmap each test sizes, and white.
class CLinearBitmapLines : public ::testing::Test {
 protected:
  /// Sizes the bitmap to 6 × 12 and fills it below or above a flat curve at row 6 in a band
  /// of rows 2 … 9 (for a band height of 8).
  void fillBand(CLinearBitmap& target, bool fillAbove, bool alphaGradient, double f0, double f1,
                double bandHeight = 8) {
    prepare(target, 6, 12);
    const auto points = curve(1.0, {6, 6, 6});
    target.drawPolyLineFilled(points.data(), 3, 0, 0, target.getBounds(), &white, 255, 1.0, bandHeight, 2.0, f0, f1,
                              alphaGradient, fillAbove);
  }

  CLinearBitmap bitmap;
  const CColor white = linearColor(255, 255, 255);
};

TEST_F(CLinearBitmapLines, PolyLineFastRasterisesEachSegmentAndPlotsTheLastEnd) {
  prepare(bitmap, 10, 10);
  const CPoint segment[] = {{0.5, 0.5}, {5.5, 2.5}};
  bitmap.drawPolyLineFast(segment, 2, 0, 0, bitmap.getBounds(), &white, 255, 1.0);
  EXPECT_EQ(changedPixels(bitmap), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}));
}

TEST_F(CLinearBitmapLines, PolyLineFastWithFewerThanTwoPointsDrawsNothing) {
  prepare(bitmap, 10, 10);
  const CPoint point[] = {{3.5, 3.5}};
  bitmap.drawPolyLineFast(point, 1, 0, 0, bitmap.getBounds(), &white, 255, 1.0);
  bitmap.drawPolyLineFast(nullptr, 5, 0, 0, bitmap.getBounds(), &white, 255, 1.0);
  bitmap.drawPolyLineFastPerPixel(point, 1, 0, 0, bitmap.getBounds(), &white, 255, 1.0);
  EXPECT_TRUE(changedPixels(bitmap).empty());
}

TEST_F(CLinearBitmapLines, PolyLineFastPlotsTheRightEdgesPixelTwice) {
  // Blending shows how often a pixel was plotted: 0 → 128 → 192 with weight one half.
  prepare(bitmap, 10, 10);
  const CPoint segment[] = {{0.5, 0.5}, {9.5, 0.5}};
  bitmap.drawPolyLineFast(segment, 2, 0, 0, bitmap.getBounds(), &white, 255, 0.5);
  EXPECT_EQ(pixelAt(bitmap, 8, 0)[0], 127);  // (255 × 2^22) >> 23
  EXPECT_EQ(pixelAt(bitmap, 9, 0)[0], 191);
}

TEST_F(CLinearBitmapLines, JoinedSegmentsShareOnePlotOfTheirCommonPixel) {
  prepare(bitmap, 10, 10);
  const CPoint path[] = {{1.5, 1.5}, {5.5, 1.5}, {5.5, 6.5}};
  bitmap.drawPolyLineFast(path, 3, 0, 0, bitmap.getBounds(), &white, 255, 0.5);
  EXPECT_EQ(pixelAt(bitmap, 5, 1)[0], 127);  // the later segment's first pixel only
  EXPECT_EQ(pixelAt(bitmap, 5, 6)[0], 127);  // the final end point (the walk stopped before it)
  EXPECT_EQ(changedPixels(bitmap).size(), 10u);
}

TEST_F(CLinearBitmapLines, PolyLineFastClipsToTheRectangleAndSkipsInvisibleSegments) {
  prepare(bitmap, 10, 10);
  // Moved by (1, 1): the first segment runs along row 3, cut to the clip's columns 2 … 5 (its
  // end pixel, not on the bitmap's edge, is left out); the last segment lies wholly right of
  // the clip, so no final end point is plotted.
  const CPoint path[] = {{-5.5, 2.5}, {20.5, 2.5}, {30.5, 2.5}};
  bitmap.drawPolyLineFast(path, 3, 1, 1, CRectangleInt(2, 2, 4, 4), &white, 255, 1.0);
  EXPECT_EQ(changedPixels(bitmap), (Pixels{{2, 3}, {3, 3}, {4, 3}}));
}

TEST_F(CLinearBitmapLines, SegmentsWithCoordinatesThatAreNotFiniteAreInvisible) {
  for (double bad : {NaN, Infinity, -Infinity}) {
    prepare(bitmap, 10, 10);
    const CPoint path[] = {{bad, 1.5}, {4.5, 1.5}, {4.5, 4.5}, {1.5, bad}};
    bitmap.drawPolyLineFast(path, 4, 0, 0, bitmap.getBounds(), &white, 255, 1.0);
    // Only the middle segment, without its end (the last segment is invisible).
    EXPECT_EQ(changedPixels(bitmap), (Pixels{{4, 1}, {4, 2}, {4, 3}})) << bad;
  }
}

TEST_F(CLinearBitmapLines, PolyLineFastTakesTheLevelsShadeButNotTheColoursOpacity) {
  prepare(bitmap, 4, 4);
  const CColor color = linearColor(255, 102, 51, 0.1);
  const CPoint path[] = {{0.5, 0.5}, {3.5, 0.5}};
  bitmap.drawPolyLineFast(path, 2, 0, 0, bitmap.getBounds(), &color, 51, 1.0);
  EXPECT_EQ(pixelAt(bitmap, 1, 0), (Pixel{51, 20, 10, 0}));
  bitmap.drawPolyLineFast(path, 2, 0, 1, bitmap.getBounds(), &color, 999, 1.0);  // outside: white
  EXPECT_EQ(pixelAt(bitmap, 1, 1), (Pixel{255, 255, 255, 0}));
  bitmap.drawPolyLineFast(path, 2, 0, 2, bitmap.getBounds(), &color, 255, -2.0);  // negative: nothing
  EXPECT_EQ(pixelAt(bitmap, 1, 2), (Pixel{0, 0, 0, 0}));
}

TEST_F(CLinearBitmapLines, LineFastEndsBeforeItsEndUnlessOnTheEdge) {
  struct Case {
    int size, x0, y0, x1, y1;
    Pixels expected;
  } cases[] = {
      {10, 3, 3, 3, 3, {{3, 3}}},
      {10, 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {5, 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {10, 9, 2, 0, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}}},
      {10, 0, 5, 10, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}},
      {10, 1, 1, 7, 4, {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}}},
      // Lines that would leave the bitmap are not drawn.
      {10, -1, 0, 5, 0, {}},
      {10, 0, 0, 11, 0, {}},
      {10, 0, 9, 9, 10, {}},
      {10, 2, 2, 2, -5, {}},
  };
  for (const Case& c : cases) {
    CLinearBitmap written, blended;
    prepare(written, c.size, c.size);
    prepare(blended, c.size, c.size);
    written.drawLineFast(c.x0, c.y0, c.x1, c.y1, 255, 255, 255);
    blended.drawLineFast(c.x0, c.y0, c.x1, c.y1, 255, 255, 255, 8388608);
    EXPECT_EQ(sortedByColumn(changedPixels(written)), c.expected)
        << c.x0 << "," << c.y0 << " → " << c.x1 << "," << c.y1;
    EXPECT_EQ(bytesOf(blended), bytesOf(written)) << "a weight of 2^23 gives the colour exactly";
  }
  prepare(bitmap, 4, 4);
  bitmap.drawLineFast(0, 0, 3, 0, 255, 255, 255, 4194304);
  EXPECT_EQ(pixelAt(bitmap, 1, 0), (Pixel{127, 127, 127, 0}));
}

TEST_F(CLinearBitmapLines, PerPixelCurveGivesEachColumnHalfOfTheVerticalSpan) {
  CLinearBitmap last, notLast;
  prepare(last, 4, 20);
  prepare(notLast, 4, 20);
  const auto twoPoints = curve(0.5, {10, 13});
  last.drawPolyLineFastPerPixel(twoPoints.data(), 2, 0, 0, last.getBounds(), &white, 255, 1.0);
  EXPECT_EQ(sortedByColumn(changedPixels(last)), (Pixels{{0, 10}, {0, 11}, {1, 12}, {1, 13}}));
  const auto threePoints = curve(0.5, {10, 13, 13});
  notLast.drawPolyLineFastPerPixel(threePoints.data(), 3, 0, 0, notLast.getBounds(), &white, 255, 1.0);
  EXPECT_EQ(sortedByColumn(changedPixels(notLast)), (Pixels{{0, 10}, {0, 11}, {1, 12}, {1, 13}, {2, 13}}));
}

TEST_F(CLinearBitmapLines, PerPixelCurveFallingAndClipped) {
  prepare(bitmap, 8, 20);
  // Moved by (1, -1): columns 1 … 3, rows 12 → 8 → 8.
  const auto points = curve(0.2, {13, 9, 9});
  bitmap.drawPolyLineFastPerPixel(points.data(), 3, 1, -1, CRectangleInt(2, 9, 6, 11), &white, 255, 1.0);
  // Step 0 (12 → 8, not the last): column 1 (left of the clip) would take rows 11 and 12,
  // column 2 takes rows 9 and 10. Step 1 (8 → 8) lies above the clip.
  EXPECT_EQ(sortedByColumn(changedPixels(bitmap)), (Pixels{{2, 9}, {2, 10}}));
}

TEST_F(CLinearBitmapLines, PerPixelCurveSkipsStepsWithPointsThatAreNotFinite) {
  prepare(bitmap, 8, 8);
  const auto points = curve(0.0, {2, NaN, 2, 2});
  bitmap.drawPolyLineFastPerPixel(points.data(), 4, 0, 0, bitmap.getBounds(), &white, 255, 1.0);
  EXPECT_EQ(sortedByColumn(changedPixels(bitmap)), (Pixels{{2, 2}, {3, 2}}));
  CLinearBitmap untouched;
  prepare(untouched, 8, 8);
  const auto noStart = curve(Infinity, {2, 2});
  untouched.drawPolyLineFastPerPixel(noStart.data(), 2, 0, 0, untouched.getBounds(), &white, 255, 1.0);
  EXPECT_EQ(sortedByColumn(changedPixels(untouched)), Pixels{});
}

TEST_F(CLinearBitmapLines, PerPixelCurveWithFarRowsDrawsTheirVisibleHalves) {
  prepare(bitmap, 8, 8);
  const auto points = curve(1.0, {1e300, -1e300, 3});
  bitmap.drawPolyLineFastPerPixel(points.data(), 3, 0, 0, bitmap.getBounds(), &white, 255, 1.0);
  Pixels expected;
  for (int y = 1; y < 8; ++y) expected.emplace_back(1, y);   // the lower half of the fall
  expected.emplace_back(2, 0);                               // the upper half, cut at row 0
  for (int y = 0; y <= 3; ++y) expected.emplace_back(3, y);  // the rise to row 3, last step
  EXPECT_EQ(sortedByColumn(changedPixels(bitmap)), expected);
}

TEST_F(CLinearBitmapLines, PerPixelCurvePlotsEachPixelOfARiseOrFallOnce) {
  // Three points a step of d rows apart, rising (rows grow) or falling from row 10. Offsets
  // count rows from there along the direction of the curve, per column.
  struct Case {
    int step;
    std::vector<std::vector<int>> offsets;
  };
  const Case cases[] = {
      {0, {{0}, {0}, {0}}},
      {1, {{0}, {1}, {2}}},
      {2, {{0}, {1, 2}, {3, 4}}},
      {3, {{0, 1}, {2, 3, 4}, {5, 6}}},
  };
  for (const Case& c : cases)
    for (int direction : {1, -1})
      for (double opacity : {1.0, 0.5}) {
        prepare(bitmap, 3, 20);
        const auto points = curve(0.5, {10.0, 10.0 + direction * c.step, 10.0 + 2 * direction * c.step});
        bitmap.drawPolyLineFastPerPixel(points.data(), 3, 0, 0, bitmap.getBounds(), &white, 255, opacity);
        Pixels expected;
        for (int x = 0; x < 3; ++x)
          for (int offset : c.offsets[x]) expected.emplace_back(x, 10 + direction * offset);
        const std::string what = "step " + std::to_string(direction * c.step) + ", opacity " + std::to_string(opacity);
        EXPECT_EQ(sortedByColumn(changedPixels(bitmap)), sortedByColumn(expected)) << what;
        // A pixel plotted twice would blend to 191 instead of 127.
        for (auto [x, y] : changedPixels(bitmap))
          EXPECT_EQ(pixelAt(bitmap, x, y)[0], opacity < 1.0 ? 127 : 255) << what << " at " << x << "," << y;
      }
}

TEST_F(CLinearBitmapLines, FilledCurveMeetsTheDrawnCurveInEveryColumn) {
  const std::vector<CPoint> curves[] = {
      curve(0.0, {6, 7, 8, 8, 7, 6, 6, 9, 12, 10, 8, 9, 9, 6, 9}),
      curve(0.0, {10, 9, 7, 4, 5, 7, 10, 10, 11, 13, 12, 9, 10, 12, 11}),
  };
  for (const auto& points : curves)
    for (bool fillAbove : {false, true}) {
      CLinearBitmap drawn, filled;
      prepare(drawn, 15, 16);
      prepare(filled, 15, 16);
      const int count = int(points.size());
      drawn.drawPolyLineFastPerPixel(points.data(), count, 0, 0, drawn.getBounds(), &white, 255, 1.0);
      filled.drawPolyLineFilled(points.data(), count, 0, 0, filled.getBounds(), &white, 255, 1.0, 16.0, 0.0, 1.0, 1.0,
                                false, fillAbove);
      for (int x = 0; x < count; ++x) {
        int curveTop = -1, fillTop = -1, fillBottom = -1;
        for (int y = 15; y >= 0; --y) {
          if (pixelAt(drawn, x, y)[0]) curveTop = y;
          if (pixelAt(filled, x, y)[0]) fillTop = y;
        }
        for (int y = 0; y < 16; ++y)
          if (pixelAt(filled, x, y)[0]) fillBottom = y;
        // Below: the fill starts on the curve's highest pixel; above: it ends there.
        EXPECT_EQ(fillAbove ? fillBottom : fillTop, curveTop) << "column " << x << (fillAbove ? " above" : " below");
      }
    }
}

TEST_F(CLinearBitmapLines, FilledCurveReachesFromTheCurveToTheBandsBottom) {
  fillBand(bitmap, false, false, 1.0, 1.0);
  Pixels expected;
  for (int x = 1; x <= 3; ++x)
    for (int y = 6; y <= 9; ++y) expected.emplace_back(x, y);
  EXPECT_EQ(sortedByColumn(changedPixels(bitmap)), expected);
  EXPECT_EQ(pixelAt(bitmap, 2, 9), (Pixel{255, 255, 255, 0}));
}

TEST_F(CLinearBitmapLines, FilledCurveFadesItsOpacityAcrossTheBand) {
  fillBand(bitmap, false, true, 1.0, 0.0);
  // Row r takes f = 1 − (r − 2) / 7 as its weight: row 6 is 3/7, row 9 is 0.
  EXPECT_EQ(pixelAt(bitmap, 2, 6)[0], 109);  // weight half-away(65536 × 3/7) = 28087
  EXPECT_EQ(pixelAt(bitmap, 2, 8)[0], 36);   // weight 9362
  EXPECT_EQ(pixelAt(bitmap, 2, 9)[0], 0);
}

TEST_F(CLinearBitmapLines, FilledCurveScalesTheColourWithoutTheAlphaGradient) {
  fillBand(bitmap, false, false, 2.0, 0.0);
  EXPECT_EQ(pixelAt(bitmap, 2, 6)[0], 219);  // 255 × 6/7
  EXPECT_EQ(pixelAt(bitmap, 2, 9)[0], 0);
  CLinearBitmap bright;
  fillBand(bright, false, false, 9.0, 9.0);
  EXPECT_EQ(pixelAt(bright, 2, 7)[0], 255);  // clamped
}

TEST_F(CLinearBitmapLines, FilledCurveAboveStopsAtTheCurvesTop) {
  // Above: rows G … top. With the top on the band's first row the column stays empty; one
  // row lower, rows G and G + 1 are filled.
  prepare(bitmap, 4, 12);
  const auto points = curve(0.0, {2, 2, 3, 3});
  bitmap.drawPolyLineFilled(points.data(), 4, 0, 0, bitmap.getBounds(), &white, 255, 1.0, 8.0, 2.0, 1.0, 1.0, false,
                            true);
  // Column 2 (C = 3, P = 2): top = 2 + ((3 − 2 + 1) >> 1) = 3.
  EXPECT_EQ(sortedByColumn(changedPixels(bitmap)), (Pixels{{2, 2}, {2, 3}, {3, 2}, {3, 3}}));
}

TEST_F(CLinearBitmapLines, FilledCurveWithABandOfOneRowUsesTheFirstFactor) {
  for (double bandHeight : {1.0, 0.5, 0.0, -3.0}) {
    prepare(bitmap, 6, 12);
    const auto points = curve(1.0, {2, 2, 2});
    // A band from row 2 to row 2 + bandHeight (at least one row when a factor applies).
    bitmap.drawPolyLineFilled(points.data(), 3, 0, 0, bitmap.getBounds(), &white, 255, 1.0, bandHeight, 2.0, 0.5, 1.0,
                              false, false);
    for (auto [x, y] : changedPixels(bitmap)) EXPECT_EQ(pixelAt(bitmap, x, y)[0], 128) << bandHeight;
  }
  CLinearBitmap one;
  fillBand(one, false, false, 0.5, 1.0, 1.0);  // rows 2 … 3: none below the curve
  EXPECT_TRUE(changedPixels(one).empty());
}

TEST_F(CLinearBitmapLines, FilledCurveSkipsWhatIsNotFinite) {
  prepare(bitmap, 6, 12);
  const auto points = curve(1.0, {6, 6, NaN, 6});
  bitmap.drawPolyLineFilled(points.data(), 4, 0, 0, bitmap.getBounds(), &white, 255, 1.0, 8.0, 2.0, 1.0, 1.0, false,
                            false);
  for (int y = 6; y <= 9; ++y) {
    EXPECT_EQ(pixelAt(bitmap, 3, y)[0], 0) << "the column of the NaN point is skipped";
    EXPECT_EQ(pixelAt(bitmap, 4, y)[0], 255);
  }
  CLinearBitmap untouched;
  prepare(untouched, 6, 12);
  for (double bad : {NaN, Infinity}) {
    untouched.drawPolyLineFilled(points.data(), 2, 0, 0, untouched.getBounds(), &white, 255, 1.0, bad, 2.0, 1.0, 1.0,
                                 false, false);
    untouched.drawPolyLineFilled(points.data(), 2, 0, 0, untouched.getBounds(), &white, 255, 1.0, 8.0, bad, 1.0, 1.0,
                                 false, false);
    const auto far = curve(bad, {6, 6});
    untouched.drawPolyLineFilled(far.data(), 2, 0, 0, untouched.getBounds(), &white, 255, 1.0, 8.0, 2.0, 1.0, 1.0,
                                 false, false);
  }
  EXPECT_TRUE(changedPixels(untouched).empty());
}

TEST_F(CLinearBitmapLines, FilledCurveTakesOneRowTableForTheCall) {
  prepare(bitmap, 6, 12);
  const auto points = curve(1.0, {6, 6, 6});
  CAllocationCounter counter;
  bitmap.drawPolyLineFilled(points.data(), 3, 0, 0, bitmap.getBounds(), &white, 255, 1.0, 8.0, 2.0, 1.0, 1.0, false,
                            false);
  EXPECT_EQ(counter.poolRequests(), 1);
}

TEST_F(CLinearBitmapLines, FilledCurveWithoutItsRowTableDrawsNothing) {
  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "system-heap failures cannot be injected here";
  prepare(bitmap, 8, 2000);  // a table of 2000 rows is a large block from the system heap
  const auto points = curve(1.0, {6, 6, 6});
  CSystemHeapFailure failure;
  bitmap.drawPolyLineFilled(points.data(), 3, 0, 0, bitmap.getBounds(), &white, 255, 1.0, 8.0, 2.0, 1.0, 1.0, false,
                            false);
  EXPECT_EQ(failure.remaining(), 0);
  EXPECT_TRUE(changedPixels(bitmap).empty());
}

}  // namespace
}  // namespace qen::test
