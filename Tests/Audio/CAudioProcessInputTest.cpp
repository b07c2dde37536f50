// Input acquisition of the base process: slots, combining, latency delayers, routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Audio/CDSPContext.h"
#include "ProcessTestSupport.h"

using qen::CAudioBlock;
using qen::CAudioProcessBase;
using qen::CAudioProcessPortDataDelayer;
using qen::CDSPBlockManager;
using qen::CDSPContext;
using qen::dspblk;
using qen::test::channel;
using qen::test::CTestComposite;
using qen::test::CTestFeed;
using qen::test::CTestProcess;
using qen::test::CTestSource;
using Mode = qen::CAudioProcessBase::InputComboMode;

namespace {

constexpr int BlockLength = 48;

// Distinct, exactly representable samples per feed, channel and time.
double feedSignal(int feed, int id, int t) { return feed * 1000.0 + id * 100.0 + t * 0.25 - 7.0; }

// Each test gets its own context and block manager; the manager pointer is filled from the context
// during construction, which works only because the context is declared first.
class CAudioProcessInput : public testing::Test {
 protected:
  CDSPContext context;
  // Manager 0 is the one whose block class 0 the tests watch through peekFree to see whether
  // acquisition took or returned a block.
  CDSPBlockManager* manager = context.getBlockManager(0);
};

// The delayed signal of a channel: 0 (or the fill) before the delay, then the input shifted.
double delayedSample(int feed, int id, int t, int delay, double fill = 0.0) {
  // For example, with a delay of 64 and t = 70 this yields feedSignal(feed, id, 6); with t = 63 it
  // yields the fill.
  return t < delay ? fill : feedSignal(feed, id, t - delay);
}

}  // namespace

// The first process() call configures the inputs from what the feed wrote: one update with the
// input changed, the block length taken from the written length, and the config counter back at 0.
TEST_F(CAudioProcessInput, AConfigurationRunsUpdateWithInputChanged) {
  CTestProcess process(manager);
  CTestFeed feed(process, 0, manager);
  feed.configure(48000.0, {channel(0), channel(1)});
  feed.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
  process.process();
  EXPECT_EQ(process.updateCount, 1);
  EXPECT_EQ(process.inputChanges, 1);
  EXPECT_EQ(process.getConfigCounter(), 0);
  EXPECT_EQ(process.getBlockLength(), BlockLength);
  EXPECT_EQ(process.getInputSampleRate(), 48000.0);
  // An unchanged layout is not configured again.
  feed.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
  process.process();
  EXPECT_EQ(process.updateCount, 1);
  ASSERT_EQ(process.received[1].size(), std::size_t(2 * BlockLength));
  // The feed's time runs on across writes, so sample 60 of the received channel is sample 12 of
  // the second block and equals the signal at t = 60.
  EXPECT_EQ(process.received[1][60], feedSignal(1, 1, 60));
}

// With one feed and no latency to align, the port points straight at the feed's channel records
// instead of copying or combining.
TEST_F(CAudioProcessInput, ASingleFeedIsReadThroughItsOwnRecord) {
  CTestProcess process(manager);
  CTestFeed feed(process, 0, manager);
  feed.configure(48000.0, {channel(3, 2), channel(1, 5)});
  feed.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
  // The head of the free list of block class 0 is recorded, so that an unchanged head after
  // acquisition shows no block was taken.
  const dspblk nextFree = manager->peekFree(0);
  process.acquireInputData();
  EXPECT_EQ(manager->peekFree(0), nextFree);  // no block taken
  CAudioProcessBase::CInputPort* port = process.getPort0();
  ASSERT_EQ(port->slotCount, 2);
  // Slots in increasing slot number.
  EXPECT_EQ(port->slots[0].channelId, 1);
  EXPECT_EQ(port->slots[0].group, 5);
  EXPECT_EQ(port->slots[1].channelId, 3);
  // An aux of 1 fits the combining test, where slot 0's aux equals the number of feeds.
  EXPECT_EQ(port->slots[1].aux, 1);
  EXPECT_EQ(port->blockPtrs[0], &feed.portData->channels[1]);
  // Slot order is not record order: slot 0 (channel 1) maps to the feed's second record, slot 1
  // (channel 3) to its first.
  EXPECT_EQ(port->blockPtrs[1], &feed.portData->channels[0]);
  EXPECT_EQ(port->blockPtrs[1]->data, feed.written[0]);
  EXPECT_EQ(process.chainedSlots(), 0);
  EXPECT_EQ(process.listedDelayers(), 0);
  // Closing releases the feed's blocks back to the manager; written[1] is then the head of its
  // free list.
  process.closeInputData();
  EXPECT_EQ(manager->peekFree(0), feed.written[1]);
}

