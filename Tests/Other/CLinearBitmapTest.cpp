// The software bitmap: sizing, fills, inverted rectangles, straight runs, copies, merges and
// fades, with the blending forms' exact values, and callers' mistakes kept inside the buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "AllocationCounter.h"
#include "BitmapTestSupport.h"
#include "Other/CLinearBitmap.h"

namespace qen::test {
namespace {

// Every test builds its own bitmaps with the support helpers: prepare sizes a bitmap and fills its
// bytes with one value, and pixelAt, changedPixels and bytesOf read the result back. Each test
// then runs one operation and checks exact bytes, so each expected number follows from the blend
// arithmetic traced beside its case. The sizing tests check that a refused, failed or zero-sided
// resize leaves the bitmap empty, with null pixels and zero sizes. The drawing tests pass
// out-of-range rectangles, alphas, levels and opacities, and check that only pixels inside the
// bitmap change. NaN is the opacity that is not a number, which must act as zero.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(CLinearBitmap, StartsEmpty) {
  CLinearBitmap bitmap;
  EXPECT_EQ(bitmap.getPixels(), nullptr);
  EXPECT_EQ(bitmap.getWidth(), 0);
  EXPECT_EQ(bitmap.getHeight(), 0);
  EXPECT_EQ(bitmap.getStride(), 0);
  EXPECT_EQ(bitmap.getLineDrawer(), nullptr);
}

TEST(CLinearBitmap, ResizeToTheCurrentSizeKeepsThePixels) {
  CLinearBitmap bitmap;
  prepare(bitmap, 5, 3, 77);
  // Four bytes per pixel and no row padding: 5 pixels give a stride of 20.
  EXPECT_EQ(bitmap.getStride(), 20);
  const unsigned char* before = bitmap.getPixels();
  CAllocationCounter counter;
  // A resize to the size the bitmap already has returns no error, requests no memory and keeps
  // both the buffer address and its contents.
  EXPECT_FALSE(bitmap.resize(5, 3));
  EXPECT_EQ(counter.total(), 0);
  EXPECT_EQ(bitmap.getPixels(), before);
  EXPECT_EQ(pixelAt(bitmap, 4, 2), (Pixel{77, 77, 77, 77}));
}

TEST(CLinearBitmap, ResizeWithAZeroSideEmptiesTheBitmap) {
  // A zero side is not an error: resize succeeds and frees the buffer.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
    CLinearBitmap bitmap;
    prepare(bitmap, 4, 4);
    EXPECT_FALSE(bitmap.resize(w, h));
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    EXPECT_EQ(bitmap.getWidth(), 0);
    EXPECT_EQ(bitmap.getHeight(), 0);
    EXPECT_EQ(bitmap.getStride(), 0);
  }
}

TEST(CLinearBitmap, ResizeRefusesImpossibleSizesAndStaysEmpty) {
  // Each pair is negative or needs more than INT_MAX bytes at four per pixel. For example, 23171 ×
  // 23171 = 536,895,241 pixels, which is 2,147,580,964 bytes and just past INT_MAX; 23170 × 23170
  // would still fit.
  const std::pair<int, int> sizes[] = {{-1, 5}, {5, -1}, {0, -3}, {INT_MAX, 2}, {65536, 65536}, {23171, 23171}};
  for (auto [w, h] : sizes) {
    CLinearBitmap bitmap;
    prepare(bitmap, 4, 4);
    CErrorCode err = bitmap.resize(w, h);
    ASSERT_TRUE(err) << w << " x " << h;
    // The error carries the requested size in its text and a source location within the bitmap
    // code.
    EXPECT_NE(lines(err).find("Invalid bitmap size " + std::to_string(w) + " x " + std::to_string(h) + "."),
              std::string::npos)
        << lines(err);
    EXPECT_NE(lines(err).find("Sources/Other/CLinearBitmap("), std::string::npos) << lines(err);
    EXPECT_EQ(bitmap.getPixels(), nullptr);
    EXPECT_EQ(bitmap.getWidth(), 0);
    EXPECT_EQ(bitmap.getHeight(), 0);
  }
}

