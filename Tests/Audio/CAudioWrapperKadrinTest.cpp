// The plug-in wrapper with the plug-in's own graph from the module's shared mark-up: the input
// passes unchanged between events and carries the beep during one, steady blocks allocate
// nothing, blocks that pass the graph leave the output and the graph as the graph run does,
// and the host parameters are the plug-in's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessPortData.h"
#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModKadrinModule.h"
#include "ListedBlocks.h"
#include "WrapperTestSupport.h"

namespace qen::test {
namespace {

constexpr double Rate = 44100.0;

/// Stereo 64-bit host buffers of one block: channel 0 silent, channel 1 a pattern.
struct StereoBlock {
  explicit StereoBlock(int frames) : in{std::vector<double>(frames), std::vector<double>(frames)},
                                     out{std::vector<double>(frames), std::vector<double>(frames)} {}
  void fill(long start) {
    for (std::size_t t = 0; t < in[1].size(); ++t) in[1][t] = pattern(start + long(t));
  }
  static double pattern(long t) { return 0.5 * std::sin(0.001 * double(t)) + 0.125; }
  void** inputs() {
    inPtr[0] = in[0].data();
    inPtr[1] = in[1].data();
    return inPtr;
  }
  void** outputs() {
    outPtr[0] = out[0].data();
    outPtr[1] = out[1].data();
    return outPtr;
  }
  std::vector<double> in[2], out[2];
  void* inPtr[2];
  void* outPtr[2];
};

/// The buffers of one host block: inputs channels in and outputs channels out, of 64-bit or
/// 32-bit samples; in place, output channel c writes into input channel c's buffer.
struct HostLayout {
  int inputs, outputs;
  bool is64, inPlace;
};

class HostBlock {
 public:
  HostBlock(const HostLayout& layout, int most) : layout(layout) {
    for (int c = 0; c < layout.inputs + layout.outputs; ++c) {
      wide.emplace_back(std::size_t(most));
      narrow.emplace_back(std::size_t(most));
    }
    for (int c = 0; c < layout.inputs; ++c) in.push_back(buffer(c));
    for (int c = 0; c < layout.outputs; ++c)
      out.push_back(buffer(layout.inPlace && c < layout.inputs ? c : layout.inputs + c));
  }
  /// Every output buffer holds a value no block writes up to Guard samples beyond the block,
  /// then input channel c its pattern from sample start on (channel 0 silence, so that an
  /// event shows there) and another such value beyond the block.
  void fill(long start, int frames) {
    for (int c = 0; c < layout.outputs; ++c)
      for (int t = 0; t < frames + Guard; ++t) write(out[std::size_t(c)], t, Untouched);
    for (int c = 0; c < layout.inputs; ++c)
      for (int t = 0; t < frames + Guard; ++t)
        write(in[std::size_t(c)], t, t >= frames ? -Untouched : c == 0 ? 0.0 : pattern(c, start + t));
  }
  /// True when the block wrote past its frames into an output buffer.
  bool isWrittenBeyond(int frames) const {
    for (int c = 0; c < layout.outputs; ++c) {
      const double untouched = layout.inPlace && c < layout.inputs ? -Untouched : Untouched;
      for (int t = frames; t < frames + Guard; ++t)
        if (read(out[std::size_t(c)], t) != untouched) return true;
    }
    return false;
  }
  /// Appends the output's frames to samples, channel after channel.
  void record(std::vector<double>& samples, int frames) const {
    for (int c = 0; c < layout.outputs; ++c)
      for (int t = 0; t < frames; ++t)
        samples.push_back(read(out[std::size_t(c)], t));
  }
  void** inputs() { return in.data(); }
  void** outputs() { return out.data(); }

  /// A signal with a denormal 32-bit value now and then.
  static double pattern(int c, long t) {
    return t % 97 == 0 ? double(1e-41f) : 0.5 * std::sin(0.001 * double(t) * c) + 0.125;
  }

 private:
  void* buffer(int b) {
    return layout.is64 ? static_cast<void*>(wide[std::size_t(b)].data()) : narrow[std::size_t(b)].data();
  }
  static constexpr int Guard = 1024;
  static constexpr double Untouched = 7.0;

