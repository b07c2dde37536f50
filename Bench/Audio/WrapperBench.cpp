// One host block through the plug-in wrapper and the plug-in's own graph (sub-blocks, host
// input, test-signal module, bypass, output copy), idle and during an event, for blocks below,
// at and above the 512-sample sub-block, beside a plain copy of the same buffers in the same
// run. Blocks are timed one by one and counted only in the state their benchmark measures.
// The block-size sweep times, after each block of the plug-in, the same buffers through a
// plain gain loop (what a gain plug-in does with them), and reports the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioWrapper.h"
#include "Core/CErrorCode.h"
#include "Core/CApplication.h"

namespace {

using qen::CObject;

/// A wrapper whose host operations do nothing.
class CBenchWrapper : public qen::CAudioWrapper {
 public:
  void setAutomationValue(int, double) override {}
  void updateProgramDisplay() override {}
  void performBeginParamEdit(int) override {}
  void performEndParamEdit(int) override {}
};

/// The application with the module's tables and one processing instance, stereo 64-bit, whose
/// events come every second and hold 1.5 s without variation, so both states recur often.
struct CKadrinInstance {
  CKadrinInstance() {
    qen::Application = new qen::CApplication;
    if (qen::isError(qen::Application->init())) return;
    wrapper = new CBenchWrapper;
    if (qen::isError(wrapper->init())) return;
    wrapper->postInit();
    wrapper->setInputFormat(2, true, false, 0, false, false);
    wrapper->setOutputFormat(2, true, false);
    wrapper->updateChannelConfig();
    wrapper->startProcessing();
    set("period", 1.0);
    set("duration", 1.5);
    set("variation", 0.0);
  }
  ~CKadrinInstance() {
    delete wrapper;
    qen::Application->release();
    qen::Application = nullptr;
    CObject::SharedObject.reset();
    CObject::Creators.clear();
  }
  void set(const char* name, double value) {
    wrapper->getCollector()
        ->getParam("plugin.modMain.modKadrinModule." + qen::CString(name))
        ->setSingleElement(value, nullptr, nullptr);
  }

  CBenchWrapper* wrapper = nullptr;
};

/// Stereo host buffers: channel 0 silent (so an event shows in its output), channel 1 a ramp.
struct CHostBuffers {
  explicit CHostBuffers(int frames) {
    for (int c = 0; c < 2; ++c) {
      in[c].assign(std::size_t(frames), 0.0);
      out[c].assign(std::size_t(frames), 0.0);
      inPtr[c] = in[c].data();
      outPtr[c] = out[c].data();
    }
    for (int t = 0; t < frames; ++t) in[1][std::size_t(t)] = double(t % 100) / 200.0;
  }
  bool outputHasEvent() const {
    for (double v : out[0])
      if (v != 0.0) return true;
    return false;
  }
  std::vector<double> in[2], out[2];
  void* inPtr[2];
  void* outPtr[2];
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Times one block per iteration, processing untimed blocks until one falls in the wanted state.
void processBlocks(benchmark::State& state, bool duringEvent) {
  CKadrinInstance instance;
  if (!instance.wrapper) {
    state.SkipWithError("the plug-in instance could not be built");
    return;
  }
  const int frames = int(state.range(0));
  CHostBuffers buffers(frames);
  for (auto _ : state) {
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      instance.wrapper->performProcess(buffers.inPtr, buffers.outPtr, frames);
      const double elapsed = secondsSince(start);
      if (buffers.outputHasEvent() == duringEvent) {
        state.SetIterationTime(elapsed);
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

void BM_WrapperBlockIdle(benchmark::State& state) { processBlocks(state, false); }
void BM_WrapperBlockDuringEvent(benchmark::State& state) { processBlocks(state, true); }

// The reference: the same stereo buffers copied from input to output.
void BM_PlainCopyOfTheBlock(benchmark::State& state) {
  const int frames = int(state.range(0));
  CHostBuffers buffers(frames);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < 2; ++c) std::memcpy(buffers.outPtr[c], buffers.inPtr[c], std::size_t(frames) * sizeof(double));
    benchmark::ClobberMemory();
    state.SetIterationTime(secondsSince(start));
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

// The signal during the event (-1: idle blocks); each counted block is followed by a gain
// loop over the same buffers, timed alike.
void processBlocksBesideGainLoop(benchmark::State& state, int signal) {
  CKadrinInstance instance;
  if (!instance.wrapper) {
    state.SkipWithError("the plug-in instance could not be built");
    return;
  }
  const bool duringEvent = signal >= 0;
  if (duringEvent) instance.set("signal", double(signal));
  const int frames = int(state.range(0));
  CHostBuffers buffers(frames);
  double plugin = 0.0, reference = 0.0;
  double gain = 0.5;
  for (auto _ : state) {
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      instance.wrapper->performProcess(buffers.inPtr, buffers.outPtr, frames);
      const double elapsed = secondsSince(start);
      if (buffers.outputHasEvent() != duringEvent) continue;
      state.SetIterationTime(elapsed);
      plugin += elapsed;
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < 2; ++c) {
      const double* in = buffers.in[c].data();
      double* out = buffers.out[c].data();
      for (int t = 0; t < frames; ++t) out[t] = in[t] * gain;
    }
    benchmark::ClobberMemory();
    reference += secondsSince(start);
    gain = 1.0 - gain * 0.5;  // a value the compiler cannot keep out of the loop
  }
  state.counters["ratio_to_gain_loop"] = reference > 0.0 ? plugin / reference : 0.0;
  state.counters["gain_loop_ns"] = 1e9 * reference / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * frames);
}

void BM_WrapperIdleBesideGainLoop(benchmark::State& state) { processBlocksBesideGainLoop(state, -1); }
void BM_WrapperBeepBesideGainLoop(benchmark::State& state) { processBlocksBesideGainLoop(state, 0); }
void BM_WrapperNoiseBesideGainLoop(benchmark::State& state) { processBlocksBesideGainLoop(state, 1); }

BENCHMARK(BM_WrapperIdleBesideGainLoop)->RangeMultiplier(2)->Range(32, 1024)->UseManualTime();
BENCHMARK(BM_WrapperBeepBesideGainLoop)->RangeMultiplier(2)->Range(32, 1024)->UseManualTime();
BENCHMARK(BM_WrapperNoiseBesideGainLoop)->RangeMultiplier(2)->Range(32, 1024)->UseManualTime();
BENCHMARK(BM_WrapperBlockIdle)->Arg(256)->Arg(512)->Arg(1000)->UseManualTime();
BENCHMARK(BM_WrapperBlockDuringEvent)->Arg(256)->Arg(512)->Arg(1000)->UseManualTime();
BENCHMARK(BM_PlainCopyOfTheBlock)->Arg(256)->Arg(512)->Arg(1000)->UseManualTime();

}  // namespace