TEST(CLinearBitmap, ResizeReportsABufferThatCannotBeHad) {
  // These tests run only where the system heap can be made to fail on request.
  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "system-heap failures cannot be injected here";
  CLinearBitmap bitmap;
  prepare(bitmap, 4, 4);
  CSystemHeapFailure failure;
  CErrorCode err = bitmap.resize(64, 64);  // 16 KB: a large block from the system heap
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Unable to allocate a bitmap of 64 x 64."), std::string::npos) << lines(err);
  // A failed allocation does not keep the earlier 4 × 4 buffer: the bitmap ends up empty.
  EXPECT_EQ(bitmap.getPixels(), nullptr);
  EXPECT_EQ(bitmap.getWidth(), 0);
}

TEST(CLinearBitmap, CopyFromGivesUpWhenItsResizeFails) {
  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "system-heap failures cannot be injected here";
  CLinearBitmap source, copy;
  prepare(source, 64, 64, 9);
  CSystemHeapFailure failure;
  // When the resize inside copyFrom fails, nothing is copied and the target stays empty.
  copy.copyFrom(source);
  EXPECT_EQ(copy.getPixels(), nullptr);
  EXPECT_EQ(copy.getWidth(), 0);
}

// As the case notes bear out, s is the product of the two opacities times 255, rounded half away
// from zero and limited to 0 … 256. A channel then moves by (difference × s) >> 8. For example,
// 0.5 × 0.5 gives 63.75, so s = 64 and (255 × 64) >> 8 = 63. The 1.0 × 0.5 case gives 127.5, so s
// = 128 and the channel reaches 127.
TEST(CLinearBitmap, FilledRectBlendsWithTheOpacityLimitedToItsScale) {
  struct Case {
    double colorOpacity, opacity;
    int expected;  // a channel going from 0 towards 255
  } cases[] = {
      {1.0, 1.0, 255},     // written
      {1.0, 0.5, 127},     // s = 128: (255 × 128) >> 8
      {0.5, 0.5, 63},      // s = half-away(63.75) = 64
      {1.0, 0.001, 0},     // s = 0: nothing
      {1.0, 1.002, 255},   // s would be 256: full, not its low 8 bits (0)
      {1.0, 3.0, 255},     // far above 1: full
      {1.0, -0.5, 0},      // negative: nothing
      {-1.0, -1.0, 255},   // the product counts: 1
      {1.0, NaN, 0},       // not a number: nothing
  };
  for (const Case& c : cases) {
    CLinearBitmap bitmap;
    prepare(bitmap, 3, 2);
    const CColor color = linearColor(255, 255, 255, c.colorOpacity);
    bitmap.drawFilledRect(CRectangleInt(0, 0, 3, 2), &color, 255, c.opacity);
    // The fill changes only the first three bytes; the fourth byte keeps the 0 that prepare wrote.
    EXPECT_EQ(pixelAt(bitmap, 2, 1), (Pixel{c.expected, c.expected, c.expected, 0}))
        << c.colorOpacity << " × " << c.opacity;
  }
}