  double read(const void* buffer, int t) const {
    return layout.is64 ? static_cast<const double*>(buffer)[t] : double(static_cast<const float*>(buffer)[t]);
  }
  void write(void* buffer, int t, double v) const {
    if (layout.is64)
      static_cast<double*>(buffer)[t] = v;
    else
      static_cast<float*>(buffer)[t] = float(v);
  }

  HostLayout layout;
  std::vector<std::vector<double>> wide;
  std::vector<std::vector<float>> narrow;
  std::vector<void*> in, out;
};

/// What a block leaves of the graph's state: the signal module's timeline, the terminals'
/// pass and crossfade state, the blocks the host input and the pool hold, and the clock.
struct GraphState {
  std::int32_t countdown, state;
  /// The signal's recursions and the event's level, compared bit for bit.
  double beep, noise, level;
  int crossfades;
  bool asking, passing;
  int heldInputs, listedBlocks;
  double time;
  bool operator==(const GraphState& o) const {
    return countdown == o.countdown && state == o.state && std::memcmp(&beep, &o.beep, sizeof beep) == 0 &&
           std::memcmp(&noise, &o.noise, sizeof noise) == 0 && std::memcmp(&level, &o.level, sizeof level) == 0 &&
           crossfades == o.crossfades && asking == o.asking && passing == o.passing && heldInputs == o.heldInputs &&
           listedBlocks == o.listedBlocks && time == o.time;
  }
};

/// The process of a container's child.
CAudioProcessBase* child(CAudioProcessBase* container, const char* name) {
  CAudioProcess::CProcessDef* entry = static_cast<CAudioProcess*>(container)->getEntry(CString(name));
  return entry ? entry->process.get() : nullptr;
}

GraphState graphState(CTestWrapper* wrapper) {
  auto* signal = static_cast<CAudioProcessTerminalBase*>(
      child(child(wrapper->getMainProcess(), "modKadrinModule"), "modKadrin"));
  auto* bypass = static_cast<CAudioProcessTerminalBase*>(child(wrapper->getMainProcess(), "modBypass"));
  const auto& module = static_cast<const CModKadrinModule&>(*signal->getModule(0).current);
  int held = 0;
  for (int c = 0; c < wrapper->hostInputPortData->channelCount; ++c) held += wrapper->hostInputPortData->channels[c].data != nullptr;
  return {module.countdown,
          module.state,
          module.beepY1,
          module.smoothY,
          module.level,
          signal->getCrossfadeCount() + bypass->getCrossfadeCount(),
          signal->getIsAskingToPass(),
          bypass->getIsPassingInputs(),
          held,
          countListedBlocks(*wrapper->getBlockManager()),
          wrapper->getAudioEnv()->timePosition.load()};
}

/// One run of host blocks through a fresh instance of the plug-in: its output and its graph's
/// state after every block.
struct Render {
  /// Every block's output channels, one after the other.
  std::vector<double> output;
  std::vector<GraphState> states;
  /// Sub-blocks that passed the graph, and those whose signal module ran on the host's samples.
  std::int64_t passed = 0;
  std::int64_t direct = 0;
  /// The first sample output channel 0 carries an event at; -1 for none.
  long firstEvent = -1;
  /// Some block wrote into an output buffer past its frames.
  bool writesBeyond = false;
};

class WrapperKadrin : public WrapperFixture {
 protected:
  CTestWrapper* instance() {
    startKadrin();
    CTestWrapper* wrapper = makeWrapper();
    wrapper->postInit();
    wrapper->setInputFormat(2, true, false, 0, false, false);
    wrapper->setOutputFormat(2, true, false);
    wrapper->updateChannelConfig();
    wrapper->startProcessing();
    return wrapper;
  }
  static void set(CTestWrapper* wrapper, const char* name, double value) {
    wrapper->param((std::string("plugin.modMain.modKadrinModule.") + name).c_str())->setSingleElement(value, nullptr,
                                                                                                         nullptr);
  }

