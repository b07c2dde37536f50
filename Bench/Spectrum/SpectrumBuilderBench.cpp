// Building a 400-point display curve from a 2049-bin sum (a 4096-point transform), without
// smoothing and with smoothing modes 4 and 8, beside a plain conversion of the same 2049
// magnitudes to dB, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "UI/Controls/CLevelDB.h"
#include "UI/Controls/CSpectrumBuilder.h"

namespace {

constexpr int BinCount = 2049;

double magnitudeAt(int k) { return 1.0 / (1.0 + 0.01 * k) + 0.2 * std::fabs(std::sin(0.05 * k)); }

void BM_SpectrumBuild(benchmark::State& state) {
  qen::CSpectrumBuilder builder;
  qen::CAudioVizDataSpectrum& channel = builder.channelSpectra.add();
  (void)channel.setValueCount(BinCount);
  for (int k = 0; k < BinCount; ++k) channel.values[k] = magnitudeAt(k);
  channel.sampleRate = 48000.0;
  channel.fftSize = 4096;
  builder.channelActive.add(true);
  builder.smoothing = int(state.range(0));
  builder.minFreq = 20.0;
  builder.maxFreq = 20000.0;
  builder.pointCount = 400;
  builder.minLevel = -120.0;
  builder.maxLevel = 12.0;
  builder.topY = 0.0;
  builder.bottomY = 300.0;
  for (auto _ : state) {
    builder.buildSpectrum(true, true);
    benchmark::DoNotOptimize(builder.points.getData());
  }
}
BENCHMARK(BM_SpectrumBuild)->Arg(0)->Arg(4)->Arg(8);

void BM_MagnitudesToDecibels(benchmark::State& state) {
  std::vector<double> magnitudes(BinCount), levels(BinCount);
  for (int k = 0; k < BinCount; ++k) magnitudes[std::size_t(k)] = magnitudeAt(k);
  for (auto _ : state) {
    for (int k = 0; k < BinCount; ++k)
      levels[std::size_t(k)] = qen::CLevelDB::fromMagnitude(magnitudes[std::size_t(k)]);
    benchmark::DoNotOptimize(levels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MagnitudesToDecibels);

}  // namespace