namespace {

// One combining case: the combo mode and how many feeds write into port 0.
struct CComboCase {
  Mode mode;
  int feeds;
};

// Lets gtest print a case readably in failure messages instead of as raw bytes.
void PrintTo(const CComboCase& c, std::ostream* os) { *os << "mode " << int(c.mode) << ", " << c.feeds << " feeds"; }

// Feeds that cross each other, with values far apart every third sample, so that the maximum
// changes hands and the order of the additions shows in the sums.
double crossingSignal(int feed, int id, int t) {
  // The sign flips with the parity of t, and every third sample adds +3e16 for odd feeds or −3e16
  // for even ones. At that magnitude a few hundred units are partly rounded away, so sums depend
  // on the order of addition and the maximum switches between feeds.
  return feedSignal(feed, id, t) * (t % 2 ? 1.0 : -1.0) + (feed % 2 ? 3e16 : -3e16) * (t % 3 == 0);
}

// The combination of the feeds' samples: the last feed first, folded with the mode's operation
// from left to right, an average then scaled by 1 / feeds.
double expectedCombination(const CComboCase& c, int id, int t) {
  // The fold starts from the last feed, so with 3 feeds the result is ((s3 op s2) op s1), where op
  // is max or +.
  double value = crossingSignal(c.feeds, id, t);
  for (int f = c.feeds - 1; f >= 1; --f) {
    const double next = crossingSignal(f, id, t);
    value = c.mode == Mode::Maximum ? (value > next ? value : next) : value + next;
  }
  // The average multiplies by the reciprocal rather than dividing, e.g. × 0.2 for 5 feeds; exact
  // equality needs the same operation.
  return c.mode == Mode::Average ? value * (1.0 / c.feeds) : value;
}

// The base fixture with a combining case as its parameter.
class CAudioProcessCombining : public CAudioProcessInput, public testing::WithParamInterface<CComboCase> {};

}  // namespace

// Three blocks run, so the combination must hold as the feed times advance, not only on the
// configuring block.
TEST_P(CAudioProcessCombining, CombinesTheFeedsOfOneSlotByTheMode) {
  const CComboCase& c = GetParam();
  CTestProcess process(manager);
  process.setInputComboMode(c.mode);
  std::vector<std::unique_ptr<CTestFeed>> feeds;
  for (int f = 1; f <= c.feeds; ++f) {
    feeds.push_back(std::make_unique<CTestFeed>(process, 0, manager));
    feeds.back()->configure(44100.0, {channel(0), channel(1, 1)});
  }
  for (int block = 0; block < 3; ++block) {
    for (int f = 1; f <= c.feeds; ++f)
      feeds[std::size_t(f - 1)]->write(BlockLength, [f](int id, int t) { return crossingSignal(f, id, t); });
    process.process();
  }
  CAudioProcessBase::CInputPort* port = process.getPort0();
  ASSERT_EQ(port->slotCount, 2);
  // aux here counts the feeds combined into the slot.
  EXPECT_EQ(port->slots[0].aux, c.feeds);
  // A combined slot points at its own record rather than at any feed's record.
  EXPECT_EQ(port->blockPtrs[0], &port->slots[0]);
  EXPECT_EQ(process.chainedSlots(), 2);
  // Even after three blocks this stays at 2 slots × the number of feeds.
  EXPECT_EQ(process.combineInputCount, 2 * c.feeds);
  for (int id = 0; id < 2; ++id) {
    const std::vector<double>& got = process.received[id];
    ASSERT_EQ(got.size(), std::size_t(3 * BlockLength));
    for (int t = 0; t < 3 * BlockLength; ++t)
      ASSERT_EQ(got[std::size_t(t)], expectedCombination(c, id, t)) << "channel " << id << " sample " << t;
  }
}

