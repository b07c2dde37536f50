#include "UI/CWindowPlacement.h"

#include <algorithm>

namespace qen {

namespace {

// The start of a side of length size along an axis of area [low, high), as near to wanted as fits.
double fitAxis(double low, double high, double wanted, double size) noexcept {
  return std::max(low, std::min(wanted, high - size));
}

// The corners beside each rectangle of keep: below, right, left and above it, lined up with its
// left or top edge as far as area allows; with isSliding, the same sides again at the area's
// edges and against the other rectangles' edges, where a window that does not fit lined up may
// still find room.
std::vector<CPoint> besideCorners(const std::vector<CRectangle>& keep, const CRectangle& area, double width,
                                  double height, bool isSliding) {
  std::vector<CPoint> corners;
  for (const CRectangle& beside : keep) {
    std::vector<double> alongX{beside.x}, alongY{beside.y};
    if (isSliding) {
      alongX = {area.x, area.right() - width};
      alongY = {area.y, area.bottom() - height};
      for (const CRectangle& other : keep) {
        alongX.insert(alongX.end(), {other.right(), other.x - width});
        alongY.insert(alongY.end(), {other.bottom(), other.y - height});
      }
    }
    for (double& x : alongX) x = fitAxis(area.x, area.right(), x, width);
    for (double& y : alongY) y = fitAxis(area.y, area.bottom(), y, height);
    for (double x : alongX) corners.push_back({x, beside.bottom()});
    for (double y : alongY) corners.push_back({beside.right(), y});
    for (double y : alongY) corners.push_back({beside.x - width, y});
    for (double x : alongX) corners.push_back({x, beside.y - height});
  }
  return corners;
}

bool isInside(const CRectangle& placed, const CRectangle& area) noexcept {
  return placed.x >= area.x && placed.y >= area.y && placed.right() <= area.right() && placed.bottom() <= area.bottom();
}

// The area of keep's rectangles that a window at placed covers.
double coveredArea(const CRectangle& placed, const std::vector<CRectangle>& keep) noexcept {
  double covered = 0;
  for (const CRectangle& rect : keep) {
    const double width = std::min(placed.right(), rect.right()) - std::max(placed.x, rect.x);
    const double height = std::min(placed.bottom(), rect.bottom()) - std::max(placed.y, rect.y);
    if (width > 0 && height > 0) covered += width * height;
  }
  return covered;
}

}  // namespace

CPoint CWindowPlacement::fitInto(const CRectangle& area, const CPoint& wanted, double width, double height) noexcept {
  return CPoint(fitAxis(area.x, area.right(), wanted.x, width), fitAxis(area.y, area.bottom(), wanted.y, height));
}

bool CWindowPlacement::findBeside(const std::vector<CRectangle>& keep, const CRectangle& area, double width,
                                  double height, CPoint& corner) {
  if (width > area.width || height > area.height) return false;
  for (const bool isSliding : {false, true}) {
    for (const CPoint& candidate : besideCorners(keep, area, width, height, isSliding)) {
      const CRectangle placed(candidate.x, candidate.y, width, height);
      if (!isInside(placed, area) || coveredArea(placed, keep) > 0) continue;
      corner = candidate;
      return true;
    }
  }
  return false;
}

CPoint CWindowPlacement::coverLeast(const CRectangle& keep, const CRectangle& area, const CPoint& wanted,
                                    double width, double height) noexcept {
  const CPoint candidates[] = {{wanted.x, area.bottom() - height},
                               {area.right() - width, wanted.y},
                               {area.x, wanted.y},
                               {wanted.x, area.y}};
  CPoint best = fitInto(area, wanted, width, height);
  double least = -1;
  for (const CPoint& candidate : candidates) {
    const CPoint corner = fitInto(area, candidate, width, height);
    const double covered = coveredArea(CRectangle(corner.x, corner.y, width, height), {keep});
    if (least < 0 || covered < least) {
      least = covered;
      best = corner;
    }
  }
  return best;
}

CPoint CWindowPlacement::coverLeast(const std::vector<CRectangle>& keep, const CRectangle& area,
                                    const CPoint& wanted, double width, double height) {
  CPoint best = fitInto(area, wanted, width, height);
  double least = coveredArea(CRectangle(best.x, best.y, width, height), keep);
  for (const CPoint& candidate : besideCorners(keep, area, width, height, true)) {
    const CPoint corner = fitInto(area, candidate, width, height);
    const double covered = coveredArea(CRectangle(corner.x, corner.y, width, height), keep);
    if (covered < least) {
      least = covered;
      best = corner;
    }
  }
  return best;
}

bool CWindowPlacement::overlaps(const CRectangle& a, const CRectangle& b) noexcept {
  return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

}  // namespace qen
