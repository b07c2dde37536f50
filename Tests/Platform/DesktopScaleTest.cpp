// The desktop's scale as a Linux desktop publishes it: the X resource "Xft.dpi", else GDK_SCALE.
#include <gtest/gtest.h>

#include <string>

#include "Platform/DesktopScale.h"

namespace qen::test {
namespace {

// Each case expects Xft.dpi over 96 when the resources hold a plain positive entry (192 gives 2.0,
// and 144 gives 1.5 even with GDK_SCALE 3), kept within 0.5 to 4.0 (24 gives 0.5, 960 gives 4.0).
// Otherwise a positive GDK_SCALE is used, otherwise 1.0, so "*Xft.dpi" and "large" count as no
// entry.
TEST(DesktopScale, ComesFromXftDpiElseGdkScaleElseOne) {
  const struct {
    const char* resources;
    const char* gdkScale;
    double scale;
  } cases[] = {
      {"Xft.dpi:\t192\n", nullptr, 2.0},
      {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", "3", 1.5},
      {"Xft.dpi:\t96", nullptr, 1.0},
      {"Xcursor.size:\t24\n", "2", 2.0},
      {"", "2", 2.0},
      {nullptr, nullptr, 1.0},
      {"Xft.dpi:\t0\n", nullptr, 1.0},
      {"Xft.dpi:\tlarge\n", "0", 1.0},
      {"*Xft.dpi:\t192\n", nullptr, 1.0},
      {"Xft.dpi:\t960\n", nullptr, 4.0},
      {"Xft.dpi:\t24\n", nullptr, 0.5},
  };
  for (const auto& c : cases) {
    // Null inputs show as "(none)" or "(unset)" so a failing case can be told apart.
    SCOPED_TRACE(std::string(c.resources ? c.resources : "(none)") + " / " + (c.gdkScale ? c.gdkScale : "(unset)"));
    EXPECT_DOUBLE_EQ(desktopScaleFrom(c.resources, c.gdkScale), c.scale);
  }
}

}  // namespace
}  // namespace qen::test
