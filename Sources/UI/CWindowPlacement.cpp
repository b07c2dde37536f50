#include "UI/CWindowPlacement.h"

#include <algorithm>

namespace qen {

namespace {

// The start of a side of length size along an axis of area [low, high), as near to wanted as fits.
double fitAxis(double low, double high, double wanted, double size) noexcept {
  return std::max(low, std::min(wanted, high - size));
}

}  // namespace

CPoint CWindowPlacement::fitInto(const CRectangle& area, const CPoint& wanted, double width, double height) noexcept {
  return CPoint(fitAxis(area.x, area.right(), wanted.x, width), fitAxis(area.y, area.bottom(), wanted.y, height));
}

bool CWindowPlacement::findBeside(const std::vector<CRectangle>& keep, const CRectangle& area, double width,
                                  double height, CPoint& corner) {
  if (width > area.width || height > area.height) return false;
  for (const CRectangle& beside : keep) {
    const double alongX = fitAxis(area.x, area.right(), beside.x, width);
    const double alongY = fitAxis(area.y, area.bottom(), beside.y, height);
    const CPoint candidates[] = {{alongX, beside.bottom()}, {beside.right(), alongY}, {beside.x - width, alongY},
                                 {alongX, beside.y - height}};
    for (const CPoint& candidate : candidates) {
      const CRectangle placed(candidate.x, candidate.y, width, height);
      if (placed.x < area.x || placed.y < area.y || placed.right() > area.right() || placed.bottom() > area.bottom())
        continue;
      bool covers = false;
      for (const CRectangle& other : keep) covers = covers || overlaps(placed, other);
      if (covers) continue;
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
    const double coveredWidth = std::min(corner.x + width, keep.right()) - std::max(corner.x, keep.x);
    const double coveredHeight = std::min(corner.y + height, keep.bottom()) - std::max(corner.y, keep.y);
    const double covered = coveredWidth > 0 && coveredHeight > 0 ? coveredWidth * coveredHeight : 0;
    if (least < 0 || covered < least) {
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
