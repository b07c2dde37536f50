// The real FFT of 2^10 to 2^16 samples beside an FFTW real-to-complex plan of the same size,
// and taking and returning a pooled FFT object beside a bare lock and unlock of a mutex, in
// the same run.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/CPtrKeeper.h"
#include "Core/CSyncObject.h"
#include "UI/Controls/CDSPRealFFT.h"
#include "UI/Controls/CDSPRealFFTKeeper.h"

namespace {

std::vector<double> testSignal(int n) {
  std::vector<double> x(std::size_t(n), 0.0);
  for (int i = 0; i < n; ++i) x[std::size_t(i)] = std::sin(0.01 * i) + 0.3 * std::cos(0.7 * i);
  return x;
}

void BM_RealFFT(benchmark::State& state) {
  const int order = int(state.range(0));
  qen::CPtrKeeper<qen::CDSPRealFFT*> fft(qen::CDSPRealFFT::create(order));
  const std::vector<double> signal = testSignal(1 << order);
  std::vector<double> data(signal.size());
  for (auto _ : state) {
    fft->forward(signal.data(), data.data());
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(signal.size()));
}
BENCHMARK(BM_RealFFT)->DenseRange(10, 16, 1);

void BM_FFTWRealToComplex(benchmark::State& state) {
  const int n = 1 << int(state.range(0));
  double* in = fftw_alloc_real(std::size_t(n));
  fftw_complex* out = fftw_alloc_complex(std::size_t(n / 2 + 1));
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
  const std::vector<double> signal = testSignal(n);
  for (auto _ : state) {
    std::copy(signal.begin(), signal.end(), in);  // as the transform above reads its source
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(n));
  fftw_destroy_plan(plan);
  fftw_free(out);
  fftw_free(in);
}
BENCHMARK(BM_FFTWRealToComplex)->DenseRange(10, 16, 1);

void BM_PoolAcquireAndReturn(benchmark::State& state) {
  { qen::CDSPRealFFTKeeper warm(qen::CDSPRealFFTKeeper::acquire(12)); }
  for (auto _ : state) {
    qen::CDSPRealFFTKeeper keeper(qen::CDSPRealFFTKeeper::acquire(12));
    benchmark::DoNotOptimize(keeper.get());
  }
}
BENCHMARK(BM_PoolAcquireAndReturn);

void BM_MutexLockAndUnlock(benchmark::State& state) {
  qen::CSyncObject mutex;
  for (auto _ : state) {
    mutex.acquire();
    benchmark::ClobberMemory();
    mutex.release();
  }
}
BENCHMARK(BM_MutexLockAndUnlock);

}  // namespace