TEST(CLinearBitmap, FilledRectDrawsTheShadeOfItsLevel) {
  CLinearBitmap bitmap;
  prepare(bitmap, 4, 1, 10);
  const CColor color = linearColor(200, 100, 50);
  bitmap.drawFilledRect(CRectangleInt(0, 0, 1, 1), &color, 255, 1.0);
  bitmap.drawFilledRect(CRectangleInt(1, 0, 1, 1), &color, 51, 1.0);   // a fifth of the way
  bitmap.drawFilledRect(CRectangleInt(2, 0, 1, 1), &color, 256, 1.0);  // outside 0 … 255: white
  bitmap.drawFilledRect(CRectangleInt(3, 0, 1, 1), &color, -1, 1.0);
  // At level 51 the colour is scaled by 51/255, a fifth, so 200, 100, 50 become 40, 20, 10. Levels
  // outside 0 … 255 draw white, and the fourth byte keeps its 10 in every case.
  EXPECT_EQ(pixelAt(bitmap, 0, 0), (Pixel{200, 100, 50, 10}));
  EXPECT_EQ(pixelAt(bitmap, 1, 0), (Pixel{40, 20, 10, 10}));
  EXPECT_EQ(pixelAt(bitmap, 2, 0), (Pixel{255, 255, 255, 10}));
  EXPECT_EQ(pixelAt(bitmap, 3, 0), (Pixel{255, 255, 255, 10}));
}

TEST(CLinearBitmap, RectanglesAreCutToTheBitmap) {
  // These rectangles cover negative origins, sides past the edge, a rectangle wholly outside, ends
  // that overflow int (INT_MAX − 1 + 100, INT_MIN + INT_MAX) and a negative width. Each must touch
  // only pixels inside the 4 × 3 bitmap.
  const CRectangleInt rectangles[] = {
      {-2, -2, 100, 100}, {2, 1, 100, 100}, {-5, 0, 6, 1}, {10, 10, 5, 5}, {INT_MAX - 1, 0, 100, 2},
      {0, INT_MIN, 4, INT_MAX}, {1, 1, -3, 2},
  };
  const CColor color = linearColor(255, 255, 255);
  for (const CRectangleInt& rect : rectangles) {
    CLinearBitmap filled, inverted;
    prepare(filled, 4, 3);
    prepare(inverted, 4, 3);
    filled.drawFilledRect(rect, &color, 255, 1.0);
    // The opacity is 0.0, yet the expected values show full inversion of all four bytes, so here
    // the masks alone decide the result.
    inverted.drawInvertedRect(rect, 255, 255, 255, 255, 0.0);
    // The expected area is the rectangle cut by the bitmap's bounds, computed with the same clipBy
    // the drawing is checked against.
    CRectangleInt inside = rect;
    inside.clipBy(filled.getBounds());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool in = x >= inside.x && x < inside.x + inside.width && y >= inside.y && y < inside.y + inside.height;
        const int v = in ? 255 : 0;
        EXPECT_EQ(pixelAt(filled, x, y), (Pixel{v, v, v, 0})) << rect.x << "," << rect.y << " at " << x << "," << y;
        EXPECT_EQ(pixelAt(inverted, x, y), (Pixel{v, v, v, v}));
      }
  }
}

TEST(CLinearBitmap, InvertedRectTwiceRestoresThePixels) {
  CLinearBitmap bitmap;
  prepare(bitmap, 3, 3);
  // Each pixel gets distinct bytes, so any change shows up in the comparison.
  for (int i = 0; i < 9; ++i) setPixel(bitmap, i % 3, i / 3, {i * 20, i * 7, i * 3 + 100, i});
  const Bytes before = bytesOf(bitmap);
  bitmap.drawInvertedRect(CRectangleInt(1, 1, 2, 2), 255, 255, 255, 64, 0.7);
  // Pixel (1, 1) is i = 4, which holds {80, 28, 112, 4}. With these arguments the third byte is
  // xored with 64 and the other three with 255. Pixel (0, 0) lies outside the rectangle and is
  // unchanged.
  EXPECT_EQ(pixelAt(bitmap, 1, 1), (Pixel{80 ^ 255, 28 ^ 255, 112 ^ 64, 4 ^ 255}));
  EXPECT_EQ(pixelAt(bitmap, 0, 0), (Pixel{0, 0, 100, 0}));
  bitmap.drawInvertedRect(CRectangleInt(1, 1, 2, 2), 255, 255, 255, 64, 0.7);
  // The operation is an xor, so applying the same masks a second time restores every byte.
  EXPECT_EQ(bytesOf(bitmap), before);
}

