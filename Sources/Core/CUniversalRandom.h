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
  /// Calls use(i, draw) for count draws in order, exactly those of count calls of next(); the
  /// caller's work per draw runs in the same loop, overlapping the draws.
  template <class Use>
  void run(int count, Use use) noexcept;

  class CDraws;
};

/// Draws of one generator for a caller that loops itself: next() gives exactly the draws of
/// the generator's next(), with the position held in the object, so that a local CDraws keeps it
/// in registers while the caller stores into arrays; finish() hands the position back. Only for
/// an exact state (isExact), as init and every draw leave it.
class CUniversalRandom::CDraws {
 public:
  explicit CDraws(CUniversalRandom& generator) noexcept
      : u(generator.u), generator(&generator), i(generator.i97), j(generator.j97), ci(whole(generator.c)),
        cdi(whole(generator.cd)), cmi(whole(generator.cm)) {}

  /// True when c, cd and cm are whole multiples of 2^-24, which the integer steps need.
  bool isExact() const noexcept {
    return double(ci) == generator->c * Scale && double(cdi) == generator->cd * Scale &&
           double(cmi) == generator->cm * Scale;
  }
  /// The next draw, in [0, 1).
  double next() noexcept { return step<true>(); }
  /// True when neither table index wraps during the next count draws, which nextWrapFree() may
  /// then give.
  bool isWrapFree(int count) const noexcept { return i > count && j > count; }
  /// next() for a draw that isWrapFree announced: the indices move on without the checks of
  /// their wraps, a quarter of a draw's work.
  double nextWrapFree() noexcept { return step<false>(); }
  /// Stores the position reached into the generator.
  void finish() noexcept {
    generator->i97 = i;
    generator->j97 = j;
    generator->c = double(ci) / Scale;
  }

 private:
  template <bool Wrap>
  double step() noexcept {
    // The state holds whole multiples of 2^-24 below 1, so every step is exact: the arithmetic
    // sequence can run in integers and the wraps become selects instead of branches that the
    // random table would mispredict half of the time.
    double x = u[i] - u[j];
    x += x <= 0.0 ? 1.0 : 0.0;
    u[i] = x;
    if constexpr (Wrap) {
      i = i == 1 ? 97 : i - 1;
      j = j == 1 ? 97 : j - 1;
    } else {
      --i;
      --j;
    }
    ci -= cdi;
    ci += ci < 0 ? cmi : 0;
    x -= double(ci) / Scale;
    x += x < 0.0 ? 1.0 : 0.0;
    return x;
  }

  static constexpr double Scale = 16777216.0;
  static std::int32_t whole(double v) noexcept { return std::int32_t(v * Scale); }

  double* u;
  CUniversalRandom* generator;
  std::int32_t i, j, ci;
  std::int32_t cdi, cmi;
};

template <class Use>
void CUniversalRandom::run(int count, Use use) noexcept {
  CDraws draws(*this);
  if (!draws.isExact()) {
    for (int n = 0; n < count; ++n) use(n, next());
    return;
  }
  for (int n = 0; n < count; ++n) use(n, draws.next());
  draws.finish();
}

}  // namespace qen
