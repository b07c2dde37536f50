/*
 * Turns what a Linux desktop publishes into a scale factor. It reads Xft.dpi from the resource
 * text first and falls back to GDK_SCALE. Any missing or non-positive value means 1.
 */
#include "Platform/DesktopScale.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qen {

namespace {

constexpr double DotsPerInchAtOne = 96.0;
constexpr double LowestScale = 0.5;
constexpr double HighestScale = 4.0;

// The number after "Xft.dpi:" on a line of its own; 0 when there is none.
double xftDpi(const char* resources) noexcept {
  static const char Key[] = "Xft.dpi:";
  for (const char* line = resources; line && *line;) {
    // The key counts only at the start of a line; text strtod cannot read gives 0, which counts as
    // no value.
    if (std::strncmp(line, Key, sizeof Key - 1) == 0) return std::strtod(line + sizeof Key - 1, nullptr);
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return 0.0;
}

}  // namespace

double desktopScaleFrom(const char* resources, const char* gdkScale) noexcept {
  // Example: 144 dpi gives 144 / 96 = 1.5.
  double scale = xftDpi(resources) / DotsPerInchAtOne;
  // This negated test also treats NaN as missing.
  if (!(scale > 0.0) && gdkScale) scale = std::strtod(gdkScale, nullptr);
  if (!(scale > 0.0)) return 1.0;
  // Example: 480 dpi gives 5, which is kept at 4.
  return std::clamp(scale, LowestScale, HighestScale);
}

}  // namespace qen
