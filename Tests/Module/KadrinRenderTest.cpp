// Kadrin.vst3 rendered through the hosting library as the command-line host renders it: with
// no variation every event is exact, so block sizes and sample sizes give the same output,
// automation takes effect at its sample, state moves between instances, and instances keep
// working side by side and after being initialised again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Audio/CAudioPreset.h"
#include "Core/ScratchFiles.h"
#include "Core/StreamTestSupport.h"
#include "PresetBlock.h"
#include "kadrin-host/CHostModule.h"
#include "kadrin-host/CHostRenderer.h"
#include "kadrin-host/CHostText.h"
#include "kadrin-host/CHostedPlugin.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

using Channels = std::vector<std::vector<double>>;

constexpr double Rate = 44100.0;
// With a period of 1 s, a duration of 0.1 s and no variation: the first event starts after one
// period, lasts two 30 ms fades and the hold, and the next follows one period after its end.
// Processing starts with one sample of its own (the instance's start), so the period counts
// from a frame before the render's first: the first event starts at frame 44099. Its first
// frame is still the input (the fade stands at its start), so it shows from frame 44100 on.
constexpr long long FirstEvent = 44100;
constexpr long long Fade = 1323;                        // R(0.03 x fs)
constexpr long long EventLength = 2 * Fade + 4410;      // fades and R(0.1 x fs)
constexpr long long SecondEvent = FirstEvent + EventLength + 44100;
constexpr long long Crossfade = 662;                    // R(0.015 x fs)
constexpr long long RenderLength = SecondEvent + EventLength + 500;

// A sample in the hold of the first event, inside a 512-sample block, at its offset 123.
constexpr long long InHold = 90 * 512 + 123;
static_assert(InHold > FirstEvent + Fade && InHold + Crossfade < FirstEvent + EventLength - Fade);

// Stereo input of length frames: a sine on the left, a slower one on the right.
Channels testInput(long long length = RenderLength) {
  Channels input(2, std::vector<double>(static_cast<std::size_t>(length)));
  for (long long i = 0; i < length; ++i) {
    input[0][i] = 0.25 * std::sin(0.031 * double(i));
    input[1][i] = 0.5 * std::sin(0.0047 * double(i)) - 0.125;
  }
  return input;
}

const Channels& input() {
  static const Channels channels = testInput();
  return channels;
}

ParamID idOf(const CHostedPlugin& plugin, const char* name) {
  ParameterInfo info{};
  EXPECT_EQ(messageOf(plugin.findParameter(name, info)), "<success>");
  return info.id;
}

// Opens an instance and gives it exact events of the signal ("Beep", "Noise" or "Mute").
void openExact(CHostedPlugin& plugin, const CHostModule& module, const char* signal) {
  ASSERT_EQ(messageOf(plugin.open(module, "")), "<success>");
  ASSERT_TRUE(plugin.isSingleComponent());
  for (const auto& [name, text] : {std::pair<const char*, const char*>{"Period", "1"}, {"Duratn", "0.1"},
                                   {"Variatn", "0"}, {"Signal", signal}})
    ASSERT_EQ(messageOf(plugin.setParameterText(idOf(plugin, name), text)), "<success>") << name;
}

// Renders the test input through an open instance; latency and tail read 0.
Channels render(CHostedPlugin& plugin, Steinberg::int32 sampleSize, Steinberg::int32 blockSize,
                const std::vector<CHostAutomationPoint>& points = {}) {
  CHostRenderSettings settings;
  settings.sampleSize = sampleSize;
  settings.blockSize = blockSize;
  settings.sampleRate = Rate;
  CHostRenderer renderer;
  Channels output;
  EXPECT_EQ(messageOf(renderer.render(plugin, settings, input(), points, output)), "<success>");
  EXPECT_EQ(renderer.getLatencySamples(), 0u);
  EXPECT_EQ(renderer.getTailSamples(), 0);
  return output;
}

// Renders the test input through a new instance with exact events.
Channels renderExact(const CHostModule& module, const char* signal, Steinberg::int32 sampleSize,
                     Steinberg::int32 blockSize, const std::vector<CHostAutomationPoint>& points = {}) {
  CHostedPlugin plugin;
  openExact(plugin, module, signal);
  return plugin.isOpen() ? render(plugin, sampleSize, blockSize, points) : Channels();
}

