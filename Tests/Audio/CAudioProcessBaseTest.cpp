// Wiring of the base process: ports, port data objects, downlinks, child outputs, routes.
#include <gtest/gtest.h>

#include "Audio/CDSPContext.h"
#include "Core/CConsoleCapture.h"
#include "ProcessTestSupport.h"

using qen::CAudioBlock;
using qen::CAudioProcessBase;
using qen::CAudioProcessPortData;
using qen::CConsoleCapture;
using qen::CDSPBlockManager;
using qen::CDSPContext;
using qen::test::channel;
using qen::test::CTestComposite;
using qen::test::CTestFeed;
using qen::test::CTestProcess;
using qen::test::CTestSource;

namespace {

// Each test gets its own DSP context, and every process is built on the context's block manager 0.
class CAudioProcessWiring : public testing::Test {
 protected:
  CDSPContext context;
  CDSPBlockManager* manager = context.getBlockManager(0);
};

// True when the process's port data list holds exactly the objects of its ports, in order.
std::vector<CAudioProcessPortData*> listed(CTestProcess& process) {
  // Collects the entries of the process's port data list, which ends at the first null entry, so
  // the tests can compare them with the port data objects they expect.
  std::vector<CAudioProcessPortData*> objects;
  for (CAudioProcessPortData** entry = process.portDataList.getData(); *entry; ++entry) objects.push_back(*entry);
  return objects;
}

}  // namespace

// A new process has exactly port 0, with no slots, layout counter 1, every slot's channel id at
// -1, and a config counter of 1.
TEST_F(CAudioProcessWiring, NewProcessHasOnePortNumberedZero) {
  CTestProcess process(manager);
  ASSERT_EQ(process.getInputPortCount(), 1);
  CAudioProcessBase::CInputPort* port0 = process.getPort0();
  EXPECT_EQ(port0->number, 0);
  EXPECT_EQ(port0->slotCount, 0);
  EXPECT_EQ(port0->layoutCounter, 1);
  for (const CAudioBlock& slot : port0->slots) EXPECT_EQ(slot.channelId, -1);
  EXPECT_EQ(process.getInputPort(0), port0);
  EXPECT_EQ(process.getConfigCounter(), 1);
  EXPECT_TRUE(process.getHasOwnOutput());
  EXPECT_EQ(process.getInputSampleRate(), 1.0);
  EXPECT_EQ(process.outputSampleRate, 44100.0);
  EXPECT_EQ(process.getDownlinkCount(), 0);
  EXPECT_TRUE(listed(process).empty());

  // Asking for a port that does not exist creates it: port 5 gets number 5 and layout counter 0,
  // the port count rises to 2, and a second call returns the same object.
  CAudioProcessBase::CInputPort* port5 = process.getInputPort(5);
  EXPECT_EQ(port5->number, 5);
  EXPECT_EQ(port5->layoutCounter, 0);
  EXPECT_EQ(process.getInputPort(5), port5);
  EXPECT_EQ(process.getInputPortCount(), 2);
}

// Detaching must match the process, the port and the page together. Each call here differs in one
// of them, so the single downlink and its port data stay, and the target's counter does not move.
TEST_F(CAudioProcessWiring, DetachingADownlinkNeverAttachedChangesNothing) {
  CTestProcess producer(manager), target(manager), other(manager);
  producer.attachDownlink(&target, 0, 0);
  const int counter = target.getConfigCounter();
  producer.detachDownlink(&target, 1, 0);
  producer.detachDownlink(&target, 0, 1);
  producer.detachDownlink(&other, 0, 0);
  EXPECT_EQ(producer.getDownlinkCount(), 1);
  EXPECT_EQ(target.getPort0()->portData.getItemCount(), 1);
  EXPECT_EQ(target.getConfigCounter(), counter);
}

