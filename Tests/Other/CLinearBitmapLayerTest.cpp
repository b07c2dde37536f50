// Image layers drawn into the software bitmap: run kinds and layer depths through the colour's
// shade table, the strength thresholds, clipping (also in the middle of a run), and damaged
// sets that passed the loader's checks drawing only from inside their blocks.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "BitmapTestSupport.h"
#include "Other/CImage.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"

namespace qen::test {
namespace {

/// One row of four pixels: transparent, translucent (alpha 128), opaque, opaque; grey 200.
Bytes mixedRow() { return greyPicture({{200, 0}, {200, 128}, {200, 255}, {200, 255}}); }

/// Draws the layer at (0, 0) over black in a 4 × 1 bitmap with a white colour.
Bytes drawnRow(const CImageLayer& layer, double opacity, bool opaque, double colorOpacity = 1.0) {
  CLinearBitmap bitmap;
  prepare(bitmap, 4, 1);
  const CColor white = linearColor(255, 255, 255, colorOpacity);
  bitmap.drawImageLayer(&layer, 0, 0, bitmap.getBounds(), &white, opacity, opaque);
  return bytesOf(bitmap);
}

TEST(CLinearBitmapLayer, StrengthDecidesBetweenWritingAndBlending) {
  const auto layer = compiledLayer(mixedRow(), 4, 1, 1);
  struct Case {
    double opacity;
    bool opaque;
    int translucent, opaqueRun;  // the value of pixels 1 and 2 over black
  } cases[] = {
      {1.0, false, 127, 255},              // full: translucent with A on 2^8, opaque written
      {32640.0 / 32768, false, 127, 255},  // u = 32640 still draws at full strength
      {32639.0 / 32768, false, 126, 253},  // u = 32639 blends: A·u on 2^23, u on 2^15
      {0.5, false, 63, 127},               // u = 16384
      {0.1, true, 127, 255},               // the opaque flag ignores the opacity
      {2.0, false, 127, 255},              // above full counts as full
      {0.0, false, 0, 0},
      {-1.0, false, 0, 0},                 // negative: nothing
      {std::numeric_limits<double>::quiet_NaN(), false, 0, 0},
  };
  for (const Case& c : cases) {
    const Bytes row = drawnRow(*layer, c.opacity, c.opaque);
    EXPECT_EQ(row[0], 0) << c.opacity;  // transparent run
    EXPECT_EQ(row[4], c.translucent) << c.opacity;
    EXPECT_EQ(row[8], c.opaqueRun) << c.opacity;
    EXPECT_EQ(row[12], c.opaqueRun) << c.opacity;
    EXPECT_EQ(row[7], 0) << "the fourth byte stays";
  }
}

TEST(CLinearBitmapLayer, TheColoursOpacityScalesTheStrength) {
  const auto layer = compiledLayer(mixedRow(), 4, 1, 1);
  EXPECT_EQ(drawnRow(*layer, 1.0, false, 0.5)[8], 127);
  EXPECT_EQ(drawnRow(*layer, 0.5, false, 2.0)[8], 255);
  EXPECT_EQ(drawnRow(*layer, 1.0, true, 0.0)[8], 255);
}

TEST(CLinearBitmapLayer, DepthsTakeTheirColourFromTheTableOrThePixel) {
  CLinearBitmap bitmap;
  prepare(bitmap, 2, 3);
  const CColor color = linearColor(255, 102, 51);
  // Alpha-only: the full shade. Grey and alpha: the shade of the grey level.
  const auto alphaLayer = compiledLayer(greyPicture({{10, 255}, {10, 128}}), 2, 1, 1);
  const auto greyLayer = compiledLayer(greyPicture({{51, 255}, {51, 128}}), 2, 1, 2, 0, 1);
  // Colour: blue, green, red, alpha of the picture, whatever the colour's table.
  const Bytes colourPicture = {30, 20, 10, 255, 30, 20, 10, 128};
  const auto colourLayer = compiledLayer(colourPicture, 2, 1, 4, 0, 2);
  for (const CImageLayer* layer : {alphaLayer.get(), greyLayer.get(), colourLayer.get()})
    bitmap.drawImageLayer(layer, 0, 0, bitmap.getBounds(), &color, 1.0, false);
  EXPECT_EQ(pixelAt(bitmap, 0, 0), (Pixel{255, 102, 51, 0}));
  EXPECT_EQ(pixelAt(bitmap, 1, 0), (Pixel{127, 51, 25, 0}));
  EXPECT_EQ(pixelAt(bitmap, 0, 1), (Pixel{51, 20, 10, 0}));
  EXPECT_EQ(pixelAt(bitmap, 1, 1), (Pixel{25, 10, 5, 0}));
  EXPECT_EQ(pixelAt(bitmap, 0, 2), (Pixel{10, 20, 30, 0}));
  EXPECT_EQ(pixelAt(bitmap, 1, 2), (Pixel{5, 10, 15, 0}));
}

TEST(CLinearBitmapLayer, ALayerOutsideTheClipDrawsNothing) {
  Bytes picture;
  for (int i = 0; i < 9; ++i) picture.insert(picture.end(), {255, 255, 255, 255});
  const auto layer = compiledLayer(picture, 3, 3, 1);
  const CColor white = linearColor(255, 255, 255);
  const CRectangleInt clip(4, 4, 4, 4);
  for (auto [x, y] : {std::pair{1, 4}, std::pair{4, 1}, std::pair{8, 4}, std::pair{4, 8}, std::pair{INT_MIN, 4},
                      std::pair{INT_MAX, INT_MAX}}) {
    CLinearBitmap bitmap;
    prepare(bitmap, 12, 12);
    bitmap.drawImageLayer(layer.get(), x, y, clip, &white, 1.0, false);
    EXPECT_TRUE(changedPixels(bitmap).empty()) << x << "," << y;
  }
}

TEST(CLinearBitmapLayer, ACutLayerStartsInTheMiddleOfARun) {
  // One row: a translucent run of 3 (greys 50, 60, 70 at alphas 64, 128, 192), then an opaque
  // run of 3 (greys 10, 20, 30), as a 2-byte layer at offset (1, 2).
  const Bytes row = greyPicture({{50, 64}, {60, 128}, {70, 192}, {10, 255}, {20, 255}, {30, 255}});
  const auto layer = compiledLayer(row, 6, 1, 2, 1, 2);
  const CColor grey = linearColor(255, 255, 255);
  CLinearBitmap bitmap;
  prepare(bitmap, 8, 4);
  // Drawn at (-1, 0): layer column c lands in bitmap column c; the clip starts at column 2, so
  // the first visible pixel is the third of the translucent run, and the clip ends at column 4.
  bitmap.drawImageLayer(layer.get(), -1, 0, CRectangleInt(2, 0, 3, 4), &grey, 1.0, false);
  std::vector<std::pair<int, int>> expected = {{2, 2}, {3, 2}, {4, 2}};
  EXPECT_EQ(changedPixels(bitmap), expected);
  EXPECT_EQ(pixelAt(bitmap, 2, 2), (Pixel{52, 52, 52, 0}));  // grey 70 at alpha 192
  EXPECT_EQ(pixelAt(bitmap, 3, 2), (Pixel{10, 10, 10, 0}));
  EXPECT_EQ(pixelAt(bitmap, 4, 2), (Pixel{20, 20, 20, 0}));
}

TEST(CLinearBitmapLayer, RowsAreCutAtTheClipsTopAndBottom) {
  Bytes picture;
  for (int y = 0; y < 5; ++y) picture.insert(picture.end(), {std::uint8_t(10 * (y + 1)), 0, 0, 255});
  const auto layer = compiledLayer(picture, 1, 5, 2);
  const CColor white = linearColor(255, 255, 255);
  CLinearBitmap bitmap;
  prepare(bitmap, 1, 8);
  bitmap.drawImageLayer(layer.get(), 0, -1, CRectangleInt(0, 1, 1, 2), &white, 1.0, false);
  std::vector<std::pair<int, int>> expected = {{0, 1}, {0, 2}};
  EXPECT_EQ(changedPixels(bitmap), expected);
  EXPECT_EQ(pixelAt(bitmap, 0, 1)[0], 30);  // layer row 2
  EXPECT_EQ(pixelAt(bitmap, 0, 2)[0], 40);
}

TEST(CLinearBitmapLayer, AClipBeyondTheBitmapIsCutToIt) {
  Bytes picture;
  for (int i = 0; i < 16; ++i) picture.insert(picture.end(), {255, 255, 255, 255});
  const auto layer = compiledLayer(picture, 4, 4, 1);
  const CColor white = linearColor(255, 255, 255);
  CLinearBitmap bitmap;
  prepare(bitmap, 3, 3);
  bitmap.drawImageLayer(layer.get(), -2, 1, CRectangleInt(-100, -100, 1000, 1000), &white, 1.0, false);
  std::vector<std::pair<int, int>> expected = {{0, 1}, {1, 1}, {0, 2}, {1, 2}};
  EXPECT_EQ(changedPixels(bitmap), expected);
}

TEST(CLinearBitmapLayer, TransparentRowsAndRunsTouchNoByte) {
  const Bytes picture = greyPicture({{9, 0}, {9, 0}, {9, 0}, {9, 3}});
  const auto layer = compiledLayer(picture, 2, 2, 4);
  const CColor white = linearColor(255, 255, 255);
  CLinearBitmap bitmap;
  prepare(bitmap, 2, 2, 77);
  const Bytes before = bytesOf(bitmap);
  bitmap.drawImageLayer(layer.get(), 0, 0, bitmap.getBounds(), &white, 1.0, false);
  EXPECT_EQ(bytesOf(bitmap), before);
}

TEST(CLinearBitmapLayer, WithoutRowsNothingIsDrawn) {
  const CColor white = linearColor(255, 255, 255);
  CLinearBitmap bitmap;
  prepare(bitmap, 4, 4);
  CImageLayer empty;
  bitmap.drawImageLayer(&empty, 0, 0, bitmap.getBounds(), &white, 1.0, true);
  bitmap.drawImageLayer(nullptr, 0, 0, bitmap.getBounds(), &white, 1.0, true);
  CImageLayer texture;  // raw pixels, not rows
  texture.setTextureMode(true);
  const Bytes picture = greyPicture({{255, 255}, {255, 255}, {255, 255}, {255, 255}});
  ASSERT_FALSE(texture.compile(0, picture.data(), 2, 2, 32, 0, 0, 0, 0, 0.0, 1, 0.0));
  bitmap.drawImageLayer(&texture, 0, 0, bitmap.getBounds(), &white, 1.0, true);
  bitmap.drawImageLayer(compiledLayer(picture, 2, 2, 1).get(), 0, 0, CRectangleInt(0, 0, 0, 4), &white, 1.0, true);
  EXPECT_TRUE(changedPixels(bitmap).empty());
}

/// Draws every layer of every image of the set at a few places and clips in a small bitmap.
void drawEveryLayer(const CImageSet& set) {
  const CColor color = linearColor(200, 150, 100, 0.7);
  CLinearBitmap bitmap;
  prepare(bitmap, 24, 24);
  const CRectangleInt clips[] = {{0, 0, 24, 24}, {3, 2, 5, 6}, {0, 0, 1, 1}};
  for (int i = 0; i < set.getImageCount(); ++i) {
    const CImage* image = set.getImage(i);
    if (!image) continue;
    for (int k = 0; k < image->getLayerCount(); ++k)
      for (const CRectangleInt& clip : clips)
        for (auto [x, y] : {std::pair{2, 3}, std::pair{-4, 5}, std::pair{20, -3}})
          for (bool opaque : {false, true}) bitmap.drawImageLayer(image->getLayer(k), x, y, clip, &color, 0.6, opaque);
  }
}

TEST(CLinearBitmapLayer, DamagedSetsThatLoadDrawOnlyFromInsideTheirBlocks) {
  CScopedInterfaceScale scale(1.0);
  for (const CSetKind& kind : setKinds()) {
    const bool isImageSet = kind.name == std::string("image set") || kind.name == std::string("font");
    if (!isImageSet) continue;
    const Bytes bytes = kind.storedSample();
    auto drawLoaded = [&](const Bytes& damaged) {
      auto fromBuffer = kind.make();
      (void)isError(loadFromBytes(*fromBuffer, damaged));
      drawEveryLayer(static_cast<const CImageSet&>(*fromBuffer));
      // In place: the resource block is exactly as long as the bytes, so a read past it shows
      // under AddressSanitizer.
      CScopedResource resource("test/damaged-layers.set", damaged);
      auto inPlace = kind.make();
      (void)isError(inPlace->loadSet(CString("test/damaged-layers.set")));
      drawEveryLayer(static_cast<const CImageSet&>(*inPlace));
    };
    for (std::size_t length = 0; length <= bytes.size(); ++length)
      drawLoaded(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(length)));
    for (std::size_t at = 0; at < bytes.size(); ++at)
      for (unsigned char mask : {0x01, 0x80, 0xFF}) {
        Bytes damaged = bytes;
        damaged[at] ^= mask;
        drawLoaded(damaged);
      }
  }
}

}  // namespace
}  // namespace qen::test
