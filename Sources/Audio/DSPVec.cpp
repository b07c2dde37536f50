#include "Audio/DSPVec.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qen {

namespace {

// Above this many elements the paired loop pays off, and copy and fill0 hand over to the C
// library's block copy and fill.
constexpr int ShortArrayLimit = 12;

// The input values a kernel reads: each index of an input, or only the first values.
enum InputRead : unsigned {
  EachA = 1,
  EachB = 2,
  EachD = 4,
  EachE = 8,
  FirstOfA = 16,     // a[0]
  FirstTwoOfD = 32,  // d[0] and d[1]
};

// What the element and pair functions of a kernel see: the schedule's arrays, and its
// constant and first values ready for the paired loop.
struct CArrays {
  double* r;
  const double *a, *b, *d, *e;
  double c;
  __m128d cPair;
  // Read only for kernels that read them, and only when the paired loop runs, where the
  // inputs lie outside r and so cannot change.
  __m128d a0Pair, d0Pair, d1Pair;
};

// True when the n results at r share a byte with count values at input.
bool overlaps(const double* r, int n, const double* input, int count) noexcept {
  const auto resultStart = reinterpret_cast<std::uintptr_t>(r);
  const auto resultEnd = resultStart + std::uintptr_t(n) * sizeof(double);
  const auto inputStart = reinterpret_cast<std::uintptr_t>(input);
  const auto inputEnd = inputStart + std::uintptr_t(count) * sizeof(double);
  return inputStart < resultEnd && resultStart < inputEnd;
}

bool overlapsAnyInput(const CDSPVecSchedule& s, unsigned reads) noexcept {
  const int n = s.n;
  return ((reads & EachA) && overlaps(s.r, n, s.a, n)) || ((reads & EachB) && overlaps(s.r, n, s.b, n)) ||
         ((reads & EachD) && overlaps(s.r, n, s.d, n)) || ((reads & EachE) && overlaps(s.r, n, s.e, n)) ||
         ((reads & FirstOfA) && overlaps(s.r, n, s.a, 1)) || ((reads & FirstTwoOfD) && overlaps(s.r, n, s.d, 2));
}

// The loop every kernel shares: nothing for n below 1, else r[i] = element(x, i) for
// i = 0 .. n - 1. A long result that overlaps none of the inputs goes two elements at a time,
// pair(x, i) giving r[i] and r[i + 1] with r + i 16-byte aligned: one element first when r
// starts half-way between 16-byte boundaries, then passes of eight, then single elements.
// Otherwise element by element in index order, so every overlap sees the results stored.
template <class Element, class Pair>
inline void runKernel(const CDSPVecSchedule& s, unsigned reads, Element element, Pair pair) noexcept {
  const int n = s.n;
  if (n < 1) return;
  CArrays x{s.r, s.a, s.b, s.d, s.e, s.c, _mm_set1_pd(s.c), {}, {}, {}};
  double* r = s.r;
  int i = 0;
  const auto address = reinterpret_cast<std::uintptr_t>(r);
  if (n > ShortArrayLimit && address % alignof(double) == 0 && !overlapsAnyInput(s, reads)) {
    if (reads & FirstOfA) x.a0Pair = _mm_set1_pd(s.a[0]);
    if (reads & FirstTwoOfD) {
      x.d0Pair = _mm_set1_pd(s.d[0]);
      x.d1Pair = _mm_set1_pd(s.d[1]);
    }
    if (address % 16 != 0) {
      r[0] = element(x, 0);
      i = 1;
    }
    for (; i + 8 <= n; i += 8) {
      _mm_store_pd(r + i, pair(x, i));
      _mm_store_pd(r + i + 2, pair(x, i + 2));
      _mm_store_pd(r + i + 4, pair(x, i + 4));
      _mm_store_pd(r + i + 6, pair(x, i + 6));
    }
  }
  for (; i < n; ++i) r[i] = element(x, i);
}

// Two values of an input from index i, at any alignment.
inline __m128d pairOf(const double* p, int i) noexcept { return _mm_loadu_pd(p + i); }
// Two values of the result array from index i, which the paired loop keeps aligned.
inline __m128d resultPairOf(const CArrays& x, int i) noexcept { return _mm_load_pd(x.r + i); }

// The comparisons of the paired loop, element by element: maxpd gives its first operand only
// when it is greater, minpd only when it is smaller.
inline double larger(double p, double q) noexcept { return p > q ? p : q; }
inline double smaller(double p, double q) noexcept { return p < q ? p : q; }

// The mix of a and b by weight: b + (a - b) × weight.
inline double mixOf(double a, double b, double weight) noexcept { return b + (a - b) * weight; }
inline __m128d mixOf(__m128d a, __m128d b, __m128d weight) noexcept {
  return _mm_add_pd(b, _mm_mul_pd(_mm_sub_pd(a, b), weight));
}

}  // namespace