TEST_F(CAudioProcessWiring, TheSameDownlinkTwiceGivesTwoPortDataObjects) {
  CTestProcess producer(manager), target(manager);
  // Attaching does not remove duplicates: each call adds a downlink and a port data object on the
  // target's port 0.
  producer.attachDownlink(&target, 0, 0);
  producer.attachDownlink(&target, 0, 0);
  ASSERT_EQ(producer.getDownlinkCount(), 2);
  EXPECT_EQ(producer.lastDownlinkIndex, 1);
  auto& feeds = target.getPort0()->portData;
  ASSERT_EQ(feeds.getItemCount(), 2);
  EXPECT_EQ(producer.getDownlinkPortData(0), &feeds[0]);
  EXPECT_EQ(producer.getDownlinkPortData(1), &feeds[1]);
  EXPECT_EQ(listed(target), (std::vector<CAudioProcessPortData*>{&feeds[0], &feeds[1]}));
  // Both objects point at the same config counter, the target's.
  EXPECT_EQ(feeds[0].configCounter, feeds[1].configCounter);

  // The entries close up: entry 0 is now the second object.
  CAudioProcessPortData* second = &feeds[1];
  const int counter = target.getConfigCounter();
  // Detaching removes one match only. The remaining downlink shifts to index 0, index 1 reads as
  // null, and the target's config counter goes up by one.
  producer.detachDownlink(&target, 0, 0);
  EXPECT_EQ(producer.getDownlinkCount(), 1);
  EXPECT_EQ(producer.lastDownlinkIndex, 0);
  EXPECT_EQ(producer.getDownlinkPortData(0), second);
  EXPECT_EQ(producer.getDownlinkPortData(1), nullptr);
  EXPECT_EQ(listed(target), std::vector<CAudioProcessPortData*>{second});
  EXPECT_EQ(target.getConfigCounter(), counter + 1);
}

TEST_F(CAudioProcessWiring, ADownlinkTakesTheProducersOutputLayoutAndPage) {
  // The source's output layout has two channels, ids 0 and 17, at a rate of 48000.
  CTestSource source(manager, 48000.0, {channel(0, 0, 5), channel(17, 1, 7)}, nullptr);
  CTestProcess target(manager);
  // Resetting the target's counter to 0 first makes the single increment from attaching visible.
  target.updateInputConfig();
  ASSERT_EQ(target.getConfigCounter(), 0);
  // Port 2, page 1: the port data is created on the target's port 2 and takes page 1, along with
  // the source's rate and layout.
  source.attachDownlink(&target, 2, 1);
  CAudioProcessPortData* feed = source.getDownlinkPortData(0);
  ASSERT_EQ(&target.getInputPort(2)->portData[0], feed);
  EXPECT_EQ(feed->page, 1);
  EXPECT_EQ(feed->sampleRate, 48000.0);
  ASSERT_EQ(feed->channelCount, 2);
  // Id 17 stays the lookup key, while the stored channel shows channelId 1 and aux 1; latency 7 is
  // copied as given.
  EXPECT_EQ(feed->byId[17], &feed->channels[1]);
  EXPECT_EQ(feed->channels[1].channelId, 1);
  EXPECT_EQ(feed->channels[1].aux, 1);
  EXPECT_EQ(feed->channels[1].group, 1);
  EXPECT_EQ(feed->channels[1].latency, 7);
  EXPECT_EQ(target.getConfigCounter(), 1);
}

