/*
 * Implements the arithmetic of the rectangle types: intersection and union of double rectangles,
 * their tolerant comparison and text form, rounding a double rectangle to a 16-bit pixel
 * rectangle, and intersection of the 16-bit and 32-bit pixel rectangles. Every clip clamps the
 * edges into the other rectangle's span. Edges are computed in a wider type before being stored
 * back, so sums of fields cannot wrap.
 */
#include "Core/CRectangle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Core/CString.h"

namespace qen {

void CRectangle::clipBy(const CRectangle& other) noexcept {
  if (isEmpty()) return;
  if (other.isEmpty()) {
    *this = CRectangle();
    return;
  }
  const double r = other.right(), b = other.bottom();
  // Each edge is clamped into [other.x, r]; for x 0 and width 5 clipped by x 10 and width 5, newX
  // = min(15, max(10, 0)) = 10 and newRight = min(15, max(10, 5)) = 10, so the result is empty at
  // x 10.
  const double newX = std::min(r, std::max(other.x, x));
  const double newY = std::min(b, std::max(other.y, y));
  const double newRight = std::min(r, std::max(other.x, x + width));
  const double newBottom = std::min(b, std::max(other.y, y + height));
  x = newX;
  y = newY;
  width = newRight - newX;
  height = newBottom - newY;
}

void CRectangle::expandBy(const CRectangle& other) noexcept {
  if (isEmpty()) {
    *this = other;
    return;
  }
  if (other.isEmpty()) return;
  const double newX = std::min(x, other.x), newY = std::min(y, other.y);
  // Width and height are taken from the old x and y, so they must be computed before x and y are
  // overwritten.
  width = std::max(x + width, other.right()) - newX;
  height = std::max(y + height, other.bottom()) - newY;
  x = newX;
  y = newY;
}

bool CRectangle::operator!=(const CRectangle& other) const noexcept {
  // The tolerance is absolute: from magnitude 2 upward, two distinct doubles always differ by more
  // than it, so there it acts as exact equality.
  constexpr double tolerance = 2.220446049250313e-16;  // 2^-52
  return std::fabs(x - other.x) > tolerance || std::fabs(y - other.y) > tolerance ||
         std::fabs(width - other.width) > tolerance || std::fabs(height - other.height) > tolerance;
}

CRectangle::operator CString() const {
  CString text("(");
  text += CString::ftos(x, 2);
  text += " ";
  text += CString::ftos(y, 2);
  text += "; ";
  text += CString::ftos(width, 2);
  text += " x ";
  text += CString::ftos(height, 2);
  text += ")";
  return text;
}

namespace {
// One edge in whole pixels: rounded to one decimal, then to the nearest integer (round() takes
// halves away from zero), held within the 16-bit range; an edge that is no number counts as 0.
int roundEdge(double e) noexcept {
  // Prerounding shifts halves decided by tiny errors: 2.46 becomes 2.5 and then 3, where rounding
  // directly would give 2.
  const double v = std::round(CPoint::preroundCoord(e));
  // Only NaN compares unequal to itself.
  if (!(v == v)) return 0;
  return v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : int(v));
}
}  // namespace

void CRectangleShort::importRound(const CRectangle& r) noexcept {
  int left = roundEdge(r.x), top = roundEdge(r.y);
  int right = roundEdge(r.x + r.width), bottom = roundEdge(r.y + r.height);
  // No negative side; a side longer than 16 bits hold gives up its far-left or far-top part,
  // which lies outside every window, and keeps the part from 0 on.
  right = std::max(right, left);
  bottom = std::max(bottom, top);
  // With left -30000 and right 10000, left becomes 10000 − 32767 = -22767, and the width is 32767.
  left = std::max(left, right - INT16_MAX);
  top = std::max(top, bottom - INT16_MAX);
  x = static_cast<std::int16_t>(left);
  y = static_cast<std::int16_t>(top);
  width = static_cast<std::int16_t>(right - left);
  height = static_cast<std::int16_t>(bottom - top);
}

void CRectangleShort::clipBy(const CRectangleShort& other) noexcept {
  if (isEmpty()) return;
  if (other.isEmpty()) {
    *this = CRectangleShort();
    return;
  }
  // Computed in int so that x + width of two 16-bit fields cannot wrap.
  const int r = other.x + other.width, b = other.y + other.height;
  const int newX = std::min(r, std::max<int>(other.x, x));
  const int newY = std::min(b, std::max<int>(other.y, y));
  const int newRight = std::min(r, std::max<int>(other.x, x + width));
  const int newBottom = std::min(b, std::max<int>(other.y, y + height));
  x = static_cast<std::int16_t>(newX);
  y = static_cast<std::int16_t>(newY);
  width = static_cast<std::int16_t>(newRight - newX);
  height = static_cast<std::int16_t>(newBottom - newY);
}

void CRectangleInt::clipBy(const CRectangleInt& other) noexcept {
  if (isEmpty() || other.isEmpty()) {
    *this = CRectangleInt();
    return;
  }
  // 64-bit edges: x + width may pass the 32-bit range.
  const std::int64_t left = std::max<std::int64_t>(x, other.x);
  const std::int64_t top = std::max<std::int64_t>(y, other.y);
  const std::int64_t right = std::min(std::int64_t(x) + width, std::int64_t(other.x) + other.width);
  const std::int64_t bottom = std::min(std::int64_t(y) + height, std::int64_t(other.y) + other.height);
  // Rectangles that only touch, with right equal to left, also give the empty result.
  if (right <= left || bottom <= top) {
    *this = CRectangleInt();
    return;
  }
  *this = CRectangleInt(std::int32_t(left), std::int32_t(top), std::int32_t(right - left), std::int32_t(bottom - top));
}

// The product with 0.1 may not be exact, which is harmless because the result is rounded again to
// whole pixels.
double CPoint::preroundCoord(double v) noexcept { return std::round(v * 10) * 0.1; }

}  // namespace qen
