// The stacked process: levels from the stack parameter, columns per group or per channel that
// follow the inputs, group stacks that follow the groups of input port 0, the chain of levels
// and its output, and blocks that allocate nothing and leave no sample block out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioProcessStack.h"
#include "ContainerTestSupport.h"

namespace qen::test {
namespace {

/// A stacked definition "st" of copies that double port 0 and add port 1, with more attributes.
MarkupNode stackedDef(MarkupAttrs more = {}) {
  // The extra attributes come after "is-stacked"; leafDef's 2 gives the copies the two input ports
  // the file's heading describes.
  MarkupAttrs attrs{{"is-stacked", "true"}};
  attrs.insert(attrs.end(), more.begin(), more.end());
  return leafDef("st", 2, attrs);
}

class CAudioProcessStackTest : public ContainerFixture {
 protected:
  /// Builds the definition and makes the stacked process "plugin.st" of it.
  CAudioProcessStack* make(MarkupNode def) {
    build({std::move(def)});
    // makeGraph returns the process placed between the fixture's feed and output; the cast gives
    // null, and so fails, if the definition did not make a stack.
    stack = dynamic_cast<CAudioProcessStack*>(makeGraph("st", "plugin.st"));
    EXPECT_TRUE(stack);
    return stack;
  }
  /// Expects output channel j of the last block to be expected(id of feed channel j, time).
  void expectOutput(const std::vector<int>& ids, double (*expected)(int id, int t), const char* what) {
    ASSERT_EQ(out.size(), ids.size()) << what;
    for (std::size_t j = 0; j < ids.size(); ++j) {
      ASSERT_EQ(out[j].size(), 64u) << what;
      for (int t = 0; t < 64; ++t)
        ASSERT_DOUBLE_EQ(out[j][std::size_t(t)], expected(ids[j], feed->now - 64 + t)) << what << ", channel " << j;
    }
  }
  /// The levels of group stack i.
  int levels(int i = 0) const { return stack->getGroupStack(i).getLevelCount(); }
  /// The copy at level k, column c of group stack i.
  CAudioProcessBase* copy(int k, int c = 0, int i = 0) const { return stack->getGroupStack(i).getCopy(k, c); }
  /// The groups of the group stacks in order.
  std::vector<int> groups() const {
    std::vector<int> list;
    for (int i = 0; i < stack->getGroupStackCount(); ++i) list.push_back(stack->getGroupStack(i).group);
    return list;
  }
  /// The copies made and deleted.
  static std::pair<int, int> copiesLife() { return {CLeafProcess::made()["plugin.st"], CLeafProcess::deleted()["plugin.st"]}; }
  /// The processes the output's port 0 is fed by.
  std::set<CAudioProcessBase*> outputFeeders() const {
    std::set<CAudioProcessBase*> feeders;
    // Every copy of every level and column that has a downlink to the output is collected. In a
    // chain only the top level's copies should appear.
    for (int i = 0; i < stack->getGroupStackCount(); ++i) {
      const CAudioProcessStack::CGroupStack& gs = stack->getGroupStack(i);
      for (int k = 0; k < gs.getLevelCount(); ++k)
        for (int c = 0; c < gs.columnCount; ++c)
          if (CAudioProcessBase* p = gs.getCopy(k, c))
            for (int d = 0; d < p->getDownlinkCount(); ++d)
              if (p->getDownlink(d).process == output.get()) feeders.insert(p);
    }
    return feeders;
  }
  CAudioProcessStack* stack = nullptr;
  CAudioParamStorageP otherStorage;
};

TEST_F(CAudioProcessStackTest, WithoutStackParameterEveryColumnHasOneLevel) {
  ASSERT_TRUE(make(stackedDef({{"stack-index-shift", "2"}})));
  // The group stacks are built from the inputs in the first block, so none exist before it.
  EXPECT_EQ(stack->getGroupStackCount(), 0) << "nothing before the first block";
  expectScaled(2, "one level");
  ASSERT_EQ(stack->getGroupStackCount(), 1);
  EXPECT_EQ(stack->getGroupStack(0).columnCount, 1);
  EXPECT_EQ(levels(), 1);
  ASSERT_TRUE(copy(0));
  // A copy's element index is its level plus stack-index-shift: level 0 + 2 gives 2.
  EXPECT_EQ(copy(0)->elementIndex, 2) << "level 0 + the shift";
  EXPECT_EQ(copy(0)->groupIndex, 0);
  EXPECT_TRUE(copy(0)->isStackMember);
  EXPECT_EQ(copiesLife(), std::make_pair(1, 0));
  EXPECT_EQ(stack->getProcessSeq()[0], copy(0));
  // The process sequence ends with a null entry.
  EXPECT_EQ(stack->getProcessSeq()[1], nullptr);
  for (int block = 0; block < 3; ++block) expectScaled(2, "later block");
  // Later blocks with unchanged inputs and parameters do not rebuild the stack.
  EXPECT_EQ(stack->getRebuildCount(), 1);
}

struct CSizeCase {
  const char* value;
  int levels;
};

TEST_F(CAudioProcessStackTest, StackParameterRoundsHalfAwayFromZeroAndNeverBelowNone) {
  // The levels come from rounding half away from zero and clamping at zero: 2.5 → 3, 2.49 → 2, 0.4
  // → 0, and -0.6 and -3 → 0.
  const CSizeCase cases[] = {{"2.5", 3}, {"2.49", 2}, {"0.4", 0}, {"-0.6", 0}, {"-3", 0}};
  CAudioParam* depth = defineWide("plugin.st.depth", "1");
  ASSERT_TRUE(make(stackedDef({{"stack-param", "depth"}, {"stack-index-shift", "1"}})));
  expectScaled(2, "one level");
  for (const CSizeCase& c : cases) {
    setValues(depth, {std::atof(c.value)});
    // Each level doubles its input, so n levels scale the output by 2^n; with 0 levels the scale
    // is 1 and there is no child output.
    expectScaled(std::pow(2.0, c.levels), c.value);
    ASSERT_EQ(levels(), c.levels) << c.value;
    EXPECT_EQ(stack->getGroupStack(0).columnCount, 1) << c.value;
    for (int k = 0; k < c.levels; ++k) EXPECT_EQ(copy(k)->elementIndex, k + 1) << c.value << ", level " << k;
    EXPECT_EQ(stack->getChildOutputCount(), c.levels > 0 ? 1 : 0) << c.value;
  }
}

TEST_F(CAudioProcessStackTest, AGroupWithoutValueUsesTheFirstDefaultAndSingleGroupUsesGroupZero) {
  for (bool singleGroup : {false, true}) {
    SCOPED_TRACE(singleGroup ? "single group" : "per group");
    tearDownGraph();
    // The third argument makes the parameter single-group in the second pass. Each pass uses its
    // own names and tears the previous graph down, so the two passes do not share copies.
    CAudioParam* depth = defineWide(singleGroup ? "plugin.st1.depth" : "plugin.st0.depth", "3", singleGroup);
    build({leafDef(singleGroup ? "st1" : "st0", 2, {{"is-stacked", "true"}, {"stack-param", "depth"}})});
    stack = dynamic_cast<CAudioProcessStack*>(
        makeGraph(singleGroup ? "st1" : "st0", singleGroup ? "plugin.st1" : "plugin.st0"));
    ASSERT_TRUE(stack);
    feed->configure(44100.0, {channel(0, 0), channel(1, 1)});
    // Only group 0 gets the value 2; group 1 is left with the default "3".
    setValues(depth, {2.0});
    runBlock();
    ASSERT_EQ(groups(), (std::vector<int>{0, 1}));
    EXPECT_EQ(levels(0), 2);
    // The process follows its own group only: group 1 holds no value of its own.
    EXPECT_EQ(levels(1), singleGroup ? 2 : 3);
    EXPECT_EQ(copy(0, 0, 1)->groupIndex, 1);
  }
}

TEST_F(CAudioProcessStackTest, EventsOfOtherParametersCauseNoRebuild) {
  CAudioParam* depth = defineWide("plugin.st.depth", "2");
  CAudioParam* other = defineWide("plugin.other", "5");
  ASSERT_TRUE(make(stackedDef({{"stack-param", "depth"}})));
  stack->attachParamByName(CString("plugin.other"), otherStorage, false, false);
  expectScaled(4, "two levels");
  const int rebuilds = stack->getRebuildCount();
  CAudioProcessBase* top = copy(1);

  setValues(other, {7.0});
  EXPECT_TRUE(stack->getEventsPending());
  expectScaled(4, "after the other parameter");
  EXPECT_EQ(stack->getRebuildCount(), rebuilds);
  // The event of "plugin.other" was taken and released without a rebuild, so nothing is left
  // pending.
  EXPECT_FALSE(stack->getEventsPending()) << "the event was released";

  setValues(depth, {2.0});
  expectScaled(4, "after the same depth");
  // A depth event rebuilds even when its value is the same, but the rebuild keeps the existing
  // copies.
  EXPECT_EQ(stack->getRebuildCount(), rebuilds + 1);
  EXPECT_EQ(copy(1), top) << "an unchanged size keeps the copies";
}

TEST_F(CAudioProcessStackTest, ChannelStackColumnsComeAndGoWithTheirChannels) {
  defineWide("plugin.st.depth", "2");
  ASSERT_TRUE(make(stackedDef({{"is-channel-stack", "true"}, {"stack-param", "depth"}})));
  // A channel stack opens one column per channel: two channels × two levels give four copies.
  expectScaled(4, "two columns of two levels");
  const CAudioProcessStack::CGroupStack& gs = stack->getGroupStack(0);
  ASSERT_EQ(gs.columnCount, 2);
  EXPECT_EQ(gs.columnChannels[0], 0);
  EXPECT_EQ(gs.columnChannels[1], 1);
  EXPECT_EQ(copiesLife(), std::make_pair(4, 0));
  CAudioProcessBase* column0[] = {copy(0, 0), copy(1, 0)};
  EXPECT_EQ(outputFeeders(), (std::set<CAudioProcessBase*>{copy(1, 0), copy(1, 1)}));

  feed->configure(44100.0, {channel(0)});
  runBlock();
  ASSERT_EQ(stack->getGroupStack(0).columnCount, 1);
  EXPECT_EQ(copy(0, 0), column0[0]);
  EXPECT_EQ(copy(1, 0), column0[1]);
  // The column of channel 1 goes with its two copies, while column 0 keeps the copies it had.
  EXPECT_EQ(copiesLife(), std::make_pair(4, 2));
  expectOutput({0}, [](int id, int t) { return 4 * ContainerFixture::input(id, t); }, "channel 0 alone");

  feed->configure(44100.0, {channel(0), channel(1)});
  expectScaled(4, "channel 1 back");
  // Channel 1's return makes two new copies, one for each level, and does not bring back the old
  // ones.
  EXPECT_EQ(copiesLife(), std::make_pair(6, 2));
  EXPECT_EQ(copy(0, 0), column0[0]);
}

TEST_F(CAudioProcessStackTest, AStackOfTheWholeGroupKeepsOneColumnWhileAnyChannelIsPresent) {
  ASSERT_TRUE(make(stackedDef()));
  feed->configure(44100.0, {channel(1)});
  runBlock();
  const CAudioProcessStack::CGroupStack& gs = stack->getGroupStack(0);
  ASSERT_EQ(gs.columnCount, 1);
  // A whole-group stack has one column, and it records the channel that opened it.
  EXPECT_EQ(gs.columnChannels[0], 1) << "the channel that opened the column";
  CAudioProcessBase* only = copy(0);

  feed->configure(44100.0, {channel(0), channel(1)});
  expectScaled(2, "both channels through one copy");
  feed->configure(44100.0, {channel(0)});
  runBlock();
  EXPECT_EQ(gs.columnCount, 1);
  EXPECT_EQ(gs.columnChannels[0], 1);
  // The column and its copy stay while any channel of the group is still present, even when the
  // channel that opened it has gone.
  EXPECT_EQ(copy(0), only);
  EXPECT_EQ(copiesLife(), std::make_pair(1, 0));
}

TEST_F(CAudioProcessStackTest, NewGroupsAreAppendedAndLeavingGroupsTakeTheirCopies) {
  ASSERT_TRUE(make(stackedDef()));
  feed->configure(44100.0, {channel(0, 1)});
  runBlock();
  EXPECT_EQ(groups(), (std::vector<int>{1}));
  CAudioProcessBase* group1 = copy(0, 0, 0);

  feed->configure(44100.0, {channel(0, 1), channel(1, 0)});
  expectScaled(2, "two groups");
  // Group stacks are ordered by first appearance, not by group number, so group 0, which arrived
  // later, comes after group 1.
  EXPECT_EQ(groups(), (std::vector<int>{1, 0}));
  EXPECT_EQ(copy(0, 0, 0), group1);
  EXPECT_EQ(copy(0, 0, 1)->groupIndex, 0);

  feed->configure(44100.0, {channel(1, 0)});
  runBlock();
  EXPECT_EQ(groups(), (std::vector<int>{0}));
  // Group 1 leaving deletes its one copy: two made, one deleted.
  EXPECT_EQ(copiesLife(), std::make_pair(2, 1));
  EXPECT_EQ(outputFeeders(), (std::set<CAudioProcessBase*>{copy(0)}));
}

TEST_F(CAudioProcessStackTest, GrowingAndShrinkingKeepsLevelZeroAndMovesTheOutput) {
  CAudioParam* depth = defineWide("plugin.st.depth", "1");
  ASSERT_TRUE(make(stackedDef({{"stack-param", "depth"}})));
  expectScaled(2, "one level");
  CAudioProcessBase* level0 = copy(0);

  setValues(depth, {3.0});
  expectScaled(8, "three levels");
  ASSERT_EQ(levels(), 3);
  EXPECT_EQ(copy(0), level0);
  ASSERT_EQ(copy(0)->getDownlinkCount(), 1);
  // The levels form a chain on port 0: level 0 feeds level 1, which feeds level 2, and only the
  // top level feeds the output.
  EXPECT_EQ(copy(0)->getDownlink(0).process, copy(1));
  EXPECT_EQ(copy(1)->getDownlink(0).process, copy(2));
  EXPECT_EQ(outputFeeders(), (std::set<CAudioProcessBase*>{copy(2)}));
  const CAudioProcessBase* const* seq = stack->getProcessSeq();
  EXPECT_TRUE(seq[0] == copy(0) && seq[1] == copy(1) && seq[2] == copy(2) && !seq[3]) << "level by level";

  setValues(depth, {1.0});
  expectScaled(2, "back to one level");
  EXPECT_EQ(copy(0), level0);
  EXPECT_EQ(copy(0)->getDownlinkCount(), 1);
  EXPECT_EQ(outputFeeders(), (std::set<CAudioProcessBase*>{level0}));
  // Shrinking from three levels to one deletes the two upper copies and moves the output back to
  // level 0.
  EXPECT_EQ(copiesLife(), std::make_pair(3, 2));
}

TEST_F(CAudioProcessStackTest, LevelZeroTakesEveryInputPortOnItsOwnNumber) {
  defineWide("plugin.st.depth", "2");
  ASSERT_TRUE(make(stackedDef({{"stack-param", "depth"}})));
  addSide(44100.0, {channel(0), channel(1)});
  runWithSide();
  // Level 0 adds the side input of port 1 to its doubled port 0; level 1 doubles that again: 2 *
  // (2 * input + side).
  expectOutput({0, 1}, [](int id, int t) { return 2 * (2 * ContainerFixture::input(id, t) + side(id, t)); },
               "level 1 doubles what level 0 made of both ports");
  EXPECT_EQ(feedsOf(copy(0), 1), 1);
  EXPECT_EQ(feedsOf(copy(1), 1), 0) << "further levels take the level below on port 0 only";

  sideFeed.reset();
  runBlock();
  // With the side feed gone the group stack keeps one input, and level 0 loses its feed on port 1.
  EXPECT_EQ(stack->getGroupStack(0).inputs.getItemCount(), 1);
  EXPECT_EQ(feedsOf(copy(0), 1), 0);
  expectScaled(4, "without the side input");
}

TEST_F(CAudioProcessStackTest, AChannelOnlyAnotherPortCarriedClosesItsColumnWhenThatPortGoes) {
  ASSERT_TRUE(make(stackedDef({{"is-channel-stack", "true"}})));
  feed->configure(44100.0, {channel(0)});
  addSide(44100.0, {channel(0), channel(1)});
  runWithSide();
  const CAudioProcessStack::CGroupStack& gs = stack->getGroupStack(0);
  // Channel 1 is carried only by the side port, yet it still opens a column.
  ASSERT_EQ(gs.columnCount, 2);
  // Column 1's copy holds an object for port 0, which carries none of its channel: it still
  // takes the input rate and each block's length.
  CAudioProcessBase* column1 = copy(0, 1);
  EXPECT_EQ(feedsOf(column1, 0), 1);
  EXPECT_EQ(column1->getInputSampleRate(), 44100.0);
  EXPECT_EQ(column1->getBlockLength(), 64);
  runWithSide(32);
  // A run with blocks of 32 samples reaches the copy of column 1 as well.
  EXPECT_EQ(column1->getBlockLength(), 32);

  sideFeed.reset();
  runBlock();
  // The channel total drops to 1 and column 1's copy is deleted: two copies made, one deleted.
  EXPECT_EQ(gs.columnCount, 1) << "channel 1 is carried by no input any more";
  EXPECT_EQ(gs.channelTotal, 1);
  EXPECT_EQ(copiesLife(), std::make_pair(2, 1));
  expectOutput({0}, [](int id, int t) { return 2 * ContainerFixture::input(id, t); }, "channel 0 alone");
}

TEST_F(CAudioProcessStackTest, AColumnLetsGoOfAChannelItsInputNoLongerCarries) {
  ASSERT_TRUE(make(stackedDef({{"is-channel-stack", "true"}})));
  addSide(44100.0, {channel(0), channel(1)});
  runWithSide();
  CAudioProcessBase* column1 = copy(0, 1);
  ASSERT_TRUE(column1);
  ASSERT_TRUE(column1->findInputPort(1));
  // Port 1 of column 1 holds one slot while the side feed carries channel 1.
  EXPECT_EQ(column1->findInputPort(1)->slotCount, 1);

  sideFeed->configure(44100.0, {channel(0)});
  runWithSide();
  ASSERT_EQ(copy(0, 1), column1) << "port 0 still carries channel 1";
  ASSERT_TRUE(column1->findInputPort(1));
  // The side feed stops carrying channel 1, so the slot is removed from port 1. Channel 1 still
  // reaches the column through port 0, so the copy stays.
  EXPECT_EQ(column1->findInputPort(1)->slotCount, 0) << "no record left that nobody feeds";
  expectOutput({0, 1}, [](int id, int t) { return 2 * ContainerFixture::input(id, t) + (id == 0 ? side(id, t) : 0.0); },
               "channel 1 without its side");
}

TEST_F(CAudioProcessStackTest, PeakBlocksAndReservationsTakeInEveryCopy) {
  defineWide("plugin.st.depth", "2");
  ASSERT_TRUE(make(stackedDef({{"is-channel-stack", "true"}, {"stack-param", "depth"}})));
  expectScaled(4, "two columns of two levels");
  // Checked with two columns of two levels: four copies, walked through the process sequence.
  expectPeakBlocksAndReservationsTakeIn(*stack, stack->getProcessSeq(), 4);
}

TEST_F(CAudioProcessStackTest, SteadyBlocksAllocateNothingAndNoBlockStaysOut) {
  // The blocks prewarmed beforehand are the set that must all be back in the manager at the end.
  const std::set<dspblk> prewarmed = prewarm(*manager, 0, 64);
  defineWide("plugin.st.depth", "2");
  ASSERT_TRUE(make(stackedDef({{"stack-param", "depth"}, {"is-channel-stack", "true"}})));
  addSide(44100.0, {channel(0), channel(1)});
  // Runs with the side feed, so both input ports and all four copies take part in the counted
  // blocks.
  expectSteadyBlocksAllocateNothing();
  expectOutput({0, 1}, [](int id, int t) { return 2 * (2 * ContainerFixture::input(id, t) + side(id, t)); },
               "steady");

  expectEverythingReturned(prewarmed);
}

}  // namespace
}  // namespace qen::test
