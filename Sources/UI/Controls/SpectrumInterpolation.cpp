/*
 * Interpolates spectrum levels by mixing Steffen's monotone derivatives into a cubic.
 * interpolateLevels picks the four levels around a position and passes them to calcInterp3p4Spec.
 */
#include "UI/Controls/SpectrumInterpolation.h"

#include <algorithm>
#include <cmath>

namespace qen {

double calcInterpDerivSteffen(double a, double b) noexcept {
  // The sum is -2, 0 or 2; a = 0.4 and b = 0.2 give 2 * min(0.4, 0.2, 0.15) = 0.3.
  const double signs = (a < 0 ? -1.0 : 1.0) + (b < 0 ? -1.0 : 1.0);
  return signs * std::min({std::fabs(a), std::fabs(b), std::fabs(a + b) / 4});
}

double calcInterp3p4Spec(double t, double y_1, double y0, double y1, double y2) noexcept {
  const double s = y1 - y0;
  const double d1 = calcInterpDerivSteffen(y0 - y_1, s);
  const double d2 = calcInterpDerivSteffen(s, y2 - y1);
  const double c1 = d1 + 0.5 * y1 - 0.3 * y_1 - 0.2 * y0;
  const double c2 = 3 * s - 2 * d1 - d2 + 0.6 * y_1 - 2.1 * y0 + 1.8 * y1 - 0.3 * y2;
  const double c3 = d1 + d2 - 3.3 * s + 0.3 * (y2 - y_1);
  // The cubic in t is evaluated in Horner form and equals y0 at t = 0.
  return y0 + 0.5 * t * (c1 + t * (c2 + t * c3));
}

double interpolateLevels(const double* levels, int count, double position) noexcept {
  const double whole = std::floor(position);
  // The index is clamped, but t stays the fractional part: position 5.3 with 4 levels uses i = 3
  // and t = 0.3.
  const int i = whole <= 0.0 ? 0 : whole >= double(count - 1) ? count - 1 : int(whole);
  const double y0 = levels[i];
  const double y_1 = i > 0 ? levels[i - 1] : y0;
  const double y1 = i + 1 < count ? levels[i + 1] : y0;
  const double y2 = i + 2 < count ? levels[i + 2] : y1;
  return calcInterp3p4Spec(position - whole, y_1, y0, y1, y2);
}

}  // namespace qen