// Alpha is in units of 1/65536. 65536 or more writes the colour outright. Below that, the channel
// is blended and rounded: 32768 gives 127.5, which becomes 128. An alpha of 1 rounds to 0 and
// changes nothing, and zero or negative alpha draws nothing.
TEST(CLinearBitmap, StraightRunsWriteFromFullAlphaAndBlendRoundedBelow) {
  struct Case {
    const char* name;
    std::function<void(CLinearBitmap&, int alpha)> draw;
    std::vector<std::pair<int, int>> pixels;
  };
  const unsigned char triple[] = {255, 255, 255};
  const unsigned char triples[] = {255, 255, 255, 255, 255, 255, 255, 255, 255};
  // The ends of a run are inclusive: drawLineH(1, 3, 2) covers x = 1 … 3 on row 2. Both gradient
  // forms take one entry per row, either a triple of bytes or an alpha.
  const Case cases[] = {
      {"drawLineH", [](CLinearBitmap& b, int a) { b.drawLineH(1, 3, 2, 255, 255, 255, a); }, {{1, 2}, {2, 2}, {3, 2}}},
      {"drawLineV", [](CLinearBitmap& b, int a) { b.drawLineV(2, 0, 1, 255, 255, 255, a); }, {{2, 0}, {2, 1}}},
      {"drawLineVGrad", [&](CLinearBitmap& b, int a) { b.drawLineVGrad(0, 1, 3, triples, a); },
       {{0, 1}, {0, 2}, {0, 3}}},
      {"drawLineVOpacityGrad",
       [&](CLinearBitmap& b, int a) {
         // One alpha for each of the two rows, 2 and 3.
         const int alphas[] = {a, a};
         b.drawLineVOpacityGrad(4, 2, 3, triple, alphas);
       },
       {{4, 2}, {4, 3}}},
  };
  for (const Case& c : cases) {
    for (auto [alpha, expected] : {std::pair{65536, 255}, std::pair{70000, 255}, std::pair{32768, 128},
                                   std::pair{1, 0}, std::pair{0, 0}, std::pair{-65536, 0}}) {
      CLinearBitmap bitmap;
      prepare(bitmap, 5, 4);
      c.draw(bitmap, alpha);
      const auto changed = changedPixels(bitmap);
      // Where the blend rounds to nothing, the run must leave every byte as prepare wrote it.
      if (expected == 0) {
        EXPECT_TRUE(changed.empty()) << c.name << " alpha " << alpha;
        continue;
      }
      EXPECT_EQ(changed, c.pixels) << c.name << " alpha " << alpha;
      for (auto [x, y] : c.pixels) EXPECT_EQ(pixelAt(bitmap, x, y), (Pixel{expected, expected, expected, 0}));
    }
  }
}

TEST(CLinearBitmap, StraightRunsOfOnePixelOrNone) {
  CLinearBitmap bitmap;
  prepare(bitmap, 8, 8);
  // A run whose start lies past its end draws nothing, in both directions.
  bitmap.drawLineH(5, 4, 0, 255, 255, 255, 65536);
  bitmap.drawLineV(0, 5, 4, 255, 255, 255, 65536);
  EXPECT_TRUE(changedPixels(bitmap).empty());
  // Equal ends draw exactly one pixel.
  bitmap.drawLineH(3, 3, 1, 255, 255, 255, 65536);
  bitmap.drawLineV(6, 7, 7, 255, 255, 255, 65536);
  EXPECT_EQ(changedPixels(bitmap), (std::vector<std::pair<int, int>>{{3, 1}, {6, 7}}));
}