void DSPVec_copy(const CDSPVecSchedule& s) noexcept {  // audio thread
  if (s.n > ShortArrayLimit && !overlaps(s.r, s.n, s.a, s.n)) {
    std::memcpy(s.r, s.a, std::size_t(s.n) * sizeof(double));
    return;
  }
  runKernel(
      s, EachA, [](const CArrays& x, int i) { return x.a[i]; },
      [](const CArrays& x, int i) { return pairOf(x.a, i); });
}

void DSPVec_addc(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA, [](const CArrays& x, int i) { return x.a[i] + x.c; },
      [](const CArrays& x, int i) { return _mm_add_pd(pairOf(x.a, i), x.cPair); });
}

void DSPVec_addcid(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, FirstOfA, [](const CArrays& x, int i) { return x.r[i] + x.a[0]; },
      [](const CArrays& x, int i) { return _mm_add_pd(resultPairOf(x, i), x.a0Pair); });
}

void DSPVec_add2(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return x.a[i] + x.b[i]; },
      [](const CArrays& x, int i) { return _mm_add_pd(pairOf(x.a, i), pairOf(x.b, i)); });
}

void DSPVec_add2i(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA, [](const CArrays& x, int i) { return x.r[i] + x.a[i]; },
      [](const CArrays& x, int i) { return _mm_add_pd(resultPairOf(x, i), pairOf(x.a, i)); });
}

void DSPVec_add3(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | EachD, [](const CArrays& x, int i) { return x.a[i] + x.b[i] + x.d[i]; },
      [](const CArrays& x, int i) {
        return _mm_add_pd(_mm_add_pd(pairOf(x.a, i), pairOf(x.b, i)), pairOf(x.d, i));
      });
}

void DSPVec_add4(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | EachD | EachE, [](const CArrays& x, int i) { return x.a[i] + x.b[i] + x.d[i] + x.e[i]; },
      [](const CArrays& x, int i) {
        const __m128d sum = _mm_add_pd(_mm_add_pd(pairOf(x.a, i), pairOf(x.b, i)), pairOf(x.d, i));
        return _mm_add_pd(sum, pairOf(x.e, i));
      });
}

void DSPVec_add2mul1c(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return x.a[i] * x.c + x.b[i]; },
      [](const CArrays& x, int i) { return _mm_add_pd(_mm_mul_pd(pairOf(x.a, i), x.cPair), pairOf(x.b, i)); });
}

void DSPVec_add2mul1ci(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA, [](const CArrays& x, int i) { return x.r[i] + x.a[i] * x.c; },
      [](const CArrays& x, int i) { return _mm_add_pd(resultPairOf(x, i), _mm_mul_pd(pairOf(x.a, i), x.cPair)); });
}

void DSPVec_sub2(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return x.a[i] - x.b[i]; },
      [](const CArrays& x, int i) { return _mm_sub_pd(pairOf(x.a, i), pairOf(x.b, i)); });
}

