// The plug-in wrapper with the plug-in's own graph from the module's shared mark-up: the input
// passes unchanged between events and carries the beep during one, steady blocks allocate
// nothing, and the host parameters are the plug-in's.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AllocationCounter.h"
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
  CAllocationCounter counter;
  run(long(3 * Rate), events, idle);
  EXPECT_GT(events, 2 * 2 * 1323 / 512);
  EXPECT_GT(idle, 0);
  EXPECT_EQ(counter.poolRequests(), 0);
  if (CAllocationCounter::systemHeapCounted()) EXPECT_EQ(counter.systemHeapRequests(), 0);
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
