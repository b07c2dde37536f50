#pragma once
// The universal random number generator of Marsaglia, Zaman and Tsang (RANMAR): the dither of
// the wave codec and the random sources of the signal modules.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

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
  /// The seeding of init, with the table's values made when a draw first reads them (or at
  /// seedAll), each one alone: a generator that draws a few values after its seeding, as a
  /// signal module's main generator does, pays for those only. Its draws are init's; until
  /// seedAll, u holds only the values drawn so far.
  void initOnDemand(std::int32_t seed) noexcept;
  /// Makes every table value initOnDemand still owes; nothing when none is owed.
  void seedAll() noexcept {
    if (owed[0] | owed[1]) seedOwed(owed[0], owed[1]);
  }
  /// The next draw, in [0, 1). Unlike the published form, a table difference of exactly 0
  /// also wraps to 1.
  double next() noexcept;
  /// Calls use(i, draw) for count draws in order, exactly those of count calls of next(); the
  /// caller's work per draw runs in the same loop, overlapping the draws.
  template <class Use>
  void run(int count, Use use) noexcept;

  class CDraws;

 private:
  // The seeding's sequences at the first table value, for the values initOnDemand owes.
  struct COwedSeed {
    std::int32_t exponents[3] = {};
    std::int32_t lPosition = 0;
  };
  // The sequence's start after a seeding: c, cd, cm and the table's two indices.
  void startDraws() noexcept;
  // Makes table value n (1 to 97) from the owed seed.
  void seedValue(int n) noexcept;
  // Makes the owed values among those of the masks (bit n - 1 of the pair for value n).
  void seedOwed(std::uint64_t low, std::uint64_t high) noexcept;

  // Table values initOnDemand still owes: bit n - 1 of the pair for value n.
  std::uint64_t owed[2] = {};
  COwedSeed owedSeed;
};

/// Draws of one generator for a caller that loops itself: the position is held in the object,
/// so that a local CDraws keeps it in registers while the caller stores into arrays; finish()
/// hands it back. Its draws are exactly those of the generator's next(), from any state.
class CUniversalRandom::CDraws {
 public:
  explicit CDraws(CUniversalRandom& generator) noexcept
      : u((generator.seedAll(), generator.u)), generator(&generator), i(generator.i97), j(generator.j97), c(generator.c),
        cd(generator.cd), cm(generator.cm),
        hasDoubleSteps(0.0 <= c && c < cm && 0.0 <= cd && cd <= cm / 2 && cm < Bound && areWhole()) {}

  /// True when c, cd and cm are whole multiples of 2^-24 of magnitude below 16, as init and
  /// every draw leave them: then every step of the sequence is exact.
  bool isExact() const noexcept {
    const __m128d bound = _mm_set1_pd(Bound), sign = _mm_set1_pd(-0.0);
    const __m128d magnitudes = _mm_max_pd(_mm_andnot_pd(sign, _mm_set_pd(cd, c)), _mm_andnot_pd(sign, _mm_set_sd(cm)));
    return _mm_movemask_pd(_mm_cmplt_pd(magnitudes, bound)) == 3 && areWhole();
  }
  /// The next draw, in [0, 1).
  double next() noexcept { return step(); }
  /// Calls use(n, draw) for the next count draws in order, n from 0: exactly the draws of count
  /// calls of next(), with the caller's work per draw in the same loop, made as runPairs makes
  /// them.
  template <class Use>
  void run(int count, Use use) noexcept;
  /// The next count draws in order, n from 0, exactly those of count calls of next(): between
  /// the wraps of the table's indices two at a time in the same operations, handed to
  /// pair(n, x) with draw n in the high lane of x and draw n + 1 in the low one (the table's
  /// order); a draw left alone before a wrap goes to single(n, x) in the low lane of x. Every
  /// draw is made this way in a state whose sequence can take two steps at once (as every
  /// state init leaves); others go one by one to single.
  template <class Pair, class Single>
  void runPairs(int count, Pair&& pair, Single&& single) noexcept;
  /// Stores the position reached into the generator.
  void finish() noexcept {
    generator->i97 = i;
    generator->j97 = j;
    generator->c = c;
  }

 private:
  double step() noexcept {
    // The steps of next(), with its branches, which the random table would mispredict half of
    // the time, as selects of the same values.
    double x = u[i] - u[j];
    x = x <= 0.0 ? x + 1.0 : x;
    u[i] = x;
    i = i == 1 ? 97 : i - 1;
    j = j == 1 ? 97 : j - 1;
    c -= cd;
    c = c < 0.0 ? c + cm : c;
    x -= c;
    return x < 0.0 ? x + 1.0 : x;
  }