void DSPVec_max2(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return larger(x.a[i], x.b[i]); },
      [](const CArrays& x, int i) { return _mm_max_pd(pairOf(x.a, i), pairOf(x.b, i)); });
}

void DSPVec_max2i(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA, [](const CArrays& x, int i) { return larger(x.r[i], x.a[i]); },
      [](const CArrays& x, int i) { return _mm_max_pd(resultPairOf(x, i), pairOf(x.a, i)); });
}

void DSPVec_max3(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | EachD, [](const CArrays& x, int i) { return larger(larger(x.a[i], x.b[i]), x.d[i]); },
      [](const CArrays& x, int i) {
        return _mm_max_pd(_mm_max_pd(pairOf(x.a, i), pairOf(x.b, i)), pairOf(x.d, i));
      });
}

void DSPVec_max4(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | EachD | EachE,
      [](const CArrays& x, int i) { return larger(larger(larger(x.a[i], x.b[i]), x.d[i]), x.e[i]); },
      [](const CArrays& x, int i) {
        const __m128d largest = _mm_max_pd(_mm_max_pd(pairOf(x.a, i), pairOf(x.b, i)), pairOf(x.d, i));
        return _mm_max_pd(largest, pairOf(x.e, i));
      });
}

void DSPVec_min2(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return smaller(x.a[i], x.b[i]); },
      [](const CArrays& x, int i) { return _mm_min_pd(pairOf(x.a, i), pairOf(x.b, i)); });
}

void DSPVec_min3(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | EachD, [](const CArrays& x, int i) { return smaller(smaller(x.a[i], x.b[i]), x.d[i]); },
      [](const CArrays& x, int i) {
        return _mm_min_pd(_mm_min_pd(pairOf(x.a, i), pairOf(x.b, i)), pairOf(x.d, i));
      });
}

void DSPVec_min4(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | EachD | EachE,
      [](const CArrays& x, int i) { return smaller(smaller(smaller(x.a[i], x.b[i]), x.d[i]), x.e[i]); },
      [](const CArrays& x, int i) {
        const __m128d smallest = _mm_min_pd(_mm_min_pd(pairOf(x.a, i), pairOf(x.b, i)), pairOf(x.d, i));
        return _mm_min_pd(smallest, pairOf(x.e, i));
      });
}

void DSPVec_mix(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return mixOf(x.a[i], x.b[i], x.c); },
      [](const CArrays& x, int i) { return mixOf(pairOf(x.a, i), pairOf(x.b, i), x.cPair); });
}

void DSPVec_mix2(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | FirstTwoOfD, [](const CArrays& x, int i) { return x.a[i] * x.d[0] + x.b[i] * x.d[1]; },
      [](const CArrays& x, int i) {
        return _mm_add_pd(_mm_mul_pd(pairOf(x.a, i), x.d0Pair), _mm_mul_pd(pairOf(x.b, i), x.d1Pair));
      });
}

void DSPVec_mixb(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | EachD, [](const CArrays& x, int i) { return mixOf(x.a[i], x.b[i], x.d[i]); },
      [](const CArrays& x, int i) { return mixOf(pairOf(x.a, i), pairOf(x.b, i), pairOf(x.d, i)); });
}

void DSPVec_mixbc(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | EachD, [](const CArrays& x, int i) { return mixOf(x.a[i], x.b[i], x.d[i]) * x.c; },
      [](const CArrays& x, int i) {
        return _mm_mul_pd(mixOf(pairOf(x.a, i), pairOf(x.b, i), pairOf(x.d, i)), x.cPair);
      });
}

void DSPVec_add2mul(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return (x.a[i] + x.b[i]) * x.c; },
      [](const CArrays& x, int i) { return _mm_mul_pd(_mm_add_pd(pairOf(x.a, i), pairOf(x.b, i)), x.cPair); });
}