  /// Host blocks of the given lengths through a fresh instance (of the started application)
  /// with buffers of layout, an event every 1.1 s or so, its generators seeded alike in every
  /// render; before(wrapper, b) runs before block b.
  Render render(const HostLayout& layout, bool passAllowed, const std::vector<int>& lengths,
                const std::function<void(CTestWrapper*, std::size_t)>& before = nullptr) {
    CAudioEnv::rndinit = 4711;
    CTestWrapper* wrapper = makeWrapper();
    wrapper->postInit();
    wrapper->isGraphPassAllowed = passAllowed;
    wrapper->setInputFormat(layout.inputs, layout.is64, false, 0, false, false);
    wrapper->setOutputFormat(layout.outputs, layout.is64, false);
    wrapper->updateChannelConfig();
    set(wrapper, "period", 1.0);
    set(wrapper, "duration", 0.1);
    set(wrapper, "variation", variation);
    set(wrapper, "signal", signal);
    wrapper->startProcessing();
    HostBlock block(layout, 2048 + 1024);
    Render result;
    long start = 0;
    for (std::size_t b = 0; b < lengths.size(); ++b) {
      const int frames = lengths[b];
      block.fill(start, frames);
      if (before) before(wrapper, b);
      wrapper->performProcess(block.inputs(), block.outputs(), frames);
      block.record(result.output, frames);
      result.writesBeyond = result.writesBeyond || block.isWrittenBeyond(frames);
      result.states.push_back(graphState(wrapper));
      for (int t = 0; t < frames && result.firstEvent < 0; ++t)
        if (result.output[result.output.size() - std::size_t(layout.outputs * frames) + std::size_t(t)] != 0.0)
          result.firstEvent = start + t;
      start += frames;
    }
    result.passed = wrapper->passedSubBlocks;
    result.direct = wrapper->directSubBlocks;
    return result;
  }

  /// The same blocks rendered with sub-blocks passing the graph and with the graph run for
  /// every one: some passed, and the output and the graph's state after every block alike.
  Render expectSameAsGraphRun(const HostLayout& layout, const std::vector<int>& lengths,
                              const std::function<void(CTestWrapper*, std::size_t)>& before = nullptr) {
    const Render run = render(layout, false, lengths, before);
    const Render passed = render(layout, true, lengths, before);
    EXPECT_EQ(run.passed, 0);
    EXPECT_EQ(run.direct, 0);
    EXPECT_FALSE(run.writesBeyond);
    EXPECT_FALSE(passed.writesBeyond);
    EXPECT_GT(passed.passed, std::int64_t(lengths.size() / 4));
    EXPECT_EQ(passed.firstEvent, run.firstEvent);
    // A level drop over a silent channel leaves it silent: its event shows in the timeline.
    if (signal != CModKadrinModule::Mute) {
      EXPECT_GE(run.firstEvent, 0);
    }
    EXPECT_TRUE(std::any_of(run.states.begin(), run.states.end(),
                            [](const GraphState& state) { return state.state == CModKadrinModule::Hold; }));
    EXPECT_EQ(passed.output.size(), run.output.size());
    for (std::size_t i = 0; i < std::min(passed.output.size(), run.output.size()); ++i)
      if (std::memcmp(&passed.output[i], &run.output[i], sizeof(double)) != 0) {
        ADD_FAILURE() << "sample " << i << ": " << passed.output[i] << " passed, " << run.output[i] << " run";
        break;
      }
    for (std::size_t b = 0; b < std::min(passed.states.size(), run.states.size()); ++b)
      if (!(passed.states[b] == run.states[b])) {
        ADD_FAILURE() << "the graph's state differs after block " << b;
        break;
      }
    return passed;
  }