// Every mode at 2 feeds, plus larger counts up to 7 so that the order of the fold matters.
INSTANTIATE_TEST_SUITE_P(Modes, CAudioProcessCombining,
                         testing::Values(CComboCase{Mode::Sum, 2}, CComboCase{Mode::Average, 2},
                                         CComboCase{Mode::Maximum, 2}, CComboCase{Mode::Sum, 3},
                                         CComboCase{Mode::Sum, 4}, CComboCase{Mode::Average, 4},
                                         CComboCase{Mode::Average, 5}, CComboCase{Mode::Maximum, 5},
                                         CComboCase{Mode::Sum, 7}, CComboCase{Mode::Maximum, 7}));

// Five single-channel feeds of 4 samples each, every sample of a feed the same value.
TEST_F(CAudioProcessInput, FiveFeedsAverageFromTheFifthFeedOn) {
  CTestProcess process(manager);
  process.setInputComboMode(Mode::Average);
  // Values whose sum depends on the order of the additions.
  const double values[5] = {1.0, 1e16, 3.0, -1e16, 0.7};
  std::vector<std::unique_ptr<CTestFeed>> feeds;
  for (int f = 0; f < 5; ++f) {
    feeds.push_back(std::make_unique<CTestFeed>(process, 0, manager));
    feeds.back()->configure(44100.0, {channel(0)});
    const double value = values[f];
    feeds.back()->write(4, [value](int, int) { return value; });
  }
  process.acquireInputData();
  const double b1 = values[0], b2 = values[1], b3 = values[2], b4 = values[3], b5 = values[4];
  const double expected = ((((b5 + b4) + b3) + b2) + b1) * 0.2;
  // This guards that the chosen values really tell the two orders apart; otherwise the next check
  // would prove nothing about the order.
  ASSERT_NE(expected, ((((b1 + b2) + b3) + b4) + b5) * 0.2);
  const dspblk combined = process.getPort0()->blockPtrs[0]->data;
  for (int t = 0; t < 4; ++t) EXPECT_EQ(combined[t], expected);
  // The combined block has a single owner, the slot.
  EXPECT_EQ(CDSPBlockManager::getRefCount(combined), 1);
  process.closeInputData();
}

// The late feed reports latency 64 on both of its channels; the early feed's two channels need one
// delayer each to line up.
TEST_F(CAudioProcessInput, EarlierChannelsAreDelayedToTheLargestLatency) {
  CTestProcess process(manager);
  CTestFeed early(process, 0, manager), late(process, 0, manager);
  early.configure(44100.0, {channel(0), channel(1)});
  late.configure(44100.0, {channel(2, 0, 64), channel(3, 0, 64)});
  for (int block = 0; block < 5; ++block) {
    early.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
    late.write(BlockLength, [](int id, int t) { return feedSignal(2, id, t); });
    process.process();
  }
  EXPECT_EQ(process.getInputLatency(), 64);
  CAudioProcessBase::CInputPort* port = process.getPort0();
  ASSERT_EQ(port->slotCount, 4);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(port->slots[j].latency, 64);
  ASSERT_EQ(process.listedDelayers(), 2);
  EXPECT_EQ(process.delayers[0]->channel, &early.portData->channels[0]);
  EXPECT_EQ(process.delayers[0]->line.getOutputTap().delay, 64);
  // 662 samples at 44100 Hz here and 720 at 48000 Hz in the rate test are both consistent with 15
  // ms.
  EXPECT_EQ(process.delayers[0]->line.getCrossfadeLength(), 662);
  for (int t = 0; t < 5 * BlockLength; ++t) {
    // Five blocks of 48 cover 240 samples: zeros for the first 64, then the early signal shifted
    // by 64; the late channels arrive unshifted.
    ASSERT_EQ(process.received[0][std::size_t(t)], delayedSample(1, 0, t, 64)) << t;
    ASSERT_EQ(process.received[1][std::size_t(t)], delayedSample(1, 1, t, 64)) << t;
    ASSERT_EQ(process.received[2][std::size_t(t)], feedSignal(2, 2, t)) << t;
  }
  // The process's downlinks hear of the latency.
  EXPECT_EQ(process.outputBlocks[0].latency, 64);
}