TEST_F(CAudioProcessWiring, CompositeForwardsPort0UntilItsFirstChildOutputAndAfterItsLast) {
  // While a composite has no child outputs, a downlink is kept as a route on its port 0 instead of
  // as a downlink of its own, so getDownlinkPortData(0) is null.
  CTestComposite composite(manager);
  CTestProcess target(manager), first(manager), second(manager), stranger(manager);
  composite.attachDownlink(&target, 1, 0);
  ASSERT_EQ(composite.getPort0()->routes.getItemCount(), 1);
  EXPECT_EQ(composite.getPort0()->routes[0].target, &target);
  EXPECT_EQ(composite.getPort0()->routes[0].portData, &target.getInputPort(1)->portData[0]);
  EXPECT_EQ(composite.listedRoutes(), 1);
  EXPECT_EQ(composite.getDownlinkPortData(0), nullptr);

  // The first child output takes the route over as a real downlink of the child, and the
  // composite's route list empties.
  composite.attachChildOutput(&first);
  EXPECT_EQ(composite.getPort0()->routes.getItemCount(), 0);
  EXPECT_EQ(composite.listedRoutes(), 0);
  ASSERT_EQ(first.getDownlinkCount(), 1);
  EXPECT_EQ(first.getDownlink(0).process, &target);
  EXPECT_EQ(target.getInputPort(1)->portData.getItemCount(), 1);
  // Each further child output gets its own downlink, which adds another port data object on the
  // target.
  composite.attachChildOutput(&second);
  EXPECT_EQ(second.getDownlinkCount(), 1);
  EXPECT_EQ(target.getInputPort(1)->portData.getItemCount(), 2);

  // Downlinks attached later reach every child output.
  composite.attachDownlink(&target, 0, 0);
  EXPECT_EQ(first.getDownlinkCount(), 2);
  EXPECT_EQ(second.getDownlinkCount(), 2);
  composite.detachDownlink(&target, 0, 0);
  EXPECT_EQ(first.getDownlinkCount(), 1);

  // A process that was never attached as a child output is ignored.
  composite.detachChildOutput(&stranger);
  EXPECT_EQ(composite.getChildOutputCount(), 2);
  composite.detachChildOutput(&first);
  EXPECT_EQ(first.getDownlinkCount(), 0);
  EXPECT_EQ(composite.getPort0()->routes.getItemCount(), 0);
  // Detaching the last child output turns the downlink back into a route on port 0, pointing at
  // the one port data object the target then holds.
  composite.detachChildOutput(&second);
  EXPECT_EQ(second.getDownlinkCount(), 0);
  ASSERT_EQ(composite.getPort0()->routes.getItemCount(), 1);
  EXPECT_EQ(composite.getPort0()->routes[0].portData, &target.getInputPort(1)->portData[0]);
  EXPECT_EQ(target.getInputPort(1)->portData.getItemCount(), 1);
}

TEST_F(CAudioProcessWiring, RemovingTheLastRouteOfAnEmptyPortOtherThan0CountsAsAChange) {
  CTestProcess process(manager), target(manager);
  // Starting from counter 0 makes the changes below countable.
  process.updateInputConfig();
  process.addInputRoute(3, &target, 0);
  process.addInputRoute(0, &target, 1);
  EXPECT_EQ(process.getInputPortCount(), 2);
  EXPECT_EQ(process.listedRoutes(), 2);

  // Routes that do not match and ports that do not exist are ignored.
  process.removeInputRoute(3, &target, 1);  // no such route
  process.removeInputRoute(4, &target, 0);  // no such port
  EXPECT_EQ(process.listedRoutes(), 2);
  // Removing a route from port 0 does not count as a change, even though the route is gone.
  process.removeInputRoute(0, &target, 1);
  EXPECT_EQ(process.getConfigCounter(), 0);
  // Port 3 is not port 0 and is now left with no routes, so this removal counts and the counter
  // reaches 1.
  process.removeInputRoute(3, &target, 0);
  EXPECT_EQ(process.getConfigCounter(), 1);
  EXPECT_EQ(process.listedRoutes(), 0);
  EXPECT_EQ(target.getInputPort(0)->portData.getItemCount(), 0);

  // The next configuration removes the port and reports a change.
  EXPECT_TRUE(process.updateInputConfig());
  EXPECT_EQ(process.getInputPortCount(), 1);
  EXPECT_EQ(process.findInputPort(3), nullptr);
}

TEST_F(CAudioProcessWiring, FindDataPtrYieldsNullForAMissingPortOrSlot) {
  CTestProcess process(manager);
  // The feed gives port 0 two channels, ids 2 and 5, in that order.
  CTestFeed feed(process, 0, manager);
  feed.configure(48000.0, {channel(2, 1), channel(5, 0)});
  process.updateInputConfig();
  // found starts as a non-null pointer that matches no block pointer, so each check can tell that
  // findDataPtr wrote to it.
  CAudioBlock** found = reinterpret_cast<CAudioBlock**>(&process);
  // Id 5 is the feed's second channel, so it maps to port 0's second block pointer.
  process.findDataPtr(found, 0, 5, 0);
  EXPECT_EQ(found, &process.getPort0()->blockPtrs[1]);
  // After a hit comes a miss: found is overwritten with null instead of keeping the earlier hit.
  process.findDataPtr(found, 0, 5, 1);
  EXPECT_EQ(found, nullptr);
  found = reinterpret_cast<CAudioBlock**>(&process);
  process.findDataPtr(found, 0, 3, 0);
  EXPECT_EQ(found, nullptr);
  found = reinterpret_cast<CAudioBlock**>(&process);
  // Port 1 was never made, so the lookup yields null.
  process.findDataPtr(found, 1, 2, 1);
  EXPECT_EQ(found, nullptr);
}

