// CLinearBitmap's one-pixel lines and the curves of one point per pixel column, with the
// areas filled below or above them.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Other/CClipWindow.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Other/PixelBlend.h"

namespace qen {

namespace {

using pixel::halfAway;

/// Distance of the poly-line window from the clip's edges.
constexpr double WindowInset = 0.00001;
/// Rows and columns of the per-column curves are held in 64 bits and limited to ±2^60, far
/// beyond any bitmap and beyond the integers a double holds exactly, so nothing overflows.
constexpr double CoordinateLimit = 1152921504606846976.0;  // 2^60

/// half-away(v) as a 64-bit row; false when v is not finite (the column is then skipped).
bool toRow(double v, std::int64_t& row) noexcept {
  if (!std::isfinite(v)) return false;
  row = static_cast<std::int64_t>(std::clamp(halfAway(v), -CoordinateLimit, CoordinateLimit));
  return true;
}

/// Bresenham from (x0, y0) to (x1, y1) in whole pixels, stepping along the longer axis (y on
/// equal lengths). The first pixel is plotted; the end pixel only when it lies on the bitmap's
/// edge along that axis.
template <typename Plot>
void rasterise(int x0, int y0, int x1, int y1, int width, int height, Plot&& plot) {
  const int ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
  const bool xMajor = ax > ay;
  int x = x0, y = y0;
  int& major = xMajor ? x : y;
  int& minor = xMajor ? y : x;
  const int majorEnd = xMajor ? x1 : y1, majorLength = xMajor ? ax : ay, minorLength = xMajor ? ay : ax;
  const int majorStep = (xMajor ? x1 < x0 : y1 < y0) ? -1 : 1, minorStep = (xMajor ? y1 < y0 : x1 < x0) ? -1 : 1;
  const bool plotEnd = majorEnd == 0 || majorEnd == (xMajor ? width : height) - 1;
  plot(x, y);
  for (int e = 2 * minorLength - majorLength; major != majorEnd;) {
    major += majorStep;
    if (e >= 0) {
      minor += minorStep;
      e -= 2 * majorLength;
    }
    e += 2 * minorLength;
    if (major == majorEnd && !plotEnd) break;
    plot(x, y);
  }
}

/// True when every pixel rasterise plots lies inside width × height: the start inside, the end
/// inside across the major axis and at most one pixel outside along it (it is not plotted then).
bool staysInside(int x0, int y0, int x1, int y1, int width, int height) noexcept {
  auto inside = [](int v, int size) { return v >= 0 && v < size; };
  auto nearby = [](int v, int size) { return v >= -1 && v <= size; };
  if (!inside(x0, width) || !inside(y0, height)) return false;
  const bool xMajor = std::abs(std::int64_t(x1) - x0) > std::abs(std::int64_t(y1) - y0);
  return xMajor ? nearby(x1, width) && inside(y1, height) : inside(x1, width) && nearby(y1, height);
}

/// Plots one pixel: writes the colour, or blends it with weight a on the 2^23 scale.
struct CPlotter {
  unsigned char* pixels = nullptr;
  int stride = 0;
  int r = 0, g = 0, b = 0, a = 0;
  bool write = false;

