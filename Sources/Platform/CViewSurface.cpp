/*
 * Copies tiles whose pixels are red, green, blue and pad into a framebuffer whose pixels are blue,
 * green, red and a zero pad. copyTileToTrueColor clips the tile against the frame, then hands each
 * visible row to swapRedAndBlue as one run of pixels. swapRedAndBlue takes the SSE2 path four
 * pixels at a time when it is built with SSE2. On little-endian machines it also has a whole-word
 * path for the remainder, and elsewhere it falls back to a byte-by-byte loop.
 */
#include "Platform/CViewSurface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qen {

CViewSurface::~CViewSurface() = default;

namespace {

// Pixel by pixel: d = (s[2], s[1], s[0], 0). Whole words on a little-endian machine, four at a
// time with SSE2; the tile and the frame never overlap.
void swapRedAndBlue(const unsigned char* __restrict s, unsigned char* __restrict d, std::size_t count) noexcept {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::size_t i = 0;
#if defined(__SSE2__)
  // On a little-endian load, each 32-bit lane holds s0 | s1<<8 | s2<<16 | s3<<24. These masks keep
  // s2 (moved down 16 bits), s1 (in place) and s0 (moved up 16 bits), so the top byte, the pad,
  // ends up 0.
  const __m128i green = _mm_set1_epi32(0xFF00), low = _mm_set1_epi32(0xFF), third = _mm_set1_epi32(0xFF0000);
  for (; i + 4 <= count; i += 4, s += 16, d += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i swapped = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(pixels, 16), low), _mm_and_si128(pixels, green)),
        _mm_and_si128(_mm_slli_epi32(pixels, 16), third));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), swapped);
  }
#endif
  // This loop finishes the last 0 to 3 pixels after the SSE2 loop, or every pixel without SSE2;
  // memcpy avoids unaligned word access.
  for (; i < count; ++i, s += 4, d += 4) {
    std::uint32_t pixel;
    std::memcpy(&pixel, s, 4);
    pixel = (pixel >> 16 & 0xFFu) | (pixel & 0xFF00u) | (pixel & 0xFFu) << 16;
    std::memcpy(d, &pixel, 4);
  }
#else
  for (std::size_t i = 0; i < count; ++i, s += 4, d += 4) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
    d[3] = 0;
  }
#endif
}

}  // namespace

void CViewSurface::copyTileToTrueColor(const unsigned char* tile, int tileWidth, int tileHeight, int x, int y,
                                       unsigned char* frame, int frameWidth, int frameHeight,
                                       int frameStride) noexcept {
  // A null buffer or an empty tile draws nothing.
  if (!tile || !frame || tileWidth <= 0 || tileHeight <= 0) return;
  // 64-bit edges: a position near the 32-bit limit plus the tile's size must not wrap.
  const std::int64_t left = std::max<std::int64_t>(x, 0), top = std::max<std::int64_t>(y, 0);
  // Example: x = -3, tileWidth = 10, frameWidth = 5 gives left = 0 and right = min(7, 5) = 5, so 5
  // pixels per row starting at tile column 3.
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(x) + tileWidth, frameWidth);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(y) + tileHeight, frameHeight);
  // The tile lies wholly outside the frame, e.g. x >= frameWidth, which makes left >= right.
  if (right <= left || bottom <= top) return;
  // Tile rows are packed with no padding, while frame rows use frameStride, which may be wider
  // than 4 × frameWidth.
  const std::size_t tileStride = 4 * std::size_t(tileWidth);
  const std::size_t count = std::size_t(right - left);
  for (std::int64_t row = top; row < bottom; ++row) {
    // The offsets row - y and left - x are never negative, because top >= y and left >= x.
    const unsigned char* s = tile + std::size_t(row - y) * tileStride + 4 * std::size_t(left - x);
    unsigned char* d = frame + std::size_t(row) * std::size_t(frameStride) + 4 * std::size_t(left);
    swapRedAndBlue(s, d, count);
  }
}

}  // namespace qen
