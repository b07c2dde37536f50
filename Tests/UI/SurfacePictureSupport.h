#pragma once
// The framebuffer of a headless window, and a way to write it out for a look: picture tests
// check pixels in it and, when an environment variable names a file, also save it there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform/CHeadlessWindow.h"
#include "Platform/CMemorySurface.h"
#include "UI/CWindowRenderer.h"

namespace qen::test {

/// The memory surface of a window renderer's headless platform window.
inline const CMemorySurface& headlessSurface(const CWindowRenderer* window) {
  auto* headless = dynamic_cast<CHeadlessWindow*>(window->getPlatformWindow());
  EXPECT_TRUE(headless);
  return *headless->getMemorySurface();
}

/// With the environment variable set, writes the surface to its value plus suffix plus ".ppm"
/// (binary PPM, red, green, blue).
inline void writeSurfacePicture(const CMemorySurface& s, const char* variable, const char* suffix) {
  const char* base = std::getenv(variable);
  if (!base) return;
  std::FILE* file = std::fopen((std::string(base) + suffix + ".ppm").c_str(), "wb");
  ASSERT_TRUE(file);
  std::fprintf(file, "P6\n%d %d\n255\n", s.getWidth(), s.getHeight());
  for (int y = 0; y < s.getHeight(); ++y)
    for (int x = 0; x < s.getWidth(); ++x) {
      const std::uint32_t v = s.getPixel(x, y);
      const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v)};
      std::fwrite(rgb, 1, 3, file);
    }
  std::fclose(file);
}

}  // namespace qen::test
