// The delay line over 512-sample blocks against a plain copy of the same buffers, measured in
// the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Audio/CDSPContext.h"
#include "Audio/CDSPModDelay.h"

namespace {

using qen::CDSPContext;
using qen::CDSPModDelay;

constexpr int BlockLength = 512;
constexpr int Crossfade = 662;

std::vector<double> testSignal() {
  std::vector<double> signal(BlockLength);
  // A sawtooth with a period of 37 samples, from -0.18 to 0.18; for example, i = 40 gives 3 * 0.01
  // - 0.18 = -0.15.
  for (int i = 0; i < BlockLength; ++i) signal[std::size_t(i)] = (i % 37) * 0.01 - 0.18;
  return signal;
}

// range(0): the delay; range(1): 1 to keep a crossfade running in every block.
void delayProcess(benchmark::State& state) {
  const int samples = int(state.range(0));
  const bool crossfading = state.range(1) != 0;
  CDSPContext context;
  CDSPModDelay delay;
  delay.configure(context.getBlockManager(0), 1024, Crossfade, Crossfade, 0.0, false);
  delay.setOutputTap(samples, 0.5);
  const std::vector<double> in = testSignal();
  std::vector<double> out(BlockLength);
  // Sixteen untimed blocks, 8192 samples, run before timing starts.
  for (int i = 0; i < 16; ++i) delay.process(in.data(), out.data(), BlockLength);  // every chunk made
  delay.setFresh(false);
  // Remembers which of the two taps was set last, so the loop can alternate between them.
  int target = samples;
  for (auto _ : state) {
    // A new tap is set only after the previous crossfade has ended. The tap alternates between the
    // delay and the delay plus 100 samples (1000 and 1100 in the {1000, 1} case), so the timed
    // blocks keep running through crossfades.
    if (crossfading && !delay.getOutputTap().crossfading) {
      target = target == samples ? samples + 100 : samples;
      delay.setOutputTap(target, 0.5);
    }
    delay.process(in.data(), out.data(), BlockLength);
    benchmark::DoNotOptimize(out.data());
  }
  // An item is one sample, so this rate compares directly with the memcpy rate below.
  state.SetItemsProcessed(state.iterations() * BlockLength);
}

void plainCopy(benchmark::State& state) {
  const std::vector<double> in = testSignal();
  std::vector<double> out(BlockLength);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), BlockLength * sizeof(double));
    benchmark::DoNotOptimize(out.data());
    // Makes the copied bytes count as observed, so the compiler cannot drop the memcpy as dead.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BlockLength);
}

BENCHMARK(delayProcess)->Name("DSPModDelay/process")->Args({100, 0})->Args({1000, 0})->Args({1000, 1});
BENCHMARK(plainCopy)->Name("Memcpy/sameBlock");

}  // namespace
