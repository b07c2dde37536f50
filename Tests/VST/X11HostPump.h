#pragma once
// What a host's event loop does for an editor on a real X display: pumps the host's run loop
// while the server handles what was sent, until a condition holds; and the picture of what the
// server shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "EditorTestSupport.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "XvfbDisplay.h"

namespace qen::test {

/// Pumps runLoop and syncs the host's and the editors' connections until condition holds; false
/// after a bound that only a broken test reaches. The host's own events are dropped.
inline bool pumpHostUntil(CXvfbDisplay& display, CTestRunLoop& runLoop, const std::function<bool()>& condition) {
  const double limit = CTestRunLoop::now() + 20.0;
  for (;;) {
    XSync(display.getHost(), False);
    for (CX11Connection* connection : CX11Connection::getConnections()) connection->sync();
    runLoop.pump(10);
    if (condition()) return true;
    if (CTestRunLoop::now() > limit) return false;
    while (XPending(display.getHost()) > 0) {
      XEvent ignored;
      XNextEvent(display.getHost(), &ignored);
    }
  }
}

/// With KADRIN_INTERFACE_PICTURE set, writes what the server shows of a window's rectangle from
/// its top-left corner as a PPM under the suffix.
inline void writeServerPicture(CXvfbDisplay& display, Window window, int width, int height, const char* suffix) {
  const char* base = std::getenv("KADRIN_INTERFACE_PICTURE");
  if (!base) return;
  const std::vector<unsigned char> pixels = display.readBack(window, 0, 0, width, height);
  ASSERT_EQ(pixels.size(), std::size_t(4 * width * height));
  std::FILE* file = std::fopen((std::string(base) + suffix + ".ppm").c_str(), "wb");
  ASSERT_TRUE(file);
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    const unsigned char rgb[3] = {pixels[i + 2], pixels[i + 1], pixels[i]};
    std::fwrite(rgb, 1, 3, file);
  }
  std::fclose(file);
}

}  // namespace qen::test
