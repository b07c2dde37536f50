// The host's process data: buses and their buffers, block length, context.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <iterator>
#include <set>
#include <vector>

#include "AllocationCounter.h"
#include "HostTestSupport.h"
#include "Core/CErrorCode.h"
#include "kadrin-host/CHostEventList.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using qen::CHostProcessData;

namespace {

// Offline mode, with the given sample size, block maximum and rate; every other field stays zero.
ProcessSetup makeSetup(int32 sampleSize, int32 maxSamples, double sampleRate = 48000.0) {
  ProcessSetup setup{};
  setup.processMode = kOffline;
  setup.symbolicSampleSize = sampleSize;
  setup.maxSamplesPerBlock = maxSamples;
  setup.sampleRate = sampleRate;
  return setup;
}

// Every channel pointer of the record, as bytes, with the bytes one channel spans.
std::set<const char*> channelStarts(CHostProcessData& holder) {
  // A set, so two channels sharing a pointer would shrink its size.
  std::set<const char*> starts;
  // Only one of getChannel64 and getChannel32 is non-null for a prepared width, so is64Bit picks
  // the one to take.
  for (const BusDirection direction : {kInput, kOutput})
    for (int32 bus = 0; bus < holder.getBusCount(direction); ++bus)
      for (int32 channel = 0; channel < holder.getChannelCount(direction, bus); ++channel)
        starts.insert(holder.is64Bit() ? reinterpret_cast<const char*>(holder.getChannel64(direction, bus, channel))
                                       : reinterpret_cast<const char*>(holder.getChannel32(direction, bus, channel)));
  return starts;
}

}  // namespace

TEST(CHostProcessData, PreparesBusesWithSeparateZeroedChannelsOfEitherSampleSize) {
  // The same checks run at 32 and at 64 bits.
  for (const int32 sampleSize : {int32(kSample32), int32(kSample64)}) {
    SCOPED_TRACE(sampleSize);
    CHostProcessData holder;
    // prepare returns an error that is false on success. The inputs are three buses of 2, 1 and 0
    // channels, and the output is one bus of 2.
    ASSERT_FALSE(holder.prepare(makeSetup(sampleSize, 64), {2, 1, 0}, {2}));
    const bool wide = sampleSize == kSample64;
    EXPECT_EQ(holder.is64Bit(), wide);
    ProcessData& data = holder.getData();
    EXPECT_EQ(data.symbolicSampleSize, sampleSize);
    EXPECT_EQ(data.processMode, kOffline);
    EXPECT_EQ(data.numSamples, 64);
    ASSERT_EQ(data.numInputs, 3);
    ASSERT_EQ(data.numOutputs, 1);
    EXPECT_EQ(data.inputs[0].numChannels, 2);
    EXPECT_EQ(data.inputs[1].numChannels, 1);
    EXPECT_EQ(data.inputs[2].numChannels, 0);
    EXPECT_EQ(data.outputs[0].numChannels, 2);
    // The record points at the holder's own context, and the setup's rate is copied into it.
    EXPECT_EQ(data.processContext, &holder.getContext());
    EXPECT_EQ(holder.getContext().sampleRate, 48000.0);
    EXPECT_EQ(holder.getSetup().maxSamplesPerBlock, 64);

    // The record's pointers are the holder's channels, each its own 64 samples, all zero.
    const std::set<const char*> starts = channelStarts(holder);
    // 2 + 1 + 0 input channels and 2 output channels give 5 distinct pointers.
    ASSERT_EQ(starts.size(), 5u);
    // 64 samples of 8 bytes is 512 bytes at 64 bits, or 256 bytes at 32 bits.
    const std::ptrdiff_t span = 64 * (wide ? sizeof(Sample64) : sizeof(Sample32));
    // Sorted starts at least one span apart mean no two channels overlap.
    for (auto start = starts.begin(); std::next(start) != starts.end(); ++start)
      EXPECT_GE(*std::next(start) - *start, span);
    for (int32 channel = 0; channel < 2; ++channel) {
      if (wide) {
        EXPECT_EQ(data.outputs[0].channelBuffers64[channel], holder.getChannel64(kOutput, 0, channel));
        // The accessor of the other width gives null.
        EXPECT_EQ(holder.getChannel32(kOutput, 0, channel), nullptr);
        for (int32 sample = 0; sample < 64; ++sample) EXPECT_EQ(holder.getChannel64(kInput, 0, channel)[sample], 0.0);
      } else {
        EXPECT_EQ(data.inputs[0].channelBuffers32[channel], holder.getChannel32(kInput, 0, channel));
        EXPECT_EQ(holder.getChannel64(kInput, 0, channel), nullptr);
        for (int32 sample = 0; sample < 64; ++sample) EXPECT_EQ(holder.getChannel32(kOutput, 0, channel)[sample], 0.0f);
      }
    }
  }
}

