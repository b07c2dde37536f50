// The base process's parameters: registration of global and local parameters, the flag words
// and private copies their events update before update, internal events, and the filters a
// process makes.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioParamFilter.h"
#include "Core/CConsoleCapture.h"
#include "ProcessDefTestSupport.h"

namespace qen::test {
namespace {

constexpr int BlockLength = 512;
constexpr double SampleRate = 48000.0;

class CAudioProcessParamsTest : public ProcessDefFixture {
 protected:
  // Drops the feed, which was built on the process and the manager, before the base fixture runs
  // its own teardown.
  void TearDown() override {
    feed.reset();
    ProcessDefFixture::TearDown();
  }

  /// Builds the definition "def" with the children and makes the process "plugin.proc" of
  /// group and element index, fed one channel at 48000 Hz.
  void start(std::vector<MarkupNode> children, int group = 0, int index = 0) {
    // The slot, parameter and remap children given by each test all go into this one definition,
    // so every test sees the same process name and the same parameter prefix "plugin.proc.".
    build({processDef("def", {}, std::move(children))});
    process = makeProcess(definition("def"), "plugin.proc", group, index);
    ASSERT_TRUE(process);
    // Input port 0 of the process is fed through the manager; channel(0) alone means one channel,
    // and later tests call configure again to change the rate or the channels.
    feed = std::make_unique<CTestFeed>(*process, 0, manager);
    feed->configure(SampleRate, {channel(0)});
  }
  /// One block of silence through the process.
  void runBlock() {
    // Each sample is 0.0, so what the process outputs does not matter here; only its update, its
    // events and its parameter copies are checked. At 48000 Hz a block of 512 samples lasts 512 /
    // 48000 ≈ 0.010667 s.
    feed->write(BlockLength, [](int, int) { return 0.0; });
    process->process();
  }
  /// The collector's parameter of the process-relative name.
  CAudioParam* param(const char* relative) { return collector->findParam(CString("plugin.proc.") + relative); }

