#include "Other/CClipWindow.h"

#include <cmath>

namespace qen {

namespace {

// Each move settles one bit of one end; more rounds than that only happen when rounding makes
// a point near a corner swap between two edges, which is treated as invisible.
constexpr int MaxClipRounds = 16;

bool isFinite(double a, double b) noexcept { return std::isfinite(a) && std::isfinite(b); }

}  // namespace

bool CClipWindow::clipSegment(double& sx, double& sy, double& ex, double& ey) const noexcept {
  if (!(xmin <= xmax && ymin <= ymax)) return false;
  // NaN passes every outcode test, so it must be refused before them.
  if (!isFinite(sx, sy) || !isFinite(ex, ey)) return false;
  int startCode = outcode(sx, sy), endCode = outcode(ex, ey);
  for (int round = 0; startCode | endCode; ++round) {
    if ((startCode & endCode) || round == MaxClipRounds) return false;
    const double dx = ex - sx, dy = ey - sy;
    const bool moveStart = startCode != 0;
    double& x = moveStart ? sx : ex;
    double& y = moveStart ? sy : ey;
    int& code = moveStart ? startCode : endCode;
    if (code & 8) {
      y += (xmin - x) * dy / dx;
      x = xmin;
    } else if (code & 4) {
      y += (xmax - x) * dy / dx;
      x = xmax;
    } else if (code & 2) {
      x += (ymin - y) * dx / dy;
      y = ymin;
    } else {
      x += (ymax - y) * dx / dy;
      y = ymax;
    }
    if (!isFinite(x, y)) return false;
    code = outcode(x, y);
  }
  return true;
}

}  // namespace qen
