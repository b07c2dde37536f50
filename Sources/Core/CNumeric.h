#pragma once
// Numeric helpers shared by layout, drawing and parameter code.
#include <cmath>
#include <limits>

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

/// v limited to 0..1; NaN gives 0.
inline double clamp01(double v) noexcept { return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0; }

/// True when a and b differ by at most tolerance.
template <typename T>
inline bool isEqual(T a, T b, T tolerance) noexcept {
  return std::fabs(a - b) <= tolerance;
}

/// value rounded to the nearest integer of type T, halves away from zero; values beyond the
/// range of T (infinities too) saturate at its ends, and NaN gives 0.
template <class T>
inline T roundSaturated(double value) noexcept {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  constexpr T lo = std::numeric_limits<T>::min();
  constexpr T hi = std::numeric_limits<T>::max();
  if (r <= static_cast<double>(lo)) return lo;
  // hi may round up to a power of two as a double, so ">=" catches every value beyond it.
  if (r >= static_cast<double>(hi)) return hi;
  return static_cast<T>(r);
}

}  // namespace qen
