#include "UI/Controls/CColorizedBandColor.h"

#include <algorithm>
#include <cmath>

namespace qen {

void CColorizedBandColor::optimizeColor(double& r, double& g, double& b) {
  const double luminance =
      std::pow(0.299 * std::pow(r, 2.2) + 0.587 * std::pow(g, 2.2) + 0.114 * std::pow(b, 2.2), 1.0 / 2.2);
  // Black has no hue to brighten: dividing by 0 would give no colour at all.
  if (!(luminance > 0)) return;
  r = std::clamp(r / luminance, 0.0, 1.0);
  g = std::clamp(g / luminance, 0.0, 1.0);
  b = std::clamp(b / luminance, 0.0, 1.0);
}

void CColorizedBandColor::toLevels(double r, double g, double b, int& red, int& green, int& blue) {
  optimizeColor(r, g, b);
  red = int(std::lround(r * 255));
  green = int(std::lround(g * 255));
  blue = int(std::lround(b * 255));
}

}  // namespace qen