// The first frame from which a and b differ by more than tolerance in a channel, or -1.
long long firstDifference(const Channels& a, const Channels& b, double tolerance = 0.0, long long from = 0) {
  if (a.size() != b.size()) return 0;
  for (long long i = from; i < RenderLength; ++i)
    for (std::size_t c = 0; c < a.size(); ++c)
      if (a[c].size() != std::size_t(RenderLength) || b[c].size() != std::size_t(RenderLength) ||
          std::fabs(a[c][i] - b[c][i]) > tolerance)
        return i;
  return -1;
}

// Where the events of output lie: the first frame of each run that differs from the input
// (the test input unless given) by more than tolerance, a run ending where the output follows
// the input again for more than 100 frames.
std::vector<long long> eventStarts(const Channels& output, const Channels& in = input(), double tolerance = 0.0) {
  std::vector<long long> starts;
  long long lastDifferent = -1000;
  const long long length = output.empty() ? 0 : static_cast<long long>(output[0].size());
  for (long long i = 0; i < length; ++i) {
    bool different = false;
    for (std::size_t c = 0; c < output.size(); ++c)
      different = different || std::fabs(output[c][i] - in[c][i]) > tolerance;
    if (!different) continue;
    if (i - lastDifferent > 100) starts.push_back(i);
    lastDifferent = i;
  }
  return starts;
}

TEST(KadrinRender, EveryBlockSizeAndSampleSizeGiveTheSameOutput) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
  for (const char* signal : {"Beep", "Mute"}) {
    SCOPED_TRACE(signal);
    const Channels reference = renderExact(module, signal, kSample64, 512);
    EXPECT_EQ(eventStarts(reference), (std::vector<long long>{FirstEvent, SecondEvent}));
    for (const Steinberg::int32 blockSize : {1, 3, 64, 511, 513, 1000, 4096}) {
      SCOPED_TRACE(blockSize);
      const Channels output = renderExact(module, signal, kSample64, blockSize);
      EXPECT_EQ(firstDifference(output, reference), -1);
    }
    for (const Steinberg::int32 blockSize : {1, 512, 4096}) {
      SCOPED_TRACE(testing::Message() << "32-bit, block size " << blockSize);
      const Channels output = renderExact(module, signal, kSample32, blockSize);
      EXPECT_EQ(firstDifference(output, reference, 1e-6), -1) << "within float rounding";
    }
  }
}

// Values set before processing starts, one by one or by a state as a host loads a session,
// take effect at the start whatever the host's rate: the first event comes one period (1 s)
// after it, as at 44.1 kHz, not one default period later.
TEST(KadrinRender, TheFirstEventComesOnePeriodAfterTheStartAtEverySampleRate) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
  double firstAt44k = 0.0;
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    const Channels in = testInput(std::llround(1.5 * rate));
    CHostRenderSettings settings;
    settings.sampleSize = kSample64;
    settings.sampleRate = rate;
    CHostedPlugin plugin, restored;
    openExact(plugin, module, "Beep");
    std::string state;
    ASSERT_EQ(messageOf(plugin.getState(state)), "<success>");
    ASSERT_EQ(messageOf(restored.open(module, "")), "<success>");
    ASSERT_EQ(messageOf(restored.setState(state)), "<success>");
    CHostRenderer renderer;
    Channels output, fromState;
    ASSERT_EQ(messageOf(renderer.render(plugin, settings, in, {}, output)), "<success>");
    ASSERT_EQ(messageOf(renderer.render(restored, settings, in, {}, fromState)), "<success>");
    EXPECT_TRUE(fromState == output);
    const std::vector<long long> starts = eventStarts(output, in);
    ASSERT_EQ(starts.size(), 1u);
    // As at 44.1 kHz, the event starts a frame before the period ends and shows a frame later.
    EXPECT_EQ(starts[0], std::llround(rate));
    const double seconds = double(starts[0]) / rate;
    if (rate == 44100.0) firstAt44k = seconds;
    EXPECT_NEAR(seconds, firstAt44k, 1.0 / rate);
  }
}

// The normalised value the instance reads from text.
ParamValue normalisedOf(const CHostedPlugin& plugin, ParamID id, const char* text) {
  TChar hostText[128];
  CHostText::toHost(text, hostText, 128);
  ParamValue value = -1.0;
  EXPECT_EQ(plugin.getController()->getParamValueByString(id, hostText, value), kResultOk) << text;
  return value;
}

