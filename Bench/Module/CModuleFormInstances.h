// The built module in each form (Kadrin.vst3, Kadrin.clap, Kadrin.lv2), loaded and called as a
// host does, and the timing of its blocks in runs beside a reference module: shared by the
// module benchmarks of idle blocks and of blocks carrying changes. KADRIN_BENCH_FORMS names a
// folder of another build's forms to measure instead of the build's own.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <lv2/core/lv2.h>

#include "CBenchPrivateHome.h"
#include "Core/CString.h"
#include "kadrin-host/CHostCLAPPlugin.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostedPlugin.h"

namespace qen::bench {

constexpr double SampleRate = 44100.0;

/// A host input's channel that is not silent: a ramp.
inline void fillRamp(float* samples, int frames) {
  for (int t = 0; t < frames; ++t) samples[t] = float(t % 100) / 200.0f;
}

/// A form's path: the build's own (builtPath), or name in the folder KADRIN_BENCH_FORMS names,
/// so that another build's modules (or a byte copy of the same ones, as a control) are measured by
/// the same program.
inline std::string formPath(const char* name, const char* builtPath) {
  const char* folder = std::getenv("KADRIN_BENCH_FORMS");
  return folder ? std::string(folder) + "/" + name : std::string(builtPath);
}

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The Gain parameter's index among the host parameters of the VST3 and CLAP forms: it changes
/// only what an event sounds like.
constexpr std::uint32_t GainParameter = 4;

/// One started instance of a form with stereo buffers of frames samples: the left input silent,
/// the right one a ramp.
class CFormInstance {
 public:
  virtual ~CFormInstance() = default;
  /// True when the instance was made and started.
  bool ready = false;
  /// One block: the host's audio call, with the Gain changes asked for. // audio thread
  virtual void process() = 0;
  /// True while the left output holds an event's signal.
  virtual bool outputHasEvent() = 0;
  /// Makes every following block carry Gain changes as automation plays them: a point every
  /// `every` samples (one at the block's start when 0), values cycling over four blocks so that
  /// each point is a change. False when the form cannot carry them so.
  virtual bool carryGainChanges(int every) {
    changeEvery = every;
    return true;
  }

 protected:
  /// The point spacing asked for by carryGainChanges; negative while blocks carry no changes.
  int changeEvery = -1;
  /// Blocks carrying changes so far.
  int block = 0;
  static bool anyNonZero(const float* samples, int frames) {
    for (int t = 0; t < frames; ++t)
      if (samples[t] != 0.0f) return true;
    return false;
  }
  /// The normalised Gain of a block's point: 0.3-0.6 by block, a hundredth more for each point.
  static double gainPoint(int block, int point) { return 0.3 + 0.1 * double(block % 4) + 0.01 * point; }
  /// The offsets of a block's points: every samples apart, at most 16.
  template <class Add>
  static void forEachPoint(int frames, int every, Add add) {
    if (every <= 0) return add(0, 0);
    for (int t = 0, p = 0; t < frames && p < 16; t += every, ++p) add(t, p);
  }
};

class CVST3FormInstance final : public CFormInstance {
 public:
  explicit CVST3FormInstance(int frames) : CVST3FormInstance(frames, formPath("Kadrin.vst3", KADRIN_BUNDLE)) {}
  CVST3FormInstance(int frames, const std::string& bundle) : frames(frames) {
    if (isError(module.load(bundle.c_str())) || isError(plugin.open(module, "")) ||
        isError(data.prepare(Steinberg::Vst::ProcessSetup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, frames,
                                                          SampleRate},
                             {2}, {2})) ||
        isError(plugin.startProcessing(data.getSetup())))
      return;
    fillRamp(data.getChannel32(Steinberg::Vst::kInput, 0, 1), frames);
    ready = true;
  }
  ~CVST3FormInstance() override {
    plugin.stopProcessing();
    plugin.close();
    (void)module.unload();
  }
  void process() override {  // audio thread
    if (changeEvery >= 0) {
      changes.clear();
      forEachPoint(frames, changeEvery, [&](int t, int p) { changes.addPoint(GainParameter, t, gainPoint(block, p)); });
      data.setParameterChanges(&changes, nullptr);
      ++block;
    }
    plugin.getProcessor()->process(data.getData());
    data.advance();
  }
  bool outputHasEvent() override { return anyNonZero(data.getChannel32(Steinberg::Vst::kOutput, 0, 0), frames); }

 private:
  const int frames;
  CHostModule module;
  CHostedPlugin plugin;
  CHostProcessData data;
  CHostParameterChanges changes{1, 16};
};