void DSPVec_add3mul(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB | EachD, [](const CArrays& x, int i) { return (x.a[i] + x.b[i] + x.d[i]) * x.c; },
      [](const CArrays& x, int i) {
        const __m128d sum = _mm_add_pd(_mm_add_pd(pairOf(x.a, i), pairOf(x.b, i)), pairOf(x.d, i));
        return _mm_mul_pd(sum, x.cPair);
      });
}

void DSPVec_mulc(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA, [](const CArrays& x, int i) { return x.a[i] * x.c; },
      [](const CArrays& x, int i) { return _mm_mul_pd(pairOf(x.a, i), x.cPair); });
}

void DSPVec_mulci(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, 0, [](const CArrays& x, int i) { return x.r[i] * x.c; },
      [](const CArrays& x, int i) { return _mm_mul_pd(resultPairOf(x, i), x.cPair); });
}

void DSPVec_mul2(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return x.a[i] * x.b[i]; },
      [](const CArrays& x, int i) { return _mm_mul_pd(pairOf(x.a, i), pairOf(x.b, i)); });
}

void DSPVec_mul2i(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA, [](const CArrays& x, int i) { return x.r[i] * x.a[i]; },
      [](const CArrays& x, int i) { return _mm_mul_pd(resultPairOf(x, i), pairOf(x.a, i)); });
}

void DSPVec_mul2addi(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return x.r[i] + x.a[i] * x.b[i]; },
      [](const CArrays& x, int i) {
        return _mm_add_pd(resultPairOf(x, i), _mm_mul_pd(pairOf(x.a, i), pairOf(x.b, i)));
      });
}

void DSPVec_div2(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA | EachB, [](const CArrays& x, int i) { return x.a[i] / x.b[i]; },
      [](const CArrays& x, int i) { return _mm_div_pd(pairOf(x.a, i), pairOf(x.b, i)); });
}

void DSPVec_abs(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, EachA, [](const CArrays& x, int i) { return std::fabs(x.a[i]); },
      [](const CArrays& x, int i) {
        const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
        return _mm_and_pd(pairOf(x.a, i), magnitudeBits);
      });
}

void DSPVec_sqrt(const CDSPVecSchedule& s) noexcept {  // audio thread
  // sqrtsd rather than std::sqrt: the same rounding as the paired sqrtpd, and no errno written
  // for a negative input.
  runKernel(
      s, EachA, [](const CArrays& x, int i) { return _mm_cvtsd_f64(_mm_sqrt_pd(_mm_set_sd(x.a[i]))); },
      [](const CArrays& x, int i) { return _mm_sqrt_pd(pairOf(x.a, i)); });
}

void DSPVec_fill0(const CDSPVecSchedule& s) noexcept {  // audio thread
  if (s.n > ShortArrayLimit) {
    std::memset(s.r, 0, std::size_t(s.n) * sizeof(double));  // all bits zero is +0.0
    return;
  }
  runKernel(
      s, 0, [](const CArrays&, int) { return 0.0; }, [](const CArrays&, int) { return _mm_setzero_pd(); });
}

void DSPVec_fillc(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, 0, [](const CArrays& x, int) { return x.c; }, [](const CArrays& x, int) { return x.cPair; });
}

void DSPVec_filld(const CDSPVecSchedule& s) noexcept {  // audio thread
  runKernel(
      s, FirstOfA, [](const CArrays& x, int) { return x.a[0]; }, [](const CArrays& x, int) { return x.a0Pair; });
}

void DSPVec_clip(const CDSPVecSchedule& s) noexcept {  // audio thread
  // minpd(c, a) is c exactly when c < a, that is a > c; maxpd(-c, v) keeps v unless -c > v.
  runKernel(
      s, EachA,
      [](const CArrays& x, int i) {
        const double below = x.c < x.a[i] ? x.c : x.a[i];
        return -x.c > below ? -x.c : below;
      },
      [](const CArrays& x, int i) {
        const __m128d below = _mm_min_pd(x.cPair, pairOf(x.a, i));
        return _mm_max_pd(_mm_set1_pd(-x.c), below);
      });
}

}  // namespace qen
