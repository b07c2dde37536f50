/*
 * Builds shapes as signed distance functions: each CShape maps a point to its distance from the
 * outline, negative inside and positive outside. Primitives capture their measures by value in
 * lambdas. The combinators take other shapes and wrap them, so shapes nest into trees that are
 * evaluated anew at every point. Angles are turns, fractions of a full circle, which direction and
 * turnOf convert in opposite ways and arc relies on.
 */
#include "artwork/ArtShapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qen::artwork::shape {

namespace {

constexpr double Pi = 3.14159265358979323846;

double length(double x, double y) { return std::sqrt(x * x + y * y); }

/// The fraction of a clockwise turn from the left at which (dx, dy) points, 0 … 1.
double turnOf(double dx, double dy) { return std::atan2(dy, dx) / (2 * Pi) + 0.5; }

}  // namespace

// Inverse of turnOf: turn 0 gives (-1, 0) and turn 0.25 gives (0, -1), whose turnOf is 0.25 again.
CVertex direction(double turn) { return {-std::cos(2 * Pi * turn), -std::sin(2 * Pi * turn)}; }

CShape disc(double cx, double cy, double r) {
  return [=](double x, double y) { return length(x - cx, y - cy) - r; };
}

CShape ring(double cx, double cy, double inner, double outer) {
  // A band around the middle circle: inner 2 and outer 4 give middle 3 and half 1, so a point 3
  // from the centre scores -1 and one 5 away scores 1.
  const double middle = (inner + outer) / 2, half = (outer - inner) / 2;
  return [=](double x, double y) { return std::abs(length(x - cx, y - cy) - middle) - half; };
}

CShape ellipse(double cx, double cy, double rx, double ry) {
  // Scaled by the smaller radius to stay near true distances; exact only on the outline.
  return [=](double x, double y) { return (length((x - cx) / rx, (y - cy) / ry) - 1) * std::min(rx, ry); };
}

CShape roundedRect(double left, double top, double right, double bottom, double radius) {
  const double cx = (left + right) / 2, cy = (top + bottom) / 2;
  // Half extents shrink by radius and the box distance then subtracts it, which rounds the
  // corners.
  const double hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
  return [=](double x, double y) {
    const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
  };
}

CShape capsule(double ax, double ay, double bx, double by, double halfWidth) {
  const double ex = bx - ax, ey = by - ay, squared = ex * ex + ey * ey;
  return [=](double x, double y) {
    const double wx = x - ax, wy = y - ay;
    // t is the point's projection clamped onto the segment; a segment of zero length leaves a disc
    // around (ax, ay).
    const double t = squared > 0 ? std::clamp((wx * ex + wy * ey) / squared, 0.0, 1.0) : 0.0;
    return length(wx - ex * t, wy - ey * t) - halfWidth;
  };
}

CShape polygon(std::vector<CVertex> vertices) {
  return [v = std::move(vertices)](double x, double y) {
    const std::size_t n = v.size();
    // Too few vertices to enclose anything: every point counts as far outside.
    if (n < 3) return 1e9;
    double best = 1e300;
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const double ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
      const double wx = x - v[i].x, wy = y - v[i].y;
      const double squared = ex * ex + ey * ey;
      const double t = squared > 0 ? std::clamp((wx * ex + wy * ey) / squared, 0.0, 1.0) : 0.0;
      const double bx = wx - ex * t, by = wy - ey * t;
      best = std::min(best, bx * bx + by * by);
      // Even-odd crossing test: an edge spanning the point's height toggles inside when the point
      // lies on the side the cross product c3 selects.
      const bool c1 = y >= v[i].y, c2 = y < v[j].y, c3 = ex * wy > ey * wx;
      if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) inside = !inside;
    }
    return (inside ? -1.0 : 1.0) * std::sqrt(best);
  };
}

CShape arc(double cx, double cy, double radius, double halfWidth, double start, double length) {
  const CVertex a = direction(start), b = direction(start + length);
  const double ax = cx + radius * a.x, ay = cy + radius * a.y, bx = cx + radius * b.x, by = cy + radius * b.y;
  return [=](double x, double y) {
    const double dx = x - cx, dy = y - cy;
    double along = turnOf(dx, dy) - start;
    // Wraps along into 0 … 1, so an arc may pass turn 0: start 0.9 and a point at turn 0.05 give
    // along 0.15.
    along -= std::floor(along);
    if (along <= length) return std::abs(shape::length(dx, dy) - radius) - halfWidth;
    // Beyond the swept part, the nearer end point counts, which rounds both ends.
    return std::min(shape::length(x - ax, y - ay), shape::length(x - bx, y - by)) - halfWidth;
  };
}

CShape unite(CShape a, CShape b) {
  return [a = std::move(a), b = std::move(b)](double x, double y) { return std::min(a(x, y), b(x, y)); };
}

CShape intersect(CShape a, CShape b) {
  return [a = std::move(a), b = std::move(b)](double x, double y) { return std::max(a(x, y), b(x, y)); };
}

CShape subtract(CShape a, CShape b) {
  // Inside a and outside b at once.
  return [a = std::move(a), b = std::move(b)](double x, double y) { return std::max(a(x, y), -b(x, y)); };
}

CShape grow(CShape a, double amount) {
  return [a = std::move(a), amount](double x, double y) { return a(x, y) - amount; };
}

CShape move(CShape a, double dx, double dy) {
  return [a = std::move(a), dx, dy](double x, double y) { return a(x - dx, y - dy); };
}

}  // namespace qen::artwork::shape
