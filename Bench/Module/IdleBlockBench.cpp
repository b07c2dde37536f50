// An idle block of the built module in each form (Kadrin.vst3, Kadrin.clap, Kadrin.lv2), loaded
// and called as a host does: the host's audio call whole (the wrapper's entry, the instance's
// audio-call scope, the plug-in's own graph), stereo 32-bit samples, no parameter change, beside
// a plain copy of the same buffers and a block of the reference gain module that follows changes
// in slices of 8 samples as the SDK's gain sample does (ReferenceSlicedGain.vst3, built at -O1 in
// Bench/VST), loaded and called the same way, in the same run. Blocks are timed in runs of 64 (the time
// reported is a run's) and counted only when no test-signal event sounded in the run (the left
// input is silent, so an event shows in the left output).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lv2/core/lv2.h>

#include "CBenchPrivateHome.h"
#include "Core/CString.h"
#include "kadrin-host/CHostCLAPPlugin.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostedPlugin.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr double SampleRate = 44100.0;

/// One started instance of a form with stereo buffers of frames samples: the left input silent,
/// the right one a ramp.
class CFormInstance {
 public:
  virtual ~CFormInstance() = default;
  /// True when the instance was made and started.
  bool ready = false;
  /// One block: the host's audio call. // audio thread
  virtual void process() = 0;
  /// True while the left output holds an event's signal.
  virtual bool outputHasEvent() = 0;

 protected:
  static bool anyNonZero(const float* samples, int frames) {
    for (int t = 0; t < frames; ++t)
      if (samples[t] != 0.0f) return true;
    return false;
  }
  static void fillRamp(float* samples, int frames) {
    for (int t = 0; t < frames; ++t) samples[t] = float(t % 100) / 200.0f;
  }
};

class CVST3FormInstance final : public CFormInstance {
 public:
  CVST3FormInstance(int frames, const char* bundle = KADRIN_BUNDLE) : frames(frames) {
    if (qen::isError(module.load(bundle)) || qen::isError(plugin.open(module, "")) ||
        qen::isError(data.prepare(ProcessSetup{kRealtime, kSample32, frames, SampleRate}, {2}, {2})) ||
        qen::isError(plugin.startProcessing(data.getSetup())))
      return;
    fillRamp(data.getChannel32(kInput, 0, 1), frames);
    ready = true;
  }
  ~CVST3FormInstance() override {
    plugin.stopProcessing();
    plugin.close();
    (void)module.unload();
  }
  void process() override {  // audio thread
    plugin.getProcessor()->process(data.getData());
    data.advance();
  }
  bool outputHasEvent() override { return anyNonZero(data.getChannel32(kOutput, 0, 0), frames); }

 private:
  const int frames;
  qen::CHostModule module;
  qen::CHostedPlugin plugin;
  qen::CHostProcessData data;
};

class CCLAPFormInstance final : public CFormInstance {
 public:
  explicit CCLAPFormInstance(int frames) : frames(frames) {
    if (qen::isError(plugin.open(qen::CString(KADRIN_CLAP_FILE), qen::CString()))) return;
    const clap_plugin_t* p = plugin.getPlugin();
    if (!p || !p->activate(p, SampleRate, 1, std::uint32_t(frames))) return;
    activated = true;
    if (!p->start_processing(p)) return;
    fillRamp(in[1].data(), frames);
    ready = true;
  }
  ~CCLAPFormInstance() override {
    const clap_plugin_t* p = plugin.getPlugin();
    if (ready) p->stop_processing(p);
    if (activated) p->deactivate(p);
  }
  void process() override {  // audio thread
    const clap_plugin_t* p = plugin.getPlugin();
    const clap_process_t block = plugin.blockOf(&input, &output, std::uint32_t(frames), steadyTime, &events.list);
    p->process(p, &block);
    steadyTime += frames;
  }
  bool outputHasEvent() override { return anyNonZero(out[0].data(), frames); }