// The extra write argument keeps a second reference on the early block, so it is shared and must
// not be delayed in place.
TEST_F(CAudioProcessInput, ASharedBlockIsDelayedIntoABlockOfItsOwn) {
  CTestProcess process(manager);
  CTestFeed early(process, 0, manager), late(process, 0, manager);
  early.configure(44100.0, {channel(0)});
  late.configure(44100.0, {channel(1, 0, 10)});
  early.write(
      BlockLength, [](int id, int t) { return feedSignal(1, id, t); }, 1);
  late.write(BlockLength, [](int id, int t) { return feedSignal(2, id, t); });
  const dspblk shared = early.written[0];
  process.acquireInputData();
  const dspblk delayed = process.getPort0()->blockPtrs[0]->data;
  EXPECT_NE(delayed, shared);
  // During acquisition the port already gave up its reference; only the test's remains, released
  // at the end.
  EXPECT_EQ(CDSPBlockManager::getRefCount(shared), 1);
  EXPECT_EQ(shared[12], feedSignal(1, 0, 12));
  // Delay 10: sample 9 is still history (0), sample 12 is the input at t = 2.
  EXPECT_EQ(delayed[9], 0.0);
  EXPECT_EQ(delayed[12], feedSignal(1, 0, 2));
  process.closeInputData();
  CDSPBlockManager::release(shared);
}

// Three blocks settle a delayer at 64 before the latency and then the rate change.
TEST_F(CAudioProcessInput, ARateChangeRecreatesDelayersAndALatencyChangeCrossfadesThem) {
  CTestProcess process(manager);
  CTestFeed early(process, 0, manager), late(process, 0, manager);
  auto run = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      early.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
      late.write(BlockLength, [](int id, int t) { return feedSignal(2, id, t); });
      process.process();
    }
  };
  early.configure(44100.0, {channel(0)});
  late.configure(44100.0, {channel(1, 0, 64)});
  run(3);
  CAudioProcessPortDataDelayer* first = process.delayers[0];
  ASSERT_NE(first, nullptr);

  late.configure(44100.0, {channel(1, 0, 100)});
  run(1);
  // A latency change from 64 to 100 keeps the same delayer and crossfades from the old delay to
  // the new one.
  EXPECT_EQ(process.delayers[0], first);
  EXPECT_TRUE(first->line.getOutputTap().crossfading);
  EXPECT_EQ(first->line.getOutputTap().previousDelay, 64);
  EXPECT_EQ(first->line.getOutputTap().delay, 100);
  EXPECT_EQ(process.inputChanges, 2);

  early.configure(48000.0, {channel(0)});
  late.configure(48000.0, {channel(1, 0, 100)});
  // The feed's running time equals the count of received samples so far (4 × 48), so it indexes
  // the first sample of the block after the rate change.
  const int before = early.now;
  run(1);
  CAudioProcessPortDataDelayer* remade = process.delayers[0];
  EXPECT_NE(remade, nullptr);
  EXPECT_EQ(remade->line.getCrossfadeLength(), 720);
  // A new line is fresh: the delay applies at once, its history silent.
  EXPECT_FALSE(remade->line.getOutputTap().crossfading);
  EXPECT_EQ(remade->line.getOutputTap().delay, 100);
  // The delay of 100 exceeds the 48-sample block, so the whole block comes from the new line's
  // silent history.
  for (int t = 0; t < BlockLength; ++t) EXPECT_EQ(process.received[0][std::size_t(before + t)], 0.0);
}

namespace {

// Whether the process is a comp input, and the value the fresh line's history should hold.
struct CFillCase {
  bool compInput;
  double expectedFill;
};

void PrintTo(const CFillCase& c, std::ostream* os) { *os << (c.compInput ? "is-comp-input" : "silent history"); }

class CAudioProcessCompInput : public CAudioProcessInput, public testing::WithParamInterface<CFillCase> {};

}  // namespace