TEST(CHostProcessData, ChannelsOutsideTheBusesAreNull) {
  CHostProcessData holder;
  // One input bus of 1 channel and one output bus of 2.
  ASSERT_FALSE(holder.prepare(makeSetup(kSample32, 8), {1}, {2}));
  EXPECT_EQ(holder.getChannel32(kInput, 0, 1), nullptr);
  EXPECT_EQ(holder.getChannel32(kInput, 1, 0), nullptr);
  EXPECT_EQ(holder.getChannel32(kInput, -1, 0), nullptr);
  EXPECT_EQ(holder.getChannel32(kOutput, 0, -1), nullptr);
  // A bus past the outputs counts zero channels.
  EXPECT_EQ(holder.getChannelCount(kOutput, 3), 0);
  EXPECT_NE(holder.getChannel32(kOutput, 0, 1), nullptr);
}

TEST(CHostProcessData, RefusesAnImpossibleSetupAndKeepsWhatWasPrepared) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    ProcessSetup setup;
    std::vector<int32> inputs;
    std::vector<int32> outputs;
    const char* message;
  };
  // In "too large", 8 input channels plus 8 output channels make 16 channels of 1 << 24 = 16777216
  // samples each, which prepare refuses with that message.
  const Case cases[] = {
      {"sample size", makeSetup(2, 32), {2}, {2}, "Sample size 2 is neither 32-bit nor 64-bit."},
      {"block size 0", makeSetup(kSample32, 0), {2}, {2}, "Block size 0 is below 1."},
      {"rate NaN", makeSetup(kSample32, 32, nan), {2}, {2}, "The sample rate is not a finite positive number."},
      {"rate infinite", makeSetup(kSample32, 32, infinity), {2}, {2}, "The sample rate is not a finite positive number."},
      {"rate 0", makeSetup(kSample32, 32, 0.0), {2}, {2}, "The sample rate is not a finite positive number."},
      {"rate negative", makeSetup(kSample64, 32, -44100.0), {2}, {2}, "The sample rate is not a finite positive number."},
      {"negative channels", makeSetup(kSample32, 32), {2}, {-1}, "Channel count -1 is negative."},
      {"too large", makeSetup(kSample64, 1 << 24), {8}, {8}, "16 channels of 16777216 samples are more than the host can hold."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHostProcessData holder;
    // A valid preparation of block 16 comes first, so each refusal can be seen to leave it in
    // place: the same setup, bus and channel.
    ASSERT_FALSE(holder.prepare(makeSetup(kSample32, 16), {1}, {1}));
    // firstLine takes the message of the returned error.
    EXPECT_EQ(qen::test::firstLine(holder.prepare(c.setup, c.inputs, c.outputs)), c.message);
    EXPECT_EQ(holder.getSetup().maxSamplesPerBlock, 16);
    EXPECT_EQ(holder.getData().numInputs, 1);
    EXPECT_NE(holder.getChannel32(kInput, 0, 0), nullptr);
  }
}

TEST(CHostProcessData, BlockLengthStaysWithinThePreparedMaximum) {
  CHostProcessData holder;
  ASSERT_FALSE(holder.prepare(makeSetup(kSample32, 100), {2}, {2}));
  struct Case {
    int32 length;
    bool accepted;
    int32 after;
  };
  // Block lengths from 0 up to the maximum 100 are accepted. 101 and -1 are refused and leave the
  // length set before them, which is 0 here.
  const Case cases[] = {{1, true, 1}, {100, true, 100}, {0, true, 0}, {101, false, 0}, {-1, false, 0}, {37, true, 37}};
  for (const Case& c : cases) {
    EXPECT_EQ(holder.setNumSamples(c.length), c.accepted) << c.length;
    EXPECT_EQ(holder.getData().numSamples, c.after) << c.length;
  }
}