 private:
  const int frames;
  qen::CHostCLAPPlugin plugin;
  qen::CHostCLAPPlugin::CInputEvents events;
  std::vector<float> in[2] = {std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
  std::vector<float> out[2] = {std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
  float* inChannels[2] = {in[0].data(), in[1].data()};
  float* outChannels[2] = {out[0].data(), out[1].data()};
  clap_audio_buffer_t input{inChannels, nullptr, 2, 0, 0};
  clap_audio_buffer_t output{outChannels, nullptr, 2, 0, 0};
  std::int64_t steadyTime = 0;
  bool activated = false;
};

/// Loaded as an LV2 host loads the module, without features; the controls keep their defaults.
class CLV2FormInstance final : public CFormInstance {
 public:
  // Ports: audio in left and right, out left and right, then the seven controls, then the
  // latency.
  static constexpr std::uint32_t ControlCount = 7;

  explicit CLV2FormInstance(int frames) : frames(frames) {
    library = dlopen((std::string(KADRIN_LV2_BUNDLE) + "/Kadrin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    using Entry = const LV2_Descriptor* (*)(std::uint32_t);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor"));
    descriptor = entry ? entry(0) : nullptr;
    const LV2_Feature* const noFeatures[] = {nullptr};
    if (descriptor) instance = descriptor->instantiate(descriptor, SampleRate, KADRIN_LV2_BUNDLE, noFeatures);
    if (!instance) return;
    for (std::uint32_t port = 0; port < 4; ++port) descriptor->connect_port(instance, port, audio[port].data());
    for (std::uint32_t i = 0; i < ControlCount; ++i) descriptor->connect_port(instance, 4 + i, &controls[i]);
    descriptor->connect_port(instance, 4 + ControlCount, &latency);
    fillRamp(audio[1].data(), frames);
    descriptor->activate(instance);
    ready = true;
  }
  ~CLV2FormInstance() override {
    if (ready) descriptor->deactivate(instance);
    if (instance) descriptor->cleanup(instance);
    if (library) dlclose(library);
  }
  void process() override { descriptor->run(instance, std::uint32_t(frames)); }  // audio thread
  bool outputHasEvent() override { return anyNonZero(audio[2].data(), frames); }

 private:
  const int frames;
  void* library = nullptr;
  const LV2_Descriptor* descriptor = nullptr;
  LV2_Handle instance = nullptr;
  std::vector<float> audio[4] = {std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames)),
                                 std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
  // The enable switch (on), Period, Duratn, Freq, Gain, Variatn, Signal: the plug-in's defaults.
  float controls[ControlCount] = {1.0f, 20.0f, 0.5f, 440.0f, -6.0f, 5.0f, 0.0f};
  float latency = 0.0f;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Blocks timed together, so that reading the clock weighs little beside a short block.
constexpr int BlocksPerRun = 64;

// The reference gain's output follows its input, which the left channel keeps silent: no event.
class CReferenceGainInstance final : public CFormInstance {
 public:
  explicit CReferenceGainInstance(int frames) : instance(frames, REFERENCE_SLICED_GAIN_BUNDLE) { ready = instance.ready; }
  void process() override { instance.process(); }  // audio thread
  bool outputHasEvent() override { return false; }

 private:
  CVST3FormInstance instance;
};
// Times a run of BlocksPerRun blocks per iteration (the time reported is the run's); a run in
// which an event sounded is done again. Beside the reference, a run of its blocks follows each
// counted run, so both see the same load: the median of the runs' ratios is reported. On an
// audio thread: the blocks run on a thread of their own that calls the module for nothing else,
// as a host's audio thread, which has no block-pool slot of its own (the loading thread has one).
template <class Instance, class Reference = CReferenceGainInstance>
void idleBlocks(benchmark::State& state, bool besideReference, bool onAudioThread = false) {
  const qen::CBenchPrivateHome home("kadrin-idle-block-bench");
  const int frames = int(state.range(0));
  Instance instance(frames);
  if (!instance.ready) return state.SkipWithError("the built module could not be started in this form");
  std::unique_ptr<Reference> reference;
  if (besideReference) {
    reference = std::make_unique<Reference>(frames);
    if (!reference->ready) return state.SkipWithError("the reference module could not be started");
  }
  std::vector<double> ratios, seconds, referenceSeconds;
  const auto runs = [&] {
    for (auto _ : state) {
      for (;;) {
        bool event = false;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < BlocksPerRun; ++b) {
          instance.process();
          event = instance.outputHasEvent() || event;
        }
        const double elapsed = secondsSince(start);
        if (event) continue;
        state.SetIterationTime(elapsed);
        if (reference) {
          const auto referenceStart = std::chrono::steady_clock::now();
          for (int b = 0; b < BlocksPerRun; ++b) {
            reference->process();
            event = reference->outputHasEvent() || event;
          }
          const double referenceElapsed = secondsSince(referenceStart);
          benchmark::DoNotOptimize(event);
          seconds.push_back(elapsed);
          referenceSeconds.push_back(referenceElapsed);
          ratios.push_back(elapsed / referenceElapsed);
        }
        break;
      }
    }
  };
  if (onAudioThread)
    std::thread(runs).join();
  else
    runs();
  state.SetItemsProcessed(state.iterations() * BlocksPerRun * frames);
  if (ratios.empty()) return;
  const auto median = [](std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(values.size() / 2), values.end());
    return values[values.size() / 2];
  };
  state.counters["ratio_to_sliced_reference"] = median(ratios);
  state.counters["block_ns"] = 1e9 * median(seconds) / BlocksPerRun;
  state.counters["reference_block_ns"] = 1e9 * median(referenceSeconds) / BlocksPerRun;
}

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

void BM_VST3IdleBlock(benchmark::State& state) { idleBlocks<CVST3FormInstance>(state, true); }
void BM_VST3IdleBlockOnAudioThread(benchmark::State& state) { idleBlocks<CVST3FormInstance>(state, true, true); }
void BM_CLAPIdleBlockOnAudioThread(benchmark::State& state) { idleBlocks<CCLAPFormInstance>(state, true, true); }
void BM_LV2IdleBlockOnAudioThread(benchmark::State& state) { idleBlocks<CLV2FormInstance>(state, true, true); }
void BM_ReferenceSlicedGainIdleBlock(benchmark::State& state) { idleBlocks<CReferenceGainInstance>(state, false); }
void BM_CLAPIdleBlock(benchmark::State& state) { idleBlocks<CCLAPFormInstance>(state, true); }
void BM_LV2IdleBlock(benchmark::State& state) { idleBlocks<CLV2FormInstance>(state, true); }

BENCHMARK(BM_VST3IdleBlock)->Arg(32)->Arg(256)->UseManualTime();
BENCHMARK(BM_CLAPIdleBlock)->Arg(32)->Arg(256)->UseManualTime();
BENCHMARK(BM_LV2IdleBlock)->Arg(32)->Arg(256)->UseManualTime();
BENCHMARK(BM_VST3IdleBlockOnAudioThread)->Arg(32)->UseManualTime();
BENCHMARK(BM_CLAPIdleBlockOnAudioThread)->Arg(32)->UseManualTime();
BENCHMARK(BM_LV2IdleBlockOnAudioThread)->Arg(32)->UseManualTime();
BENCHMARK(BM_ReferenceSlicedGainIdleBlock)->Arg(32)->Arg(256)->UseManualTime();
BENCHMARK(BM_PlainCopyOfTheBlock)->Arg(32)->Arg(256)->UseManualTime();

}  // namespace
