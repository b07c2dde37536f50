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

// The values an input supplies to one call: count elements from data.
struct CInputSpan {
  const double* data;
  std::int32_t count;
};

// True when the n results at r share a byte with the input's values.
bool overlaps(const double* r, int n, CInputSpan input) noexcept {
  const auto resultStart = reinterpret_cast<std::uintptr_t>(r);
  const auto resultEnd = resultStart + std::uintptr_t(n) * sizeof(double);
  const auto inputStart = reinterpret_cast<std::uintptr_t>(input.data);
  const auto inputEnd = inputStart + std::uintptr_t(input.count) * sizeof(double);
  return inputStart < resultEnd && resultStart < inputEnd;
}

// The loop every kernel shares: r[i] = element(i) for i = 0 .. n - 1 (n >= 1). A long result
// that overlaps none of the inputs goes two elements at a time, pair(i) giving r[i] and
// r[i + 1] with r + i 16-byte aligned: one element first when r starts half-way between
// 16-byte boundaries, then passes of eight, then single elements. Otherwise element by
// element in index order, so every overlap sees the results already stored.
template <class Element, class Pair, class... Inputs>
inline void runKernel(double* r, int n, Element element, Pair pair, Inputs... inputs) noexcept {
  int i = 0;
  const auto address = reinterpret_cast<std::uintptr_t>(r);
  if (n > ShortArrayLimit && address % alignof(double) == 0 && !(overlaps(r, n, inputs) || ...)) {
    if (address % 16 != 0) {
      r[0] = element(0);
      i = 1;
    }
    for (; i + 8 <= n; i += 8) {
      _mm_store_pd(r + i, pair(i));
      _mm_store_pd(r + i + 2, pair(i + 2));
      _mm_store_pd(r + i + 4, pair(i + 4));
      _mm_store_pd(r + i + 6, pair(i + 6));
    }
  }
  for (; i < n; ++i) r[i] = element(i);
}

// Two values of an input from index i, at any alignment.
inline __m128d pairOf(const double* p, int i) noexcept { return _mm_loadu_pd(p + i); }
// Two values of the result array from index i, which the paired loop keeps aligned.
inline __m128d alignedPairOf(const double* r, int i) noexcept { return _mm_load_pd(r + i); }

// The comparisons of the paired loop, element by element: maxpd gives its first operand only
// when it is greater, minpd only when it is smaller.
inline double larger(double x, double y) noexcept { return x > y ? x : y; }
inline double smaller(double x, double y) noexcept { return x < y ? x : y; }

// The first count values of an input.
inline CInputSpan span(const double* p, int count) noexcept { return {p, count}; }

}  // namespace

void DSPVec_copy(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  if (n > ShortArrayLimit && !overlaps(r, n, span(a, n))) {
    std::memcpy(r, a, std::size_t(n) * sizeof(double));
    return;
  }
  for (int i = 0; i < n; ++i) r[i] = a[i];
}

void DSPVec_addc(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int i) { return a[i] + c; }, [=](int i) { return _mm_add_pd(pairOf(a, i), cc); },
      span(a, n));
}

void DSPVec_addcid(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  // The paired loop runs only when a lies outside r, so its first value cannot change.
  const __m128d a0 = _mm_set1_pd(a[0]);
  runKernel(
      r, n, [=](int i) { return r[i] + a[0]; },
      [=](int i) { return _mm_add_pd(alignedPairOf(r, i), a0); }, span(a, 1));
}

void DSPVec_add2(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return a[i] + b[i]; },
      [=](int i) { return _mm_add_pd(pairOf(a, i), pairOf(b, i)); }, span(a, n), span(b, n));
}

void DSPVec_add2i(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return r[i] + a[i]; },
      [=](int i) { return _mm_add_pd(alignedPairOf(r, i), pairOf(a, i)); }, span(a, n));
}

void DSPVec_add3(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return a[i] + b[i] + d[i]; },
      [=](int i) { return _mm_add_pd(_mm_add_pd(pairOf(a, i), pairOf(b, i)), pairOf(d, i)); },
      span(a, n), span(b, n), span(d, n));
}

void DSPVec_add4(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d, *e = s.e;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return a[i] + b[i] + d[i] + e[i]; },
      [=](int i) {
        const __m128d ab = _mm_add_pd(pairOf(a, i), pairOf(b, i));
        return _mm_add_pd(_mm_add_pd(ab, pairOf(d, i)), pairOf(e, i));
      },
      span(a, n), span(b, n), span(d, n), span(e, n));
}