// The early signal is 0.5 only at t = 0 and t × 0.125 after, so the history fill shows as 0.5 or
// 0.0 for the first 80 samples, followed by 0.5, 0.125.
TEST_P(CAudioProcessCompInput, FillsTheHistoryOfAFreshLine) {
  CTestProcess process(manager);
  process.setCompInput(GetParam().compInput);
  CTestFeed early(process, 0, manager), late(process, 0, manager);
  early.configure(44100.0, {channel(0)});
  late.configure(44100.0, {channel(1, 0, 80)});
  for (int b = 0; b < 3; ++b) {
    early.write(BlockLength, [](int, int t) { return t == 0 ? 0.5 : t * 0.125; });
    late.write(BlockLength, [](int id, int t) { return feedSignal(2, id, t); });
    process.process();
  }
  for (int t = 0; t < 80; ++t) ASSERT_EQ(process.received[0][std::size_t(t)], GetParam().expectedFill) << t;
  EXPECT_EQ(process.received[0][80], 0.5);
  EXPECT_EQ(process.received[0][81], 0.125);

  // clear() makes the line fresh again: the next block's first sample fills the history.
  process.clear();
  early.write(BlockLength, [](int, int) { return 0.75; });
  late.write(BlockLength, [](int id, int t) { return feedSignal(2, id, t); });
  process.process();
  const double refill = GetParam().compInput ? 0.75 : 0.0;
  // Delay 80 exceeds the 48-sample block, so the whole fourth block, from index 144 to the last,
  // comes from the refilled history.
  EXPECT_EQ(process.received[0][std::size_t(3 * BlockLength)], refill);
  EXPECT_EQ(process.received[0].back(), refill);
}

INSTANTIATE_TEST_SUITE_P(Fill, CAudioProcessCompInput, testing::Values(CFillCase{false, 0.0}, CFillCase{true, 0.5}));

// The side feed opens port 2; a second update with nothing changed reports no change.
TEST_F(CAudioProcessInput, APortThatLostItsLastFeedGoesAtTheNextConfiguration) {
  CTestProcess process(manager);
  CTestFeed main(process, 0, manager), side(process, 2, manager);
  main.configure(44100.0, {channel(0)});
  side.configure(44100.0, {channel(0)});
  EXPECT_TRUE(process.updateInputConfig());
  EXPECT_EQ(process.getInputPortCount(), 2);
  EXPECT_FALSE(process.updateInputConfig());

  side.remove();
  // Removing a feed bumps the config counter so the next update rebuilds the ports.
  EXPECT_EQ(process.getConfigCounter(), 1);
  EXPECT_TRUE(process.updateInputConfig());
  EXPECT_EQ(process.getInputPortCount(), 1);
  EXPECT_EQ(process.findInputPort(2), nullptr);
  // Port 0 stays even without feeds.
  main.remove();
  EXPECT_TRUE(process.updateInputConfig());
  EXPECT_EQ(process.getInputPortCount(), 1);
  EXPECT_EQ(process.getPort0()->slotCount, 0);
}

// Channel 17 with latency 200 is outside the port's page, so neither its slot nor its latency
// counts.
TEST_F(CAudioProcessInput, AChannelOfAnotherPageIsIgnored) {
  CTestProcess process(manager);
  CTestFeed feed(process, 0, manager);
  feed.configure(44100.0, {channel(0), channel(17, 0, 200), channel(1)});
  feed.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
  process.process();
  CAudioProcessBase::CInputPort* port = process.getPort0();
  EXPECT_EQ(port->slotCount, 2);
  EXPECT_EQ(process.getInputLatency(), 0);
  EXPECT_EQ(process.listedDelayers(), 0);
  EXPECT_EQ(process.received[1][5], feedSignal(1, 1, 5));

  // A downlink of page 1 carries only the producer's channels 16 to 31.
  CTestSource source(manager, 44100.0, {channel(0), channel(16, 3), channel(18, 4, 9)},
                     [](int id, int t) { return feedSignal(3, id, t); });
  CTestProcess target(manager);
  // The third argument selects page 1, so source channels 16 and 18 arrive as 0 and 2 and channel
  // 0 is dropped.
  source.attachDownlink(&target, 0, 1);
  source.process();
  target.process();
  ASSERT_EQ(target.getPort0()->slotCount, 2);
  EXPECT_EQ(target.getPort0()->slots[0].channelId, 0);
  EXPECT_EQ(target.getPort0()->slots[0].group, 3);
  EXPECT_EQ(target.getPort0()->slots[1].channelId, 2);
  // Channel 18's latency 9 becomes the input latency, so channel 0 (source channel 16) is delayed
  // by 9 to line up.
  EXPECT_EQ(target.getInputLatency(), 9);
  EXPECT_EQ(target.received[0][7], 0.0);  // delayed by 9
  // The value is the source's own signal for its channel id 18, not the target id 2.
  EXPECT_EQ(target.received[2][7], feedSignal(3, 18, 7));
  source.disconnect();
}