// Hosts send the session's values as changes at offset 0 of the first block after activation.
// Whatever the parameter, such a change restarts the period from the values then in force: the
// first event starts one (new) period after it and shows a frame later. Without the restart the
// period would run on from the activation's own sample, a frame earlier, and a new period
// would not count at all. Also after processing stopped and started again at another rate.
TEST(KadrinRender, AChangeAtTheStartOfTheFirstBlockRestartsThePeriod) {
  struct Change {
    const char* name;
    const char* before;  // the value set before processing, where it differs from openExact's
    const char* after;
    double period;       // the period in force after the change, in seconds
  };
  const Change changes[] = {{"Signal", nullptr, "Mute", 1.0}, {"Period", "2", "1", 1.0},
                            {"Duratn", nullptr, "0.2", 1.0},  {"Freq", nullptr, "1000", 1.0},
                            {"Gain", nullptr, "-20", 1.0},    {"Variatn", "10", "0", 1.0}};
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
  for (const Change& change : changes) {
    for (const bool restarted : {false, true}) {
      SCOPED_TRACE(testing::Message() << change.name << (restarted ? ", restarted at 48 kHz" : ""));
      CHostedPlugin plugin;
      openExact(plugin, module, "Beep");
      const ParamID id = idOf(plugin, change.name);
      if (change.before) {
        ASSERT_EQ(messageOf(plugin.setParameterText(id, change.before)), "<success>");
      }
      CHostRenderSettings settings;
      settings.sampleSize = kSample64;
      CHostRenderer renderer;
      Channels output;
      if (restarted) {
        // Processing runs a while at 44.1 kHz, stops, and starts again at 48 kHz.
        ASSERT_EQ(messageOf(renderer.render(plugin, settings, testInput(13000), {}, output)), "<success>");
        settings.sampleRate = 48000.0;
      }
      const Channels in = testInput(std::llround(1.5 * settings.sampleRate));
      const CHostAutomationPoint point{0, id, normalisedOf(plugin, id, change.after)};
      ASSERT_EQ(messageOf(renderer.render(plugin, settings, in, {point}, output)), "<success>");
      // The change crossfades from the instance that ran to a fresh one: both pass the input
      // on, which the mix gives back within rounding.
      const std::vector<long long> starts = eventStarts(output, in, 1e-12);
      ASSERT_FALSE(starts.empty());
      EXPECT_EQ(starts[0], std::llround(change.period * settings.sampleRate) + 1);
    }
  }
}

// A change inside an idle host block, which the host block is cut at, restarts the period at
// its own frame: the fresh instance's event starts one period after it and shows a frame later,
// whether that start is the last frame of a block, the first of a block after idle ones, or
// inside a block cut by the change (block 37). Idle blocks are passed on without the event's
// work, which must not move the start by a frame.
TEST(KadrinRender, AChangeInsideAnIdleBlockRestartsThePeriodAtItsFrame) {
  struct Row {
    Steinberg::int32 blockSize;
    long long changeAt;
  };
  // At 32: 20027 + 44100 is the last frame of a block, 20028 + 44100 the first of the next one;
  // at 37: 19983 + 44100 is the last frame of a block.
  const Row rows[] = {{32, 20027}, {32, 20028}, {37, 19983}, {37, 20000}};
  // Every crossfade ends before the outgoing instance's first event would start, and the one
  // event that follows fits in the render.
  static_assert(20028 + Crossfade < FirstEvent - 1 && 20028 + 44100 + EventLength < RenderLength);
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "block " << row.blockSize << ", change at " << row.changeAt);
    ASSERT_NE(row.changeAt % row.blockSize, 0) << "inside a block";
    CHostedPlugin plugin;
    openExact(plugin, module, "Beep");
    const ParamID id = idOf(plugin, "Freq");
    const Channels output = render(plugin, kSample64, row.blockSize, {{row.changeAt, id, normalisedOf(plugin, id, "1000")}});
    // Both instances pass the input on during the crossfade, which the mix gives back within
    // rounding.
    EXPECT_EQ(eventStarts(output, input(), 1e-12), (std::vector<long long>{row.changeAt + 44100 + 1}));
  }
}

// Checks that output follows before up to frame from, crossfades from before (the output
// without the change) to after over Crossfade frames from there on, and is after exactly past
// it, up to frame until.
void expectCrossfade(const Channels& output, const Channels& before, const Channels& after, long long from,
                     long long until) {
  EXPECT_EQ(firstDifference(output, before), from + 1) << "the crossfade's first frame is still the old output";
  const double pi = std::acos(-1.0);
  for (long long j = 0; j < Crossfade; ++j) {
    const double x = 0.5 * std::cos(pi * double(j) / double(Crossfade));
    for (std::size_t c = 0; c < output.size(); ++c) {
      const double expected = (0.5 - x) * after[c][from + j] + (0.5 + x) * before[c][from + j];
      ASSERT_NEAR(output[c][from + j], expected, 1e-9) << "frame " << from + j << ", channel " << c;
    }
  }
  const long long differs = firstDifference(output, after, 0.0, from + Crossfade);
  EXPECT_TRUE(differs == -1 || differs >= until) << differs;
}