void DSPVec_add2mul1c(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int i) { return a[i] * c + b[i]; },
      [=](int i) { return _mm_add_pd(_mm_mul_pd(pairOf(a, i), cc), pairOf(b, i)); }, span(a, n),
      span(b, n));
}

void DSPVec_add2mul1ci(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int i) { return r[i] + a[i] * c; },
      [=](int i) { return _mm_add_pd(alignedPairOf(r, i), _mm_mul_pd(pairOf(a, i), cc)); },
      span(a, n));
}

void DSPVec_sub2(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return a[i] - b[i]; },
      [=](int i) { return _mm_sub_pd(pairOf(a, i), pairOf(b, i)); }, span(a, n), span(b, n));
}

void DSPVec_max2(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return larger(a[i], b[i]); },
      [=](int i) { return _mm_max_pd(pairOf(a, i), pairOf(b, i)); }, span(a, n), span(b, n));
}

void DSPVec_max2i(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return larger(r[i], a[i]); },
      [=](int i) { return _mm_max_pd(alignedPairOf(r, i), pairOf(a, i)); }, span(a, n));
}

void DSPVec_max3(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return larger(larger(a[i], b[i]), d[i]); },
      [=](int i) { return _mm_max_pd(_mm_max_pd(pairOf(a, i), pairOf(b, i)), pairOf(d, i)); },
      span(a, n), span(b, n), span(d, n));
}

void DSPVec_max4(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d, *e = s.e;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return larger(larger(larger(a[i], b[i]), d[i]), e[i]); },
      [=](int i) {
        const __m128d ab = _mm_max_pd(pairOf(a, i), pairOf(b, i));
        return _mm_max_pd(_mm_max_pd(ab, pairOf(d, i)), pairOf(e, i));
      },
      span(a, n), span(b, n), span(d, n), span(e, n));
}

void DSPVec_min2(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return smaller(a[i], b[i]); },
      [=](int i) { return _mm_min_pd(pairOf(a, i), pairOf(b, i)); }, span(a, n), span(b, n));
}

void DSPVec_min3(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return smaller(smaller(a[i], b[i]), d[i]); },
      [=](int i) { return _mm_min_pd(_mm_min_pd(pairOf(a, i), pairOf(b, i)), pairOf(d, i)); },
      span(a, n), span(b, n), span(d, n));
}

void DSPVec_min4(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d, *e = s.e;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return smaller(smaller(smaller(a[i], b[i]), d[i]), e[i]); },
      [=](int i) {
        const __m128d ab = _mm_min_pd(pairOf(a, i), pairOf(b, i));
        return _mm_min_pd(_mm_min_pd(ab, pairOf(d, i)), pairOf(e, i));
      },
      span(a, n), span(b, n), span(d, n), span(e, n));
}

void DSPVec_mix(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int i) { return b[i] + (a[i] - b[i]) * c; },
      [=](int i) {
        const __m128d bi = pairOf(b, i);
        return _mm_add_pd(bi, _mm_mul_pd(_mm_sub_pd(pairOf(a, i), bi), cc));
      },
      span(a, n), span(b, n));
}

void DSPVec_mix2(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d;
  if (n < 1) return;
  // The paired loop runs only when d lies outside r, so the gains cannot change.
  const __m128d gainA = _mm_set1_pd(d[0]);
  const __m128d gainB = _mm_set1_pd(d[1]);
  runKernel(
      r, n, [=](int i) { return a[i] * d[0] + b[i] * d[1]; },
      [=](int i) { return _mm_add_pd(_mm_mul_pd(pairOf(a, i), gainA), _mm_mul_pd(pairOf(b, i), gainB)); },
      span(a, n), span(b, n), span(d, 2));
}

void DSPVec_mixb(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return b[i] + (a[i] - b[i]) * d[i]; },
      [=](int i) {
        const __m128d bi = pairOf(b, i);
        return _mm_add_pd(bi, _mm_mul_pd(_mm_sub_pd(pairOf(a, i), bi), pairOf(d, i)));
      },
      span(a, n), span(b, n), span(d, n));
}

void DSPVec_mixbc(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int i) { return (b[i] + (a[i] - b[i]) * d[i]) * c; },
      [=](int i) {
        const __m128d bi = pairOf(b, i);
        const __m128d mixed = _mm_add_pd(bi, _mm_mul_pd(_mm_sub_pd(pairOf(a, i), bi), pairOf(d, i)));
        return _mm_mul_pd(mixed, cc);
      },
      span(a, n), span(b, n), span(d, n));
}

