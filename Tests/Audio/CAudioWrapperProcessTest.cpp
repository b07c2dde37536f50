// The plug-in wrapper's audio road through the test project's pass-through graph: sub-blocks at
// event times, the hand-off of pending parameter changes, sample formats, missing output,
// sample rate, offline rendering, latency reports, processing start and end, and a steady
// block that allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioProcessPortData.h"
#include "Audio/CAudioVizCollector.h"
#include "AudioTestSupport.h"
#include "ParamRuntimeTestSupport.h"
#include "WrapperTestSupport.h"

namespace qen::test {
namespace {

/// Host channel buffers of one format: one buffer per channel, or one interleaved buffer.
class HostBuffers {
 public:
  // Both a double and a float copy of every buffer are always built, and the pointers pick the one
  // that matches is64. Every sample starts at Sentinel, so output the wrapper never wrote can be
  // told apart from zeros. An interleaved layout is a single buffer of channels times frames
  // samples; for example, 2 channels of 1000 frames give one buffer of 2000. Otherwise each
  // channel has its own buffer of frames samples.
  HostBuffers(int channels, int frames, bool is64, bool interleaved)
      : channels(channels), frames(frames), is64(is64), interleaved(interleaved) {
    const int buffers = interleaved ? 1 : channels;
    const std::size_t size = std::size_t(interleaved ? channels * frames : frames);
    for (int b = 0; b < buffers; ++b) {
      wide.emplace_back(size, Sentinel);
      narrow.emplace_back(size, float(Sentinel));
    }
    // The pointer table is filled only once every buffer exists. Tests may later overwrite its
    // entries with nullptr to stand for a buffer the host leaves out.
    for (int b = 0; b < buffers; ++b)
      pointers.push_back(is64 ? static_cast<void*>(wide[b].data()) : static_cast<void*>(narrow[b].data()));
  }

  /// Sample t of channel c.
  double get(int c, int t) const {
    // The position comes from index(). An interleaved layout always reads buffer 0. Float samples
    // are widened to double, so comparisons against signal() stay exact.
    const std::size_t i = index(c, t);
    const int b = interleaved ? 0 : c;
    return is64 ? wide[b][i] : double(narrow[b][i]);
  }
  // Writes into the same slot that get() reads. In 32-bit formats the value is narrowed to float,
  // which keeps signal() values unchanged because they are multiples of 1/1024.
  void set(int c, int t, double v) {
    const std::size_t i = index(c, t);
    const int b = interleaved ? 0 : c;
    if (is64)
      wide[b][i] = v;
    else
      narrow[b][i] = float(v);
  }
  /// Fills every channel with the test signal.
  void fill(int start = 0) {
    for (int c = 0; c < channels; ++c)
      for (int t = 0; t < frames; ++t) set(c, t, signal(c, start + t));
  }
  // This is the array handed to performProcess as the host's channel list. Any entry a test sets
  // to nullptr is passed on as it is.
  void** data() { return pointers.data(); }

  /// A signal every format holds exactly.
  static double signal(int c, int t) { return double((t * 7 + c * 131) % 1024 - 512) / 1024.0; }
  /// What an untouched output sample holds.
  static constexpr double Sentinel = 9.5;

  // The fields are public so tests can read the buffers directly or null out single pointers.
  int channels, frames;
  bool is64, interleaved;
  std::vector<std::vector<double>> wide;
  std::vector<std::vector<float>> narrow;
  // There is one entry per buffer, not per channel, when the layout is interleaved.
  std::vector<void*> pointers;