  void operator()(int x, int y) const noexcept {
    unsigned char* p = pixels + y * stride + 4 * x;
    if (write)
      pixel::writePixel(p, r, g, b);
    else
      pixel::blendPixelFloor<23>(p, r, g, b, a);
  }
  /// Rows from … to (inclusive) of column x, cut to the rows top … bottom; nothing when to lies
  /// above from (a step of one row leaves the next column's share empty).
  void column(std::int64_t x, std::int64_t from, std::int64_t to, int top, int bottom) const noexcept {
    const std::int64_t first = std::max<std::int64_t>(from, top), last = std::min<std::int64_t>(to, bottom);
    for (std::int64_t y = first; y <= last; ++y) (*this)(int(x), int(y));
  }
};

/// The plotter of the one-pixel poly-lines: the colour's shade at level, written at full
/// opacity, blended below it; false when nothing would show (no shade table, opacity 0 or less).
bool linePlotter(unsigned char* pixels, int stride, const CColor* color, int level, double opacity,
                 CPlotter& plot) noexcept {
  if (!color || !color->getTable()) return false;
  const int a = pixel::weightFrom(8388608.0 * opacity, pixel::Full23);
  plot = CPlotter{pixels, stride, 0, 0, 0, a, a >= pixel::Full23};
  color->getRGB(plot.r, plot.g, plot.b, level);
  return a > 0;
}

/// The first column of a per-column curve, floor(ox + x of point 0); false when no column of
/// count points from there can reach left … right − 1 (also when the value is not finite).
bool firstColumn(const CPoint* points, int count, int ox, int left, int right, std::int64_t& column) noexcept {
  const double first = std::floor(ox + points[0].x);
  if (!std::isfinite(first) || first >= right || first + count < left) return false;
  column = static_cast<std::int64_t>(first);
  return true;
}

/// One entry of drawPolyLineFilled's row table: the row's colour and weight.
struct CFillRow {
  std::int32_t weight;
  unsigned char r, g, b;
};

}  // namespace

void CLinearBitmap::drawLineFast(int x0, int y0, int x1, int y1, int r, int g, int b) {
  drawLineFastWeighted(x0, y0, x1, y1, r, g, b, pixel::Full23 + 1);
}

void CLinearBitmap::drawLineFast(int x0, int y0, int x1, int y1, int r, int g, int b, int alpha) {
  drawLineFastWeighted(x0, y0, x1, y1, r, g, b, std::min(alpha, pixel::Full23));
}

void CLinearBitmap::drawLineFastWeighted(int x0, int y0, int x1, int y1, int r, int g, int b, int alpha) {
  if (alpha <= 0 || !staysInside(x0, y0, x1, y1, width, height)) return;
  const CPlotter plot{pixels, stride, r, g, b, alpha, alpha > pixel::Full23};
  rasterise(x0, y0, x1, y1, width, height, plot);
}

void CLinearBitmap::drawPolyLineFast(const CPoint* points, int count, int ox, int oy, const CRectangleInt& clip,
                                     const CColor* color, int level, double opacity) {
  const CRectangleInt area = clipToBitmap(clip);
  CPlotter plot;
  if (!points || count < 2 || area.isEmpty() || !linePlotter(pixels, stride, color, level, opacity, plot)) return;
  const CClipWindow window(area.x + WindowInset, area.y + WindowInset, area.x + area.width - WindowInset,
                           area.y + area.height - WindowInset);
  bool lastVisible = false;
  int endX = 0, endY = 0;
  for (int k = 0; k + 1 < count; ++k) {
    double sx = points[k].x + ox, sy = points[k].y + oy;
    double ex = points[k + 1].x + ox, ey = points[k + 1].y + oy;
    lastVisible = window.clipSegment(sx, sy, ex, ey);
    if (!lastVisible) continue;
    endX = int(std::floor(ex));
    endY = int(std::floor(ey));
    rasterise(int(std::floor(sx)), int(std::floor(sy)), endX, endY, width, height, plot);
  }
  if (lastVisible) plot(endX, endY);
}

void CLinearBitmap::drawPolyLineFastPerPixel(const CPoint* points, int count, int ox, int oy, const CRectangleInt& clip,
                                             const CColor* color, int level, double opacity) {
  const CRectangleInt area = clipToBitmap(clip);
  CPlotter plot;
  if (!points || count < 2 || area.isEmpty() || !linePlotter(pixels, stride, color, level, opacity, plot)) return;
  const int right = area.x + area.width, top = area.y, bottom = area.y + area.height - 1;
  std::int64_t x0;
  if (!firstColumn(points, count, ox, area.x, right, x0)) return;
  // Step k draws into columns x0 + k and x0 + k + 1: start with the first that reaches the clip.
  for (std::int64_t k = std::max<std::int64_t>(0, area.x - 1 - x0); k + 1 < count; ++k) {
    const std::int64_t i = x0 + k;
    if (i >= right) break;
    std::int64_t p, v;
    if (!toRow(points[k].y + oy, p) || !toRow(points[k + 1].y + oy, v)) continue;
    const bool last = k == count - 2;
    const bool here = i >= area.x, next = i + 1 >= area.x && i + 1 < right;
    if (p != v) {
      const std::int64_t span = (p < v ? v - p : p - v) + 1, half = span >> 1;
      const std::int64_t rest = last ? span - half : span - half - 1;
      if (p < v) {
        if (here) plot.column(i, p, p + half - 1, top, bottom);
        if (next) plot.column(i + 1, p + half, p + half + rest - 1, top, bottom);
      } else {
        if (here) plot.column(i, p - half + 1, p, top, bottom);
        if (next) plot.column(i + 1, p - half - rest + 1, p - half, top, bottom);
      }
    } else if (p >= top && p <= bottom) {
      if (here) plot(int(i), int(p));
      if (last && next) plot(int(i + 1), int(p));
    }
  }
}

void CLinearBitmap::drawPolyLineFilled(const CPoint* points, int count, int ox, int oy, const CRectangleInt& clip,
                                       const CColor* color, int level, double opacity, double bandHeight,
                                       double bandTop, double f0, double f1, bool alphaGradient, bool fillAbove) {
  if (!points || count < 1 || !color || !color->getTable()) return;
  const CRectangleInt area = clipToBitmap(clip);
  if (area.isEmpty()) return;
  std::int64_t bandStart, bandEnd;
  if (!toRow(bandTop + oy, bandStart) || !toRow(bandHeight + oy + bandTop, bandEnd)) return;
  if (bandEnd < area.y || bandStart > area.y + area.height) return;
  const int firstRow = int(std::max<std::int64_t>(bandStart, area.y));
  const int rowEnd = int(std::min<std::int64_t>(bandEnd, area.y + area.height));
  const int right = area.x + area.width;
  std::int64_t x0;
  if (rowEnd <= firstRow || !firstColumn(points, count, ox, area.x, right, x0)) return;
  const int w = pixel::weightFrom(65536.0 * opacity, pixel::Full16);
  if (w == 0) return;

  // Row factors: f0 on the band's top edge, f1 on its last row, linear between; a band of
  // height 1 or less has no slope and keeps f0.
  const double slope = bandHeight > 1 ? (f0 - f1) / (bandHeight - 1) : 0.0;
  const double k = firstRow - bandTop - oy;
  const double v0 = f0 - k * slope;
  const int m = area.height;
  const double s = (v0 - f0 + slope * (k + m)) / m;
  int r, g, b;
  color->getRGB(r, g, b, level);
  const int rows = rowEnd - firstRow;
  auto* table = static_cast<CFillRow*>(CMemoryBlockPoolAllocator::allocmem(std::uint64_t(m) * sizeof(CFillRow)));
  if (!table) return;
  for (int j = 0; j < rows; ++j) {
    const double f = v0 - j * s;
    CFillRow& row = table[j];
    if (alphaGradient) {
      row.weight = pixel::weightFrom(65536.0 * std::clamp(f * opacity, 0.0, 1.0), pixel::Full16);
      row.r = static_cast<unsigned char>(r), row.g = static_cast<unsigned char>(g);
      row.b = static_cast<unsigned char>(b);
    } else {
      row.weight = w;
      row.r = static_cast<unsigned char>(pixel::toClampedInt(halfAway(r * f), 0, 255));
      row.g = static_cast<unsigned char>(pixel::toClampedInt(halfAway(g * f), 0, 255));
      row.b = static_cast<unsigned char>(pixel::toClampedInt(halfAway(b * f), 0, 255));
    }
  }
  const bool write = !alphaGradient && w >= pixel::Full16;

  for (std::int64_t n = std::max<std::int64_t>(0, area.x - x0); n < count; ++n) {
    const std::int64_t i = x0 + n;
    if (i >= right) break;
    std::int64_t c;
    if (!toRow(points[n].y + oy, c)) continue;
    // A neighbour that is missing or not finite counts as level with this point.
    std::int64_t previous = c, following = c;
    if (n > 0 && !toRow(points[n - 1].y + oy, previous)) previous = c;
    if (n + 1 < count && !toRow(points[n + 1].y + oy, following)) following = c;
    // The highest pixel drawPolyLineFastPerPixel plots in this column, so fill and curve meet.
    std::int64_t curveTop = c;
    if (previous < c) curveTop = previous + ((c - previous + 1) >> 1);
    if (following < c) curveTop = std::min(curveTop, c + 1 - ((c - following + 1) >> 1));
    std::int64_t from = firstRow, to = rowEnd - 1;
    if (!fillAbove)
      from = std::max<std::int64_t>(curveTop, firstRow);
    else if (curveTop > firstRow)
      to = std::min<std::int64_t>(curveTop, rowEnd - 1);
    else
      continue;
    if (from > to) continue;
    unsigned char* p = pixels + int(from) * stride + 4 * int(i);
    for (int y = int(from); y <= int(to); ++y, p += stride) {
      const CFillRow& row = table[y - firstRow];
      if (write)
        pixel::writePixel(p, row.r, row.g, row.b);
      else
        pixel::blendPixelRounded16(p, row.r, row.g, row.b, row.weight);
    }
  }
  CMemoryBlockPoolAllocator::freemem(table);
}

}  // namespace qen