void DSPVec_add2mul(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int i) { return (a[i] + b[i]) * c; },
      [=](int i) { return _mm_mul_pd(_mm_add_pd(pairOf(a, i), pairOf(b, i)), cc); }, span(a, n),
      span(b, n));
}

void DSPVec_add3mul(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  const double *a = s.a, *b = s.b, *d = s.d;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int i) { return (a[i] + b[i] + d[i]) * c; },
      [=](int i) {
        const __m128d sum = _mm_add_pd(_mm_add_pd(pairOf(a, i), pairOf(b, i)), pairOf(d, i));
        return _mm_mul_pd(sum, cc);
      },
      span(a, n), span(b, n), span(d, n));
}

void DSPVec_mulc(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int i) { return a[i] * c; }, [=](int i) { return _mm_mul_pd(pairOf(a, i), cc); },
      span(a, n));
}

void DSPVec_mulci(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int i) { return r[i] * c; },
      [=](int i) { return _mm_mul_pd(alignedPairOf(r, i), cc); });
}

void DSPVec_mul2(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return a[i] * b[i]; },
      [=](int i) { return _mm_mul_pd(pairOf(a, i), pairOf(b, i)); }, span(a, n), span(b, n));
}

void DSPVec_mul2i(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return r[i] * a[i]; },
      [=](int i) { return _mm_mul_pd(alignedPairOf(r, i), pairOf(a, i)); }, span(a, n));
}

void DSPVec_mul2addi(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return r[i] + a[i] * b[i]; },
      [=](int i) { return _mm_add_pd(alignedPairOf(r, i), _mm_mul_pd(pairOf(a, i), pairOf(b, i))); },
      span(a, n), span(b, n));
}

void DSPVec_div2(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double *a = s.a, *b = s.b;
  if (n < 1) return;
  runKernel(
      r, n, [=](int i) { return a[i] / b[i]; },
      [=](int i) { return _mm_div_pd(pairOf(a, i), pairOf(b, i)); }, span(a, n), span(b, n));
}

void DSPVec_abs(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  runKernel(
      r, n, [=](int i) { return std::fabs(a[i]); },
      [=](int i) { return _mm_and_pd(pairOf(a, i), magnitudeBits); }, span(a, n));
}

void DSPVec_sqrt(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  // sqrtsd rather than std::sqrt: the same rounding as the paired sqrtpd, and no errno
  // written for a negative input.
  runKernel(
      r, n, [=](int i) { return _mm_cvtsd_f64(_mm_sqrt_pd(_mm_set_sd(a[i]))); },
      [=](int i) { return _mm_sqrt_pd(pairOf(a, i)); }, span(a, n));
}

void DSPVec_fill0(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  if (n < 1) return;
  if (n > ShortArrayLimit) {
    std::memset(r, 0, std::size_t(n) * sizeof(double));  // all bits zero is +0.0
    return;
  }
  for (int i = 0; i < n; ++i) r[i] = 0.0;
}

void DSPVec_fillc(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  if (n < 1) return;
  const __m128d cc = _mm_set1_pd(c);
  runKernel(
      r, n, [=](int) { return c; }, [=](int) { return cc; });
}

void DSPVec_filld(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  // The paired loop runs only when a lies outside r, so its first value cannot change.
  const __m128d a0 = _mm_set1_pd(a[0]);
  runKernel(
      r, n, [=](int) { return a[0]; }, [=](int) { return a0; }, span(a, 1));
}

void DSPVec_clip(const CDSPVecSchedule& s) noexcept {  // audio thread
  const int n = s.n;
  const double c = s.c;
  double* r = s.r;
  const double* a = s.a;
  if (n < 1) return;
  const __m128d high = _mm_set1_pd(c);
  const __m128d low = _mm_set1_pd(-c);
  // minpd(c, a) is c exactly when c < a, that is a > c; maxpd(-c, x) keeps x unless -c > x.
  runKernel(
      r, n,
      [=](int i) {
        const double below = c < a[i] ? c : a[i];
        return -c > below ? -c : below;
      },
      [=](int i) { return _mm_max_pd(low, _mm_min_pd(high, pairOf(a, i))); }, span(a, n));
}

}  // namespace qen