TEST(CHostProcessData, ClearOutputsZeroesOutputsAndTheirSilenceFlagsOnly) {
  CHostProcessData holder;
  ASSERT_FALSE(holder.prepare(makeSetup(kSample64, 4), {1}, {1, 2}));
  holder.getChannel64(kInput, 0, 0)[3] = 0.5;
  holder.getChannel64(kOutput, 0, 0)[0] = 0.25;
  holder.getChannel64(kOutput, 1, 1)[3] = -0.25;
  holder.getData().inputs[0].silenceFlags = 1;
  holder.getData().outputs[1].silenceFlags = 3;
  // Only output buses are zeroed and only their silence flags reset; input samples and flags stay
  // as set.
  holder.clearOutputs();
  EXPECT_EQ(holder.getChannel64(kInput, 0, 0)[3], 0.5);
  EXPECT_EQ(holder.getChannel64(kOutput, 0, 0)[0], 0.0);
  EXPECT_EQ(holder.getChannel64(kOutput, 1, 1)[3], 0.0);
  EXPECT_EQ(holder.getData().inputs[0].silenceFlags, 1u);
  EXPECT_EQ(holder.getData().outputs[1].silenceFlags, 0u);
}

TEST(CHostProcessData, ContextStartsAtZeroAndAdvancesByEachBlock) {
  CHostProcessData holder;
  // A rate of 44100 with a block maximum of 22050 allows half a second per block.
  ASSERT_FALSE(holder.prepare(makeSetup(kSample32, 22050, 44100.0), {2}, {2}));
  ProcessContext& context = holder.getContext();
  EXPECT_EQ(context.projectTimeSamples, 0);
  EXPECT_EQ(context.tempo, 120.0);
  EXPECT_TRUE(context.state & ProcessContext::kPlaying);
  EXPECT_TRUE(context.state & ProcessContext::kTempoValid);
  ASSERT_TRUE(holder.setNumSamples(441));
  holder.advance();
  ASSERT_TRUE(holder.setNumSamples(0));
  holder.advance();
  // 441 + 0 + 21609 = 22050. advance adds each block's numSamples, so the zero-length block moves
  // nothing.
  ASSERT_TRUE(holder.setNumSamples(22050 - 441));
  holder.advance();
  EXPECT_EQ(context.projectTimeSamples, 22050);
  EXPECT_EQ(context.continousTimeSamples, 22050);
  // 22050 samples at 44100 is 0.5 s, and 120 beats per minute is 2 beats a second, giving 1 beat.
  EXPECT_NEAR(context.projectTimeMusic, 1.0, 1e-12) << "half a second at 120 beats per minute";
  // The context reference still names the holder's context, which a new prepare resets to zero.
  ASSERT_FALSE(holder.prepare(makeSetup(kSample32, 512, 44100.0), {2}, {2}));
  EXPECT_EQ(context.projectTimeSamples, 0) << "a new preparation starts again";
}

TEST(CHostProcessData, PerBlockCallsAllocateNothing) {
  CHostProcessData holder;
  ASSERT_FALSE(holder.prepare(makeSetup(kSample32, 256), {2}, {2}));
  qen::CHostParameterChanges changes(4, 16);
  qen::CHostEventList events(16);
  qen::test::CAllocationCounter counter;
  // Blocks of 1, 2, 4 up to 256 samples, nine in all, reaching the prepared maximum.
  for (int32 block = 1; block <= 256; block *= 2) {
    // Output parameter changes are left null.
    holder.setParameterChanges(&changes, nullptr);
    holder.setEvents(&events, &events);
    ASSERT_TRUE(holder.setNumSamples(block));
    holder.clearOutputs();
    // Writes the last sample of the block, the furthest index setNumSamples allows.
    holder.getChannel32(kInput, 0, 1)[block - 1] = 1.0f;
    holder.advance();
  }
  EXPECT_EQ(counter.total(), 0);
  EXPECT_EQ(holder.getData().inputParameterChanges, &changes);
  EXPECT_EQ(holder.getData().outputParameterChanges, nullptr);
  EXPECT_EQ(holder.getData().inputEvents, &events);
}