TEST(KadrinRender, AGainChangeDuringAnEventCrossfadesFromItsOffsetOn) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
  const Channels unchanged = renderExact(module, "Beep", kSample64, 512);
  ASSERT_NE(firstDifference(unchanged, input(), 0.0, InHold), -1);
  for (const Steinberg::int32 blockSize : {512, 37}) {
    SCOPED_TRACE(blockSize);
    CHostedPlugin plugin;
    openExact(plugin, module, "Beep");
    // The fresh instance that takes over is idle: the crossfade leads to the input.
    const Channels output = render(plugin, kSample64, blockSize, {{InHold, idOf(plugin, "Gain"), 0.25}});
    // The next event starts one period after the change and shows a frame later.
    const long long nextEvent = InHold + 44100 + 1;
    expectCrossfade(output, unchanged, input(), InHold, nextEvent);
    EXPECT_EQ(eventStarts(output).back(), nextEvent);
  }
}

TEST(KadrinRender, BypassSwitchedOnCrossfadesToTheUntreatedInput) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
  const Channels unchanged = renderExact(module, "Mute", kSample64, 512);
  CHostedPlugin plugin;
  openExact(plugin, module, "Mute");
  const Channels output = render(plugin, kSample64, 512, {{InHold, idOf(plugin, "Bypass"), 1.0}});
  expectCrossfade(output, unchanged, input(), InHold, RenderLength);
  EXPECT_EQ(plugin.getController()->getParamNormalized(idOf(plugin, "Bypass")), 1.0);
}

// Every host parameter, the bypass included: presets leave "bypass-enable" out, but the host's
// state carries it.
TEST(KadrinRender, AStateFileGivesAnotherInstanceEveryStoredHostParameterValue) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
  CHostedPlugin source, target, fresh;
  ASSERT_EQ(messageOf(source.open(module, "")), "<success>");
  ASSERT_EQ(messageOf(target.open(module, "")), "<success>");
  ASSERT_EQ(messageOf(fresh.open(module, "")), "<success>");
  for (const auto& [name, text] : {std::pair<const char*, const char*>{"Bypass", "On"}, {"Period", "7.5"},
                                   {"Duratn", "0.3"}, {"Freq", "1000"}, {"Gain", "-20"}, {"Variatn", "10"},
                                   {"Signal", "Noise"}})
    ASSERT_EQ(messageOf(source.setParameterText(idOf(source, name), text)), "<success>") << name;
  const std::string file = std::string(KADRIN_TEST_HOME) + "/kadrin-state.bin";
  ASSERT_EQ(messageOf(source.saveState(file.c_str())), "<success>");
  ASSERT_EQ(messageOf(target.loadState(file.c_str())), "<success>");

  IEditController* const controller = source.getController();
  ASSERT_EQ(controller->getParameterCount(), target.getController()->getParameterCount());
  for (Steinberg::int32 index = 0; index < controller->getParameterCount(); ++index) {
    ParameterInfo info{};
    ASSERT_EQ(controller->getParameterInfo(index, info), kResultOk);
    SCOPED_TRACE(info.id);
    const ParamValue value = controller->getParamNormalized(info.id);
    EXPECT_EQ(target.getController()->getParamNormalized(info.id), value);
    if (info.id != 999) {
      EXPECT_NE(fresh.getController()->getParamNormalized(info.id), value) << "the value moved";
    }
  }
  EXPECT_NE(messageOf(target.loadState((file + ".missing").c_str())), "<success>");
}