  static constexpr double Scale = 16777216.0;
  static constexpr double Bound = 16.0;

  // isExact for magnitudes below Bound: adding and taking away 2^52 leaves a scaled value below
  // 2^51 as it is only when it is whole.
  bool areWhole() const noexcept {
    const __m128d scale = _mm_set1_pd(Scale), whole = _mm_set1_pd(4503599627370496.0);
    const __m128d first = _mm_mul_pd(_mm_set_pd(cd, c), scale), second = _mm_mul_pd(_mm_set_sd(cm), scale);
    const __m128d isWhole = _mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(_mm_add_pd(first, whole), whole), first),
                                       _mm_cmpeq_pd(_mm_sub_pd(_mm_add_pd(second, whole), whole), second));
    return _mm_movemask_pd(isWhole) == 3;
  }

  double* u;
  CUniversalRandom* generator;
  std::int32_t i, j;
  double c, cd, cm;
  // Two steps of c at once, by 2·cd with one correction, equal two single steps in an exact
  // state while c lies in [0, cm) and 2·cd is at most cm, as in every state init leaves; the
  // steps keep c there.
  bool hasDoubleSteps;
};

template <class Use>
void CUniversalRandom::CDraws::run(int count, Use use) noexcept {
  runPairs(
      count,
      [&use](int n, __m128d x) {
        use(n, _mm_cvtsd_f64(_mm_unpackhi_pd(x, x)));
        use(n + 1, _mm_cvtsd_f64(x));
      },
      [&use](int n, __m128d x) { use(n, _mm_cvtsd_f64(x)); });
}

template <class Pair, class Single>
void CUniversalRandom::CDraws::runPairs(int count, Pair&& pair, Single&& single) noexcept {
  if (!hasDoubleSteps) {
    for (int n = 0; n < count; ++n) single(n, _mm_set_sd(step()));
    return;
  }
  // The table entries of a pair lie side by side, and neither draw reads what the other writes
  // (an entry is read 33 draws after it is written). c, cd and cm are whole multiples of 2^-24
  // of magnitude below 16, so the steps of c are exact; its low lane holds c, its high lane c one
  // step behind, so that both step by 2·cd for a pair and by cd for a single draw. The lagged
  // pair lies at a fixed distance from the pair between two wraps.
  const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
  const __m128d oneStep = _mm_set1_pd(cd), twoSteps = _mm_set1_pd(2 * cd), modulus = _mm_set1_pd(cm);
  // The high lane starts at c + cd unreduced: its first step takes it to c - cd or c (each
  // within [-cm, cm)), which the correction brings to the single steps' value.
  __m128d cc = _mm_add_pd(_mm_set1_pd(c), _mm_set_pd(cd, 0.0));
  for (int n = 0; n < count;) {
    // The draws up to the next wrap of either index.
    const int stretch = std::min(count - n, std::min(i, j));
    const int pairsEnd = n + (stretch & ~1);
    double* at = u + i - 1;
    const std::ptrdiff_t lag = j - i;  // lagged entries lie at at + lag
    for (; n < pairsEnd; n += 2, at -= 2) {
      __m128d x = _mm_sub_pd(_mm_loadu_pd(at), _mm_loadu_pd(at + lag));
      x = _mm_add_pd(x, _mm_and_pd(_mm_cmple_pd(x, zero), one));
      _mm_storeu_pd(at, x);
      cc = _mm_sub_pd(cc, twoSteps);
      cc = _mm_add_pd(cc, _mm_and_pd(_mm_cmplt_pd(cc, zero), modulus));
      x = _mm_sub_pd(x, cc);
      pair(n, _mm_add_pd(x, _mm_and_pd(_mm_cmplt_pd(x, zero), one)));
    }
    if (stretch & 1) {
      __m128d x = _mm_sub_sd(_mm_load_sd(at + 1), _mm_load_sd(at + lag + 1));
      x = _mm_add_sd(x, _mm_and_pd(_mm_cmple_sd(x, zero), one));
      _mm_store_sd(at + 1, x);
      cc = _mm_sub_pd(cc, oneStep);
      cc = _mm_add_pd(cc, _mm_and_pd(_mm_cmplt_pd(cc, zero), modulus));
      x = _mm_sub_sd(x, cc);
      single(n, _mm_add_sd(x, _mm_and_pd(_mm_cmplt_sd(x, zero), one)));
      ++n;
    }
    i -= stretch;
    j -= stretch;
    if (i == 0) i = 97;
    if (j == 0) j = 97;
  }
  c = _mm_cvtsd_f64(cc);
}

template <class Use>
void CUniversalRandom::run(int count, Use use) noexcept {
  CDraws draws(*this);
  draws.run(count, use);
  draws.finish();
}

}  // namespace qen
