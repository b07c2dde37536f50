/*
 * Value ranges go into a map ordered by time through addElement. prepareDraw advances
 * rightEdgeTime by whole scroll steps, drops entries too old to show, and turns the rest into
 * either the point list or fresh slots of the column ring. The drawing methods read only those
 * results with width and the time settings, so prepareDraw with the same rectangle must run before
 * drawWaveform.
 */
#include "UI/CWaveform.h"

#include <algorithm>
#include <cmath>

#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"

namespace qen {

namespace {

// Widths beyond this are taken as this: far more columns than any window has.
constexpr double MaxWidth = 1 << 20;

// floor(value) as a pixel coordinate, held where int arithmetic on it cannot overflow.
int floorPixel(double value) noexcept {
  // NaN, the only value unequal to itself, becomes 0; the clamp to ±1e9 keeps later int sums such
  // as a top plus dy from overflowing.
  const double v = std::floor(value);
  if (!(v == v)) return 0;
  return int(std::clamp(v, -1e9, 1e9));
}

}  // namespace

void CWaveform::addElement(double time, const CWaveformElement& element) { data[time].add(element); }

bool CWaveform::isDrawable() const noexcept {
  return width > 0 && timeSpan > 0 && stepRate > 0 && std::isfinite(timeSpan) && std::isfinite(stepRate) &&
         std::isfinite(rightEdgeTime);
}

// --- preparation ------------------------------------------------------------------------------------------

void CWaveform::prepareDraw(const CRectangle& rectangle, bool columnMode, double time) {
  const double floored = std::floor(rectangle.width);
  // Widths under one pixel give 0, which makes isDrawable false; any change of width flags a full
  // rebuild of the column ring.
  const int newWidth = floored >= 1 ? int(std::min(floored, MaxWidth)) : 0;
  if (newWidth != width) isResized = true;
  width = newWidth;
  if (!isDrawable()) return;
  // A step narrower than half a pixel still scrolls by one pixel.
  double step = std::round(width / timeSpan / stepRate);
  if (!(step >= 1)) step = 1;
  // Pixels per step: width 800, span 4, rate 20 give 10. Time 0.13 past the edge is 26 pixels,
  // floor(2.6) = 2 steps, 20 new columns, and rightEdgeTime moves by 4 * 20 / 800 = 0.1, leaving
  // 0.03 for later frames; time behind the edge or NaN scrolls nothing.
  double steps = std::floor((time - rightEdgeTime) * width / timeSpan / step);
  if (!(steps > 0)) steps = 0;
  const double newColumns = steps * step;
  if (!std::isfinite(newColumns)) return;
  rightEdgeTime += timeSpan * newColumns / width;

  const double right = rightEdgeTime - delay;
  // Entries stay back to one column's time left of the picture (4 * (1/800 + 1) = 4.005 before
  // right), so the leftmost column still finds its data; begin() holds the oldest key.
  const double cutOff = right - timeSpan * (1.0 / width + 1);
  while (data.count > 0 && data.begin().key() < cutOff) data.eraseNode(data.begin().node());
  if (columnMode)
    prepareColumns(rectangle, right, newColumns);
  else
    preparePoints(rectangle, right);
}

void CWaveform::addPoint(const CPoint& point) {
  if (!points.updateCapacity(pointCount + 1)) return;
  points[pointCount++] = point;
}

void CWaveform::preparePoints(const CRectangle& rectangle, double rightTime) {
  pointCount = 0;
  for (auto entry = data.begin(); entry != data.end(); ++entry) {
    const CElements& elements = entry.value();
    if (elements.getItemCount() == 0) continue;
    double smallest = elements[0].minimum;
    for (int i = 1; i < elements.getItemCount(); ++i) smallest = std::min(smallest, elements[i].minimum);
    // Position 0 is the left edge and 1 the right: an entry half a span before rightTime lands at
    // x = width / 2.
    const double position = 1 - (rightTime - entry.key()) / timeSpan;
    addPoint(CPoint(width * position + rectangle.x, (1 - smallest) * rectangle.height + rectangle.y));
    // One point beyond the right edge closes the line.
    if (position > 1) break;
  }
}

void CWaveform::prepareColumns(const CRectangle& rectangle, double rightTime, double newColumns) {
  int count = 0;
  bool fromCentre = true;
  // A full rebuild of width + 1 slots happens after a resize or while a run of empty columns is
  // non-zero but under a quarter of the width; otherwise only scrolled-in columns are computed,
  // continuing from the newest stored one.
  if (isResized || (emptyColumns > 0 && emptyColumns < width / 4)) {
    count = width + 1;
    isResized = false;
    emptyColumns = 0;
    if (columnCapacity != count) {
      if (!columnRing.setItemCount(count)) {
        columnCapacity = columnPos = 0;
        return;
      }
      columnPos = 0;
      columnCapacity = count;
    }
  } else {
    if (columnCapacity == 0 || newColumns <= 0) return;
    // More new columns than slots leaves the whole ring stale, so all slots are recomputed from
    // the centre line.
    if (newColumns > columnCapacity) {
      count = columnCapacity;
    } else {
      count = int(newColumns);
      fromCentre = false;
    }
  }
  const double half = rectangle.height / 2, centreY = rectangle.y + half;
  const int centre = floorPixel(centreY);
  CColumn previous{centre, centre};
  if (!fromCentre) previous = columnRing[(columnPos + columnCapacity - 1) % columnCapacity];

  const double columnTime = timeSpan / width;
  // Columns are half-open intervals [left, columnRight), oldest first: count 3, columnTime 0.005,
  // rightTime 10 give [9.985, 9.99), [9.99, 9.995), [9.995, 10); the map iterator only moves
  // forward.
  double left = rightTime - count * columnTime;
  auto entry = data.begin();
  while (entry != data.end() && entry.key() < left) ++entry;
  for (int j = count - 1; j >= 0; --j) {
    const double columnRight = rightTime - j * columnTime;
    bool found = false;
    double low = 0, high = 0;
    for (; entry != data.end() && entry.key() < columnRight; ++entry) {
      const CElements& elements = entry.value();
      for (int i = 0; i < elements.getItemCount(); ++i) {
        low = found ? std::min(low, elements[i].minimum) : elements[i].minimum;
        high = found ? std::max(high, elements[i].maximum) : elements[i].maximum;
        found = true;
      }
    }
    CColumn column = previous;
    // Values -1 and 1 map to y and y + height; an empty column repeats the previous one until left
    // reaches lastDataTime, then becomes a flat centre line.
    if (found) {
      column = CColumn{floorPixel(low * half + centreY), floorPixel(high * half + centreY)};
      emptyColumns = 0;
    } else if (left >= lastDataTime) {
      column = CColumn{centre, centre};
      ++emptyColumns;
    }
    columnRing[columnPos] = column;
    columnPos = (columnPos + 1) % columnCapacity;
    previous = column;
    left = columnRight;
  }
}

// --- drawing ----------------------------------------------------------------------------------------------

void CWaveform::drawWaveform(const CRectangle& rectangle, CLinearBitmap& bitmap, int dx, int dy,
                             const CRectangleInt& clip, const CColor* color, int shade, double opacity,
                             const CColor* gridColor, int gridShade, const CBrush* brush, bool columnMode) const {
  if (!isDrawable() || clip.isEmpty()) return;
  if (gridColor) drawGrid(rectangle, bitmap, dx, dy, clip, gridColor, gridShade);
  if (columnMode)
    drawColumns(rectangle, bitmap, dx, dy, clip, color, shade, opacity);
  else if (brush && pointCount > 0)
    bitmap.drawPolyLine(points.getData(), pointCount, dx, dy, brush, clip, color, shade, opacity);
}

void CWaveform::drawGrid(const CRectangle& rectangle, CLinearBitmap& bitmap, int dx, int dy,
                         const CRectangleInt& clip, const CColor* gridColor, int gridShade) const {
  const int clipRight = clip.x + clip.width - 1, clipBottom = clip.y + clip.height - 1;
  const int rowTop = floorPixel(dy + rectangle.y);
  const int top = std::max(rowTop, clip.y), bottom = std::min(rowTop + floorPixel(rectangle.height), clipBottom);
  if (top > bottom) return;
  int r, g, b;
  gridColor->getRGB(r, g, b, gridShade);
  // Lines every half time unit, from the first right of the picture leftwards.
  for (double t = std::ceil(0.51 + rightEdgeTime);; t -= 0.5) {
    // t starts at an integer at least 0.51 past rightEdgeTime (10.2 gives 11) and steps down by
    // halves; the walk stops left of the picture or clip, on NaN, or when t is too large for
    // subtracting 0.5 to change it.
    const double offset = width * (1 - (rightEdgeTime - t) / timeSpan);
    if (!(offset >= 0)) break;
    const double column = std::floor(rectangle.x + offset + dx);
    if (!(column >= clip.x)) break;
    if (column <= clipRight) bitmap.drawLineV(int(column), top, bottom, r, g, b, 65536);
    if (t - 0.5 == t) break;
  }
}

void CWaveform::drawColumns(const CRectangle& rectangle, CLinearBitmap& bitmap, int dx, int dy,
                            const CRectangleInt& clip, const CColor* color, int shade, double opacity) const {
  if (columnCapacity == 0 || !color) return;
  const int x0 = floorPixel(dx + rectangle.x), x1 = x0 + width;
  const int clipEnd = clip.x + clip.width, clipBottom = clip.y + clip.height - 1;
  if (x1 <= clip.x || x0 >= clipEnd) return;
  // Alpha counts in 1/65536 units: weights under 0.5 or NaN draw nothing, weights above 65536 are
  // clamped to full.
  const double weight = color->getOpacity() * opacity * 65536;
  if (!(weight >= 0.5)) return;
  const int alpha = weight > 65536 ? 65536 : int(std::lround(weight));
  int r, g, b;
  color->getRGB(r, g, b, shade);
  // Only columns inside the clip are walked: x0 = -10 with clip.x 0 starts at i = 10.
  const int end = width - std::max(0, x1 - clipEnd);
  for (int i = std::max(0, clip.x - x0); i < end; ++i) {
    const CColumn& column = getShownColumn(i);
    int top = std::min(column.top, column.bottom) + dy, bottom = std::max(column.top, column.bottom) + dy;
    if (bottom < clip.y || top > clipBottom) continue;
    bitmap.drawLineV(x0 + i, std::max(top, clip.y), std::min(bottom, clipBottom), r, g, b, alpha);
  }
}

}  // namespace qen