TEST_F(CAudioProcessWiring, DisconnectRemovesDownlinksChildOutputsAndRoutes) {
  CTestComposite composite(manager);
  CTestProcess target(manager), child(manager), routed(manager);
  // The composite gets one downlink, one child output, and routes from its ports 0 and 2 into
  // ports 0 and 4 of routed.
  composite.attachDownlink(&target, 0, 0);
  composite.attachChildOutput(&child);
  composite.addInputRoute(0, &routed, 0);
  composite.addInputRoute(2, &routed, 4);
  // The counters are reset to 0 so the final assertions show that disconnect counted a change on
  // each target.
  target.updateInputConfig();
  routed.updateInputConfig();

  composite.disconnect();
  EXPECT_EQ(composite.getDownlinkCount(), 0);
  EXPECT_EQ(composite.getChildOutputCount(), 0);
  EXPECT_EQ(composite.getPort0()->routes.getItemCount(), 0);
  EXPECT_EQ(composite.listedRoutes(), 0);
  // The child's own downlink went with the composite's.
  EXPECT_EQ(child.getDownlinkCount(), 0);
  EXPECT_EQ(target.getPort0()->portData.getItemCount(), 0);
  EXPECT_EQ(routed.getPort0()->portData.getItemCount(), 0);
  EXPECT_EQ(routed.getInputPort(4)->portData.getItemCount(), 0);
  EXPECT_GT(target.getConfigCounter(), 0);
  EXPECT_GT(routed.getConfigCounter(), 0);
}

TEST_F(CAudioProcessWiring, RefusesADownlinkBeyondSixteenWithALogLine) {
  CTestProcess producer(manager), target(manager);
  // The producer is filled to MaxDownlinks, one downlink into each of the target's ports 0 to 15.
  for (int i = 0; i < CAudioProcessBase::MaxDownlinks; ++i) producer.attachDownlink(&target, i, 0);
  CConsoleCapture log;
  // The seventeenth attach is refused: the count stays at 16, no port 16 appears on the target,
  // and one line is logged.
  producer.attachDownlink(&target, 16, 0);
  EXPECT_EQ(producer.getDownlinkCount(), 16);
  EXPECT_EQ(target.findInputPort(16), nullptr);
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_NE(log.getLine(0).find("at most 16 downlinks"), -1);
  // A composite refuses alike.
  CTestComposite composite(manager);
  // All 16 of the composite's downlinks go to port 20; the seventeenth, aimed at port 21, is
  // refused and logged the same way.
  for (int i = 0; i < CAudioProcessBase::MaxDownlinks; ++i) composite.attachDownlink(&target, 20, 0);
  composite.attachDownlink(&target, 21, 0);
  EXPECT_EQ(composite.getDownlinkCount(), 16);
  EXPECT_EQ(target.findInputPort(21), nullptr);
  EXPECT_EQ(log.getLineCount(), 2);
}

TEST_F(CAudioProcessWiring, AnOutputLayoutBeyondItsTableIsCutWithALogLine) {
  CTestProcess producer(manager), target(manager);
  producer.attachDownlink(&target, 0, 0);
  // Only MaxOutputChannels entries of the table are filled, while the count claims 40.
  for (int i = 0; i < CAudioProcessBase::MaxOutputChannels; ++i) producer.outputBlocks[i] = channel(i);
  producer.outputChannelCount = 40;
  CConsoleCapture log;
  // configureDownlinks passes at most 32 channels to the downlink's port data and logs once.
  producer.configureDownlinks();
  EXPECT_EQ(producer.getDownlinkPortData(0)->channelCount, 32);
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_NE(log.getLine(0).find("at most 32 output channels"), -1);
}

