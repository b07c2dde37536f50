#pragma once
// The integer arithmetic of the software renderer: weights prepared from opacities, and the two
// forms that move a channel d towards a colour c by a weight a on the scale 2^k:
//   floor:   (d·2^k + (c − d)·a) >> k
//   rounded: (d·2^k + (c − d)·a + 2^(k−1)) >> k
// With 0 ≤ a ≤ 2^k both stay within 0 … 255 and within 32 bits for k ≤ 23.
#include <cmath>
#include <cstdint>

namespace qen::pixel {

/// Full weights of the scales in use.
constexpr int Full8 = 256, Full15 = 32768, Full16 = 65536, Full23 = 8388608;

/// v rounded half away from zero, as a double (v + 0.5 truncated when v ≥ 0, else v − 0.5).
inline double halfAway(double v) noexcept { return v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

/// An integer in lo … hi from a double: v itself when it lies there, else the nearer bound;
/// NaN gives lo. Keeps every non-finite or huge value away from the integer conversion.
inline int toClampedInt(double v, int lo, int hi) noexcept {
  if (!(v > lo)) return lo;  // also NaN
  if (v >= hi) return hi;
  return static_cast<int>(v);
}

/// The weight half-away(v) limited to 0 … full, so an opacity below 0 (or NaN) draws nothing
/// and one above 1 draws at full strength.
inline int weightFrom(double v, int full) noexcept { return toClampedInt(halfAway(v), 0, full); }

/// Floor form on the scale 2^k.
template <int k>
inline unsigned char blendFloor(int d, int c, int a) noexcept {
  return static_cast<unsigned char>(((d << k) + (c - d) * a) >> k);
}

/// Rounded form on the scale 2^16.
inline unsigned char blendRounded16(int d, int c, int a) noexcept {
  return static_cast<unsigned char>(((d << 16) + (c - d) * a + 32768) >> 16);
}

/// Rounded form over the three colour bytes of a pixel.
inline void blendPixelRounded16(unsigned char* p, int r, int g, int b, int a) noexcept {
  p[0] = blendRounded16(p[0], r, a);
  p[1] = blendRounded16(p[1], g, a);
  p[2] = blendRounded16(p[2], b, a);
}

/// Floor form over the three colour bytes of a pixel.
template <int k>
inline void blendPixelFloor(unsigned char* p, int r, int g, int b, int a) noexcept {
  p[0] = blendFloor<k>(p[0], r, a);
  p[1] = blendFloor<k>(p[1], g, a);
  p[2] = blendFloor<k>(p[2], b, a);
}

/// Writes the three colour bytes of a pixel; the fourth byte stays.
inline void writePixel(unsigned char* p, int r, int g, int b) noexcept {
  p[0] = static_cast<unsigned char>(r);
  p[1] = static_cast<unsigned char>(g);
  p[2] = static_cast<unsigned char>(b);
}

}  // namespace qen::pixel