  // Set by start(); it points at the process, which the fixture owns, and stays valid until
  // teardown or until a test destroys the process through the keepers.
  CParamTestProcess* process = nullptr;
  std::unique_ptr<CTestFeed> feed;
  // A storage that tests attach by hand with attachParamByName; it lives in the fixture so that it
  // lives as long as the process's subscriber that points at it.
  CAudioParamStorageP attached;
};

TEST_F(CAudioProcessParamsTest, AGlobalParameterAllocatedTwiceSharesOneStorage) {
  // Two slots name the same global parameter "gain". The registration must reuse one storage and
  // one registered entry rather than add a second.
  start({paramDef("gain", "5", {{"is-storable", "true"}}), slotDef("a", "gain", 0), slotDef("b", "gain", 1)});
  ASSERT_TRUE(process->storages[0]);
  EXPECT_EQ(process->storages[0], process->storages[1]);
  EXPECT_EQ(process->getRegParams().count, 1);
  EXPECT_EQ(process->storages[0]->param, param("gain"));
  runBlock();
  // Before any change arrives, the first update fills the copy with the default "5".
  EXPECT_EQ(valuesOf(*process->storages[0], 0), Values{5});

  Change change(0, 0, {42}, true);
  apply(param("gain"), change);
  cycle();
  runBlock();
  // The first update is the one every process starts with; the change of group 0 causes the
  // second.
  ASSERT_EQ(process->seen.size(), 2u);
  // Both slots share the storage, so both flag words get bit 0 (value 1) for the change of group
  // 0.
  EXPECT_EQ(process->seen[1][0], 1);
  EXPECT_EQ(process->seen[1][1], 1);
  EXPECT_EQ(valuesOf(*process->storages[0], 0), Values{42});
  // One subscription however often the parameter is registered.
  CAudioParamSubscriber* first = param("gain")->getFirstSubscriber();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->next, nullptr);
}

TEST_F(CAudioProcessParamsTest, ALocalParameterHoldsItsDefaultsAndNeverChanges) {
  // The process is made in group 1. In the value "7,8;9" the groups are split by ';' and the
  // elements by ',', so group 0 holds [7, 8] and group 1 holds [9]. The third slot names a
  // parameter the definition does not have.
  start({paramDef("local", "7,8;9"), slotDef("all", "local", 0, {{"use-all-groups", "true"}, {"use-all-elements", "true"}}),
         slotDef("own", "local", 1), slotDef("undefined", "nodef", 2)},
        1, 0);
  ASSERT_TRUE(process->storages[0] && process->storages[1] && process->storages[2]);
  EXPECT_NE(process->storages[0], process->storages[1]);
  EXPECT_EQ(process->getRegParams().count, 3);
  // The undefined slot still takes a local key, so the count is 3, the same as the registered
  // count.
  EXPECT_EQ(process->localKeyCount, 3);
  EXPECT_EQ(valuesOf(*process->storages[0], 0), (Values{7, 8}));
  EXPECT_EQ(valuesOf(*process->storages[0], 1), Values{9});
  // Without use-all-groups the slot keeps only the process's own group, group 1, so group 0 is
  // empty.
  EXPECT_EQ(valuesOf(*process->storages[1], 0), Values{});
  EXPECT_EQ(valuesOf(*process->storages[1], 1), Values{9});
  EXPECT_FALSE(process->storages[2]->getIsDefined());
  // Local parameters subscribe to nothing, and the collector has no parameter of that name.
  EXPECT_EQ(process->subscribers, nullptr);
  EXPECT_EQ(param("local"), nullptr);
  runBlock();
  const int updates = process->updates;

  // A parameter of the same full name changes; the local copies do not follow it.
  CAudioParam* same = defineFloat("plugin.proc.local", "1;1");
  Change change(1, 0, {50}, true);
  apply(same, change);
  cycle();
  runBlock();
  // No update runs: the counter stays at its value from before the change.
  EXPECT_EQ(process->updates, updates);
  EXPECT_EQ(valuesOf(*process->storages[0], 1), Values{9});
  EXPECT_EQ(valuesOf(*process->storages[1], 1), Values{9});
  EXPECT_NE(process->storages[1]->param, same);
}

TEST_F(CAudioProcessParamsTest, ARemappedNameIsGlobal) {
  // The caret sends the remapped name one level up from the process: "^bypass-enable" becomes
  // "plugin.bypass-enable" and not "plugin.proc.bypass-enable". This makes the parameter global
  // and gives it no local key.
  start({object("audio:param-remap", "remap", {{"orig", "enable"}, {"new", "^bypass-enable"}}), slotDef("s", "enable", 0)});
  CAudioParam* target = collector->findParam("plugin.bypass-enable");
  ASSERT_TRUE(target);
  ASSERT_TRUE(process->storages[0]);
  EXPECT_EQ(process->storages[0]->param, target);
  EXPECT_EQ(process->localKeyCount, 0);
  ASSERT_TRUE(target->getFirstSubscriber());
  EXPECT_EQ(target->getFirstSubscriber()->storage, process->storages[0]);
}

TEST_F(CAudioProcessParamsTest, SlotsFollowTheirGroupOrEveryGroup) {
  // The process is in group 1. Slot "a" reads all three groups of "every"; slot "b" reads only
  // group 1 of "own".
  start({paramDef("every", "1;2;3", {{"is-global", "true"}}), paramDef("own", "1;2;3", {{"is-global", "true"}}),
         slotDef("a", "every", 0, {{"use-all-groups", "true"}}), slotDef("b", "own", 1)},
        1, 0);
  runBlock();
  for (int g = 0; g < 3; ++g) EXPECT_EQ(valuesOf(*process->storages[0], g), Values{double(g + 1)}) << g;
  EXPECT_EQ(valuesOf(*process->storages[1], 1), Values{2});
  EXPECT_EQ(process->storages[1]->getElementCount(2), 0);
  // "other" is a change of group 2 and "mine" a change of group 1. Applying "other" to "own" must
  // leave slot "b" untouched, because it does not hold group 2.
  Change other(2, 0, {30}, true), mine(1, 0, {20}, true);
  apply(param("own"), other);
  apply(param("own"), mine);
  apply(param("every"), other);
  cycle();
  runBlock();
  EXPECT_EQ(valuesOf(*process->storages[1], 1), Values{20});
  EXPECT_EQ(process->storages[1]->getElementCount(2), 0);
  EXPECT_EQ(valuesOf(*process->storages[0], 2), Values{30});
  // Slot 0 sees only bit 2 from "every". Slot 1 sees only bit 1: the change of group 2 to "own"
  // sets no bit in its flag word.
  EXPECT_EQ(process->seen.back()[0], 1 << 2);
  EXPECT_EQ(process->seen.back()[1], 1 << 1);
}

struct CMaskCase {
  int group;
  int mask;
};

TEST_F(CAudioProcessParamsTest, FlagWordsTakeTheMaskOfTheChangedGroupAndAreClearedAfterUpdate) {
  start({paramDef("bands", "1;2;3", {{"is-global", "true"}}), slotDef("s", "bands", 0, {{"use-all-groups", "true"}})});
  runBlock();
  CAudioParam* bands = param("bands");
  // The cases give the masks as the code produces them. Group 35 yields the same bit as group 3
  // (35 - 32 = 3). Group 31 sets the top bit, which is INT_MIN in a 32-bit int. Group 9999 yields
  // AllGroupsChanged.
  const CMaskCase cases[] = {{0, 1}, {3, 1 << 3}, {35, 1 << 3}, {31, INT_MIN}, {9999, CAudioProcessBase::AllGroupsChanged}};
  for (const CMaskCase& c : cases) {
    Change change(c.group, 0, {4}, true);
    // The events are added to the process's list and run by hand with processEvents, without a
    // block, so that each case sees exactly one update.
    process->events.addEvent(bands, change);
    process->processEvents();
    EXPECT_EQ(process->seen.back()[0], c.mask) << c.group;
    // The flag word, paramsChanged and the event list are cleared after each update, so one case
    // does not carry over into the next.
    EXPECT_EQ(process->flags[0], 0) << c.group;
    EXPECT_FALSE(process->paramsChanged);
    EXPECT_TRUE(process->events.isEmpty());
  }
  // Changes of two groups in one block add up; the copy holds both.
  Change one(1, 0, {11}, true), two(2, 0, {12}, true);
  process->events.addEvent(bands, one);
  process->events.addEvent(bands, two);
  process->processEvents();
  EXPECT_EQ(process->seen.back()[0], (1 << 1) | (1 << 2));
  EXPECT_EQ(valuesOf(*process->storages[0], 1), Values{11});
  EXPECT_EQ(valuesOf(*process->storages[0], 2), Values{12});
}

TEST_F(CAudioProcessParamsTest, AReconfigurationMarksEveryGroupChanged) {
  start({paramDef("gain", "5", {{"is-global", "true"}}), slotDef("s", "gain", 0)});
  runBlock();
  ASSERT_EQ(process->seen.size(), 1u);
  // The first block after configure runs an update with every group marked changed, even though no
  // parameter event came in.
  EXPECT_EQ(process->seen[0][0], CAudioProcessBase::AllGroupsChanged);
  EXPECT_EQ(process->flags[0], 0);
  feed->configure(44100.0, {channel(0)});
  runBlock();
  ASSERT_EQ(process->seen.size(), 2u);
  EXPECT_EQ(process->seen[1][0], CAudioProcessBase::AllGroupsChanged);
  // A new sample rate alone starts the second update; no events are counted for it.
  EXPECT_EQ(process->eventsSeen[1], 0);
  // Nothing waits: the next block runs no update.
  runBlock();
  EXPECT_EQ(process->seen.size(), 2u);
}

TEST_F(CAudioProcessParamsTest, AnInternalEventFiresInTheRunAfterItsTimeIsUsedUp) {
  start({});
  bool fired = false;
  // Returns true when the event is accepted. 0.01 s is a little shorter than one block of 0.010667
  // s.
  ASSERT_TRUE(process->addIntEvent(0.01, &fired));
  EXPECT_TRUE(process->getEventsPending());
  runBlock();
  EXPECT_FALSE(fired);
  ASSERT_EQ(process->getIntEventCount(), 1);
  // After one block the time left is 0.01 - 512 / 48000 ≈ -0.000667. The time is used up, but the
  // event fires only in the next run.
  EXPECT_NEAR(process->intEvents.getHead()->time, 0.01 - BlockLength / SampleRate, 1e-15);
  EXPECT_LT(process->intEvents.getHead()->time, -0.00066);
  EXPECT_TRUE(process->getEventsPending());
  runBlock();
  EXPECT_TRUE(fired);
  EXPECT_EQ(process->getIntEventCount(), 0);
  EXPECT_FALSE(process->getEventsPending());
}

TEST_F(CAudioProcessParamsTest, InternalEventsFireInOrderAndTheirItemsAreReused) {
  start({});
  runBlock();
  bool flags[3] = {};
  // With blocks of 0.010667 s: the event at 0.0 is due already and fires in the first run. The
  // event at 0.005 is at -0.0057 after that run and fires in the second. The event at 0.02 is at
  // 0.0093 after the first run and at -0.0013 after the second, so it fires in the third.
  ASSERT_TRUE(process->addIntEvent(0.02, &flags[0]));
  ASSERT_TRUE(process->addIntEvent(0.0, &flags[1]));
  ASSERT_TRUE(process->addIntEvent(0.005, &flags[2]));
  runBlock();  // the event due at once fires; the others are counted down
  EXPECT_TRUE(!flags[0] && flags[1] && !flags[2]);
  runBlock();  // the third used its time up in the run before
  EXPECT_TRUE(!flags[0] && flags[2]);
  runBlock();
  EXPECT_TRUE(flags[0]);
  EXPECT_EQ(process->getIntEventCount(), 0);
  const int capacity = process->intEvents.getStorage().getCapacity();
  // Filling the list up to the old capacity must not grow it: the three items that fired are
  // reused.
  for (int i = 0; i < capacity; ++i) ASSERT_TRUE(process->addIntEvent(1.0, &flags[0]));
  EXPECT_EQ(process->intEvents.getStorage().getCapacity(), capacity);
}

TEST_F(CAudioProcessParamsTest, ClearIntEventsLeavesReceivedEventsPending) {
  start({paramDef("gain", "5", {{"is-global", "true"}}), slotDef("s", "gain", 0)});
  runBlock();
  bool fired = false;
  ASSERT_TRUE(process->addIntEvent(0.0, &fired));
  // With no parameter events waiting, clearing the internal events leaves nothing pending.
  process->clearIntEvents();
  EXPECT_FALSE(process->getEventsPending());
  EXPECT_EQ(process->getIntEventCount(), 0);
  runBlock();
  EXPECT_FALSE(fired);

  ASSERT_TRUE(process->addIntEvent(0.0, &fired));
  Change change(0, 0, {6}, true);
  apply(param("gain"), change);
  cycle();
  // This time a distributed change of "gain" is waiting. clearIntEvents drops only the internal
  // event, so the process still reports pending events and the update still copies 6.
  process->clearIntEvents();
  EXPECT_TRUE(process->getEventsPending());
  runBlock();
  EXPECT_FALSE(fired);
  EXPECT_EQ(valuesOf(*process->storages[0], 0), Values{6});
}

TEST_F(CAudioProcessParamsTest, AProcessWithoutRegisteredParametersKeepsItsEventsForUpdate) {
  start({paramDef("state", "3", {{"is-global", "true"}})});
  // The parameter is subscribed through "attached" only; the process registers no parameters, so
  // the base copies nothing and leaves the received events in the list for the subclass.
  process->attachParamByName("plugin.proc.state", attached, false, false);
  EXPECT_EQ(attached.param, param("state"));
  ASSERT_TRUE(process->subscribers);
  EXPECT_EQ(process->subscribers->storage, &attached);
  runBlock();
  ASSERT_EQ(process->eventsSeen.size(), 1u);
  EXPECT_GT(process->eventsSeen[0], 0);
  EXPECT_FALSE(process->events.isEmpty());
  EXPECT_TRUE(process->getEventsPending());
  // The events wait until the subclass takes them.
  runBlock();
  ASSERT_EQ(process->eventsSeen.size(), 2u);
  // The same events are counted again: nothing took them out of the list.
  EXPECT_EQ(process->eventsSeen[1], process->eventsSeen[0]);
  // Only when the subclass's update empties the list do the pending events stop, and after that no
  // further update runs.
  process->onUpdate = [this] { process->events.clear(); };
  runBlock();
  EXPECT_FALSE(process->getEventsPending());
  runBlock();
  EXPECT_EQ(process->eventsSeen.size(), 3u);
}

TEST_F(CAudioProcessParamsTest, AFailingFilterEndsWithTheProcessLine) {
  // "bad" is of a test type whose creation must fail; "good" shows how names are resolved: "s"
  // takes the prefix and "^d" goes one level up.
  build({object("test:filter-two-sources", "bad", {{"src", "s"}, {"dst", "d"}}),
         object("test:filter-group-solo", "good", {{"src", "s"}, {"dst", "^d"}})});
  start({});
  const auto* bad = dynamic_cast<const CAudioParamFilterDef*>(CObject::SharedObject->findObject("bad"));
  const auto* good = dynamic_cast<const CAudioParamFilterDef*>(CObject::SharedObject->findObject("good"));
  ASSERT_TRUE(bad && good);
  CErrorCode err = process->createParamFilter(bad, "");
  ASSERT_TRUE(err);
  std::string all = lines(err);
  ASSERT_FALSE(all.empty());
  // Drops the last character, taken to be the text's final line break, so that rfind finds the
  // break before the last line. When there is only one line, rfind gives npos, and npos + 1 is 0,
  // so the whole text is taken.
  all.pop_back();
  const std::string last = all.substr(all.rfind('\n') + 1);
  EXPECT_EQ(last.rfind("Sources/Audio/CAudioProcessBase( ", 0), 0u) << last;
  EXPECT_EQ(last.substr(last.size() - std::string(" // plugin.proc").size()), " // plugin.proc") << last;
  EXPECT_EQ(process->filters.getItemCount(), 0);

  // The prefix ".grp" is added after the process name: "s" becomes "plugin.proc.grp.s", while "^d"
  // climbs back to "plugin.proc.d".
  ASSERT_FALSE(process->createParamFilter(good, ".grp"));
  ASSERT_EQ(process->filters.getItemCount(), 1);
  EXPECT_EQ(narrow(process->filters[0]->getSources()[0]->getName()), "plugin.proc.grp.s");
  EXPECT_EQ(narrow(process->filters[0]->getDestinations()[0]->getName()), "plugin.proc.d");
}

TEST_F(CAudioProcessParamsTest, ChangesFromAnotherThreadReachTheNextUpdate) {
  start({paramDef("gain", "5", {{"is-storable", "true"}}), paramDef("bands", "1;2", {{"is-global", "true"}}),
         slotDef("g", "gain", 0), slotDef("b", "bands", 1, {{"use-all-groups", "true"}})});
  runBlock();
  process->seen.clear();
  // The changes are applied on another thread; the join makes sure both are queued in the
  // collector before the next block.
  std::thread editor([this] {
    Change gain(0, 0, {42}, true), band(1, 0, {17}, true);
    apply(param("gain"), gain);
    apply(param("bands"), band);
  });
  editor.join();
  runBlock();  // nothing distributed yet
  // Applying a change only queues it; the process sees nothing until cycle() distributes the list.
  EXPECT_TRUE(process->seen.empty());
  cycle();
  EXPECT_TRUE(process->getEventsPending());
  runBlock();
  ASSERT_EQ(process->seen.size(), 1u);
  // Both changes come together in one update: bit 0 of slot 0 for "gain" and bit 1 of slot 1 for
  // "bands".
  EXPECT_EQ(process->seen[0][0], 1);
  EXPECT_EQ(process->seen[0][1], 1 << 1);
  EXPECT_EQ(valuesOf(*process->storages[0], 0), Values{42});
  EXPECT_EQ(valuesOf(*process->storages[1], 1), Values{17});
  EXPECT_EQ(process->flags[0] | process->flags[1], 0);
}

TEST_F(CAudioProcessParamsTest, SteadyBlocksWithNumericChangesAllocateNothing) {
  constexpr int Count = 4;
  std::vector<MarkupNode> children;
  for (int i = 0; i < Count; ++i) {
    children.push_back(paramDef("p" + std::to_string(i), "0;0", {{"is-storable", "true"}}));
    children.push_back(slotDef("s" + std::to_string(i), "p" + std::to_string(i), i, {{"use-all-groups", "true"}}));
  }
  start(children);
  // Turns off the test process's records of each update, so that they do not allocate in the
  // measured blocks.
  process->recording = false;
  runBlock();
  env->isProcessing = true;
  std::int64_t requests = 0;
  // Each round writes group round % 2 of every parameter and then does by hand what cycle() and
  // runBlock() do, so that the counter covers distribution and processing. The first four rounds
  // are warm-up and are not counted.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < Count; ++i) {
      Change change(round % 2, 0, {double(round + i)}, true);
      apply(param(("p" + std::to_string(i)).c_str()), change);
    }
    feed->write(BlockLength, [](int, int) { return 0.0; });
    CAllocationCounter counter;
    CPtrKeeper<CAudioEventList*> list;
    collector->takePendingList(list);
    collector->distributeEvents(list);
    // The distributed list is released before process() runs, so it is freed inside the counted
    // section too.
    list.reset();
    process->process();
    if (round >= 4) requests += counter.total();
  }
  EXPECT_EQ(requests, 0);
  for (int i = 0; i < Count; ++i) {
    // Round 39 was the last to write group 1, with 39 + i; round 38 was the last to write group 0,
    // with 38 + i.
    EXPECT_EQ(valuesOf(*process->storages[std::size_t(i)], 1), Values{double(39 + i)}) << i;
    EXPECT_EQ(valuesOf(*process->storages[std::size_t(i)], 0), Values{double(38 + i)}) << i;
  }
}

