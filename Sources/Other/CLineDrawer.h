#pragma once
// The coverage accumulator of brush-stroked lines. A poly-line is stamped with the brush's
// coverage squares into a private buffer (one byte per pixel, the larger value where stamps
// overlap, and per row only the span of touched columns), which is then composited into a
// bitmap with one colour.
#include <cstdint>

#include "Core/CBuffer.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CRectangle.h"
#include "Other/CClipWindow.h"

namespace qen {

class CBrush;
class CColor;
class CLinearBitmap;

/// The line drawer of one bitmap, owned by it and used by one thread at a time. Positions are
/// fixed-point with 22 fraction bits (4194304 = one pixel), held in 64 bits so that they never
/// overflow whatever the bitmap's size; below 512 pixels they equal 32-bit positions.
class CLineDrawer : public CCheckedObject {
 public:
  /// Pixels of margin around the bitmap on every side of the coverage buffer.
  static constexpr int Margin = 8;
  /// Bytes in front of every coverage row: the span start (-1 for an empty row) and end.
  static constexpr int RowHeaderBytes = 8;
  /// One pixel in the fixed-point position form.
  static constexpr std::int64_t OnePixel = std::int64_t(1) << 22;

  CLineDrawer() noexcept = default;
  CLineDrawer(const CLineDrawer&) = delete;
  CLineDrawer& operator=(const CLineDrawer&) = delete;

  /// Makes the buffer fit a bitmap of width × height pixels: (2^wb + 24) × (2^hb + 16) bytes,
  /// wb and hb the bit counts of the sizes, kept while both counts stay. False when the buffer
  /// cannot be had (nothing is drawn then; the next call tries again).
  bool fitBitmap(int bitmapWidth, int bitmapHeight);

  /// Stamps the poly-line through the points moved by (ox, oy) into the coverage, within the
  /// clip (cut to the bitmap the buffer fits); the coverage of an earlier poly-line is dropped.
  /// Points that are not finite make their segments invisible.
  void drawPolyLine(const CPoint* points, int count, double ox, double oy, const CBrush& brush,
                    const CRectangleInt& clip);
  /// Puts count stamps of the current brush, the first at (x, y) in coverage coordinates, each
  /// next one (stepX, stepY) further. Stamps stay within the window of the last drawPolyLine.
  void drawLine(std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY, int count);
  /// Blends the coverage inside clip into the bitmap with the colour's shade at level (white
  /// outside 0 … 255), at opacity × colour opacity; the fourth byte of a pixel stays.
  void putToLinearBitmap(CLinearBitmap& bitmap, const CRectangleInt& clip, const CColor& color, int level,
                         double opacity);

  int getWidthBits() const noexcept { return widthBits; }
  int getHeightBits() const noexcept { return heightBits; }
  int getBufferWidth() const noexcept { return bufferWidth; }
  int getBufferHeight() const noexcept { return bufferHeight; }
  /// Bytes per coverage row: buffer width + 24.
  int getRowStride() const noexcept { return rowStride; }
  /// The coverage buffer: buffer height + 16 rows of row-stride bytes; null when none.
  const unsigned char* getCoverage() const noexcept { return hasBuffer() ? coverage.getData() : nullptr; }
  /// The touched span [start, end) of coverage row r in coverage columns; false when empty.
  bool getSpan(int r, int& start, int& end) const noexcept;

 private:
  /// True once fitBitmap has a buffer in place.
  bool hasBuffer() const noexcept { return rowStride > 0 && coverage.getData(); }
  /// Marks every coverage row empty.
  void clearSpans() noexcept;
  /// Merges n stamp bytes into coverage row r from column c on, widening the row's span.
  void mergeStampRow(int r, int c, const unsigned char* stamp) noexcept;

  CClipWindow window;
  const unsigned char* stamps = nullptr;
  double step = 0;
  std::int32_t stampSize = 0;
  std::int32_t stampBytes = 0;
  std::int32_t precision = 0;
  std::int32_t subPixelMask = 0;
  std::int32_t positionShift = 22;
  std::int32_t widthBits = 0;
  std::int32_t bufferWidth = 0;
  std::int32_t heightBits = 0;
  std::int32_t bufferHeight = 0;
  CFixedBuffer<unsigned char> coverage;
  std::int32_t rowStride = 0;
  /// The window in fixed point: stamp positions are held inside it, so that a run of rounded
  /// steps that strays past a window edge by a fraction of a pixel never leaves the buffer.
  std::int64_t lowX = 0, highX = 0, lowY = 0, highY = 0;
};

}  // namespace qen