 private:
  // For interleaved data the samples of one frame sit side by side. For example, with 2 channels,
  // channel 1 at frame 3 is at 3*2+1 = 7. In a per-channel buffer the position is just t.
  std::size_t index(int c, int t) const {
    return interleaved ? std::size_t(t) * std::size_t(channels) + std::size_t(c) : std::size_t(t);
  }
};

// Each helper below runs one wrapper at a time against the pass-through graph. Values that main
// records let the tests see every sub-block's length and the parameter value it ran with.
class WrapperProcess : public WrapperFixture {
 protected:
  /// An initialised wrapper of the test project, given the formats and configured for them.
  CTestWrapper* ready(int inputs = 2, int outputs = 2, bool is64 = true, bool interleaved = false, int sidechain = 0) {
    // start() runs only when no application exists yet. A test that already called start() with
    // its own settings or stores keeps them.
    if (!Application) start();
    CTestWrapper* wrapper = makeWrapper();
    wrapper->postInit();
    // The side-chain is given the same sample format and layout as the main input.
    wrapper->setInputFormat(inputs, is64, interleaved, sidechain, is64, interleaved);
    wrapper->setOutputFormat(outputs, is64, interleaved);
    // The formats just set are applied here, before any block runs.
    wrapper->updateChannelConfig();
    return wrapper;
  }
  /// One block of the test signal through the wrapper; the output buffers come back.
  static HostBuffers run(CTestWrapper* wrapper, int frames, int inputs = 2, int outputs = 2, bool is64 = true,
                         bool interleaved = false) {
    // The input always carries the signal from frame 0. The output is a fresh set of buffers,
    // still at Sentinel, and is returned by value for checking.
    HostBuffers in(inputs, frames, is64, interleaved);
    in.fill();
    HostBuffers out(outputs, frames, is64, interleaved);
    wrapper->performProcess(in.data(), out.data(), frames);
    return out;
  }
  static double gain(CTestWrapper* wrapper) { return wrapper->value("plugin.modMain.gain"); }
};

TEST_F(WrapperProcess, LongBlocksAreCutInto512Samples) {
  CTestWrapper* wrapper = ready();
  CWrapperTestProcess* main = wrapper->main();
  main->lengths.clear();
  main->values.clear();
  // A change the interface queues while the block runs waits for the next block.
  main->onProcess = [&] {
    // This fires only while exactly one sub-block length has been recorded, so the gain is queued
    // partway through the first 1000-sample call.
    if (main->lengths.size() == 1) wrapper->param("plugin.modMain.gain")->setSingleElement(0.75, nullptr, nullptr);
  };
  const int distributions = wrapper->getCollector()->getDistributionCount();
  run(wrapper, 1000);
  // Blocks are split into sub-blocks of at most 512 samples, so 1000 becomes 512 + 488.
  EXPECT_EQ(main->lengths, (std::vector<int>{512, 488}));
  // Both sub-blocks still run at 0.5, and the distribution count below stays the same: the queued
  // change is not taken within the block that queued it.
  EXPECT_EQ(main->values, (std::vector<double>{0.5, 0.5}));
  EXPECT_EQ(wrapper->getCollector()->getDistributionCount(), distributions);
  main->onProcess = nullptr;
  run(wrapper, 1300);
  // The lengths accumulate across calls. The 1300-sample block is split as 512 + 512 + 276, and
  // its first sub-block already runs at the queued 0.75.
  EXPECT_EQ(main->lengths, (std::vector<int>{512, 488, 512, 512, 276}));
  EXPECT_EQ(main->values, (std::vector<double>{0.5, 0.5, 0.75, 0.75, 0.75}));
  // The queued change goes out in exactly one distribution.
  EXPECT_EQ(wrapper->getCollector()->getDistributionCount(), distributions + 1);
}

TEST_F(WrapperProcess, EventsStartSubBlocks) {
  // takes: the pending changes are taken in the first sub-block and in every sub-block that
  // starts with events; only takes that find changes count.
  struct Case {
    // Each case lists the block length, the events as (time, value) pairs for parameter index 1,
    // and then the expected sub-block lengths, the value per sub-block and the number of takes.
    int frames;
    std::vector<std::pair<int, double>> events;
    std::vector<int> lengths;
    std::vector<double> values;
    int takes;
  };
  // Worked example from the second case: 512 samples take the block to 512, the event at 700 cuts
  // 188, the next 512 reach 1212, and the remaining 88 finish 1300.
  const std::vector<Case> cases = {
      {1000, {{0, 0.1}, {100, 0.2}, {600, 0.3}}, {100, 500, 400}, {0.1, 0.2, 0.3}, 3},
      {1300, {{700, 0.25}}, {512, 188, 512, 88}, {0.5, 0.5, 0.25, 0.25}, 1},
      // Added out of order; two at one time both go before the same sub-block, the later last.
      {1000, {{600, 0.3}, {300, 0.2}, {300, 0.4}}, {300, 300, 400}, {0.5, 0.4, 0.3}, 2},
      // At or after the block's end: never applied.
      {1000, {{1000, 0.9}, {5000, 0.8}}, {512, 488}, {0.5, 0.5}, 0},
      // Before the block's start: counts from its start.
      {1000, {{-20, 0.6}}, {512, 488}, {0.6, 0.6}, 1},
  };
  // start() runs once here. ready() then skips it, so every case's wrapper shares the same
  // application.
  start();
  for (const Case& c : cases) {
    CTestWrapper* wrapper = ready();
    CWrapperTestProcess* main = wrapper->main();
    main->lengths.clear();
    main->values.clear();
    const int distributions = wrapper->getCollector()->getDistributionCount();
    // Index 1 is the parameter whose value main records per sub-block, as the expected values
    // show.
    for (const auto& [time, value] : c.events) wrapper->addExtEventAutomation(time, 1, value);
    run(wrapper, c.frames);
    EXPECT_EQ(main->lengths, c.lengths) << c.frames << " " << c.events.size();
    EXPECT_EQ(main->values, c.values) << c.frames << " " << c.events.size();
    EXPECT_EQ(wrapper->getCollector()->getDistributionCount() - distributions, c.takes);
    // The event queue is emptied, including events that fell outside the block.
    EXPECT_EQ(wrapper->extEventCount, 0);
    // Nothing of the block's events is left for the next one.
    main->values.clear();
    // A short follow-up block runs as a single sub-block at the last applied value, which shows
    // that no event was carried over.
    run(wrapper, 10);
    EXPECT_EQ(main->values.size(), 1u);
    EXPECT_EQ(main->values.back(), c.values.back());
  }
}

TEST_F(WrapperProcess, EventsOfUnknownKindsAndIndicesChangeNothing) {
  CTestWrapper* wrapper = ready();
  CWrapperTestProcess* main = wrapper->main();
  main->lengths.clear();
  // Automation events for indices 3, -1 and 99 are queued. Their values must reach no parameter
  // that the test checks.
  wrapper->addExtEventAutomation(200, 3, 0.1);
  wrapper->addExtEventAutomation(200, -1, 0.1);
  wrapper->addExtEventAutomation(300, 99, 0.1);
  // Capacity is grown first because the next two events are written straight into the array past
  // extEventCount.
  ASSERT_TRUE(wrapper->extEvents.updateCapacity(wrapper->extEventCount + 2));
  // The second field is the event kind, as CExtEvent::MIDI on the next line shows. Kind 7 is a
  // kind the wrapper does not handle.
  wrapper->extEvents[wrapper->extEventCount++] = CAudioWrapper::CExtEvent{400, 7, 1, 0.9};
  wrapper->extEvents[wrapper->extEventCount++] = CAudioWrapper::CExtEvent{400, CAudioWrapper::CExtEvent::MIDI, 1, 0.9};
  run(wrapper, 1000);
  // They still start sub-blocks where they lie.
  EXPECT_EQ(main->lengths, (std::vector<int>{200, 100, 100, 512, 88}));
  EXPECT_EQ(gain(wrapper), 0.5);
  EXPECT_EQ(wrapper->value("plugin.modMain.freq"), 440.0);
}

TEST_F(WrapperProcess, ManyEventsOfOneBlockAreAllApplied) {
  CTestWrapper* wrapper = ready();
  CWrapperTestProcess* main = wrapper->main();
  main->values.clear();
  // The events are added in reverse time order: i = 0 queues time 99 with value 0.99. Each sample
  // of the 100-sample block gets its own event, so there are 100 one-sample sub-blocks.
  for (int i = 0; i < 100; ++i) wrapper->addExtEventAutomation(99 - i, 1, (99 - i) / 100.0);
  run(wrapper, 100);
  ASSERT_EQ(main->values.size(), 100u);
  // The values come out in time order, so sub-block i ran at i/100 whatever the order the events
  // were added in.
  for (int i = 0; i < 100; ++i) EXPECT_DOUBLE_EQ(main->values[std::size_t(i)], i / 100.0) << i;
}

TEST_F(WrapperProcess, EverySampleFormatPassesThrough) {
  start();
  for (const bool is64 : {true, false})
    for (const bool interleaved : {false, true}) {
      // All four combinations of 64/32-bit and planar/interleaved are covered. The exact ASSERT_EQ
      // holds because signal() survives float without loss.
      CTestWrapper* wrapper = ready(2, 2, is64, interleaved);
      HostBuffers out = run(wrapper, 1000, 2, 2, is64, interleaved);
      for (int c = 0; c < 2; ++c)
        for (int t = 0; t < 1000; ++t)
          ASSERT_EQ(out.get(c, t), HostBuffers::signal(c, t)) << is64 << interleaved << " " << c << " " << t;
    }
}

TEST_F(WrapperProcess, WhatTheGraphDoesNotDeliverIsSilence) {
  CTestWrapper* wrapper = ready();
  // shortBy makes the graph leave the last 10 samples of every sub-block undelivered.
  wrapper->main()->shortBy = 10;
  HostBuffers out = run(wrapper, 1000);
  for (int c = 0; c < 2; ++c)
    for (int t = 0; t < 1000; ++t) {
      // Worked example: t = 505 is sample 505 of the first 512-sample sub-block, which is at or
      // past 502, so it must be 0. In the second sub-block, t from 990 to 999 is silent.
      const int inBlock = t < 512 ? t : t - 512;
      const int blockLength = t < 512 ? 512 : 488;
      const double expected = inBlock < blockLength - 10 ? HostBuffers::signal(c, t) : 0.0;
      ASSERT_EQ(out.get(c, t), expected) << c << " " << t;
    }

  // A channel the graph does not deliver is all zero, in both layouts.
  for (const bool interleaved : {false, true}) {
    CTestWrapper* one = ready(2, 2, true, interleaved);
    // Only channel 0 is delivered, so channel 1 must come out as zeros, not as Sentinel.
    one->main()->deliverChannels = 1;
    one->main()->setExtraLatency(0);
    HostBuffers silent = run(one, 600, 2, 2, true, interleaved);
    for (int t = 0; t < 600; ++t) {
      ASSERT_EQ(silent.get(0, t), HostBuffers::signal(0, t)) << t;
      ASSERT_EQ(silent.get(1, t), 0.0) << t;
    }
  }
}

TEST_F(WrapperProcess, NullBuffersAreSilenceInAndUntouchedOut) {
  CTestWrapper* wrapper = ready();
  HostBuffers in(2, 700, true, false);
  in.fill();
  // A null input channel is read as silence, which is why output channel 0 must be all zero.
  in.pointers[0] = nullptr;
  HostBuffers out(2, 700, true, false);
  // The buffer is kept aside before its pointer is nulled, so the test can check that the wrapper
  // never wrote to it.
  void* kept = out.pointers[1];
  out.pointers[1] = nullptr;
  wrapper->performProcess(in.data(), out.data(), 700);
  for (int t = 0; t < 700; ++t) {
    ASSERT_EQ(out.get(0, t), 0.0) << t;
    ASSERT_EQ(static_cast<double*>(kept)[t], HostBuffers::Sentinel) << t;
  }
  // No buffers at all: silence in, nothing out.
  wrapper->performProcess(nullptr, nullptr, 700);
  HostBuffers interleavedOut(2, 10, true, true);
  interleavedOut.pointers[0] = nullptr;
  // The output switches to interleaved without updateChannelConfig, and the interleaved buffer
  // pointer is null.
  wrapper->setOutputFormat(2, true, true);
  wrapper->performProcess(in.data(), interleavedOut.data(), 10);
}

TEST_F(WrapperProcess, SidechainChannelsFollowTheMainChannels) {
  // This asks for 2 main inputs, 2 outputs more than that, and 2 side-chain channels, all 32-bit
  // planar. The input count reported includes the side-chain, giving 2 + 2 = 4.
  CTestWrapper* wrapper = ready(2, 4, false, false, 2);
  EXPECT_EQ(wrapper->getInputChannelCount(), 4);
  EXPECT_EQ(wrapper->getSidechainChannelCount(), 2);
  HostBuffers in(2, 600, false, false);
  in.fill();
  HostBuffers side(2, 600, false, false);
  for (int c = 0; c < 2; ++c)
    for (int t = 0; t < 600; ++t) side.set(c, t, HostBuffers::signal(c + 5, t));
  wrapper->setSidechainBuffers(side.data());
  HostBuffers out(4, 600, false, false);
  wrapper->performProcess(in.data(), out.data(), 600);
  for (int t = 0; t < 600; ++t) {
    ASSERT_EQ(out.get(1, t), HostBuffers::signal(1, t)) << t;
    // The pass-through graph sends side-chain channels 0 and 1 to outputs 2 and 3.
    ASSERT_EQ(out.get(2, t), HostBuffers::signal(5, t)) << t;
    ASSERT_EQ(out.get(3, t), HostBuffers::signal(6, t)) << t;
  }
}

TEST_F(WrapperProcess, FormatChangesMarkTheChannelCounts) {
  CTestWrapper* wrapper = ready();
  EXPECT_FALSE(wrapper->channelCountsChanged);
  // Only the sample format changes here; the counts stay at 2 and 2. The test expects the flag to
  // stay clear, so a format change alone is not counted.
  wrapper->setInputFormat(2, false, false, 0, false, false);
  wrapper->setOutputFormat(2, false, false);
  EXPECT_FALSE(wrapper->channelCountsChanged);
  // With nothing marked, updateChannelConfig reports no change.
  EXPECT_FALSE(wrapper->updateChannelConfig());
  wrapper->setInputFormat(1, false, false, 0, false, false);
  EXPECT_TRUE(wrapper->channelCountsChanged);
  // updateChannelConfig returns true when it applies a change, and the host input port then
  // reflects the new count.
  EXPECT_TRUE(wrapper->updateChannelConfig());
  EXPECT_EQ(wrapper->hostInputPortData->channelCount, 1);
  wrapper->setOutputFormat(1, false, false);
  EXPECT_EQ(wrapper->getOutputChannelCount(), 1);
  EXPECT_TRUE(wrapper->updateChannelConfig());
  // The flag was cleared by the previous call, so a repeated call reports no change.
  EXPECT_FALSE(wrapper->updateChannelConfig());
}

TEST_F(WrapperProcess, SampleRateChangesOnceAndOnlyToARate) {
  CTestWrapper* wrapper = ready();
  CAudioEnv* env = wrapper->getAudioEnv();
  // A new rate is marked through the same flag that channel-count changes use.
  wrapper->updateSampleRate(48000.0);
  EXPECT_EQ(wrapper->getSampleRate(), 48000.0);
  EXPECT_TRUE(wrapper->channelCountsChanged);
  EXPECT_TRUE(wrapper->updateChannelConfig());
  wrapper->updateSampleRate(48000.0);
  EXPECT_FALSE(wrapper->channelCountsChanged);
  // Zero, negative, NaN and infinite rates are ignored: the rate stays 48000 and nothing is
  // marked.
  for (const double rate : {0.0, -44100.0, std::nan(""), double(INFINITY)}) {
    wrapper->updateSampleRate(rate);
    EXPECT_EQ(wrapper->getSampleRate(), 48000.0) << rate;
    EXPECT_FALSE(wrapper->channelCountsChanged) << rate;
  }
  // The clock advances by the samples at the rate; the block's end is its first sub-block's.
  const double before = env->timePosition.load();
  run(wrapper, 1000);
  EXPECT_DOUBLE_EQ(env->timePosition.load() - before, 1000 / 48000.0);
  // Worked example: the clock moves by 1000/48000 s, but blockEndTime is set from the first
  // sub-block of 512 samples only.
  EXPECT_DOUBLE_EQ(env->blockEndTime, before + 512 / 48000.0);
  EXPECT_EQ(wrapper->getMainProcess()->getInputSampleRate(), 48000.0);
}

TEST_F(WrapperProcess, VisualisationChangesBetweenBlocksAreTakenByTheNextBlock) {
  CTestWrapper* wrapper = ready();
  CAudioEnv* env = wrapper->getAudioEnv();
  auto* viz = dynamic_cast<CAudioVizCollector*>(wrapper->getRootObject()->findObject("plugin.viz-collector"));
  ASSERT_TRUE(viz);
  CAudioViz* meter = viz->getViz("meter");
  // Three warm-up blocks run before the steps begin.
  for (int i = 0; i < 3; ++i) run(wrapper, 64);
  // vizRate is read under the same spin lock the environment guards it with.
  const auto rateInForce = [env] {
    CSyncKeeperSpin lock(&env->lock);
    return env->vizRate;
  };
  // Steady blocks leave the lock alone; a rate asked for, or a viewer that comes or goes,
  // between two of them is in force from the next one on.
  const struct {
    double rate;
    int viewerChange;
  } steps[] = {{60.0, 0}, {60.0, 1}, {25.0, 1}, {25.0, -1}, {25.0, 0}};
  int viewers = 0;
  for (const auto& step : steps) {
    CVectorOutput poll;
    // Each poll asks for the step's rate before the block runs.
    ASSERT_FALSE(isError(viz->requestVizData(poll, step.rate)));
    if (step.viewerChange > 0) viz->attachViz(meter);
    if (step.viewerChange < 0) viz->detachViz(meter);
    viewers += step.viewerChange;
    run(wrapper, 64);
    EXPECT_EQ(rateInForce(), step.rate);
    EXPECT_EQ(meter->viewerCount, viewers) << step.rate;
    const double time = env->timePosition.load();
    run(wrapper, 64);
    // The rate here is the default 44100. A second 64-sample block must still set its end 64/44100
    // s after the clock.
    EXPECT_DOUBLE_EQ(env->blockEndTime.load(), time + 64 / 44100.0);
  }
}

TEST_F(WrapperProcess, OfflineRenderingChoosesTheOversampling) {
  struct Case {
    double rate;
    int level;
    int mode;
  };
  const std::vector<Case> cases = {{44100, 1, 2},  {96000, 1, 1},  {192000, 1, 0}, {72000, 1, 1},
                                   {71999, 1, 2},  {144000, 1, 0}, {44100, 5, 3},  {192000, 0, 0},
                                   {44100, -3, 0}, {48000, 2, 3}};
  for (const Case& c : cases) {
    // Each case restarts the application, because the level is read from the global store when the
    // wrapper is made. TearDown and SetUp at the end reset everything for the next case.
    start();
    CErrorCode err = global->setString("oversampling-level", CString::itos(c.level, 0, 10), nullptr);
    ASSERT_FALSE(err);
    CTestWrapper* wrapper = ready();
    // The stored level, including -3 and 5, is read back unchanged.
    EXPECT_EQ(wrapper->oversamplingLevel, c.level);
    wrapper->updateSampleRate(c.rate);
    wrapper->updateHostOversamplingMode(true);
    EXPECT_TRUE(wrapper->getIsOffline());
    EXPECT_EQ(wrapper->value("plugin.modMain.host-offline"), 1.0);
    // With level 1 the table steps from mode 2 to mode 1 between 71999 and 72000, and to mode 0 by
    // 144000.
    EXPECT_EQ(wrapper->currentOversamplingMode, c.mode) << c.rate << " " << c.level;
    EXPECT_EQ(wrapper->value("plugin.modMain.host-oversampling-mode"), c.mode) << c.rate << " " << c.level;
    // Real time takes "auto-oversampling-rtmode" less one.
    wrapper->updateHostOversamplingMode(false);
    EXPECT_EQ(wrapper->value("plugin.modMain.host-offline"), 0.0);
    EXPECT_EQ(wrapper->value("plugin.modMain.host-oversampling-mode"), 0.0);
    TearDown();
    SetUp();
  }
}

TEST_F(WrapperProcess, LatencyChangeIsReportedUntilTheHostAsks) {
  CTestWrapper* wrapper = ready();
  // No latency change has happened yet, so the notice is 0.
  run(wrapper, 100);
  EXPECT_EQ(wrapper->value("plugin.modMain.host-latency-change"), 0.0);
  wrapper->main()->setExtraLatency(64);
  run(wrapper, 100);
  // The new latency is published by the next block, which also raises the notice.
  EXPECT_EQ(wrapper->getAudioEnv()->latency.load(), 64);
  EXPECT_EQ(wrapper->value("plugin.modMain.host-latency-change"), 1.0);
  run(wrapper, 100);
  // The notice stays raised across blocks until the host asks.
  EXPECT_EQ(wrapper->value("plugin.modMain.host-latency-change"), 1.0);
  wrapper->markLatencyChange();
  EXPECT_EQ(wrapper->value("plugin.modMain.host-latency-change"), 0.0);
  // Only the first question after a change resets the notice.
  wrapper->param("plugin.modMain.host-latency-change")->setSingleElement(1.0, nullptr, nullptr);
  wrapper->markLatencyChange();
  EXPECT_EQ(wrapper->value("plugin.modMain.host-latency-change"), 1.0);
  // A fresh change re-arms the notice, so the next question resets it again.
  wrapper->main()->setExtraLatency(0);
  run(wrapper, 100);
  EXPECT_EQ(wrapper->getAudioEnv()->latency.load(), 0);
  wrapper->markLatencyChange();
  EXPECT_EQ(wrapper->value("plugin.modMain.host-latency-change"), 0.0);
}

TEST_F(WrapperProcess, StartAndFinishRunOneSilentSampleEach) {
  start();
  CTestWrapper* wrapper = makeWrapper();
  CAudioEnv* env = wrapper->getAudioEnv();
  CWrapperTestProcess* main = wrapper->main();
  // postInit runs two one-sample blocks and leaves processing off.
  wrapper->postInit();
  EXPECT_FALSE(env->isProcessing);
  EXPECT_EQ(main->lengths, (std::vector<int>{1, 1}));
  main->lengths.clear();

  // Events at time 0 are applied, later ones dropped.
  wrapper->addExtEventAutomation(0, 1, 0.125);
  wrapper->addExtEventAutomation(10, 2, 0.5);
  const double before = env->timePosition.load();
  wrapper->startProcessing();
  // The second call is a no-op: only one silent sample runs.
  wrapper->startProcessing();
  EXPECT_TRUE(env->isProcessing);
  EXPECT_EQ(main->lengths, std::vector<int>{1});
  EXPECT_EQ(main->values.back(), 0.125);
  EXPECT_EQ(wrapper->extEventCount, 0);
  // Index 2's event at time 10 falls outside the one-sample block, so freq keeps 440. The queue is
  // still emptied.
  EXPECT_EQ(wrapper->value("plugin.modMain.freq"), 440.0);
  // One sample at the default 44100 moves the clock by 1/44100 s.
  EXPECT_DOUBLE_EQ(env->timePosition.load() - before, 1 / 44100.0);
  // The host input is configured by the silent sample.
  EXPECT_EQ(wrapper->hostInputPortData->channelCount, 1);

  wrapper->finishProcessing();
  // As with start, the repeated finish adds nothing: exactly one more one-sample block runs.
  wrapper->finishProcessing();
  EXPECT_FALSE(env->isProcessing);
  EXPECT_EQ(main->lengths, (std::vector<int>{1, 1}));
}

TEST_F(WrapperProcess, HostTempoAndRecordingAreFollowedWhenTheProjectSaysSo) {
  // The project settings ask to follow the host tempo and recording state, and the host-bpm and
  // host-rec parameters are added for them.
  start({{"use-host-bpm", "true"}, {"use-host-recording", "true"}},
        {wrapperParam("host-bpm", "0", "1000", "120"), wrapperParam("host-rec", "0", "1", "0")});
  CTestWrapper* wrapper = ready();
  CRecordingListener tempo(wrapper->getCollector(), wrapper->param("plugin.modMain.host-bpm"));
  CRecordingListener recording(wrapper->getCollector(), wrapper->param("plugin.modMain.host-rec"));
  // The first report always passes, even of the default; a repeated value changes nothing.
  wrapper->updateHostBPM(120.0);
  wrapper->updateHostBPM(120.0);
  wrapper->updateHostBPM(98.5);
  // The three reports leave two recorded changes, 120 and 98.5, because the repeated 120 is
  // dropped.
  EXPECT_EQ(tempo.seen.size(), 2u);
  EXPECT_EQ(wrapper->value("plugin.modMain.host-bpm"), 98.5);
  wrapper->updateIsHostRecording(false);
  wrapper->updateIsHostRecording(true);
  wrapper->updateIsHostRecording(true);
  // Of the three reports, false then true twice, one change is recorded and the value ends at 1.
  EXPECT_EQ(recording.seen.size(), 1u);
  EXPECT_EQ(wrapper->value("plugin.modMain.host-rec"), 1.0);
  TearDown();
  SetUp();

  // Without the project's say the parameters are not even taken.
  start({}, {wrapperParam("host-bpm", "0", "1000", "120"), wrapperParam("host-rec", "0", "1", "0")});
  wrapper = ready();
  wrapper->updateHostBPM(98.5);
  wrapper->updateIsHostRecording(true);
  // Without the settings these parameters are not found in the collector at all. The update calls
  // above must still return normally.
  EXPECT_EQ(wrapper->getCollector()->findParam("plugin.modMain.host-bpm"), nullptr);
  EXPECT_EQ(wrapper->getCollector()->findParam("plugin.modMain.host-rec"), nullptr);
}

TEST_F(WrapperProcess, BypassCanBeLockedOn) {
  CTestWrapper* wrapper = ready();
  wrapper->enableBypass();
  EXPECT_EQ(wrapper->value("plugin.modMain.bypass-enable"), 1.0);
  // While bypass is locked on, a user write of 0 is refused.
  wrapper->param("plugin.modMain.bypass-enable")->setSingleElement(0.0, nullptr, nullptr);
  EXPECT_EQ(wrapper->value("plugin.modMain.bypass-enable"), 1.0);
  wrapper->disableBypass();
  EXPECT_EQ(wrapper->value("plugin.modMain.bypass-enable"), 0.0);
  // After disableBypass the parameter accepts writes again.
  wrapper->param("plugin.modMain.bypass-enable")->setSingleElement(1.0, nullptr, nullptr);
  EXPECT_EQ(wrapper->value("plugin.modMain.bypass-enable"), 1.0);
}

TEST_F(WrapperProcess, SteadyBlocksAllocateNothing) {
  CTestWrapper* wrapper = ready(2, 2, false, false);
  // Recording is turned off so main's lengths and values vectors do not grow during the counted
  // blocks.
  wrapper->main()->recording = false;
  HostBuffers in(2, 1000, false, false);
  in.fill();
  HostBuffers out(2, 1000, false, false);
  // The warm-up rounds alternate 1000- and 256-sample blocks so that any growth happens before
  // counting starts.
  for (int i = 0; i < 4; ++i) {
    wrapper->performProcess(in.data(), out.data(), 1000);
    wrapper->performProcess(in.data(), out.data(), 256);
  }
  CAllocationCounter counter;
  for (int i = 0; i < 8; ++i) {
    wrapper->performProcess(in.data(), out.data(), 1000);
    wrapper->performProcess(in.data(), out.data(), 256);
  }
  // Pool requests are always checked. System-heap requests are checked only where the counter can
  // see them.
  EXPECT_EQ(counter.poolRequests(), 0);
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(counter.systemHeapRequests(), 0);
  }
}

// Initialisation runs the graph once and leaves the memory processing needs to the host's
// activation: the first blocks after it, on a thread of their own, still take nothing from the
// system heap, whatever the block length.
TEST_F(WrapperProcess, TheFirstBlocksAfterActivationTakeNothingFromTheSystemHeap) {
  // The lengths cover 1 sample, a short block, exactly one 512-sample sub-block, and a block that
  // is split in two.
  for (const int frames : {1, 64, 512, 1000}) {
    SCOPED_TRACE(frames);
    CTestWrapper* wrapper = ready(2, 2, false, false);
    wrapper->main()->recording = false;
    EXPECT_FALSE(wrapper->getAudioEnv()->isProcessing);
    wrapper->startProcessing();
    HostBuffers in(2, frames, false, false);
    in.fill();
    HostBuffers out(2, frames, false, false);
    // It stays -1 if the thread never records a count.
    std::int64_t heap = -1;
    // The blocks run on a fresh thread, so any per-thread memory set up on first use would be
    // counted.
    std::thread audio([&] {
      CAllocationCounter counter;
      for (int i = 0; i < 3; ++i) wrapper->performProcess(in.data(), out.data(), frames);
      heap = counter.systemHeapRequests();
    });
    audio.join();
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(heap, 0);
    }
    // Processing is ended before the next length's wrapper is made.
    wrapper->finishProcessing();
  }
}

}  // namespace
}  // namespace qen::test
