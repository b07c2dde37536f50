#pragma once
// Numeric helpers shared by layout, drawing and parameter code.
#include <cmath>

namespace qen {

/// Clamps v in place: below lo becomes lo, otherwise above hi becomes hi.
template <typename T>
inline void clamp(T& v, T lo, T hi) noexcept {
  if (v < lo)
    v = lo;
  else if (v > hi)
    v = hi;
}

/// The value clamp would store.
template <typename T>
inline T clampr(const T& v, T lo, T hi) noexcept {
  T r = v;
  clamp(r, lo, hi);
  return r;
}

/// True when a and b differ by at most tolerance.
template <typename T>
inline bool isEqual(T a, T b, T tolerance) noexcept {
  return std::fabs(a - b) <= tolerance;
}

}  // namespace qen
