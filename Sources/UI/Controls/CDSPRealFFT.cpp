#include "UI/Controls/CDSPRealFFT.h"

#include <emmintrin.h>

#include <cmath>

namespace qen {

namespace {

// e^(-2πi·k/n) as (re, im), computed in long double so the tables add no rounding of their own.
void storeTwiddle(double* at, long long k, long long n) noexcept {
  const long double angle = -2.0L * 3.141592653589793238462643383279502884L * static_cast<long double>(k) /
                            static_cast<long double>(n);
  at[0] = static_cast<double>(std::cos(angle));
  at[1] = static_cast<double>(std::sin(angle));
}

// w·z for complex numbers held as (re, im) in one register.
inline __m128d multiplyComplex(__m128d w, __m128d z) noexcept {
  const __m128d wRe = _mm_unpacklo_pd(w, w);
  const __m128d wIm = _mm_unpackhi_pd(w, w);
  const __m128d zSwapped = _mm_shuffle_pd(z, z, 1);
  const __m128d negateLow = _mm_set_pd(0.0, -0.0);
  return _mm_add_pd(_mm_mul_pd(wRe, z), _mm_xor_pd(_mm_mul_pd(wIm, zSwapped), negateLow));
}

}  // namespace

CDSPRealFFT::CDSPRealFFT(int order) noexcept : order(order), size(1 << order), scale(1.0 / double(1 << order)) {}

CDSPRealFFT::~CDSPRealFFT() {
  // The rest of the chain is freed in a loop, so a long chain needs no deep recursion.
  CDSPRealFFT* rest = next.detach();
  while (rest) {
    CDSPRealFFT* after = rest->next.detach();
    delete rest;
    rest = after;
  }
}

CDSPRealFFT* CDSPRealFFT::create(int order) noexcept {
  if (order < 0 || order > MaxOrder) return nullptr;
  CPtrKeeper<CDSPRealFFT*> made(new CDSPRealFFT(order));
  if (!made.get() || !made->setUp()) return nullptr;
  return made.detach();
}

bool CDSPRealFFT::setUp() noexcept {
  if (order == 0) return true;  // the identity needs no tables
  const int half = size >> 1;   // points of the complex sequence
  const int passEntries = half - 1;
  const int splitEntries = half / 2 + 1;
  if (!twiddles.allocate(2 * (passEntries + splitEntries)) || !bitReversed.allocate(half) ||
      !work.allocate(2 * half))
    return false;

  double* table = twiddles.getData();
  for (int h = 1; h < half; h <<= 1)
    for (int j = 0; j < h; ++j) storeTwiddle(table + 2 * (h - 1 + j), j, 2 * h);
  splitTwiddles = 2 * passEntries;
  for (int k = 0; k < splitEntries; ++k) storeTwiddle(table + splitTwiddles + 2 * k, k, size);

  const int bits = order - 1;
  for (int i = 0; i < half; ++i) {
    int reversed = 0;
    for (int b = 0; b < bits; ++b) reversed |= ((i >> b) & 1) << (bits - 1 - b);
    bitReversed[i] = reversed;
  }
  return true;
}

void CDSPRealFFT::forward(const double* source, double* destination) noexcept {
  if (order == 0) {
    destination[0] = source[0];
    return;
  }
  // The even samples are the real parts and the odd ones the imaginary parts of a sequence of
  // half the length; it is read in bit-reversed order, so source is free before anything is
  // written to destination.
  const int half = size >> 1;
  double* z = work.getData();
  const std::int32_t* reversed = bitReversed.getData();
  for (int i = 0; i < half; ++i)
    _mm_storeu_pd(z + 2 * i, _mm_loadu_pd(source + 2 * reversed[i]));
  transformHalf();
  splitInto(destination);
}

void CDSPRealFFT::transformHalf() noexcept {
  const int half = size >> 1;
  double* z = work.getData();
  // First pass: every factor is 1.
  for (int i = 0; i + 1 < half; i += 2) {
    const __m128d a = _mm_loadu_pd(z + 2 * i);
    const __m128d b = _mm_loadu_pd(z + 2 * i + 2);
    _mm_storeu_pd(z + 2 * i, _mm_add_pd(a, b));
    _mm_storeu_pd(z + 2 * i + 2, _mm_sub_pd(a, b));
  }
  const double* table = twiddles.getData();
  for (int h = 2; h < half; h <<= 1) {
    const double* factors = table + 2 * (h - 1);
    for (int start = 0; start < half; start += 2 * h) {
      double* lower = z + 2 * start;
      double* upper = lower + 2 * h;
      for (int j = 0; j < h; ++j) {
        const __m128d a = _mm_loadu_pd(lower + 2 * j);
        const __m128d t = multiplyComplex(_mm_loadu_pd(factors + 2 * j), _mm_loadu_pd(upper + 2 * j));
        _mm_storeu_pd(lower + 2 * j, _mm_add_pd(a, t));
        _mm_storeu_pd(upper + 2 * j, _mm_sub_pd(a, t));
      }
    }
  }
}

void CDSPRealFFT::splitInto(double* destination) const noexcept {
  const int half = size >> 1;
  const double* z = work.getData();
  const double* factors = twiddles.getData() + splitTwiddles;
  destination[0] = z[0] + z[1];
  destination[1] = z[0] - z[1];
  // Bins k and half - k come from the same two points: with E the spectrum of the even
  // samples and O that of the odd ones, X[k] = E + w·O and X[half - k] = conj(E - w·O).
  for (int k = 1; 2 * k <= half; ++k) {
    const int m = half - k;
    const double aRe = z[2 * k], aIm = z[2 * k + 1];
    const double bRe = z[2 * m], bIm = z[2 * m + 1];
    const double eRe = 0.5 * (aRe + bRe), eIm = 0.5 * (aIm - bIm);
    const double oRe = 0.5 * (aIm + bIm), oIm = -0.5 * (aRe - bRe);
    const double wRe = factors[2 * k], wIm = factors[2 * k + 1];
    const double tRe = wRe * oRe - wIm * oIm, tIm = wRe * oIm + wIm * oRe;
    destination[2 * k] = eRe + tRe;
    destination[2 * k + 1] = eIm + tIm;
    destination[2 * m] = eRe - tRe;
    destination[2 * m + 1] = tIm - eIm;
  }
}

}  // namespace qen