  /// The signal (beep, noise or mute) and variation of the renders.
  double signal = CModKadrinModule::Beep;
  double variation = 0.0;
};

TEST_F(WrapperKadrin, InputPassesUnchangedBetweenEventsAndCarriesTheBeepDuringOne) {
  CTestWrapper* wrapper = instance();
  // Default values: an event after 30 s +-12.5 %, 30 ms fades around a hold of 0.5 s +-12.5 %,
  // a 440 Hz +-12.5 % beep at -12 dB +-12.5 %.
  const int frames = 512;
  const long total = long(40 * Rate);
  StereoBlock block(frames);
  std::vector<double> silent, mixed, input;
  silent.reserve(std::size_t(total));
  mixed.reserve(std::size_t(total));
  for (long start = 0; start < total; start += frames) {
    block.fill(start);
    wrapper->performProcess(block.inputs(), block.outputs(), frames);
    silent.insert(silent.end(), block.out[0].begin(), block.out[0].end());
    mixed.insert(mixed.end(), block.out[1].begin(), block.out[1].end());
    input.insert(input.end(), block.in[1].begin(), block.in[1].end());
  }
  long first = -1, last = -1;
  for (long t = 0; t < long(mixed.size()); ++t)
    if (mixed[std::size_t(t)] != input[std::size_t(t)] || silent[std::size_t(t)] != 0.0) {
      if (first < 0) first = t;
      last = t;
    }
  ASSERT_GE(first, 0) << "no event in 40 s";
  const long fade = 1323;
  EXPECT_GE(first, long(26.25 * Rate) - 1);
  EXPECT_LE(first, long(33.75 * Rate) + 2);
  const long length = last - first + 1;
  EXPECT_GE(length, 2 * fade + long(0.4375 * Rate) - 2);
  EXPECT_LE(length, 2 * fade + long(0.5625 * Rate) + 2);

  // In the hold the silent channel carries L sin(n w), and the other channel the same beep over
  // its input scaled by 1 - L.
  const long holdStart = first + fade + 8, holdEnd = last - fade - 8;
  double peak = 0.0;
  int crossings = 0;
  for (long t = holdStart; t < holdEnd; ++t) {
    peak = std::max(peak, std::fabs(silent[std::size_t(t)]));
    crossings += (silent[std::size_t(t)] < 0.0) != (silent[std::size_t(t) + 1] < 0.0);
  }
  const double level = std::pow(10.0, -12.0 / 20.0);
  EXPECT_GE(peak, level * 0.875 * 0.99);
  EXPECT_LE(peak, level * 1.125 * 1.001);
  const double frequency = crossings / 2.0 / (double(holdEnd - holdStart) / Rate);
  EXPECT_GE(frequency, 440.0 * 0.875 - 5);
  EXPECT_LE(frequency, 440.0 * 1.125 + 5);
  const long probe = holdStart + 100;
  const double scale = (mixed[std::size_t(probe)] - silent[std::size_t(probe)]) / input[std::size_t(probe)];
  EXPECT_NEAR(scale, 1.0 - peak, 0.01);
  for (long t = holdStart; t < holdEnd; t += 97)
    EXPECT_NEAR(mixed[std::size_t(t)], silent[std::size_t(t)] + scale * input[std::size_t(t)], 1e-12) << t;
}

TEST_F(WrapperKadrin, SteadyBlocksAllocateNothingIdleOrDuringAnEvent) {
  CTestWrapper* wrapper = instance();
  // One event every 1.1 s or so: a 1 s period, a 0.1 s hold, no variation.
  set(wrapper, "period", 1.0);
  set(wrapper, "duration", 0.1);
  set(wrapper, "variation", 0.0);
  StereoBlock block(512);
  long start = 0;
  auto run = [&](long samples, int& eventBlocks, int& idleBlocks) {
    for (const long end = start + samples; start < end; start += 512) {
      block.fill(start);
      wrapper->performProcess(block.inputs(), block.outputs(), 512);
      bool event = false;
      for (double v : block.out[0]) event = event || v != 0.0;
      (event ? eventBlocks : idleBlocks)++;
    }
  };
  int events = 0, idle = 0;
  run(long(3 * Rate), events, idle);
  ASSERT_GT(events, 0);
  events = idle = 0;
  const std::int64_t passedBefore = wrapper->passedSubBlocks, directBefore = wrapper->directSubBlocks;
  CAllocationCounter counter;
  run(long(3 * Rate), events, idle);
  EXPECT_GT(events, 2 * 2 * 1323 / 512);
  EXPECT_GT(idle, 0);
  // Counted on both ways past the graph too: idle blocks copied, event blocks on the host's
  // samples.
  EXPECT_GT(wrapper->passedSubBlocks, passedBefore);
  EXPECT_GT(wrapper->directSubBlocks, directBefore);
  EXPECT_EQ(counter.poolRequests(), 0);
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(counter.systemHeapRequests(), 0);
  }
}

TEST_F(WrapperKadrin, IdleBlocksPassTheGraphUpToTheBlockWhereTheEventStarts) {
  startKadrin();
  const HostLayout stereo{2, 2, true, false};
  // 1.3 s of blocks of 32 after a first one of lead samples: the event's first sample lies
  // where the lead puts it in its block.
  auto blocks = [](int lead) {
    std::vector<int> lengths;
    if (lead > 0) lengths.push_back(lead);
    for (long t = lead; t < long(1.3 * Rate); t += 32) lengths.push_back(32);
    return lengths;
  };
  const long event = render(stereo, false, blocks(0)).firstEvent;
  ASSERT_GT(event, 32);
  for (const int offset : {0, 1, 16, 31}) {
    const int lead = int(((event - offset) % 32 + 32) % 32);
    SCOPED_TRACE(offset);
    const Render passed = expectSameAsGraphRun(stereo, blocks(lead));
    EXPECT_EQ(passed.firstEvent, event);
    EXPECT_EQ((event - lead) % 32, offset);
    // The event's blocks, its first one included, ran on the host's samples.
    EXPECT_GT(passed.direct, 2 * 1323 / 32);
  }
}

/// Blocks of changing lengths, some longer than a sub-block, over about 3.5 s: three events
/// whose starts, fades and ends fall inside blocks and on their edges.
std::vector<int> changingLengths() {
  const int pattern[] = {32, 32, 32, 32, 17, 32, 32, 32, 600, 32, 32, 32, 1, 32, 64, 1024};
  std::vector<int> lengths;
  for (long t = 0; t < long(3.5 * Rate);) {
    lengths.push_back(pattern[lengths.size() % 16]);
    t += lengths.back();
  }
  return lengths;
}

/// Host automation in a passed stretch (the gain, mid-block), a change from the interface,
/// the host's bypass switched on and, mid-block, off again, a new sample rate.
void hostScript(CTestWrapper* wrapper, std::size_t b) {
  if (b == 40) wrapper->addExtEventAutomation(5, 4, 0.3);
  if (b == 200) wrapper->param("plugin.modMain.modKadrinModule.freq")->setSingleElement(880.0, nullptr, nullptr);
  if (b == 300) wrapper->addExtEventAutomation(0, 0, 1.0);
  if (b == 340) wrapper->addExtEventAutomation(9, 0, 0.0);
  if (b == 500) {
    wrapper->updateSampleRate(48000.0);
    wrapper->updateChannelConfig();
  }
}

/// 64- and 32-bit samples, in place and apart, more outputs than inputs.
const HostLayout HostLayouts[] = {{2, 2, true, false}, {2, 2, true, true},  {2, 2, false, false},
                                  {2, 2, false, true}, {1, 3, true, false}, {2, 4, false, true}};

testing::Message describe(const HostLayout& layout) {
  return testing::Message() << layout.inputs << " in, " << layout.outputs << " out, "
                            << (layout.is64 ? "64" : "32") << "-bit, " << (layout.inPlace ? "in place" : "apart");
}

TEST_F(WrapperKadrin, PassedStretchesLeaveWhatTheGraphRunLeavesForEveryHostLayout) {
  startKadrin();
  const std::vector<int> lengths = changingLengths();
  for (const HostLayout& layout : HostLayouts) {
    SCOPED_TRACE(describe(layout));
    expectSameAsGraphRun(layout, lengths, hostScript);
  }
}

TEST_F(WrapperKadrin, EventBlocksOnTheHostSamplesLeaveWhatTheGraphRunLeavesForEverySignalAndHostLayout) {
  startKadrin();
  const std::vector<int> lengths = changingLengths();
  struct Case {
    double signal, variation;
  };
  const Case cases[] = {{CModKadrinModule::Beep, 0.0},
                        {CModKadrinModule::Noise, 0.0},
                        {CModKadrinModule::Mute, 0.0},
                        {CModKadrinModule::Noise, 0.5}};
  // Beyond the host layouts of the passed stretches, more channels than a sub-block takes
  // straight on the host's samples: those run through the graph.
  std::vector<HostLayout> layouts(std::begin(HostLayouts), std::end(HostLayouts));
  layouts.push_back({CTestWrapper::MaxDirectChannels + 1, CTestWrapper::MaxDirectChannels + 1, true, false});
  for (const Case& c : cases) {
    signal = c.signal;
    variation = c.variation;
    for (const HostLayout& layout : layouts) {
      SCOPED_TRACE(describe(layout) << ", signal " << c.signal << ", variation " << c.variation);
      const Render direct = expectSameAsGraphRun(layout, lengths, hostScript);
      // Most of the events' sub-blocks: those the host's changes leave alone.
      if (layout.inputs <= CTestWrapper::MaxDirectChannels) {
        EXPECT_GT(direct.direct, 100);
      } else {
        EXPECT_EQ(direct.direct, 0);
      }
    }
  }
}

TEST_F(WrapperKadrin, AGainChangedInEveryBlockLeavesTheGraphPassedWhileNoEventSoundsAndTheOutputAsTheGraphRun) {
  // The host moves the gain in every block of 32: between events (the period starts anew with
  // every fresh module, so none comes), then across the start of an event. The output and the
  // graph's state equal the graph run's after every block, and while no event sounds the
  // changes neither run the graph nor its modules: the new value waits for the next event.
  startKadrin();
  const HostLayout stereo{2, 2, true, false};
  const std::vector<int> lengths(std::size_t(3.5 * Rate / 32), 32);
  struct Case {
    double signal, variation;
  };
  const Case cases[] = {{CModKadrinModule::Beep, 0.0}, {CModKadrinModule::Noise, 0.5}};
  for (const Case& c : cases) {
    signal = c.signal;
    variation = c.variation;
    SCOPED_TRACE(testing::Message() << "signal " << c.signal << ", variation " << c.variation);
    // The first event starts about 1 s after the first stretch of changes ends (block 600).
    const long event = render(stereo, false, lengths, [](CTestWrapper* wrapper, std::size_t b) {
                         if (b >= 10 && b < 600) wrapper->addExtEventAutomation(int(b % 32), 4, 0.2 + 0.1 * double(b % 5));
                       }).firstEvent;
    ASSERT_GT(event, 600 * 32);
    const std::size_t eventBlock = std::size_t(event / 32);
    std::int64_t passedBefore = 0, passedAfter = 0, runBefore = 0;
    const Render passed = expectSameAsGraphRun(stereo, lengths, [&](CTestWrapper* wrapper, std::size_t b) {
      if ((b >= 10 && b < 600) || (b > eventBlock && b < eventBlock + 40))
        wrapper->addExtEventAutomation(int(b % 32), 4, 0.2 + 0.1 * double(b % 5));
      if (b == 10) {
        passedBefore = wrapper->passedSubBlocks;
        runBefore = wrapper->directSubBlocks;
      }
      if (b == 600) passedAfter = wrapper->passedSubBlocks;
    });
    EXPECT_EQ(passed.firstEvent, event);
    // Two sub-blocks a block where the change falls inside it; about one in 21 blocks ends a
    // crossfade and rebuilds, which a sub-block of its own takes before it passes too.
    EXPECT_GE(passedAfter - passedBefore, std::int64_t(590 * 2 * 95 / 100));
    EXPECT_EQ(runBefore, 0);
  }
}

TEST_F(WrapperKadrin, EditOfThePeriodOpensHostParameterOne) {
  startKadrin();
  CTestWrapper* wrapper = makeWrapper();
  CAudioParam* period = wrapper->param("plugin.modMain.modKadrinModule.period");
  wrapper->beginParamEdit(period, 0, 0);
  EXPECT_TRUE(wrapper->begins.empty());
  wrapper->postInit();
  wrapper->beginParamEdit(period, 0, 0);
  wrapper->endParamEdit(period, 0, 0);
  EXPECT_EQ(wrapper->begins, std::vector<int>{1});
  EXPECT_EQ(wrapper->ends, std::vector<int>{1});
}

}  // namespace
}  // namespace qen::test