TEST(CLinearBitmap, StraightRunsAreCutToTheBitmap) {
  CLinearBitmap bitmap;
  prepare(bitmap, 4, 4);
  // Only x = 0 … 3 of this run fall inside, so it fills row 1.
  bitmap.drawLineH(-10, 100, 1, 255, 255, 255, 65536);
  bitmap.drawLineH(0, 3, 4, 255, 255, 255, 65536);   // below the last row
  bitmap.drawLineH(0, 3, -1, 255, 255, 255, 65536);  // above the first
  bitmap.drawLineV(-1, 0, 3, 255, 255, 255, 65536);
  // The full int range of rows must be cut to rows 0 … 3 without overflowing, so it fills column
  // 2.
  bitmap.drawLineV(2, INT_MIN, INT_MAX, 255, 255, 255, 65536);
  // changedPixels lists pixels row by row, left to right.
  std::vector<std::pair<int, int>> expected = {{2, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {2, 2}, {2, 3}};
  EXPECT_EQ(changedPixels(bitmap), expected);
}

TEST(CLinearBitmap, GradientRunsKeepEachRowsEntryWhenTheirTopIsCut) {
  CLinearBitmap bitmap;
  prepare(bitmap, 2, 3);
  const unsigned char triples[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
  bitmap.drawLineVGrad(0, -2, 2, triples, 65536);  // rows -2 and -1 are cut off
  // The entries stay tied to their unclipped rows: row 0 takes the third triple and row 2 the
  // fifth.
  EXPECT_EQ(pixelAt(bitmap, 0, 0), (Pixel{3, 3, 3, 0}));
  EXPECT_EQ(pixelAt(bitmap, 0, 2), (Pixel{5, 5, 5, 0}));
  const unsigned char white[] = {255, 255, 255};
  // Five alphas for rows −2 … 2. Rows 3 … 5 lie past the bitmap's height, so no alpha is read for
  // them.
  const int alphas[] = {0, 0, 65536, 32768, 70000};
  bitmap.drawLineVOpacityGrad(1, -2, 5, white, alphas);  // rows 3 and on are cut off as well
  EXPECT_EQ(pixelAt(bitmap, 1, 0), (Pixel{255, 255, 255, 0}));
  EXPECT_EQ(pixelAt(bitmap, 1, 1), (Pixel{128, 128, 128, 0}));
  EXPECT_EQ(pixelAt(bitmap, 1, 2), (Pixel{255, 255, 255, 0}));  // a weight above full counts as full
}

TEST(CLinearBitmap, CopyFromSizesAnEmptyBitmapAndCopiesEveryByte) {
  CLinearBitmap source, copy;
  prepare(source, 3, 2);
  for (int i = 0; i < 6; ++i) setPixel(source, i % 3, i / 3, {i, i + 10, i + 20, i + 30});
  // An empty target is sized to the source before every byte is copied.
  copy.copyFrom(source);
  EXPECT_EQ(copy.getWidth(), 3);
  EXPECT_EQ(copy.getHeight(), 2);
  EXPECT_EQ(bytesOf(copy), bytesOf(source));
  CLinearBitmap empty;
  // Copying from an empty bitmap empties the target as well.
  copy.copyFrom(empty);
  EXPECT_EQ(copy.getPixels(), nullptr);
}

TEST(CLinearBitmap, CopyFromAreaCopiesOnlyTheRectangleCutToTheBitmap) {
  CLinearBitmap source, copy;
  prepare(source, 4, 4, 200);
  prepare(copy, 4, 4, 1);
  // The rectangle is cut to x = 2 … 3, y = 0; pixels outside it keep their 1.
  copy.copyFromArea(source, CRectangleInt(2, -1, 5, 2));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int v = x >= 2 && y == 0 ? 200 : 1;
      EXPECT_EQ(pixelAt(copy, x, y), (Pixel{v, v, v, v})) << x << "," << y;
    }
  CLinearBitmap sized;  // of another size: resized first, then the rectangle copied
  prepare(sized, 2, 2, 5);
  // The whole-bitmap rectangle after the resize makes the copy byte-for-byte equal to the source.
  sized.copyFromArea(source, CRectangleInt(0, 0, 4, 4));
  EXPECT_EQ(bytesOf(sized), bytesOf(source));
}

// Each of the four bytes moves toward the source by the opacity and is rounded, with no shift by
// 8. So 0.5 gives 127.5, which becomes 128, and 0.25 gives 63.75, which becomes 64; compare the 63
// of drawFilledRect. Opacity 1 or more copies, and zero, negative or NaN leave the target alone.
TEST(CLinearBitmap, MergeBlendsEveryByteRoundedAndCopiesAtFullWeight) {
  struct Case {
    double opacity;
    int expected;  // a byte going from 0 towards 255
  } cases[] = {{1.0, 255}, {1.5, 255}, {0.5, 128}, {0.25, 64}, {0.0, 0}, {-0.5, 0}, {NaN, 0}};
  for (const Case& c : cases) {
    CLinearBitmap source, target;
    prepare(source, 2, 2, 255);
    prepare(target, 2, 2, 0);
    target.mergeFrom(source, c.opacity);
    EXPECT_EQ(pixelAt(target, 1, 1), (Pixel{c.expected, c.expected, c.expected, c.expected})) << c.opacity;
  }
}

TEST(CLinearBitmap, MergeLeavesBitmapsOfAnotherSizeAlone) {
  CLinearBitmap source, target;
  prepare(source, 3, 2, 255);
  prepare(target, 2, 2, 7);
  // Neither merge form resizes the target or blends when the two widths differ.
  target.mergeFrom(source, 1.0);
  target.mergeFromArea(source, 0.5, CRectangleInt(0, 0, 2, 2));
  EXPECT_EQ(target.getWidth(), 2);
  EXPECT_EQ(pixelAt(target, 1, 1), (Pixel{7, 7, 7, 7}));
}

TEST(CLinearBitmap, MergeFromAreaBlendsOnlyTheRectangle) {
  CLinearBitmap source, target;
  prepare(source, 3, 3, 255);
  prepare(target, 3, 3, 0);
  // The rectangle is cut to x, y = 1 … 2; blending 255 over 0 at 0.5 gives 128 there and nothing
  // elsewhere.
  target.mergeFromArea(source, 0.5, CRectangleInt(1, 1, 10, 10));
  EXPECT_EQ(pixelAt(target, 0, 0), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(pixelAt(target, 0, 2), (Pixel{0, 0, 0, 0}));
  EXPECT_EQ(pixelAt(target, 2, 2), (Pixel{128, 128, 128, 128}));
  // At full weight the one-pixel rectangle is copied outright, and its neighbour keeps its 0.
  target.mergeFromArea(source, 1.0, CRectangleInt(0, 0, 1, 1));
  EXPECT_EQ(pixelAt(target, 0, 0), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(pixelAt(target, 1, 0), (Pixel{0, 0, 0, 0}));
}

TEST(CLinearBitmap, FadeOutDarkensEveryByteByItsBand) {
  // Bytes above 150 lose 4, bytes from 81 to 150 lose 70, and bytes of 80 or less stay. So 151
  // becomes 147, 150 becomes 80 and 81 becomes 11. All four bytes of a pixel are faded.
  const std::pair<int, int> cases[] = {{255, 251}, {200, 196}, {151, 147}, {150, 80}, {81, 11}, {80, 80}, {0, 0}};
  for (auto [before, after] : cases) {
    CLinearBitmap bitmap;
    prepare(bitmap, 2, 2, static_cast<unsigned char>(before));
    bitmap.fadeOut();
    EXPECT_EQ(pixelAt(bitmap, 1, 1), (Pixel{after, after, after, after})) << before;
  }
  CLinearBitmap empty;
  // fadeOut must be callable on a bitmap that has no buffer.
  empty.fadeOut();
}

}  // namespace
}  // namespace qen::test