class CCLAPFormInstance final : public CFormInstance {
 public:
  explicit CCLAPFormInstance(int frames) : frames(frames) {
    if (isError(plugin.open(CString(formPath("Kadrin.clap", KADRIN_CLAP_FILE).c_str()), CString()))) return;
    const clap_plugin_t* p = plugin.getPlugin();
    if (!p || !p->activate(p, SampleRate, 1, std::uint32_t(frames))) return;
    activated = true;
    if (!p->start_processing(p)) return;
    fillRamp(in[1].data(), frames);
    // The host's event storage, made once as a host's is.
    events.events.reserve(16);
    ready = true;
  }
  ~CCLAPFormInstance() override {
    const clap_plugin_t* p = plugin.getPlugin();
    if (ready) p->stop_processing(p);
    if (activated) p->deactivate(p);
  }
  void process() override {  // audio thread
    if (changeEvery >= 0) {
      events.events.clear();
      forEachPoint(frames, changeEvery,
                   [&](int t, int p) { events.add(std::uint32_t(t), GainParameter, gainPoint(block, p)); });
      ++block;
    }
    const clap_plugin_t* p = plugin.getPlugin();
    const clap_process_t data = plugin.blockOf(&input, &output, std::uint32_t(frames), steadyTime, &events.list);
    p->process(p, &data);
    steadyTime += frames;
  }
  bool outputHasEvent() override { return anyNonZero(out[0].data(), frames); }

 private:
  const int frames;
  CHostCLAPPlugin plugin;
  CHostCLAPPlugin::CInputEvents events;
  std::vector<float> in[2] = {std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
  std::vector<float> out[2] = {std::vector<float>(std::size_t(frames)), std::vector<float>(std::size_t(frames))};
  float* inChannels[2] = {in[0].data(), in[1].data()};
  float* outChannels[2] = {out[0].data(), out[1].data()};
  clap_audio_buffer_t input{inChannels, nullptr, 2, 0, 0};
  clap_audio_buffer_t output{outChannels, nullptr, 2, 0, 0};
  std::int64_t steadyTime = 0;
  bool activated = false;
};

/// Loaded as an LV2 host loads the module, without features; the controls keep their defaults
/// unless Gain changes are asked for.
class CLV2FormInstance final : public CFormInstance {
 public:
  // Ports: audio in left and right, out left and right, then the seven controls, then the
  // latency.
  static constexpr std::uint32_t ControlCount = 7;
  static constexpr std::uint32_t GainControl = 4;

  explicit CLV2FormInstance(int frames) : frames(frames) {
    const std::string bundle = formPath("Kadrin.lv2", KADRIN_LV2_BUNDLE);
    library = dlopen((bundle + "/Kadrin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    using Entry = const LV2_Descriptor* (*)(std::uint32_t);
    const auto entry = reinterpret_cast<Entry>(dlsym(library, "lv2_descriptor"));
    descriptor = entry ? entry(0) : nullptr;
    const LV2_Feature* const noFeatures[] = {nullptr};
    if (descriptor) instance = descriptor->instantiate(descriptor, SampleRate, bundle.c_str(), noFeatures);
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
  void process() override {  // audio thread
    // A control port holds one value a block: -12 to -6 dB by block.
    if (changeEvery == 0) controls[GainControl] = -12.0f + 2.0f * float(block++ % 4);
    descriptor->run(instance, std::uint32_t(frames));
  }
  bool outputHasEvent() override { return anyNonZero(audio[2].data(), frames); }
  bool carryGainChanges(int every) override { return every <= 0 && CFormInstance::carryGainChanges(0); }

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

/// Blocks timed together, so that reading the clock weighs little beside a short block.
constexpr int BlocksPerRun = 64;

// The reference gain's output follows its input, which the left channel keeps silent: no event.
class CReferenceGainInstance final : public CFormInstance {
 public:
  explicit CReferenceGainInstance(int frames) : instance(frames, REFERENCE_SLICED_GAIN_BUNDLE) { ready = instance.ready; }
  void process() override { instance.process(); }  // audio thread
  bool outputHasEvent() override { return false; }
  bool carryGainChanges(int) override { return false; }

 private:
  CVST3FormInstance instance;
};

/// How the blocks of timedBlocks run.
struct CBlockRuns {
  /// Beside the reference gain module's idle blocks, which measure the machine's load.
  bool besideReference = true;
  /// On a thread of its own that calls the module for nothing else, as a host's audio thread,
  /// which has no block-pool slot of its own (the loading thread has one).
  bool onAudioThread = false;
  /// Each block carries Gain changes, a point every so many samples (0: one at its start);
  /// none when negative.
  int gainChangeEvery = -1;
};

// Times a run of BlocksPerRun blocks per iteration (the time reported is the run's); a run in
// which an event sounded is done again. Beside the reference, a run of its blocks follows each
// counted run, so both see the same load: the median of the runs' ratios is reported.
template <class Instance, class Reference = CReferenceGainInstance>
void timedBlocks(benchmark::State& state, const CBlockRuns& how) {
  const CBenchPrivateHome home("kadrin-module-block-bench");
  const int frames = int(state.range(0));
  Instance instance(frames);
  if (!instance.ready) return state.SkipWithError("the built module could not be started in this form");
  if (how.gainChangeEvery >= 0 && !instance.carryGainChanges(how.gainChangeEvery))
    return state.SkipWithError("this form cannot carry such changes");
  std::unique_ptr<Reference> reference;
  if (how.besideReference) {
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
  if (how.onAudioThread)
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

}  // namespace qen::bench
