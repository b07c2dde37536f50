// A host that stops processing and starts it again (a transport stop and play, without a
// deactivation): VST3's setProcessing(false) and (true), CLAP's stop_processing and
// start_processing, LV2's deactivate and activate. Whatever the test signal was doing at the
// stop (nothing yet, its attack, its hold or its fade-out), the blocks after the restart are a
// fresh instance's, sample for sample: nothing of the cut-off event fades out, and the period
// counts from the restart.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <lv2/core/lv2.h>

#include "Core/StreamTestSupport.h"
#include "kadrin-host/CHostCLAPPlugin.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostProcessData.h"
#include "kadrin-host/CHostedPlugin.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

constexpr int Frames = 256;
constexpr double Rate = 48000.0;
// Two seconds: the first event (one period, 1 s, after the start) and the silence after it.
constexpr int CompareBlocks = int(2 * Rate) / Frames;

// The host's input: a ramp that repeats every 64 samples, the same in every block.
float inputSample(int frame, int channel) { return (channel ? -0.125f : 0.25f) * float(frame % 64 - 32) / 32.0f; }

/// One instance of a form, with Period 1 s, Duratn 0.5 s, Gain 0 dB, Signal Beep and no
/// variation, so that two instances sound alike.
class CRestartedInstance {
 public:
  virtual ~CRestartedInstance() = default;
  /// Activation and the start of processing.
  virtual bool start() = 0;
  /// The host's stop of processing, the instance staying active where the form has that.
  virtual void stop() = 0;
  /// The host's start of processing after a stop.
  virtual void restart() = 0;
  /// One block of stereo input and output.
  virtual void process(const float* const* in, float* const* out) = 0;
  /// Deactivation at the end.
  virtual void finish() = 0;

  /// Both channels of blocks blocks, interleaved block by block.
  std::vector<float> render(int blocks) {
    std::array<std::vector<float>, 2> in{std::vector<float>(Frames), std::vector<float>(Frames)};
    std::array<std::vector<float>, 2> out{std::vector<float>(Frames), std::vector<float>(Frames)};
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < Frames; ++k) in[std::size_t(c)][std::size_t(k)] = inputSample(k, c);
    const float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    std::vector<float> rendered;
    rendered.reserve(std::size_t(blocks) * Frames * 2);
    for (int b = 0; b < blocks; ++b) {
      process(ins, outs);
      for (int c = 0; c < 2; ++c) rendered.insert(rendered.end(), out[std::size_t(c)].begin(), out[std::size_t(c)].end());
    }
    return rendered;
  }
};

class CVST3Restarted final : public CRestartedInstance {
 public:
  CVST3Restarted() {
    EXPECT_EQ(messageOf(module.load(CString(KADRIN_BUNDLE))), "<success>");
    EXPECT_EQ(messageOf(plugin.open(module, "")), "<success>");
    for (const auto& [name, text] : {std::pair{"Period", "1 s"}, {"Duratn", "0.5 s"}, {"Gain", "0 dB"},
                                     {"Signal", "Beep"}, {"Variatn", "0 %"}}) {
      ParameterInfo info{};
      EXPECT_EQ(messageOf(plugin.findParameter(name, info)), "<success>") << name;
      EXPECT_EQ(messageOf(plugin.setParameterText(info.id, text)), "<success>") << name;
    }
    EXPECT_EQ(messageOf(data.prepare(ProcessSetup{kRealtime, kSample32, Frames, Rate}, {2}, {2})), "<success>");
  }
  ~CVST3Restarted() override { plugin.close(); }
  bool start() override { return !isError(plugin.startProcessing(data.getSetup())); }
  void stop() override { plugin.getProcessor()->setProcessing(false); }
  void restart() override { plugin.getProcessor()->setProcessing(true); }
  void process(const float* const* in, float* const* out) override {
    for (int c = 0; c < 2; ++c) {
      std::copy(in[c], in[c] + Frames, data.getChannel32(kInput, 0, c));
    }
    plugin.getProcessor()->process(data.getData());
    for (int c = 0; c < 2; ++c) {
      const Sample32* samples = data.getChannel32(kOutput, 0, c);
      std::copy(samples, samples + Frames, out[c]);
    }
    data.advance();
  }
  void finish() override { plugin.stopProcessing(); }