// Under Maximum, a's channel 1 (delayed by 16) and b's channel 1 combine; a's channel 0 alone is
// also delayed by 16.
TEST_F(CAudioProcessInput, RoutesForwardTheBlocksOfTheirPortByReference) {
  CTestComposite composite(manager);
  CTestProcess first(manager), second(manager);
  composite.setInputComboMode(Mode::Maximum);
  composite.addInputRoute(0, &first, 0);
  composite.addInputRoute(0, &second, 1);
  composite.children = {&first, &second};
  CTestFeed a(composite, 0, manager), b(composite, 0, manager);
  a.configure(44100.0, {channel(0), channel(1)});
  b.configure(44100.0, {channel(1, 0, 16)});
  a.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
  b.write(BlockLength, [](int id, int t) { return feedSignal(2, id, t); });
  composite.acquireInputData();
  EXPECT_EQ(composite.listedRoutes(), 2);
  CAudioProcessBase::CInputPort* port = composite.getPort0();
  const dspblk single = port->blockPtrs[0]->data;
  const dspblk combined = port->blockPtrs[1]->data;
  CAudioProcessBase::CInputPort* routed = second.getInputPort(1);
  ASSERT_EQ(routed->portData.getItemCount(), 1);
  EXPECT_EQ(routed->portData[0].byId[0]->data, single);
  EXPECT_EQ(routed->portData[0].byId[1]->data, combined);
  EXPECT_EQ(routed->portData[0].blockLength, BlockLength);
  EXPECT_EQ(routed->portData[0].channels[0].latency, 16);
  // Three references each: the composite's port and one per route target; closing the port drops
  // them to 2.
  EXPECT_EQ(CDSPBlockManager::getRefCount(single), 3);
  EXPECT_EQ(CDSPBlockManager::getRefCount(combined), 3);
  composite.closeInputData();
  EXPECT_EQ(CDSPBlockManager::getRefCount(single), 2);
  for (CAudioProcessBase* child : composite.children) child->process();
  // At t = 20, a's channel 1 delayed by 16 is its sample at t = 4, compared with b's sample at t =
  // 20.
  EXPECT_EQ(first.received[1][20], std::max(feedSignal(2, 1, 20), delayedSample(1, 1, 20, 16)));
  // The second child reads only port 0, yet releases what its port 1 received.
  EXPECT_TRUE(second.received.empty());
  // Having released its port 1, the second child leaves the combined block at the head of the free
  // list.
  EXPECT_EQ(manager->peekFree(0), combined);
  composite.disconnect();
}

// Each feed write keeps an extra reference for the test so counts can be checked after the
// children release.
TEST_F(CAudioProcessInput, RoutesThatTakeTheInputsHandThePortsReferenceOnWithTheLastOne) {
  // A composite that reads none of its inputs: its routes take them.
  struct CTakingComposite : CTestComposite {
    explicit CTakingComposite(CDSPBlockManager* manager) : CTestComposite(manager) { routesTakeInputs = true; }
  } composite(manager);
  CTestProcess first(manager), second(manager), third(manager);
  composite.addInputRoute(0, &first, 0);
  composite.addInputRoute(0, &second, 0);
  composite.addInputRoute(1, &third, 0);
  composite.children = {&first, &second, &third};
  CTestFeed a(composite, 0, manager), b(composite, 1, manager);
  a.configure(44100.0, {channel(0), channel(1)});
  b.configure(44100.0, {channel(0)});
  for (int block = 0; block < 2; ++block) {
    a.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); }, 1);
    b.write(BlockLength, [](int id, int t) { return feedSignal(2, id, t); }, 1);
    composite.acquireInputData();
    // Each target holds one reference, the test one: the port's own went on.
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(first.getInputPort(0)->portData[0].byId[c]->data, a.written[std::size_t(c)]) << c;
      EXPECT_EQ(second.getInputPort(0)->portData[0].byId[c]->data, a.written[std::size_t(c)]) << c;
      // Count 3: the test, first and second; the port's own reference was handed on with the last
      // route rather than kept.
      EXPECT_EQ(CDSPBlockManager::getRefCount(a.written[std::size_t(c)]), 3) << c;
    }
    EXPECT_EQ(third.getInputPort(0)->portData[0].byId[0]->data, b.written[0]);
    // Port 1 has one route, so b's block holds only the test's reference and third's.
    EXPECT_EQ(CDSPBlockManager::getRefCount(b.written[0]), 2);
    composite.closeInputData();
    for (CAudioProcessBase* child : composite.children) child->process();
    EXPECT_EQ(first.received[1][std::size_t(block * BlockLength + 20)], feedSignal(1, 1, block * BlockLength + 20));
    EXPECT_EQ(third.received[0][std::size_t(block * BlockLength + 20)], feedSignal(2, 0, block * BlockLength + 20));
    for (const CTestFeed* feed : {&a, &b})
      for (dspblk block : feed->written) {
        EXPECT_EQ(CDSPBlockManager::getRefCount(block), 1);
        // After the children ran only the test's reference remains; releasing it returns the
        // block.
        CDSPBlockManager::release(block);
      }
  }
  composite.disconnect();
}

