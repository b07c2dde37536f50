#pragma once
// Shapes of the artwork as signed distances: negative inside, positive outside, in pixels of
// the canvas (pixel (i, j) covers i … i + 1, j … j + 1). The canvas turns a distance d at a
// pixel's centre into the coverage 0.5 − d, limited to 0 … 1, so every edge is anti-aliased and
// an edge on a pixel boundary is sharp.
#include <functional>
#include <vector>

namespace qen::artwork::shape {

/// Signed distance of the point (x, y) to the shape's outline.
using CShape = std::function<double(double x, double y)>;

/// A point of an outline.
struct CVertex {
  double x, y;
};

/// The disc of radius r around (cx, cy).
CShape disc(double cx, double cy, double r);
/// The ring between the radii inner and outer around (cx, cy).
CShape ring(double cx, double cy, double inner, double outer);
/// The ellipse of radii rx, ry around (cx, cy) (distances approximate away from the outline).
CShape ellipse(double cx, double cy, double rx, double ry);
/// The rectangle left … right, top … bottom with corners rounded by radius (0: square).
CShape roundedRect(double left, double top, double right, double bottom, double radius);
/// Every point within halfWidth of the segment a … b: a stroke with round ends.
CShape capsule(double ax, double ay, double bx, double by, double halfWidth);
/// The polygon through the vertices (closed; either winding; even-odd inside).
CShape polygon(std::vector<CVertex> vertices);
/// A band of halfWidth around the arc of the circle of radius around (cx, cy) that starts at
/// the turn fraction start and runs clockwise over length turns, with round ends. Turn
/// fractions count clockwise from the left of the centre (y grows downwards): 0 left, 0.25 up,
/// 0.5 right, 0.75 down.
CShape arc(double cx, double cy, double radius, double halfWidth, double start, double length);

/// Points in a, in b, in both, in a but not in b.
CShape unite(CShape a, CShape b);
CShape intersect(CShape a, CShape b);
CShape subtract(CShape a, CShape b);
/// The shape grown by amount pixels on every side (shrunk for a negative amount).
CShape grow(CShape a, double amount);
/// The shape moved by (dx, dy).
CShape move(CShape a, double dx, double dy);

/// The unit vector of a turn fraction (see arc).
CVertex direction(double turn);

}  // namespace qen::artwork::shape