 private:
  CHostModule module;
  CHostedPlugin plugin;
  CHostProcessData data;
};

class CCLAPRestarted final : public CRestartedInstance {
 public:
  CCLAPRestarted() {
    EXPECT_EQ(messageOf(plugin.open(CString(KADRIN_CLAP_FILE), CString())), "<success>");
    for (const auto& [name, text] : {std::pair{"Period", "1 s"}, {"Duratn", "0.5 s"}, {"Gain", "0 dB"},
                                     {"Signal", "Beep"}, {"Variatn", "0 %"}}) {
      int control = -1;
      double value = 0.0;
      EXPECT_EQ(messageOf(plugin.findControl(name, control)), "<success>") << name;
      EXPECT_EQ(messageOf(plugin.plainOfText(control, name, text, value)), "<success>") << name;
      plugin.setValue(control, value);
    }
    plugin.applyValues();
  }
  bool start() override {
    const clap_plugin_t* p = plugin.getPlugin();
    return p && p->activate(p, Rate, 1, Frames) && p->start_processing(p);
  }
  void stop() override { plugin.getPlugin()->stop_processing(plugin.getPlugin()); }
  void restart() override { EXPECT_TRUE(plugin.getPlugin()->start_processing(plugin.getPlugin())); }
  void process(const float* const* in, float* const* out) override {
    for (int c = 0; c < 2; ++c) std::copy(in[c], in[c] + Frames, out[c]);
    float* channels[2] = {out[0], out[1]};
    clap_audio_buffer_t buffer{channels, nullptr, 2, 0, 0};
    const clap_process_t block = plugin.blockOf(&buffer, &buffer, Frames, steadyTime, &events.list);
    steadyTime += Frames;
    plugin.getPlugin()->process(plugin.getPlugin(), &block);
  }
  void finish() override {
    stop();
    plugin.getPlugin()->deactivate(plugin.getPlugin());
  }

 private:
  CHostCLAPPlugin plugin;
  CHostCLAPPlugin::CInputEvents events;
  std::int64_t steadyTime = 0;
};

class CLV2Restarted final : public CRestartedInstance {
 public:
  // Ports: audio in left and right, out left and right, then the controls enabled (Bypass
  // inverted), Period, Duratn, Freq, Gain, Variatn and Signal, then the latency.
  static constexpr std::uint32_t FirstControl = 4;

  CLV2Restarted() {
    const std::string file = std::string(KADRIN_LV2_BUNDLE) + "/Kadrin.so";
    library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    using PluginEntry = const LV2_Descriptor* (*)(std::uint32_t);
    const auto entry = reinterpret_cast<PluginEntry>(dlsym(library, "lv2_descriptor"));
    descriptor = entry ? entry(0) : nullptr;
    const LV2_Feature* const noFeatures[] = {nullptr};
    if (descriptor) instance = descriptor->instantiate(descriptor, Rate, KADRIN_LV2_BUNDLE, noFeatures);
    EXPECT_TRUE(instance);
    if (!instance) return;
    for (std::uint32_t port = 0; port < 4; ++port) descriptor->connect_port(instance, port, audio[port].data());
    for (std::uint32_t i = 0; i < controls.size(); ++i) descriptor->connect_port(instance, FirstControl + i, &controls[i]);
    descriptor->connect_port(instance, FirstControl + std::uint32_t(controls.size()), &latency);
  }
  ~CLV2Restarted() override {
    if (instance) descriptor->cleanup(instance);
    if (library) dlclose(library);
  }
  bool start() override {
    if (!instance) return false;
    descriptor->activate(instance);
    return true;
  }
  void stop() override { descriptor->deactivate(instance); }
  void restart() override { descriptor->activate(instance); }
  void process(const float* const* in, float* const* out) override {
    for (int c = 0; c < 2; ++c) std::copy(in[c], in[c] + Frames, audio[std::size_t(c)].begin());
    descriptor->run(instance, Frames);
    for (int c = 0; c < 2; ++c) std::copy(audio[std::size_t(c) + 2].begin(), audio[std::size_t(c) + 2].end(), out[c]);
  }
  void finish() override { descriptor->deactivate(instance); }

