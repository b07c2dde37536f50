#pragma once
// Reference pictures of a whole window, drawn by the test with the software renderer's own
// primitives in window pixels, and their comparison with the framebuffer of a headless window
// (the memory surface holds 0xRRGGBB words, the bitmap red, green, blue, pad bytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core/CRectangle.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CMemorySurface.h"

namespace qen::test {

/// A bitmap of width × height filled with the colour's full shade: the window's background.
inline void startReference(CLinearBitmap& reference, int width, int height, const CColor* background) {
  ASSERT_FALSE(reference.resize(width, height));
  reference.drawFilledRect(CRectangleInt(0, 0, width, height), background, 255, 1.0);
}

/// A bitmap holding the surface's pixels (pad bytes 255): a window's frame as the background of a
/// reference.
inline void startReference(CLinearBitmap& reference, const CMemorySurface& surface) {
  ASSERT_FALSE(reference.resize(surface.getWidth(), surface.getHeight()));
  for (int y = 0; y < surface.getHeight(); ++y)
    for (int x = 0; x < surface.getWidth(); ++x) {
      const std::uint32_t v = surface.getPixel(x, y);
      unsigned char* p = reference.getPixels() + y * reference.getStride() + 4 * x;
      p[0] = static_cast<unsigned char>(v >> 16);
      p[1] = static_cast<unsigned char>(v >> 8);
      p[2] = static_cast<unsigned char>(v);
      p[3] = 255;
    }
}

/// The red, green and blue of a reference pixel as a 0xRRGGBB word.
inline std::uint32_t referencePixel(const CLinearBitmap& bitmap, int x, int y) {
  const unsigned char* p = bitmap.getPixels() + y * bitmap.getStride() + 4 * x;
  return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]);
}

/// The colour's full shade as a 0xRRGGBB word.
inline std::uint32_t fullShade(const CColor* color) {
  int r, g, b;
  color->getRGB(r, g, b, 255);
  return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b);
}

/// True when every pixel of the surface equals the reference's; else the first difference and
/// how many pixels differ.
inline ::testing::AssertionResult sameAsReference(const CMemorySurface& surface, const CLinearBitmap& reference) {
  if (surface.getWidth() != reference.getWidth() || surface.getHeight() != reference.getHeight())
    return ::testing::AssertionFailure() << "sizes differ";
  int differing = 0, firstX = -1, firstY = -1;
  std::uint32_t got = 0, want = 0;
  for (int y = 0; y < surface.getHeight(); ++y)
    for (int x = 0; x < surface.getWidth(); ++x) {
      const std::uint32_t a = surface.getPixel(x, y) & 0xFFFFFF, b = referencePixel(reference, x, y);
      if (a == b) continue;
      if (differing++ == 0) firstX = x, firstY = y, got = a, want = b;
    }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << firstX << ", " << firstY
                                       << "): " << std::hex << got << " instead of " << want;
}

/// Every pixel of the surface as 0xRRGGBB words, row by row.
inline std::vector<std::uint32_t> surfacePixels(const CMemorySurface& surface) {
  std::vector<std::uint32_t> pixels;
  for (int y = 0; y < surface.getHeight(); ++y)
    for (int x = 0; x < surface.getWidth(); ++x) pixels.push_back(surface.getPixel(x, y) & 0xFFFFFF);
  return pixels;
}

}  // namespace qen::test