namespace {

// One parameter case: a label, the rate and layout for the second call, and whether initConfig
// should count that second call as a change.
struct CLayoutChange {
  const char* what;
  double rate;
  std::vector<CAudioBlock> layout;
  bool counts;
};

// gtest uses this to print a failing parameter by its label.
void PrintTo(const CLayoutChange& change, std::ostream* os) { *os << change.what; }

class CPortDataInitConfig : public testing::TestWithParam<CLayoutChange> {};

}  // namespace

TEST_P(CPortDataInitConfig, CountsOnlyAChangedLayout) {
  const CLayoutChange& change = GetParam();
  CAudioProcessPortData feed;
  int counter = 0;
  feed.configCounter = &counter;
  // The base layout holds ids 0 and 1 in group 0 with latency 10, and id 18 in group 1 with
  // latency 0.
  const std::vector<CAudioBlock> layout{channel(0, 0, 10), channel(1, 0, 10), channel(18, 1, 0)};
  feed.initConfig(44100.0, layout.data(), int(layout.size()));
  // The first configuration counts once, taking the counter from 0 to 1.
  ASSERT_EQ(counter, 1);
  feed.initConfig(change.rate, change.layout.data(), int(change.layout.size()));
  // A second call counts only when something differs; the cases change one of latency, group, page
  // (id 18 to 2), slot (id 18 to 19), rate or channel count.
  EXPECT_EQ(counter, change.counts ? 2 : 1) << change.what;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CPortDataInitConfig,
    testing::Values(CLayoutChange{"same", 44100.0, {channel(0, 0, 10), channel(1, 0, 10), channel(18, 1, 0)}, false},
                    CLayoutChange{"latency", 44100.0, {channel(0, 0, 10), channel(1, 0, 11), channel(18, 1, 0)}, true},
                    CLayoutChange{"group", 44100.0, {channel(0, 0, 10), channel(1, 1, 10), channel(18, 1, 0)}, true},
                    CLayoutChange{"page", 44100.0, {channel(0, 0, 10), channel(1, 0, 10), channel(2, 1, 0)}, true},
                    CLayoutChange{"slot", 44100.0, {channel(0, 0, 10), channel(1, 0, 10), channel(19, 1, 0)}, true},
                    CLayoutChange{"rate", 48000.0, {channel(0, 0, 10), channel(1, 0, 10), channel(18, 1, 0)}, true},
                    CLayoutChange{"count", 44100.0, {channel(0, 0, 10), channel(1, 0, 10)}, true}));

TEST(CAudioProcessPortData, LeavesOutChannelsBeyondItsTablesWithALogLine) {
  CAudioProcessPortData feed;
  int counter = 0;
  feed.configCounter = &counter;
  // Of five channels, ids -1 and 32 lie outside the id table and the second id 3 repeats the
  // first, so only id 3 (group 1) and id 31 remain.
  std::vector<CAudioBlock> layout{channel(-1), channel(32), channel(3, 1), channel(3, 2), channel(31, 4)};
  CConsoleCapture log;
  feed.initConfig(44100.0, layout.data(), int(layout.size()));
  ASSERT_EQ(feed.channelCount, 2);
  EXPECT_EQ(feed.byId[3], &feed.channels[0]);
  EXPECT_EQ(feed.channels[0].group, 1);
  EXPECT_EQ(feed.byId[31], &feed.channels[1]);
  EXPECT_EQ(feed.findChannel(32), nullptr);
  EXPECT_EQ(feed.findChannel(-1), nullptr);
  ASSERT_EQ(log.getLineCount(), 1);
  // The single log line gives the number left out against the total.
  EXPECT_NE(log.getLine(0).find("left out 3 of 5 channels"), -1);

  // More than 32 channels: the first 32 distinct ids fit, the rest are left out.
  layout.clear();
  // Ids run 0 to 33, then 0 to 5 again: 32 and 33 fall outside the table and the six repeats are
  // dropped, which leaves exactly 32.
  for (int i = 0; i < 40; ++i) layout.push_back(channel(i % 34));
  feed.initConfig(44100.0, layout.data(), int(layout.size()));
  EXPECT_EQ(feed.channelCount, 32);
  EXPECT_EQ(feed.byId[31], &feed.channels[31]);
  EXPECT_EQ(log.getLineCount(), 2);
}