// The lambda returns the feed time of sample 10 in block n, e.g. 58 for n = 1.
TEST_F(CAudioProcessInput, ARouteAddedOrRemovedBetweenBlocksCountsFromTheNextBlock) {
  // A configured composite whose blocks had nothing to forward gets a route and loses it
  // again, without a reconfiguration of its own inputs.
  CTestComposite composite(manager);
  CTestProcess target(manager);
  composite.children = {&target};
  CTestFeed feed(composite, 0, manager);
  feed.configure(44100.0, {channel(0)});
  const auto block = [&](int n) {
    feed.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
    composite.process();  // runs the target
    return n * BlockLength + 10;
  };
  block(0);
  EXPECT_EQ(composite.listedRoutes(), 0);
  composite.addInputRoute(0, &target, 0);
  const int t = block(1);
  // Only the block run while the route existed reached the target: 48 samples.
  ASSERT_EQ(target.received[0].size(), std::size_t(BlockLength));
  EXPECT_EQ(target.received[0][10], feedSignal(1, 0, t));
  composite.removeInputRoute(0, &target, 0);
  block(2);
  EXPECT_EQ(target.received[0].size(), std::size_t(BlockLength));
  // After removal the composite forwards nothing and releases the feed's block itself.
  EXPECT_EQ(manager->peekFree(0), feed.written[0]) << "the block went back";
  composite.disconnect();
}

// The composite has no child outputs, so its downlink receives port 0's blocks as they are.
TEST_F(CAudioProcessInput, ACompositeWithoutChildOutputsPassesPort0ToItsDownlinks) {
  CTestComposite composite(manager);
  CTestProcess target(manager);
  composite.attachDownlink(&target, 0, 0);
  CTestFeed feed(composite, 0, manager);
  feed.configure(44100.0, {channel(0, 2, 5)});
  for (int b = 0; b < 2; ++b) {
    feed.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
    composite.process();
    target.process();
  }
  EXPECT_EQ(target.getPort0()->slots[0].group, 2);
  // Group 2 and latency 5 pass through; the target's single slot has nothing to align, so sample
  // 70 arrives unshifted.
  EXPECT_EQ(target.getInputLatency(), 5);
  EXPECT_EQ(target.received[0][70], feedSignal(1, 0, 70));
  // The block went back once both had released it.
  EXPECT_EQ(manager->peekFree(0), feed.written[0]);
  composite.disconnect();
}

// The largest latency is 30, so early's two channels and other's one channel each get a delayer:
// three.
TEST_F(CAudioProcessInput, ADeletedFeedTakesItsDelayersOutOfTheList) {
  CTestProcess process(manager);
  CTestFeed early(process, 0, manager), late(process, 0, manager), other(process, 0, manager);
  early.configure(44100.0, {channel(0), channel(1)});
  late.configure(44100.0, {channel(2, 0, 30)});
  other.configure(44100.0, {channel(3, 0, 10)});
  early.write(BlockLength, [](int id, int t) { return feedSignal(1, id, t); });
  late.write(BlockLength, [](int id, int t) { return feedSignal(2, id, t); });
  other.write(BlockLength, [](int id, int t) { return feedSignal(3, id, t); });
  process.process();
  ASSERT_EQ(process.listedDelayers(), 3);

  early.remove();
  // Removing early takes its two delayers out, leaving other's.
  EXPECT_EQ(process.listedDelayers(), 1);
  EXPECT_EQ(process.delayers[0]->channel, &other.portData->channels[0]);
  process.clear();  // touches only delayers that still exist
  EXPECT_TRUE(process.delayers[0]->line.isFresh());
}
