#pragma once
// The picture of what an X server shows, written out for a person to look at.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "XvfbDisplay.h"

namespace qen::test {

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
