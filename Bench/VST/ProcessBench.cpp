// One host block through the VST3 component's process (automation taken, formats set, the
// plug-in's own graph run), with and without one automation queue per block, beside a plain
// copy of the same stereo buffers in the same run. Then small blocks that each carry a change
// of a test-signal parameter (each brings a fresh signal module into service), or of the gain,
// timed one by one for their 99th percentile. Last, blocks of 32 carrying Gain changes (one a
// block, or a point every 8 samples) with no listener of Gain attached (the editor closed) and
// with one (as an open editor's): what the hand-off of a change to the parameter costs. And the
// first block after processing was switched off and edits waited for it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamCollector.h"
#include "CVST3Instance.h"
#include "Core/CUpdateListener.h"
#include "Core/CErrorCode.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using qen::CHostProcessData;
using qen::CVST3Instance;

/// Host parameter 2 ("Duratn"): its queue moves the event length the graph works with.
constexpr ParamID AutomatedParameter = 2;
/// Host parameter 4 ("Gain"): it changes only what an event sounds like.
constexpr ParamID GainParameter = 4;

double threadSeconds() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

void processBlocks(benchmark::State& state, bool withAutomation) {
  const int32 frames = int32(state.range(0));
  CVST3Instance instance(frames);
  if (!instance.ready) {
    state.SkipWithError("the VST3 component could not be built");
    return;
  }
  int block = 0;
  for (auto _ : state) {
    instance.changes.clear();
    if (withAutomation) {
      // A short ramp, so each block's queue holds a few points to spread over the block.
      const double base = 0.3 + 0.1 * double(block++ % 4);
      for (int32 p = 0; p < 4; ++p)
        instance.changes.addPoint(AutomatedParameter, p * (frames / 4), base + 0.01 * p);
      instance.block.setParameterChanges(&instance.changes, nullptr);
    } else {
      instance.block.setParameterChanges(nullptr, nullptr);
    }
    instance.wrapper->process(instance.block.getData());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

void BM_VST3ProcessWithoutAutomation(benchmark::State& state) { processBlocks(state, false); }
void BM_VST3ProcessWithOneAutomationQueue(benchmark::State& state) { processBlocks(state, true); }

// The reference: the same stereo buffers copied from input to output.
void BM_PlainCopyOfTheBlock(benchmark::State& state) {
  const int32 frames = int32(state.range(0));
  CHostProcessData block;
  if (qen::isError(block.prepare(ProcessSetup{kRealtime, kSample64, frames, 44100.0}, {2}, {2}))) {
    state.SkipWithError("no buffers");
    return;
  }
  for (auto _ : state) {
    for (int32 c = 0; c < 2; ++c)
      std::memcpy(block.getChannel64(kOutput, 0, c), block.getChannel64(kInput, 0, c), std::size_t(frames) * sizeof(double));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

/// The most a block carrying a change may take at the 99th percentile.
constexpr double ChangeBlockGoalSeconds = 10e-6;

void blockCarryingAChange(benchmark::State& state, ParamID parameter) {
  const int32 frames = int32(state.range(0));
  CVST3Instance instance(frames);
  if (!instance.ready) {
    state.SkipWithError("the VST3 component could not be built");
    return;
  }
  // Wall time, and the thread's CPU time, which a loaded machine's preemptions leave out.
  std::vector<double> seconds, cpuSeconds;
  seconds.reserve(1 << 16);
  cpuSeconds.reserve(1 << 16);
  int block = 0;
  for (auto _ : state) {
    instance.changes.clear();
    instance.changes.addPoint(parameter, 0, 0.3 + 0.1 * double(block++ % 4));
    instance.block.setParameterChanges(&instance.changes, nullptr);
    const double cpuStart = threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    instance.wrapper->process(instance.block.getData());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuElapsed = threadSeconds() - cpuStart;
    benchmark::ClobberMemory();
    state.SetIterationTime(elapsed);
    if (seconds.size() < seconds.capacity()) {
      seconds.push_back(elapsed);
      cpuSeconds.push_back(cpuElapsed);
    }
  }
  if (seconds.empty()) return;
  const auto percentile = [](std::vector<double>& values, std::size_t percent) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * percent / 100)];
  };
  const double p99 = percentile(seconds, 99);
  state.counters["p50_us"] = 1e6 * percentile(seconds, 50);
  state.counters["p99_us"] = 1e6 * p99;
  state.counters["p99_ratio_to_10us_goal"] = p99 / ChangeBlockGoalSeconds;
  state.counters["p99_thread_cpu_us"] = 1e6 * percentile(cpuSeconds, 99);
  state.SetItemsProcessed(state.iterations() * frames);
}

void BM_VST3BlockCarryingAChange(benchmark::State& state) { blockCarryingAChange(state, AutomatedParameter); }
void BM_VST3BlockCarryingAGainChange(benchmark::State& state) { blockCarryingAChange(state, GainParameter); }

/// A listener of one parameter that takes every update and does nothing with it.
class CIdleListener : public qen::CUpdateListener {
 public:
  ~CIdleListener() override { setUpdateNotifier(nullptr, nullptr); }
  void onUpdate(const qen::CUpdateData*) override {}
};

/// Arguments: frames, a point every that many samples (0: one a block, at its start), and
/// whether a listener of Gain is attached.
void BM_VST3GainChangesHandedOff(benchmark::State& state) {
  const int32 frames = int32(state.range(0));
  const int32 every = int32(state.range(1));
  CVST3Instance instance(frames);
  if (!instance.ready) {
    state.SkipWithError("the VST3 component could not be built");
    return;
  }
  CIdleListener listener;
  if (state.range(2)) {
    qen::CAudioExtParam* gain = (*instance.wrapper->getExtParamList())[int(GainParameter)];
    listener.setUpdateNotifier(instance.wrapper->getCollector(), gain->getParam());
  }
  int block = 0;
  for (auto _ : state) {
    instance.changes.clear();
    const double base = 0.3 + 0.1 * double(block++ % 4);
    if (every <= 0) {
      instance.changes.addPoint(GainParameter, 0, base);
    } else {
      for (int32 t = 0, p = 0; t < frames && p < 16; t += every, ++p)
        instance.changes.addPoint(GainParameter, t, base + 0.01 * p);
    }
    instance.block.setParameterChanges(&instance.changes, nullptr);
    const auto start = std::chrono::steady_clock::now();
    instance.wrapper->process(instance.block.getData());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * frames);
}

// Processing switched off (a host's transport stop), Gain edited through the controller as
// many times as the argument, and every other parameter once; processing switched on again:
// the first block, timed alone. However many edits waited, it costs what a block carrying one
// change of each parameter costs (the argument 1).
void BM_VST3FirstBlockAfterEditsWhileStopped(benchmark::State& state) {
  const int edits = int(state.range(0));
  CVST3Instance instance(256);
  if (!instance.ready) {
    state.SkipWithError("the VST3 component could not be built");
    return;
  }
  instance.block.setParameterChanges(nullptr, nullptr);
  int round = 0;
  for (auto _ : state) {
    instance.wrapper->setProcessing(false);
    for (int i = 0; i < edits; ++i) instance.wrapper->setParamNormalized(GainParameter, double((round + i) % 100) / 100.0);
    // Duratn, Freq, Variatn and Signal: Period and Bypass would leave the signal silent.
    for (ParamID id : {ParamID(2), ParamID(3), ParamID(5), ParamID(6)})
      instance.wrapper->setParamNormalized(id, double((round + int(id)) % 10) / 10.0);
    ++round;
    instance.wrapper->setProcessing(true);
    const double start = threadSeconds();
    instance.wrapper->process(instance.block.getData());
    state.SetIterationTime(threadSeconds() - start);
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_VST3GainChangesHandedOff)
    ->ArgNames({"frames", "every", "listener"})
    ->Args({32, 0, 0})
    ->Args({32, 0, 1})
    ->Args({32, 8, 0})
    ->Args({32, 8, 1})
    ->UseManualTime();
BENCHMARK(BM_VST3FirstBlockAfterEditsWhileStopped)->ArgName("edits")->Arg(1)->Arg(1000)->Arg(10000)->UseManualTime();
BENCHMARK(BM_VST3BlockCarryingAChange)->Arg(32)->UseManualTime();
BENCHMARK(BM_VST3BlockCarryingAGainChange)->Arg(32)->Arg(256)->UseManualTime();
BENCHMARK(BM_VST3ProcessWithoutAutomation)->RangeMultiplier(2)->Range(32, 1024)->Arg(1000);
BENCHMARK(BM_VST3ProcessWithOneAutomationQueue)->Arg(256)->Arg(512)->Arg(1000);
BENCHMARK(BM_PlainCopyOfTheBlock)->RangeMultiplier(2)->Range(32, 1024)->Arg(1000);

}  // namespace
