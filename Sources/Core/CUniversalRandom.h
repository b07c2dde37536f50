#pragma once
// The universal random number generator of Marsaglia, Zaman and Tsang (RANMAR): the dither of
// the wave codec and the random sources of the signal modules.
#include <cstdint>

namespace qen {

/// A lagged Fibonacci table combined with an arithmetic sequence, seeded from one integer.
/// Each draw is a value in [0, 1) that is a multiple of 2^-24; the same seed always gives the
/// same draws. The state is public so that tests can set it; u is indexed 1 to 97. No
/// allocation, no lock: one generator belongs to one thread at a time.
struct CUniversalRandom {
  /// The seed pair a seed outside the generator's range falls back to.
  static constexpr std::int32_t FallbackIJ = 1802;
  static constexpr std::int32_t FallbackKL = 9373;

  double u[98] = {};
  double c = 0.0;
  double cd = 0.0;
  double cm = 0.0;
  std::int32_t i97 = 97;
  std::int32_t j97 = 33;

  /// Seeds the generator with ij = seed mod 31329 and kl = (seed div 31329) mod 30082, both
  /// truncating; a negative seed gives the pair FallbackIJ, FallbackKL.
  void init(std::int32_t seed) noexcept;
  /// The next draw, in [0, 1). Unlike the published form, a table difference of exactly 0
  /// also wraps to 1.
  double next() noexcept;
};

}  // namespace qen
