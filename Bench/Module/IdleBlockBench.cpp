// An idle block of the built module in each form (Kadrin.vst3, Kadrin.clap, Kadrin.lv2), loaded
// and called as a host does: the host's audio call whole (the wrapper's entry, the instance's
// audio-call scope, the plug-in's own graph), stereo 32-bit samples, no parameter change, beside
// a plain copy of the same buffers and a block of the reference gain module that follows changes
// in slices of 8 samples as the SDK's gain sample does (ReferenceSlicedGain.vst3, built at -O1 in
// Bench/VST), loaded and called the same way, in the same run. Blocks are timed in runs of 64 (the time
// reported is a run's) and counted only when no test-signal event sounded in the run (the left
// input is silent, so an event shows in the left output).
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CModuleFormInstances.h"

namespace {

using namespace qen::bench;

// The reference: the same stereo buffers copied from input to output, timed alike.
void BM_PlainCopyOfTheBlock(benchmark::State& state) {
  const std::size_t frames = std::size_t(state.range(0));
  std::vector<float> in[2] = {std::vector<float>(frames), std::vector<float>(frames, 0.25f)};
  std::vector<float> out[2] = {std::vector<float>(frames), std::vector<float>(frames)};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < BlocksPerRun; ++b) {
      for (int c = 0; c < 2; ++c) std::memcpy(out[c].data(), in[c].data(), frames * sizeof(float));
      benchmark::ClobberMemory();
    }
    state.SetIterationTime(secondsSince(start));
  }
  state.SetItemsProcessed(state.iterations() * BlocksPerRun * std::int64_t(frames));
}

constexpr CBlockRuns Beside{};
constexpr CBlockRuns OnAudioThread{true, true};
constexpr CBlockRuns Alone{false};

void BM_VST3IdleBlock(benchmark::State& state) { timedBlocks<CVST3FormInstance>(state, Beside); }
void BM_VST3IdleBlockOnAudioThread(benchmark::State& state) { timedBlocks<CVST3FormInstance>(state, OnAudioThread); }
void BM_CLAPIdleBlockOnAudioThread(benchmark::State& state) { timedBlocks<CCLAPFormInstance>(state, OnAudioThread); }
void BM_LV2IdleBlockOnAudioThread(benchmark::State& state) { timedBlocks<CLV2FormInstance>(state, OnAudioThread); }
void BM_ReferenceSlicedGainIdleBlock(benchmark::State& state) { timedBlocks<CReferenceGainInstance>(state, Alone); }
void BM_CLAPIdleBlock(benchmark::State& state) { timedBlocks<CCLAPFormInstance>(state, Beside); }
void BM_LV2IdleBlock(benchmark::State& state) { timedBlocks<CLV2FormInstance>(state, Beside); }

BENCHMARK(BM_VST3IdleBlock)->Arg(32)->Arg(256)->UseManualTime();
BENCHMARK(BM_CLAPIdleBlock)->Arg(32)->Arg(256)->UseManualTime();
BENCHMARK(BM_LV2IdleBlock)->Arg(32)->Arg(256)->UseManualTime();
BENCHMARK(BM_VST3IdleBlockOnAudioThread)->Arg(32)->UseManualTime();
BENCHMARK(BM_CLAPIdleBlockOnAudioThread)->Arg(32)->UseManualTime();
BENCHMARK(BM_LV2IdleBlockOnAudioThread)->Arg(32)->UseManualTime();
BENCHMARK(BM_ReferenceSlicedGainIdleBlock)->Arg(32)->Arg(256)->UseManualTime();
BENCHMARK(BM_PlainCopyOfTheBlock)->Arg(32)->Arg(256)->UseManualTime();

}  // namespace