TEST_F(CAudioProcessParamsTest, DestructionEndsTheSubscriptions) {
  start({paramDef("gain", "5", {{"is-global", "true"}}), paramDef("state", "1", {{"is-global", "true"}}),
         slotDef("s", "gain", 0)});
  // The two true arguments are given here, while the test of an unregistered process passes false,
  // false; the subscription to "state" must end either way.
  process->attachParamByName("plugin.proc.state", attached, true, true);
  ASSERT_TRUE(param("gain")->getFirstSubscriber() && param("state")->getFirstSubscriber());
  feed.reset();
  // The process was made through the last keeper; disconnecting and resetting it destroys the
  // process, which must remove its subscribers from both parameters.
  keepers.back()->disconnect();
  keepers.back().reset();
  EXPECT_EQ(param("gain")->getFirstSubscriber(), nullptr);
  EXPECT_EQ(param("state")->getFirstSubscriber(), nullptr);
}

// Past the pools' limits nothing is written out of bounds: the request is refused with a log line.
TEST_F(CAudioProcessParamsTest, LocalParametersBeyondTheLimitAreRefused) {
  std::vector<MarkupNode> children;
  // One slot more than MaxLocalParams, all naming the same undefined local "loc"; each still takes
  // its own key, as in the earlier test of an undefined slot.
  for (int i = 0; i <= CAudioProcessBase::MaxLocalParams; ++i) children.push_back(slotDef("s" + std::to_string(i), "loc", i));
  build({processDef("many", {}, children)});
  CConsoleCapture capture;
  CErrorCode err;
  CParamTestProcess* many = makeProcess(definition("many"), "plugin.many", 0, 0, false, false, &err);
  ASSERT_TRUE(many);
  EXPECT_EQ(messageOf(std::move(err)), "Parameter slot 256 was refused.");
  // Every slot before the limit is kept: slot 255 has a storage, while slot 256, the one past the
  // limit, gets none.
  EXPECT_EQ(many->localKeyCount, CAudioProcessBase::MaxLocalParams);
  EXPECT_TRUE(many->storages[255]);
  EXPECT_EQ(many->storages[256], nullptr);
  ASSERT_EQ(capture.getLineCount(), 1);
  EXPECT_EQ(narrow(capture.getLine(0)), "A process has at most 256 local parameters; the registration was refused. // plugin.many");
}

TEST_F(CAudioProcessParamsTest, InternalEventsBeyondTheLimitAreRefused) {
  start({});
  bool flags[2] = {};
  ASSERT_TRUE(process->addIntEvent(0.0, &flags[0]));
  // The first event is due at once; the rest, at 10 s, stay pending and fill the list up to
  // MaxInternalEvents.
  for (int i = 1; i < CAudioProcessBase::MaxInternalEvents; ++i) ASSERT_TRUE(process->addIntEvent(10.0, &flags[1])) << i;
  CConsoleCapture capture;
  EXPECT_FALSE(process->addIntEvent(10.0, &flags[1]));
  EXPECT_EQ(process->getIntEventCount(), CAudioProcessBase::MaxInternalEvents);
  ASSERT_EQ(capture.getLineCount(), 1);
  EXPECT_EQ(narrow(capture.getLine(0)), "A process has at most 1024 internal events pending; the event was refused. // plugin.proc");
  // The event due at once fires in this block and gives back its item.
  runBlock();
  EXPECT_TRUE(flags[0]);
  // The fired event's item serves the next one.
  EXPECT_TRUE(process->addIntEvent(10.0, &flags[1]));
  EXPECT_FALSE(flags[1]);
}

}  // namespace
}  // namespace qen::test
