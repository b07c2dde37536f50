// Wave-file sample conversion with dither against a plain conversion without it, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Other/CWaveFile.h"

namespace {

constexpr int Frames = 8192;

std::vector<double> testSignal() {
  std::vector<double> samples(Frames);
  for (int i = 0; i < Frames; ++i) samples[std::size_t(i)] = std::sin(i * 0.01) * 0.8;
  return samples;
}

// One channel of a stereo 16-bit file: dither, rounding, clipping and interleaving...
void waveDitheredConversion(benchmark::State& state) {
  qen::CWaveFile wave;
  wave.channelCount = 2;
  wave.bitsPerSample = 16;
  wave.realBitsPerSample = int(state.range(0));
  wave.blockAlign = 4;
  wave.initDither();
  const std::vector<double> samples = testSignal();
  std::vector<unsigned char> frames(std::size_t(Frames) * 4);
  for (auto _ : state) {
    wave.writeDataToBufInterleaved(0, samples.data(), frames.data(), Frames);
    benchmark::DoNotOptimize(frames.data());
  }
  state.SetItemsProcessed(state.iterations() * Frames);
}

// ...beside a plain rounding of the same samples into the same interleaved places.
void plainRoundingConversion(benchmark::State& state) {
  const std::vector<double> samples = testSignal();
  std::vector<unsigned char> frames(std::size_t(Frames) * 4);
  for (auto _ : state) {
    unsigned char* p = frames.data();
    for (int i = 0; i < Frames; ++i, p += 4) {
      const auto v = std::uint16_t(std::int16_t(std::lrint(samples[std::size_t(i)] * 32767.0)));
      p[0] = (unsigned char)v;
      p[1] = (unsigned char)(v >> 8);
    }
    benchmark::DoNotOptimize(frames.data());
  }
  state.SetItemsProcessed(state.iterations() * Frames);
}

BENCHMARK(waveDitheredConversion)->Arg(16)->Arg(12);
BENCHMARK(plainRoundingConversion);

}  // namespace