// A session saved bypassed reopens bypassed, in the same or a new instance: the controller's
// bypass parameter shows it and the output is the untreated input. A state written before the
// bypass was stored (the preset block alone) reopens unbypassed.
TEST(KadrinRender, ABypassedSessionReopensBypassedAndAnOlderOneUnbypassed) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
  const Channels unbypassed = renderExact(module, "Mute", kSample64, 512);
  CHostedPlugin source;
  openExact(source, module, "Mute");
  const ParamID bypass = idOf(source, "Bypass");
  ASSERT_EQ(messageOf(source.setParameterText(bypass, "On")), "<success>");
  std::string state;
  ASSERT_EQ(messageOf(source.getState(state)), "<success>");
  ASSERT_GT(state.size(), 12u);
  const std::string olderState = state.substr(0, state.size() - 12);

  ASSERT_EQ(messageOf(source.setParameterText(bypass, "Off")), "<success>");
  ASSERT_EQ(messageOf(source.setState(state)), "<success>");
  EXPECT_EQ(source.getController()->getParamNormalized(bypass), 1.0);
  CHostedPlugin reopened;
  ASSERT_EQ(messageOf(reopened.open(module, "")), "<success>");
  ASSERT_EQ(messageOf(reopened.setState(state)), "<success>");
  EXPECT_EQ(reopened.getController()->getParamNormalized(bypass), 1.0);
  EXPECT_EQ(firstDifference(render(reopened, kSample64, 512), input()), -1) << "bypassed: the input untreated";

  ASSERT_EQ(messageOf(reopened.setState(olderState)), "<success>");
  EXPECT_EQ(reopened.getController()->getParamNormalized(bypass), 0.0);
  // The switch crossfades from the bypassed to the processed output, both the input at first.
  EXPECT_EQ(firstDifference(render(reopened, kSample64, 512), unbypassed, 1e-12), -1);
}

// Another plug-in of the maker shares its settings folders and may leave a "default-preset"
// item of its own registry there. An instance must not take it for program 0: it would then
// refuse every state it saves, and its host could not reopen the session. The item stays.
TEST(KadrinRender, AForeignDefaultPresetInTheSettingsLeavesSavedStatesLoadable) {
  const std::string config = std::string(KADRIN_TEST_HOME) + "/foreign-default-config";
  const std::string folder = config + "/Quenvar/Audio Plug-Ins/Kadrin";
  std::filesystem::create_directories(folder);
  const std::string item = folder + "/default-preset";
  {
    CAudioPreset foreign;
    foreign.name = CString("QNXX:Theirs");
    testfiles::writeBytes(item, presetBlockOf(foreign));
  }
  const std::string stored = testfiles::readBytes(item);
  ASSERT_FALSE(stored.empty());

  const char* const previous = std::getenv("XDG_CONFIG_HOME");
  const std::string previousConfig = previous ? previous : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  {
    CHostModule module;
    ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
    CHostedPlugin plugin, reopened;
    openExact(plugin, module, "Noise");
    std::string state;
    ASSERT_EQ(messageOf(plugin.getState(state)), "<success>");
    EXPECT_EQ(messageOf(plugin.setState(state)), "<success>");
    ASSERT_EQ(messageOf(reopened.open(module, "")), "<success>");
    EXPECT_EQ(messageOf(reopened.setState(state)), "<success>");
    const ParamID signal = idOf(reopened, "Signal");
    EXPECT_EQ(CHostText::utf8(reopened.getParameterText(signal, reopened.getController()->getParamNormalized(signal))),
              "Noise");
    EXPECT_EQ(CHostText::utf8(plugin.getParameterText(ParamID(999), 0.0)), "Default") << "program 0 is the instance's own";
  }
  if (previous)
    setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(testfiles::readBytes(item), stored);
}

TEST(KadrinRender, InstancesKeepWorkingSideBySideAndAfterBeingInitialisedAgain) {
  CHostModule module;
  ASSERT_EQ(messageOf(module.load(KADRIN_BUNDLE)), "<success>");
  const Channels reference = renderExact(module, "Mute", kSample64, 256);
  CHostedPlugin first, second, third;
  openExact(first, module, "Mute");
  openExact(second, module, "Mute");
  openExact(third, module, "Beep");
  EXPECT_EQ(firstDifference(render(first, kSample64, 256), reference), -1);
  EXPECT_NE(firstDifference(render(third, kSample64, 256), reference), -1);
  EXPECT_EQ(firstDifference(render(second, kSample64, 256), reference), -1);

  // Terminated and initialised again, the instance renders as a new one given the same values.
  ASSERT_EQ(messageOf(first.reinitialize()), "<success>");
  for (const auto& [name, text] : {std::pair<const char*, const char*>{"Period", "1"}, {"Duratn", "0.1"},
                                   {"Variatn", "0"}, {"Signal", "Mute"}})
    ASSERT_EQ(messageOf(first.setParameterText(idOf(first, name), text)), "<success>") << name;
  EXPECT_EQ(firstDifference(render(first, kSample64, 256), reference), -1);
  EXPECT_EQ(first.getProcessor()->getLatencySamples(), 0u);
  EXPECT_EQ(first.getProcessor()->getTailSamples(), 0u);
}

}  // namespace
}  // namespace qen::test