 private:
  void* library = nullptr;
  const LV2_Descriptor* descriptor = nullptr;
  LV2_Handle instance = nullptr;
  std::array<std::vector<float>, 4> audio{std::vector<float>(Frames), std::vector<float>(Frames),
                                          std::vector<float>(Frames), std::vector<float>(Frames)};
  // Enabled, Period 1 s, Duratn 0.5 s, Freq 1 kHz, Gain 0 dB, Variatn 0 %, Signal Beep.
  std::array<float, 7> controls{1.0f, 1.0f, 0.5f, 1000.0f, 0.0f, 0.0f, 0.0f};
  float latency = 0.0f;
};

enum class CForm { VST3, CLAP, LV2 };

std::unique_ptr<CRestartedInstance> makeInstance(CForm form) {
  switch (form) {
    case CForm::VST3:
      return std::make_unique<CVST3Restarted>();
    case CForm::CLAP:
      return std::make_unique<CCLAPRestarted>();
    case CForm::LV2:
      return std::make_unique<CLV2Restarted>();
  }
  return nullptr;
}

// The first and last frame (of the left channel) where the output leaves the input by more than
// 1e-4, or -1.
std::pair<int, int> eventSpan(const std::vector<float>& rendered) {
  int first = -1, last = -1;
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    const int block = int(i / (2 * Frames)), offset = int(i % (2 * Frames));
    if (offset >= Frames) continue;
    if (std::fabs(rendered[i] - inputSample(offset, 0)) <= 1e-4f) continue;
    const int frame = block * Frames + offset;
    if (first < 0) first = frame;
    last = frame;
  }
  return {first, last};
}

class KadrinRestart : public ::testing::TestWithParam<CForm> {};

TEST_P(KadrinRestart, ProcessingStoppedAndStartedAgainSoundsAsAFreshInstanceWhereverTheEventWas) {
  const std::unique_ptr<CRestartedInstance> fresh = makeInstance(GetParam());
  ASSERT_TRUE(fresh->start());
  const std::vector<float> want = fresh->render(CompareBlocks);
  fresh->finish();
  const auto [onset, end] = eventSpan(want);
  ASSERT_GT(onset, 0) << "a fresh instance sounds its first event within 2 s";
  ASSERT_GT(end, onset + int(0.1 * Rate));

  // Blocks before the stop, at points of the first event's life.
  const struct {
    const char* what;
    int blocks;
  } stops[] = {
      {"before any event", onset / 2 / Frames},
      {"in the attack", (onset + int(0.010 * Rate)) / Frames},
      {"in the hold", (onset + end) / 2 / Frames},
      {"in the fade-out", (end - int(0.010 * Rate)) / Frames},
  };
  for (const auto& stop : stops) {
    const std::unique_ptr<CRestartedInstance> instance = makeInstance(GetParam());
    ASSERT_TRUE(instance->start());
    instance->render(stop.blocks);
    instance->stop();
    instance->restart();
    const std::vector<float> after = instance->render(CompareBlocks);
    instance->finish();
    ASSERT_EQ(after.size(), want.size());
    std::size_t firstDifference = want.size();
    double largest = 0.0;
    for (std::size_t i = 0; i < want.size(); ++i) {
      const double difference = std::fabs(double(after[i]) - double(want[i]));
      if (difference > 1e-6 && firstDifference == want.size()) firstDifference = i;
      largest = std::max(largest, difference);
    }
    EXPECT_LE(largest, 1e-6) << stop.what << " (stopped after " << stop.blocks << " blocks): first difference at "
                             << firstDifference / (2 * Frames) * Frames + firstDifference % Frames
                             << ", event after the restart " << eventSpan(after).first << " to "
                             << eventSpan(after).second << ", a fresh instance's " << onset << " to " << end;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, KadrinRestart, ::testing::Values(CForm::VST3, CForm::CLAP, CForm::LV2),
                         [](const ::testing::TestParamInfo<CForm>& info) {
                           return std::string(info.param == CForm::VST3   ? "VST3"
                                              : info.param == CForm::CLAP ? "CLAP"
                                                                          : "LV2");
                         });

}  // namespace
}  // namespace qen::test
