#pragma once
// Helpers of the software-renderer tests: bitmaps filled with one byte, pixels read back,
// colours with linear shade tables, layers compiled from pictures, and brushes loaded the way
// the renderer sees them (through a stream, at interface scale 1).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "ResourceSetTestSupport.h"

namespace qen::test {

using Pixel = std::array<int, 4>;

/// Sizes the bitmap and sets every byte to fill.
inline void prepare(CLinearBitmap& bitmap, int width, int height, unsigned char fill = 0) {
  ASSERT_FALSE(bitmap.resize(width, height));
  if (bitmap.getPixels()) std::memset(bitmap.getPixels(), fill, std::size_t(bitmap.getStride()) * std::size_t(height));
}

/// The four bytes of the pixel at (x, y): red, green, blue and the fourth byte.
inline Pixel pixelAt(const CLinearBitmap& bitmap, int x, int y) {
  const unsigned char* p = bitmap.getPixels() + y * bitmap.getStride() + 4 * x;
  return {p[0], p[1], p[2], p[3]};
}

/// Sets the four bytes of the pixel at (x, y).
inline void setPixel(CLinearBitmap& bitmap, int x, int y, Pixel value) {
  unsigned char* p = bitmap.getPixels() + y * bitmap.getStride() + 4 * x;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value[i]);
}

/// Every byte of the bitmap.
inline Bytes bytesOf(const CLinearBitmap& bitmap) {
  const unsigned char* p = bitmap.getPixels();
  return p ? Bytes(p, p + std::size_t(bitmap.getStride()) * std::size_t(bitmap.getHeight())) : Bytes();
}

/// The pixels (x, y) whose first three bytes differ from the background value fill.
inline std::vector<std::pair<int, int>> changedPixels(const CLinearBitmap& bitmap, unsigned char fill = 0) {
  std::vector<std::pair<int, int>> changed;
  for (int y = 0; y < bitmap.getHeight(); ++y)
    for (int x = 0; x < bitmap.getWidth(); ++x) {
      const Pixel p = pixelAt(bitmap, x, y);
      if (p[0] != fill || p[1] != fill || p[2] != fill) changed.emplace_back(x, y);
    }
  return changed;
}

/// A colour whose shade table is the linear ramp towards (r, g, b), at the given opacity.
inline CColor linearColor(int r, int g, int b, double opacity = 1.0) {
  CColor color;
  color.assignLinear(r, g, b);
  color.setOpacity(opacity);
  return color;
}

/// A picture of blue, green, red, alpha pixels, given row by row as (grey, alpha) pairs.
inline Bytes greyPicture(std::initializer_list<std::pair<int, int>> pixels) {
  Bytes bytes;
  for (auto [grey, alpha] : pixels)
    bytes.insert(bytes.end(), {std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(grey), std::uint8_t(alpha)});
  return bytes;
}

/// A layer whose current data is the picture (width × height pixels, blue, green, red, alpha)
/// compiled with bytesPerPixel, placed at offset (x, y).
inline std::unique_ptr<CImageLayer> compiledLayer(const Bytes& picture, int width, int height, int bytesPerPixel,
                                                  int x = 0, int y = 0) {
  auto layer = std::make_unique<CImageLayer>();
  CErrorCode err = layer->compile(0, picture.data(), width, height, 32, x, y, 0, 0, 0.0, bytesPerPixel, 0.0);
  EXPECT_FALSE(err) << lines(err);
  return layer;
}

/// A brush as a stroke sees it: written with one variant at scale 1 and read back at interface
/// scale 1, so its stamps are the ones in use.
inline std::unique_ptr<CBrush> loadedBrush(double nominalWidth, int precision, int stampSize, double scaledWidth,
                                           const Bytes& stamps) {
  CBrush source;
  source.setNominal(nominalWidth, precision);
  source.setVariant(1.0, stampSize, scaledWidth, stamps.data(), int(stamps.size()));
  CWriteSeqBuffer writer(256);
  EXPECT_FALSE(source.writeToStream(writer));
  CByteBuffer bytes;
  EXPECT_FALSE(writer.moveToBuffer(bytes));
  CScopedInterfaceScale scale(1.0);
  CMemoryReader reader(bytes);
  auto brush = std::make_unique<CBrush>();
  CErrorCode err = brush->readFromStream(reader);
  EXPECT_FALSE(err) << lines(err);
  EXPECT_TRUE(brush->getStamps());
  return brush;
}

/// A brush of 1 × 1 stamps, all of coverage value, without sub-pixel positions, centred on the
/// stamped point's pixel corner (scaled width 0).
inline std::unique_ptr<CBrush> dotBrush(double nominalWidth, int value = 255) {
  return loadedBrush(nominalWidth, 0, 1, 0.0, Bytes{std::uint8_t(value)});
}

}  // namespace qen::test
