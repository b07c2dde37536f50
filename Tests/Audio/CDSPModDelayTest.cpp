/*
 * Checks CDSPModDelay against exact expected samples. Each test configures a line on block manager
 * 0 of a CDSPContext, feeds a known signal in blocks and compares the appended output, indexed by
 * sample time, with the ramp read late. The ramp is t + 1. The cases cover late output across
 * block and chunk ends, and the fill value after clear and in reused blocks. They also cover the
 * ring growing, shrinking and handing chunks back to the manager's free list, raised-cosine
 * crossfades and queued changes of the output tap and the feedback gain, feedback echoes, and edge
 * inputs such as negative delays, non-positive crossfades, empty calls, an unconfigured line and
 * failed allocation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CDSPContext.h"
#include "Audio/CDSPModDelay.h"

using qen::CDSPBlockManager;
using qen::CDSPContext;
using qen::CDSPModDelay;
using qen::dspblk;
using qen::test::CAllocationCounter;
using qen::test::CSystemHeapFailure;

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr int ChunkLength = 1024;
constexpr int Crossfade = 662;  // 15 ms at 44.1 kHz, as the latency delayers use it
// Size class of a chunk's block: a chunk of 1024 doubles is 8192 bytes, and listedBlocks allocates
// (class + 1) * 512 bytes, so 8192 / 512 - 1 = 15.
constexpr int ChunkClass = ChunkLength * 8 / 512 - 1;
// The recursive oscillator drifts by about 1e-13 over a crossfade; samples reach some 10^4.
constexpr double Tolerance = 1e-8;

// A signal whose every sample differs and is exact in double: sample t is t + 1.
double ramp(int t) { return t + 1.0; }

// x of the i-th sample of a crossfade.
double crossfadeX(int i) { return 0.5 * std::cos(i * Pi / Crossfade); }

// Fixture shared by every case: configure() first, then run() or runRamp() as often as needed,
// reading results from output.
class CDSPModDelayTest : public testing::Test {
 protected:
  // context is declared before manager, so it is built first and getBlockManager(0) is called on a
  // live context.
  CDSPModDelayTest() : manager(context.getBlockManager(0)) {}

  // Sets the line up afresh; time and output start again at 0.
  void configure(int chunkLength = ChunkLength, int crossfade = Crossfade, int reserve = Crossfade,
                 double fill = 0.0) {
    delay.configure(manager, chunkLength, crossfade, reserve, fill, false);
    // Clearing output and resetting now makes output[t] the answer to the sample fed at time t
    // after this configure.
    output.clear();
    now = 0;
  }

  // Runs `count` samples of `signal` from the current time in blocks of blockSize, in place
  // as the owner does when it holds the only reference; ends the fresh state after the first
  // block. The output is appended to `output`.
  template <class Signal>
  void run(int count, int blockSize, Signal signal) {
    // One buffer is reused; resizing per block lets the last, shorter block through, e.g. 100
    // samples in blocks of 64 give 64 then 36.
    std::vector<double> block;
    while (count > 0) {
      const int n = std::min(count, blockSize);
      block.resize(std::size_t(n));
      // Samples are generated at absolute time now + i, so the signal runs on seamlessly across
      // blocks.
      for (int i = 0; i < n; ++i) block[std::size_t(i)] = signal(now + i);
      // Input and output are the same pointer: the line processes in place.
      delay.process(block.data(), block.data(), n);
      // While fresh, a tap change applies at once instead of crossfading, so every block after the
      // first sees the crossfading behaviour.
      delay.setFresh(false);
      output.insert(output.end(), block.begin(), block.end());
      now += n;
      count -= n;
    }
  }
  void runRamp(int count, int blockSize = 64) { run(count, blockSize, ramp); }

  // The number of blocks on a free list of the manager (taking them and giving them back).
  int listedBlocks(int sizeClass) {
    // Drains the free list of the class by allocating until peekFree finds nothing, then releases
    // each taken block, so the list holds the same blocks again.
    std::vector<dspblk> taken;
    while (manager->peekFree(sizeClass)) taken.push_back(manager->alloc((sizeClass + 1) * 512));
    for (dspblk block : taken) CDSPBlockManager::release(block);
    return int(taken.size());
  }

  CDSPContext context;
  CDSPBlockManager* manager;
  // The line under test, reconfigured by configure() in each case.
  CDSPModDelay delay;
  // Every sample processed since the last configure, in time order.
  std::vector<double> output;
  // Time of the next sample run() generates.
  int now = 0;
};

// One late-output case: ring chunk length, block size passed to process, and output delay in
// samples.
struct CLateCase {
  int chunkLength;
  int blockSize;
  int delay;
};

class CDSPModDelayLate : public CDSPModDelayTest, public testing::WithParamInterface<CLateCase> {};

}  // namespace

TEST_F(CDSPModDelayTest, DelayZeroGivesTheInputWithinTheBlock) {
  configure();
  // Delay 0: each output sample is the input of the same position in the same block.
  delay.setOutputTap(0, 0.5);
  runRamp(3000, 64);
  for (int t = 0; t < now; ++t) ASSERT_EQ(output[std::size_t(t)], ramp(t)) << t;

  // Into another array too.
  std::vector<double> in(100, 7.0), out(100, 0.0);
  // Separate input and output arrays work too; the 100 sevens come out unchanged.
  delay.process(in.data(), out.data(), 100);
  EXPECT_EQ(out, in);
}

TEST_P(CDSPModDelayLate, GivesTheInputLateAcrossBlockAndChunkEnds) {
  const CLateCase c = GetParam();
  // Reserve 0, so the ring's size follows the delay alone.
  configure(c.chunkLength, Crossfade, 0);
  delay.setOutputTap(c.delay, 0.5);
  // Long enough to cross several chunk ends, e.g. {1024, 64, 10}: 40 + 3072 + 500 = 3612 samples.
  runRamp(4 * c.delay + 3 * c.chunkLength + 500, c.blockSize);
  for (int t = 0; t < now; ++t)
    ASSERT_EQ(output[std::size_t(t)], t < c.delay ? 0.0 : ramp(t - c.delay)) << "sample " << t;
}

// Cases include one-sample chunks, blocks larger than a chunk ({64, 512, 300}) and a delay of
// several chunks ({1024, 512, 5000}).
INSTANTIATE_TEST_SUITE_P(Cases, CDSPModDelayLate,
                         testing::Values(CLateCase{1024, 64, 10}, CLateCase{100, 64, 10},
                                         CLateCase{16, 37, 10}, CLateCase{1, 5, 3},
                                         CLateCase{64, 512, 300}, CLateCase{1024, 512, 5000}));

TEST_F(CDSPModDelayTest, FirstSamplesAfterClearAreTheFillValue) {
  configure();
  delay.setOutputTap(40, 0.5);
  runRamp(500);
  for (double fill : {0.0, ramp(500)}) {  // the owner may take the first input sample
    // clear() drops the history and makes the line fresh again; the fill value set afterwards is
    // what unwritten history reads as.
    delay.clear();
    EXPECT_TRUE(delay.isFresh());
    delay.setFillValue(fill);
    const std::size_t start = output.size();
    runRamp(100);
    // With delay 40 the first 40 samples after clear come from before the clear, so they must all
    // be the fill value.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(output[start + std::size_t(i)], fill) << i;
    // Sample 40 is the first sample fed after clear, e.g. ramp(500) in the first pass, where start
    // is 500.
    EXPECT_EQ(output[start + 40], ramp(now - 100));
  }
}

// Released blocks with 999 in them stay on the free list, so the line's chunks may be those very
// blocks.
TEST_F(CDSPModDelayTest, HistoryNeverWrittenReadsAsTheFillValueInReusedBlocks) {
  // Blocks on the manager's list still hold another holder's samples.
  dspblk used[2];
  for (dspblk& block : used) {
    // ChunkLength * 8 bytes is one chunk, so these blocks land on the list configure takes its
    // chunks from.
    block = manager->alloc(ChunkLength * 8);
    std::fill(block, block + ChunkLength, 999.0);
  }
  for (dspblk block : used) CDSPBlockManager::release(block);
  // Reserve 1700 makes the ring two chunks at once, reusing both dirtied blocks.
  configure(ChunkLength, Crossfade, 1700);  // two chunks
  delay.setOutputTap(10, 0.5);
  std::vector<double> block(100, 1.0);
  delay.process(block.data(), block.data(), 100);
  // Still fresh: the longer delay applies at once and reaches into the chunk being written.
  delay.setOutputTap(1700, 0.5);
  delay.process(block.data(), block.data(), 100);
  // At times 100 to 199 a delay of 1700 reaches before time 0, so every sample must be the fill 0,
  // never 999.
  EXPECT_EQ(block, std::vector<double>(100, 0.0));
}

TEST_F(CDSPModDelayTest, SizesTheRingForDelayAndReserve) {
  configure(ChunkLength, Crossfade, 662);
  // Delay 0 with reserve 662 fits in one chunk of 1024.
  EXPECT_EQ(delay.getChunkCount(), 1);
  delay.setOutputTap(1000, 0.5);  // ceil(1256 / 1024)
  EXPECT_EQ(delay.getChunkCount(), 2);
  // Ring length is chunk count times chunk length: 2 * 1024.
  EXPECT_EQ(delay.getRingLength(), 2048);
  runRamp(4096);
  delay.setOutputTap(3000, 0.5);  // ceil(3256 / 1024), both delays held while crossfading
  // The line is no longer fresh after runRamp, so this change crossfades.
  EXPECT_TRUE(delay.getOutputTap().crossfading);
  EXPECT_EQ(delay.getChunkCount(), 4);
  runRamp(Crossfade);
  EXPECT_FALSE(delay.getOutputTap().crossfading);
  // After the crossfade the ring stays four chunks, since delay 3000 alone still needs ceil(3256 /
  // 1024) = 4.
  EXPECT_EQ(delay.getChunkCount(), 4);
}

TEST_F(CDSPModDelayTest, ChangeCrossfadesAlongARaisedCosineFromTheOldSignal) {
  // With a feedback tap of gain 0 the written line equals the input, so the same expected output
  // holds while the feedback loop variant runs.
  for (bool feedback : {false, true}) {
    SCOPED_TRACE(feedback ? "feedback with gain 0" : "no feedback");
    configure();
    if (feedback) {
      delay.setFeedbackEnabled(true);
      delay.setFeedbackTap(50, 0.0);
    }
    delay.setOutputTap(100, 0.5);
    runRamp(2000);
    delay.setOutputTap(300, 0.5);
    // A crossfade selects the loop variant ending in X; its end returns to the plain variant.
    EXPECT_EQ(delay.getSelectedLoop(), feedback ? CDSPModDelay::Loop::InnerFBX : CDSPModDelay::Loop::InnerX);
    const int start = now;
    runRamp(Crossfade + 1000, 100);
    // At i = 0, x = 0.5, so the 300-late signal weighs 0 and the output is the old 100-late
    // signal.
    EXPECT_EQ(output[std::size_t(start)], ramp(start - 100)) << "the first crossfade sample is the old signal";
    for (int i = 0; i < Crossfade; ++i) {
      const int t = start + i;
      const double x = crossfadeX(i);
      // x falls from 0.5 toward -0.5, moving the weight from the old to the new delay; at i = 331,
      // x = 0 and both weigh one half.
      ASSERT_NEAR(output[std::size_t(t)], (0.5 - x) * ramp(t - 300) + (0.5 + x) * ramp(t - 100), Tolerance) << i;
    }
    // After Crossfade samples the output is exactly the new delay.
    for (int t = start + Crossfade; t < now; ++t) ASSERT_EQ(output[std::size_t(t)], ramp(t - 300)) << t;
    EXPECT_EQ(delay.getSelectedLoop(), feedback ? CDSPModDelay::Loop::InnerFB : CDSPModDelay::Loop::Inner);
  }
}

TEST_F(CDSPModDelayTest, QueuesOnlyTheLastChangeDuringACrossfade) {
  configure();
  delay.setOutputTap(100, 0.5);
  runRamp(2000);
  delay.setOutputTap(300, 0.5);
  runRamp(128);
  delay.setOutputTap(500, 0.5);
  // Both changes come during the crossfade to 300; only the last, 200, is queued, and the running
  // fade continues.
  delay.setOutputTap(200, 0.5);
  // queuedDelay of -1, as checked below, means nothing is queued.
  EXPECT_EQ(delay.getOutputTap().queuedDelay, 200);
  EXPECT_EQ(delay.getOutputTap().delay, 300);
  // 128 + (662 - 128) = 662 samples: the first crossfade ends exactly at the end of this run.
  runRamp(Crossfade - 128);
  // The queued change starts as the running crossfade ends.
  EXPECT_TRUE(delay.getOutputTap().crossfading);
  EXPECT_EQ(delay.getOutputTap().previousDelay, 300);
  EXPECT_EQ(delay.getOutputTap().delay, 200);
  EXPECT_EQ(delay.getOutputTap().queuedDelay, -1);
  const int start = now;
  runRamp(Crossfade + 500);
  // The first sample of the queued crossfade still weighs the old 300-late signal only.
  EXPECT_EQ(output[std::size_t(start)], ramp(start - 300));
  for (int t = start + Crossfade; t < now; ++t) ASSERT_EQ(output[std::size_t(t)], ramp(t - 200)) << t;

  // Asking for the delay being faded to drops what was queued.
  delay.setOutputTap(400, 0.5);
  delay.setOutputTap(600, 0.5);
  delay.setOutputTap(400, 0.5);
  // The 600 queued in between is dropped because 400 is the delay already being faded to.
  EXPECT_EQ(delay.getOutputTap().queuedDelay, -1);
}

TEST_F(CDSPModDelayTest, SettingTheDelayItHasChangesNothing) {
  configure();
  delay.setOutputTap(100, 0.5);
  runRamp(500);
  delay.setOutputTap(100, 0.5);
  // No crossfade starts and the plain loop stays selected.
  EXPECT_FALSE(delay.getOutputTap().crossfading);
  EXPECT_EQ(delay.getSelectedLoop(), CDSPModDelay::Loop::Inner);
  runRamp(500);
  // From t = 100 on, all 1000 samples are the 100-late ramp, with no disturbance at the repeated
  // set at 500.
  for (int t = 100; t < now; ++t) ASSERT_EQ(output[std::size_t(t)], ramp(t - 100)) << t;
}

TEST_F(CDSPModDelayTest, ANegativeDelayCountsAsZero) {
  configure();
  // -5 is stored as 0, so output[99] = ramp(99) = 100.
  delay.setOutputTap(-5, 0.5);
  EXPECT_EQ(delay.getOutputTap().delay, 0);
  runRamp(100);
  EXPECT_EQ(output[99], ramp(99));
}

TEST_F(CDSPModDelayTest, ACrossfadeLengthBelowOneAppliesChangesAtOnce) {
  // Both 0 and -3 mean no crossfade.
  for (int crossfade : {0, -3}) {
    configure(ChunkLength, crossfade, 0);
    delay.setOutputTap(100, 0.5);
    runRamp(1000);
    // The line must be past its fresh state, so the immediate change comes from the crossfade
    // length and not from freshness.
    ASSERT_FALSE(delay.isFresh());
    delay.setOutputTap(300, 0.5);
    EXPECT_FALSE(delay.getOutputTap().crossfading);
    EXPECT_EQ(delay.getOutputTap().delay, 300);
    const int start = now;
    runRamp(1000);
    for (int t = start; t < now; ++t) ASSERT_EQ(output[std::size_t(t)], ramp(t - 300)) << t;
  }
}

TEST_F(CDSPModDelayTest, GrowingTheRingKeepsTheRecentHistory) {
  // At a chunk start, and in the middle of a chunk after the ring went round.
  for (int growAt : {2048, 4096 + 700}) {
    SCOPED_TRACE(growAt);
    configure();
    delay.setOutputTap(1000, 0.5);
    // Blocks of up to 4096 put a block end exactly at growAt: 2048 is one block, 4796 is 4096 then
    // 700.
    runRamp(growAt, 4096);  // blocks end exactly where the ring grows
    ASSERT_EQ(delay.getChunkCount(), 2);
    delay.setOutputTap(3000, 0.5);
    // The ring grows inside setOutputTap, before any further sample is processed.
    ASSERT_EQ(delay.getChunkCount(), 4);
    runRamp(5000, 100);
    // The ring held the last 2048 samples; older history is the fill value.
    const auto stored = [&](int t) { return t >= 0 && t >= growAt - 2048 ? ramp(t) : 0.0; };
    for (int i = 0; i < Crossfade; ++i) {
      const int t = growAt + i;
      const double x = crossfadeX(i);
      ASSERT_NEAR(output[std::size_t(t)], (0.5 - x) * stored(t - 3000) + (0.5 + x) * stored(t - 1000), Tolerance) << i;
    }
    for (int t = growAt + Crossfade; t < now; ++t) ASSERT_EQ(output[std::size_t(t)], stored(t - 3000)) << t;
  }
}

TEST_F(CDSPModDelayTest, ShrinkingTheRingReleasesTheOldestChunks) {
  for (int shrinkAt : {8192, 8192 + 300}) {
    SCOPED_TRACE(shrinkAt);
    configure();
    delay.setOutputTap(3000, 0.5);
    ASSERT_EQ(delay.getChunkCount(), 4);
    // Stopping Crossfade samples early makes the crossfade end exactly at shrinkAt.
    runRamp(shrinkAt - Crossfade, 4096);
    const int listedBefore = listedBlocks(ChunkClass);
    delay.setOutputTap(1000, 0.5);
    runRamp(Crossfade, Crossfade);  // the crossfade ends with the block, and the ring shrinks
    ASSERT_FALSE(delay.getOutputTap().crossfading);
    ASSERT_EQ(delay.getChunkCount(), 2);
    // Four chunks down to two: two more blocks are on the free list.
    EXPECT_EQ(listedBlocks(ChunkClass), listedBefore + 2);
    // The two chunks released last hold nothing of the last chunk length of input (their
    // first sample is the free-list link).
    const int newest = now - ChunkLength;
    dspblk chunk = manager->peekFree(ChunkClass);
    // Each listed block's first sample holds the link to the next block, which the loop follows.
    for (int k = 0; k < 2; ++k, chunk = *reinterpret_cast<dspblk*>(chunk))
      for (int i = 1; i < ChunkLength; ++i) ASSERT_LT(chunk[i], ramp(newest)) << i;
    runRamp(3000, 100);
    // From shrinkAt on the output is exactly the 1000-late ramp, so the kept chunks held all the
    // history needed.
    for (int t = shrinkAt; t < now; ++t) ASSERT_EQ(output[std::size_t(t)], ramp(t - 1000)) << t;
  }
}

// One echo case: feedback delay, feedback gain and chunk length.
struct CFeedbackCase {
  int delay;
  double gain;
  int chunkLength;
};

class CDSPModDelayFeedback : public CDSPModDelayTest, public testing::WithParamInterface<CFeedbackCase> {};

TEST_P(CDSPModDelayFeedback, ReturnsAnImpulseEveryDelayScaledByPowersOfTheGain) {
  const CFeedbackCase c = GetParam();
  configure(c.chunkLength, Crossfade, 0);
  delay.setFeedbackEnabled(true);
  delay.setFeedbackTap(c.delay, c.gain);
  // Output delay 0 makes the output the written line: input plus feedback.
  delay.setOutputTap(0, 0.5);
  // A unit impulse at t = 0; 8 * delay + 1 samples include the eighth echo at t = 8 * delay.
  run(8 * c.delay + 1, 64, [](int t) { return t == 0 ? 1.0 : 0.0; });
  double expected = 1.0;
  for (int t = 0; t < now; ++t) {
    if (t % c.delay == 0) {
      ASSERT_EQ(output[std::size_t(t)], expected) << t;
      // Echo k at k * delay is gain^k, e.g. {7, -0.5}: 1, -0.5, 0.25 at t = 0, 7, 14; the powers
      // are exact, so ASSERT_EQ holds.
      expected *= c.gain;
    } else {
      ASSERT_EQ(output[std::size_t(t)], 0.0) << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CDSPModDelayFeedback,
                         testing::Values(CFeedbackCase{1, 0.5, 1024}, CFeedbackCase{7, -0.5, 16},
                                         CFeedbackCase{300, 0.9, 64}, CFeedbackCase{1000, 0.25, 1024}));

TEST_F(CDSPModDelayTest, FeedbackGainChangeCrossfadesAndKeepsANegativeQueuedGain) {
  constexpr int FeedbackDelay = 300;
  configure();
  delay.setFeedbackEnabled(true);
  delay.setFeedbackTap(FeedbackDelay, 0.5);
  delay.setOutputTap(0, 0.5);
  // An impulse every 97 samples keeps feeding the loop through every gain phase.
  const auto input = [](int t) { return t % 97 == 0 ? 1.0 : 0.0; };
  run(1000, 64, input);
  // Same delay, new gain: only the gain crossfades, selecting the crossfading feedback loop.
  delay.setFeedbackTap(FeedbackDelay, 0.25);
  EXPECT_EQ(delay.getSelectedLoop(), CDSPModDelay::Loop::InnerFBX);
  const int start = now;
  run(100, 100, input);
  delay.setFeedbackTap(FeedbackDelay, -0.5);  // queued: a negative gain is a value like any other
  EXPECT_TRUE(delay.getFeedbackTap().valueQueued);
  // 100 + 562 = 662 samples: the first gain crossfade ends and the queued -0.5 starts.
  run(Crossfade - 100, 64, input);
  EXPECT_TRUE(delay.getFeedbackTap().crossfading);
  EXPECT_EQ(delay.getFeedbackTap().previousValue, 0.25);
  EXPECT_EQ(delay.getFeedbackTap().value, -0.5);
  run(Crossfade + 2000, 64, input);
  EXPECT_FALSE(delay.getFeedbackTap().crossfading);
  EXPECT_EQ(delay.getSelectedLoop(), CDSPModDelay::Loop::InnerFB);

  // The written line, sample by sample: the mix of both gains' contributions plus the input.
  std::vector<double> line(static_cast<std::size_t>(now));
  for (int t = 0; t < now; ++t) {
    // Before FeedbackDelay samples have been written, the line read back is the fill 0.
    const double back = t >= FeedbackDelay ? line[std::size_t(t - FeedbackDelay)] : 0.0;
    double gain = 0.5;
    // Gain is 0.5 until start, fades to 0.25 over the next 662 samples, then to -0.5 over the
    // following 662, then stays -0.5.
    if (t >= start + 2 * Crossfade) {
      gain = -0.5;
    } else if (t >= start + Crossfade) {
      const double x = crossfadeX(t - start - Crossfade);
      gain = (0.5 - x) * -0.5 + (0.5 + x) * 0.25;
    } else if (t >= start) {
      const double x = crossfadeX(t - start);
      gain = (0.5 - x) * 0.25 + (0.5 + x) * 0.5;
    }
    // The output tap is at 0, so each output must equal this modelled line sample.
    line[std::size_t(t)] = back * gain + input(t);
    ASSERT_NEAR(output[std::size_t(t)], line[std::size_t(t)], Tolerance) << t;
  }
}

TEST_F(CDSPModDelayTest, ClearEndsACrossfadeWithItsQueuedChange) {
  configure();
  delay.setOutputTap(100, 0.5);
  runRamp(1000);
  delay.setOutputTap(300, 0.5);
  // Queued during the crossfade to 300, with a new tap value too.
  delay.setOutputTap(200, 0.25);
  // clear() ends the crossfade, taking the queued delay and value at once and returning to the
  // plain loop.
  delay.clear();
  EXPECT_FALSE(delay.getOutputTap().crossfading);
  EXPECT_EQ(delay.getOutputTap().delay, 200);
  EXPECT_EQ(delay.getOutputTap().value, 0.25);
  EXPECT_EQ(delay.getSelectedLoop(), CDSPModDelay::Loop::Inner);
  // Nothing else was allocated from this class, so the list size equals the chunks the line handed
  // back.
  EXPECT_EQ(listedBlocks(ChunkClass), delay.getChunkCount()) << "every chunk went back";
}

TEST_F(CDSPModDelayTest, AnUnconfiguredLineGivesTheFillValue) {
  CDSPModDelay line;
  std::vector<double> block(16, 2.0);
  // A default-constructed line without a manager writes the fill 0 to all 16 samples.
  line.process(block.data(), block.data(), 16);
  EXPECT_EQ(block, std::vector<double>(16, 0.0));
}

TEST_F(CDSPModDelayTest, ProcessOfNoSamplesTouchesNothing) {
  configure();
  double sample = 3.0;
  delay.process(&sample, &sample, 0);
  // A negative count does nothing either, and the line stays fresh.
  delay.process(&sample, &sample, -4);
  EXPECT_EQ(sample, 3.0);
  EXPECT_TRUE(delay.isFresh());
}

TEST_F(CDSPModDelayTest, GivesTheFillValueWhileChunksCannotBeMade) {
  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  configure(ChunkLength, Crossfade, 0, 0.0);
  delay.setOutputTap(10, 0.5);
  std::vector<double> in(64, 5.0), out(64, 1.0);
  {
    // While this object lives chunks cannot be made, so this call has no ring to read or write.
    CSystemHeapFailure failure(100);
    delay.process(in.data(), out.data(), 64);
  }
  // All 64 samples are the fill 0 instead of the 1.0 placed in out.
  for (double sample : out) EXPECT_EQ(sample, 0.0);
  delay.process(in.data(), out.data(), 64);
  // out[9] reads before the delay of 10, so it is the fill.
  EXPECT_EQ(out[9], 0.0);
  // out[10] is the first input of this call, so the fives of the failed call were never stored.
  EXPECT_EQ(out[10], 5.0) << "nothing was written while the chunks were missing";
}

TEST_F(CDSPModDelayTest, DestructionReturnsEveryChunk) {
  {
    CDSPModDelay line;
    // Reserve 3000 gives four chunks, all of which the destructor must hand back.
    line.configure(manager, ChunkLength, Crossfade, 3000, 0.0, false);
    std::vector<double> block(512, 1.0);
    // 5120 samples take the ring round more than once before destruction.
    for (int i = 0; i < 10; ++i) line.process(block.data(), block.data(), 512);
  }
  EXPECT_EQ(listedBlocks(ChunkClass), 4);
}
