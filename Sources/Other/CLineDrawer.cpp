/*
 * Rasterises a brush along a polyline into a byte coverage buffer, then blends that coverage into
 * a bitmap of 4 bytes per pixel in one colour. fitBitmap sizes the buffer for a bitmap;
 * drawPolyLine clears it and places stamps along each clipped segment through drawLine, whose
 * stamp rows mergeStampRow combines. Each coverage row starts with a header holding the covered
 * span's start and end columns (start -1 for an empty row), and only cells inside that span hold
 * meaningful values. Coverage coordinates are bitmap coordinates shifted by Margin.
 */
#include "Other/CLineDrawer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Other/PixelBlend.h"

namespace qen {

namespace {

/// Distance of the window from the clip's edges, so a stamp on an edge is inside.
constexpr double WindowInset = 0.00001;
/// Coverage rows and columns beyond the bitmap's power-of-two size: the margin on both sides.
constexpr int ExtraRows = 2 * CLineDrawer::Margin;
// Each row also carries its span header ahead of the cells.
constexpr int ExtraColumns = 2 * CLineDrawer::Margin + CLineDrawer::RowHeaderBytes;
/// The most stamps one segment gets. Only a brush with an absurdly small nominal width comes
/// near it; it keeps such a brush from stalling the drawing thread.
constexpr int MaxStampsPerSegment = 1 << 20;
/// Bit counts above this would overflow the 32-bit buffer sizes.
constexpr int MaxSizeBits = 30;

// Scales by OnePixel into fixed point; floor rather than truncation keeps negative values rounding
// downwards.
std::int64_t toFixedFloor(double v) noexcept {
  return static_cast<std::int64_t>(std::floor(v * double(CLineDrawer::OnePixel)));
}

// memcpy because row starts are multiples of rowStride, which need not keep 4-byte alignment.
std::int32_t readSpanField(const unsigned char* p) noexcept {
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void writeSpanField(unsigned char* p, std::int32_t v) noexcept { std::memcpy(p, &v, sizeof v); }

}  // namespace

bool CLineDrawer::fitBitmap(int bitmapWidth, int bitmapHeight) {
  const int wb = getBitOccupancy(std::uint32_t(std::max(bitmapWidth, 0)));
  const int hb = getBitOccupancy(std::uint32_t(std::max(bitmapHeight, 0)));
  // Same power-of-two size with a buffer already present: the spans are left as they are.
  if (wb == widthBits && hb == heightBits && hasBuffer()) return true;
  // Until a buffer of the new size is in place, the drawer has none (row stride 0).
  widthBits = heightBits = bufferWidth = bufferHeight = rowStride = 0;
  if (wb > MaxSizeBits || hb > MaxSizeBits) return false;
  const std::int64_t stride = (std::int64_t(1) << wb) + ExtraColumns;
  // Example: wb 7 and hb 6 give (128 + ExtraColumns) × (64 + ExtraRows) bytes.
  const std::int64_t bytes = stride * ((std::int64_t(1) << hb) + ExtraRows);
  if (bytes > INT_MAX) return false;
  coverage.allocate(int(bytes));
  if (!coverage.getData()) return false;
  widthBits = wb;
  heightBits = hb;
  bufferWidth = 1 << wb;
  bufferHeight = 1 << hb;
  rowStride = int(stride);
  // The new cells are not zeroed; marking every span empty is enough, since only cells inside a
  // span are read.
  clearSpans();
  return true;
}

void CLineDrawer::clearSpans() noexcept {
  if (!hasBuffer()) return;
  unsigned char* row = coverage.getData();
  for (int r = 0; r < bufferHeight + ExtraRows; ++r, row += rowStride) writeSpanField(row, -1);
}

bool CLineDrawer::getSpan(int r, int& start, int& end) const noexcept {
  const unsigned char* data = coverage.getData();
  if (!hasBuffer() || r < 0 || r >= bufferHeight + ExtraRows) return false;
  const unsigned char* row = data + std::size_t(r) * std::size_t(rowStride);
  start = readSpanField(row);
  end = readSpanField(row + 4);
  // r is a coverage row, Margin rows below the bitmap row; false for an empty row or one outside
  // the buffer.
  return start != -1;
}

void CLineDrawer::drawPolyLine(const CPoint* points, int count, double ox, double oy, const CBrush& brush,
                               const CRectangleInt& clip) {
  clearSpans();
  // Cleared so that any return below leaves drawLine with nothing to stamp.
  stamps = nullptr;
  if (!hasBuffer() || !brush.getStamps() || brush.getStampSize() < 1) return;
  stamps = brush.getStamps();
  // Stamps are spaced a quarter of the nominal width apart; with step 0 segments get no stamps,
  // only the final point does.
  step = 0.25 * brush.getNominalWidth();
  if (!(step > 0) || !std::isfinite(step)) step = 0;  // no stamps along the segments, as for width 0
  stampSize = brush.getStampSize();
  stampBytes = stampSize * stampSize;
  const double d = brush.getScaledWidth();
  precision = brush.getPrecision();
  // The top precision bits of each fraction pick one of (1 << precision)² stamps; precision 2
  // gives mask 3, shift 20 and 16 stamps of stampBytes each.
  subPixelMask = (1 << precision) - 1;
  positionShift = 22 - precision;

  // The buffer holds stamps for a bitmap of at most its power-of-two size.
  CRectangleInt area = clip;
  // Drawing stays within the buffer's power-of-two size, so stamps land inside the coverage rows.
  area.clipBy(CRectangleInt(0, 0, bufferWidth, bufferHeight));
  if (area.isEmpty() || !points || count < 2) return;
  window = CClipWindow(area.x + WindowInset, area.y + WindowInset,
                       area.x + area.width - stampSize + 16 - WindowInset,
                       area.y + area.height - stampSize + 16 - WindowInset);
  // Fixed-point limits that drawLine clamps each stamp position to.
  lowX = toFixedFloor(window.xmin);
  highX = toFixedFloor(window.xmax);
  lowY = toFixedFloor(window.ymin);
  highY = toFixedFloor(window.ymax);

  // From the stamped point to the stamp's top-left corner, in coverage coordinates.
  const double moveX = ox + Margin - d, moveY = oy + Margin - d;
  bool lastVisible = false;
  double endX = 0, endY = 0;
  for (int k = 0; k + 1 < count; ++k) {
    double sx = points[k].x + moveX, sy = points[k].y + moveY;
    endX = points[k + 1].x + moveX;
    endY = points[k + 1].y + moveY;
    // clipSegment trims both ends to the window and reports whether anything remains; only the
    // last segment's result decides the final stamp.
    lastVisible = window.clipSegment(sx, sy, endX, endY);
    if (!lastVisible || step == 0) continue;
    const double dx = endX - sx, dy = endY - sy;
    const double along = std::floor(std::sqrt(dx * dx + dy * dy) / step);
    // m stamps spaced dx/(m+1) apart from the clipped start; length 10 and step 2.5 give m 4 and a
    // spacing of 2.
    const int m = along < MaxStampsPerSegment ? int(along) : MaxStampsPerSegment;
    if (m < 1) continue;
    const int j = m + 1;
    drawLine(toFixedFloor(sx), toFixedFloor(sy),
             static_cast<std::int64_t>(pixel::halfAway(dx / j * double(OnePixel))),
             static_cast<std::int64_t>(pixel::halfAway(dy / j * double(OnePixel))), m);
  }
  // The last segment's end point gets one stamp, even when step is 0.
  if (lastVisible) drawLine(toFixedFloor(endX), toFixedFloor(endY), 0, 0, 1);
}

void CLineDrawer::drawLine(std::int64_t x, std::int64_t y, std::int64_t stepX, std::int64_t stepY, int count) {
  if (count < 1 || !stamps || !hasBuffer()) return;
  for (; count > 0; --count, x += stepX, y += stepY) {
    // Clamping pins positions outside the window to its edge.
    const std::int64_t px = std::clamp(x, lowX, highX), py = std::clamp(y, lowY, highY);
    // The bits above 22 give the whole pixel; fx and fy below take the top precision bits of the
    // fraction.
    const int c = int(px >> 22), r = int(py >> 22);
    const std::int64_t fx = (px >> positionShift) & subPixelMask, fy = (py >> positionShift) & subPixelMask;
    const unsigned char* stamp = stamps + (fx + (fy << precision)) * stampBytes;
    for (int i = 0; i < stampSize; ++i, stamp += stampSize) mergeStampRow(r + i, c, stamp);
  }
}

void CLineDrawer::mergeStampRow(int r, int c, const unsigned char* stamp) noexcept {
  unsigned char* const row = coverage.getData() + std::size_t(r) * std::size_t(rowStride);
  unsigned char* const cells = row + RowHeaderBytes;
  const int n = stampSize;
  int start = readSpanField(row), end = readSpanField(row + 4);
  auto merge = [&](int from, int to) {
    // Maximum, not sum, so overlapping stamps along a line never exceed a single stamp's coverage.
    for (int col = from; col < to; ++col) cells[col] = std::max(cells[col], stamp[col - c]);
  };
  // Empty row: the stamp alone becomes the span.
  if (start == -1) {
    start = c;
    end = c + n;
    std::memcpy(cells + c, stamp, std::size_t(n));
  } else if (c < start) {
    // The old end is at least start + n, so it stays.
    const int copyEnd = std::min(start, c + n);
    std::memcpy(cells + c, stamp, std::size_t(copyEnd - c));
    // A gap between the stamp and the old span is zeroed so the widened span holds no stale cells.
    if (c + n < start) std::memset(cells + c + n, 0, std::size_t(start - c - n));
    merge(start, c + n);
    start = c;
  } else if (c + n > end) {
    // Example: span [10, 20) and a stamp at c 15 with n 8 merge cells 15..19, copy stamp bytes
    // 5..7 to 20..22 and set end to 23.
    if (c < end) {
      merge(c, end);
      std::memcpy(cells + end, stamp + (end - c), std::size_t(c + n - end));
    } else {
      std::memset(cells + end, 0, std::size_t(c - end));
      std::memcpy(cells + c, stamp, std::size_t(n));
    }
    end = c + n;
  } else {
    merge(c, c + n);
  }
  writeSpanField(row, start);
  writeSpanField(row + 4, end);
}

void CLineDrawer::putToLinearBitmap(CLinearBitmap& bitmap, const CRectangleInt& clip, const CColor& color, int level,
                                    double opacity) {
  if (!hasBuffer() || !color.getTable() || !bitmap.getPixels()) return;
  CRectangleInt area = clip;
  area.clipBy(bitmap.getBounds());
  area.clipBy(CRectangleInt(0, 0, bufferWidth, bufferHeight));
  if (area.isEmpty()) return;
  // Colour opacity times the call's opacity as a 15-bit weight; 0 draws nothing.
  const int w = pixel::weightFrom(32768.0 * color.getOpacity() * opacity, pixel::Full15);
  if (w == 0) return;
  int r, g, b;
  color.getRGB(r, g, b, level);
  const int right = area.x + area.width - 1;
  for (int y = area.y; y < area.y + area.height; ++y) {
    const unsigned char* const row = coverage.getData() + std::size_t(y + Margin) * std::size_t(rowStride);
    const int start = readSpanField(row);
    if (start == -1) continue;
    // Converts span columns to bitmap columns; end is exclusive, hence the -1.
    const int first = std::max(start - Margin, area.x);
    const int last = std::min(readSpanField(row + 4) - Margin - 1, right);
    if (last < first) continue;
    // Coverage column of bitmap column x is x + Margin.
    const unsigned char* cell = row + RowHeaderBytes + Margin + first;
    unsigned char* p = bitmap.getPixels() + std::size_t(y) * std::size_t(bitmap.getStride()) + 4 * std::size_t(first);
    // At full weight the cell alone is the 8-bit blend factor; otherwise cell × w carries 8 + 15
    // bits, matching the 23.
    if (w >= pixel::Full15) {
      for (int x = first; x <= last; ++x, ++cell, p += 4)
        if (*cell) pixel::blendPixelFloor<8>(p, r, g, b, *cell);
    } else {
      for (int x = first; x <= last; ++x, ++cell, p += 4)
        if (*cell) pixel::blendPixelFloor<23>(p, r, g, b, *cell * w);
    }
  }
}

}  // namespace qen
