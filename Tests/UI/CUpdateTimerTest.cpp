// Update timers, their groups and interval timers: periods from "fps" and "interval", one group
// per period made and released with its timers, ticking order, ticks from the main loop, the
// missing group template, changes of the members during a tick, failing members, and the
// interval timer's clock.
#include "UI/CUpdateTimer.h"

#include <cstdint>
#include <string>
#include <vector>

#include "WindowTestSupport.h"

namespace qen::test {
namespace {

/// Hears "tick" events: records the sender's name, and runs Action inside each.
class CTickLog : public CObject {
 public:
  // A new log object is made for each "test:tick-log" node.
  static CObject* create() { return new CTickLog; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("tick-heard", &CTickLog::_onTickHeard);
  }
  // The sender's name is the timer's full name.
  static CErrorCode _onTickHeard(CObject* object, CEventParams& params) {
    const std::string sender = CRecorder::text(params["sender"].getString());
    // Only the part after the last dot is kept, so "ui.older" becomes "older". With no dot, rfind
    // gives npos, npos + 1 wraps to 0, and the whole name is kept.
    const std::string name = sender.substr(sender.rfind('.') + 1);
    Heard.push_back(name);
    // Action runs inside the tick. Its error goes back through the event to the timer that ticked.
    if (Action) return Action(name);
    return {};
  }
  // Both are static and shared by every log and every test. That is why SetUp clears them, and
  // TearDown drops Action, whose lambdas capture the fixture by reference.
  static inline std::vector<std::string> Heard;
  static inline std::function<CErrorCode(const std::string&)> Action;
};

class UpdateTimers : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    addCreator("test:tick-log", &CTickLog::create, &CTickLog::registerHandlers);
    CTickLog::Heard.clear();
    CTickLog::Action = nullptr;
  }
  void TearDown() override {
    CTickLog::Action = nullptr;
    WindowFixture::TearDown();
  }
  /// Builds update timers "ui.<name>" with these attributes, and the listener "ui.log".
  void buildTimers(const std::vector<std::pair<std::string, Attributes>>& timers) {
    std::vector<markup::Node> nodes;
    // The log is built after the timers. hear() looks it up as "ui.log".
    for (const auto& [name, attributes] : timers) nodes.push_back(node("ui:update-timer", name, attributes));
    nodes.push_back(node("test:tick-log", "log"));
    buildWindows(std::move(nodes));
  }
  CUpdateTimer* timer(const std::string& name) const { return get<CUpdateTimer>("ui." + name); }
  /// The listener hears the ticks of the timer.
  void hear(const std::string& name) {
    // Each "tick" of the timer runs the log's "tick-heard" handler, which records the timer's
    // name.
    get<CObject>("ui.log")->listenObject(CString(("ui." + name).c_str()), "tick", "tick-heard");
  }
  // Returns null when no group has this period.
  CUpdateTimerGroup* group(int ms) const { return sharedData()->getUpdateTimerGroup(ms); }
  /// The names of the group's members, in ticking order.
  std::vector<std::string> members(int ms) const {
    std::vector<std::string> names;
    // A period with no group gives an empty list, so tests can expect {} for a released group.
    if (CUpdateTimerGroup* g = group(ms))
      for (int i = 0; i < g->getTimerCount(); ++i) names.push_back(str(g->getTimers()[i]->getName()));
    return names;
  }
};

struct PeriodCase {
  const char* attribute;
  const char* value;
  int ms;
};

// fps gives round(1000 / fps) ms: 60 gives 16.67, which rounds to 17, and 400 gives 2.5, which
// rounds to 3. 5000 gives 0.2, which is raised to 1. Zero, negative or non-numeric fps gives
// 1000000. interval is seconds × 1000, rounded: 0.0015 gives 2, and 0.0004 gives 0, which is
// raised to 1. Zero, negative and non-numeric intervals give 1.
TEST_F(UpdateTimers, FrameRatesAndIntervalsGiveWholeMilliseconds) {
  const PeriodCase cases[] = {
      {"fps", "0", 1000000},    {"fps", "-5", 1000000},   {"fps", "abc", 1000000},  {"fps", "5000", 1},
      {"fps", "1000", 1},       {"fps", "60", 17},        {"fps", "30", 33},        {"fps", "0.5", 2000},
      {"fps", "8", 125},        {"fps", "400", 3},        {"interval", "0.0004", 1}, {"interval", "0", 1},
      {"interval", "-2", 1},    {"interval", "0.0015", 2}, {"interval", "0.25", 250}, {"interval", "x", 1},
  };
  buildTimers({{"t", {}}});
  EXPECT_EQ(timer("t")->getIntervalMs(), -1) << "no period until one is set";
  EXPECT_EQ(sharedData()->getUpdateTimerGroupCount(), 0);
  // The same timer gets every case in turn. The group count stays at 1, so the group of the
  // previous period is released whenever the period changes.
  for (const PeriodCase& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    CErrorCode err = timer("t")->setAttribute(c.attribute, c.value, true);
    ASSERT_FALSE(err) << lines(err);
    EXPECT_EQ(timer("t")->getIntervalMs(), c.ms);
    EXPECT_EQ(members(c.ms), (std::vector<std::string>{"t"}));
    EXPECT_EQ(sharedData()->getUpdateTimerGroupCount(), 1);
  }
}

TEST_F(UpdateTimers, TimersOfOnePeriodShareAGroupThatGoesWithTheLastOfThem) {
  buildTimers({{"a", {{"interval", "0.025"}}}, {"b", {{"interval", "0.025"}}}, {"c", {{"interval", "0.04"}}}});
  EXPECT_EQ(sharedData()->getUpdateTimerGroupCount(), 2);
  // Two timers of 25 ms share one group, and the newer one, "b", ticks first.
  EXPECT_EQ(members(25), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(members(40), (std::vector<std::string>{"c"}));
  CUpdateTimerGroup* forty = group(40);
  EXPECT_EQ(str(forty->getName()), "group-timer#1");
  EXPECT_EQ(forty->getParent(), sharedData());
  // The group drives its members through a child system timer whose interval is the period in
  // seconds.
  auto* system = dynamic_cast<CTimer*>(forty->findObject(".system-timer"));
  ASSERT_TRUE(system);
  EXPECT_DOUBLE_EQ(system->getInterval(), 0.04);
  EXPECT_TRUE(system->isInstalled());

  // "c" is the only member of the 40-ms group, so releasing it releases the group and its system
  // timer.
  timer("c")->release();
  EXPECT_EQ(sharedData()->getUpdateTimerGroupCount(), 1);
  EXPECT_EQ(group(40), nullptr);
  EXPECT_EQ(get<CObject>("ui.window-shared-data.group-timer#1"), nullptr) << "released with its system timer";
  // The loop starts at time 100, so the remaining deadline is 100 + 0.025.
  EXPECT_EQ(driver->getDeadline(), 100.025) << "only the 25-ms timer is left on the loop";

  // "a" leaves the 25-ms group and a new 40-ms group is made for it, while "b" stays.
  ASSERT_FALSE(timer("a")->setAttribute("interval", "0.04", true));
  EXPECT_EQ(members(25), (std::vector<std::string>{"b"}));
  EXPECT_EQ(members(40), (std::vector<std::string>{"a"}));
}

TEST_F(UpdateTimers, ANewPeriodMovesTheTimerOnceAndReleasesTheGroupItLeavesEmpty) {
  // 1000 / 31 is about 32.26, so fps 31 gives the 32-ms group.
  buildTimers({{"t", {{"fps", "31"}}}});
  CUpdateTimerGroup* first = group(32);
  ASSERT_TRUE(first);
  ASSERT_FALSE(timer("t")->setAttribute("fps", "31", true));
  EXPECT_EQ(group(32), first) << "the same period keeps the group";
  // fps 30 gives 33 ms. The timer moves there, and the 32-ms group it leaves empty is released.
  ASSERT_FALSE(timer("t")->setAttribute("fps", "30", true));
  EXPECT_EQ(group(32), nullptr);
  EXPECT_EQ(members(33), (std::vector<std::string>{"t"}));
  EXPECT_EQ(sharedData()->getUpdateTimerGroupCount(), 1);
}

TEST_F(UpdateTimers, RemovingATimerTwiceOrOneWithoutGroupChangesNothing) {
  buildTimers({{"a", {{"fps", "40"}}}, {"b", {{"fps", "40"}}}, {"none", {}}});
  // "none" has no period and so no group. Removing "a" a second time finds nothing to remove.
  sharedData()->removeUpdateTimer(timer("none"));
  sharedData()->removeUpdateTimer(timer("a"));
  sharedData()->removeUpdateTimer(timer("a"));
  EXPECT_EQ(members(25), (std::vector<std::string>{"b"}));
}

TEST_F(UpdateTimers, MembersTickInAscendingOrderTheNewestFirstAmongEquals) {
  // "order-asc" 1000 places "late" after the order-0 members. Among the order-0 members, "newer"
  // is put ahead of "older".
  buildTimers({{"older", {{"fps", "40"}}}, {"late", {{"fps", "40"}, {"order-asc", "1000"}}}, {"newer", {{"fps", "40"}}}});
  EXPECT_EQ(members(25), (std::vector<std::string>{"newer", "older", "late"}));
  for (const char* name : {"older", "late", "newer"}) hear(name);
  // The system timer fires here but only posts the tick, so nothing is heard until the next pump
  // delivers it.
  pumpAfter(0.025);  // the system timer fires and posts its tick
  EXPECT_TRUE(CTickLog::Heard.empty());
  loop.pump();
  EXPECT_EQ(CTickLog::Heard, (std::vector<std::string>{"newer", "older", "late"}));
}

TEST_F(UpdateTimers, AnotherOrderZeroMemberComesFirst) {
  buildTimers({{"a", {{"fps", "40"}}}, {"z", {{"fps", "40"}, {"order-asc", "1000"}}}});
  CObject* added = nullptr;
  // "b" is created after "a" with the same order 0, so it goes to the front, and "z" with order
  // 1000 stays last.
  ASSERT_FALSE(get<CObject>("ui")->createChild(added, "ui:update-timer", "b", true));
  ASSERT_FALSE(added->setAttribute("fps", "40", true));
  EXPECT_EQ(members(25), (std::vector<std::string>{"b", "a", "z"}));
}

TEST_F(UpdateTimers, WithoutTheGroupTemplateTheTimerJoinsNoGroup) {
  // load() builds the timer without the "ui:update-timer-group" template that buildWindows would
  // supply.
  ASSERT_FALSE(load({node("ui:update-timer", "t")}));
  CErrorCode err = timer("t")->setAttribute("fps", "40", true);
  ASSERT_TRUE(err);
  const std::string text = lines(err);
  // The error chain names the missing template and passes through the shared data and the timer.
  // Nothing is left under the shared data.
  EXPECT_NE(text.find("Run-time template 'ui:update-timer-group' does not exist."), std::string::npos) << text;
  EXPECT_NE(text.find("Sources/UI/CWindowSharedData( "), std::string::npos) << text;
  EXPECT_NE(text.find("Sources/UI/CUpdateTimer( "), std::string::npos) << text;
  EXPECT_EQ(sharedData()->getUpdateTimerGroupCount(), 0);
  EXPECT_EQ(sharedData()->getChilds().getItemCount(), 0);
}

TEST_F(UpdateTimers, AGroupWhoseSystemTimerCannotBeMadeIsNotKept) {
  // The template's "timer-tag" names a class that is not a timer, so making the group's
  // "system-timer" child fails.
  std::vector<markup::Node> nodes = {
      markup::Node{"template", "ui:update-timer-group", {{"timer-tag", "test:tick-log"}}, {}, true, "ui:update-timer-group"},
      node("ui:update-timer", "t")};
  ASSERT_FALSE(load(nodes));
  CErrorCode err = timer("t")->setAttribute("fps", "40", true);
  ASSERT_TRUE(err);
  EXPECT_NE(lines(err).find("Object of invalid class created (child tag 'test:tick-log', child name 'system-timer')."),
            std::string::npos)
      << lines(err);
  // The half-made group is dropped, so neither the group count nor the shared data's children
  // grow.
  EXPECT_EQ(sharedData()->getUpdateTimerGroupCount(), 0);
  EXPECT_EQ(sharedData()->getChilds().getItemCount(), 0);
}

TEST_F(UpdateTimers, TicksPassOnlyWhileNoMemberHasAnOrdinaryListener) {
  buildTimers({{"a", {{"fps", "50"}}}});
  CUpdateTimerGroup* g = group(20);
  ASSERT_TRUE(g);
  // With no listener, the first of five ticks is sent and the next four pass.
  for (int i = 0; i < 5; ++i) pumpAfter(0.02), loop.pump();
  EXPECT_EQ(g->getPassedTicks(), 4) << "unheard, every tick after the first passes";
  hear("a");
  // From the first tick after hear(), all five are sent, so the pass count stays at 4.
  for (int i = 0; i < 5; ++i) pumpAfter(0.02), loop.pump();
  EXPECT_EQ(CTickLog::Heard, std::vector<std::string>(5, "a")) << "a listener has every tick from the next on";
  EXPECT_EQ(g->getPassedTicks(), 4);
}

TEST_F(UpdateTimers, AMemberThatLeavesDuringATickIsSkipped) {
  // "a" was built last, so it ticks first. It releases "b" during its tick, and "b" is then
  // neither heard nor kept.
  buildTimers({{"b", {{"fps", "40"}}}, {"a", {{"fps", "40"}}}});
  hear("a");
  hear("b");
  CTickLog::Action = [&](const std::string& name) -> CErrorCode {
    if (name == "a") timer("b")->release();
    return {};
  };
  CErrorCode err = group(25)->onSystemTimerTick();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(CTickLog::Heard, (std::vector<std::string>{"a"}));
  EXPECT_EQ(members(25), (std::vector<std::string>{"a"}));
}

TEST_F(UpdateTimers, AMemberAddedDuringATickWaitsForTheNextOne) {
  buildTimers({{"a", {{"fps", "40"}}}});
  hear("a");
  CTickLog::Action = [&](const std::string& name) -> CErrorCode {
    // "c" is made only once, during "a"'s first tick.
    if (name != "a" || timer("c")) return {};
    CObject* added = nullptr;
    CErrorCode err = get<CObject>("ui")->createChild(added, "ui:update-timer", "c", true);
    if (!err) err = added->setAttribute("fps", "40", true);
    hear("c");
    return err;
  };
  CErrorCode err = group(25)->onSystemTimerTick();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(CTickLog::Heard, (std::vector<std::string>{"a"}));
  // "c" joins at the front but waits for the next tick. That tick runs "c" and then "a".
  EXPECT_EQ(members(25), (std::vector<std::string>{"c", "a"}));
  err = group(25)->onSystemTimerTick();
  EXPECT_FALSE(err) << lines(err);
  EXPECT_EQ(CTickLog::Heard, (std::vector<std::string>{"a", "c", "a"}));
}

TEST_F(UpdateTimers, AMemberThatEmptiesItsGroupDuringTheTickLeavesTheGroupUntilTheTickHasReturned) {
  buildTimers({{"only", {{"fps", "40"}}}});
  hear("only");
  CUpdateTimerGroup* g = group(25);
  const CString name = g->getFullName();
  // Inside the tick, the only member releases itself, which empties the group.
  CTickLog::Action = [&](const std::string&) -> CErrorCode {
    timer("only")->release();
    return {};
  };
  pumpAfter(0.025);
  loop.pump();  // the tick: the only member releases itself
  EXPECT_EQ(CTickLog::Heard, (std::vector<std::string>{"only"}));
  // The group already counts as gone from the shared data, but the object still exists.
  EXPECT_EQ(sharedData()->getUpdateTimerGroupCount(), 0);
  EXPECT_EQ(root->findObject(name), g) << "kept until its tick has returned";
  loop.pump();
  // One more pump, after the tick has returned, removes the group object.
  EXPECT_EQ(root->findObject(name), nullptr);
  pumpAfter(0.025);
  loop.pump();
  // No system timer is left, so a later period brings no more ticks.
  EXPECT_EQ(CTickLog::Heard.size(), 1u);
}

TEST_F(UpdateTimers, AFailingMemberStopsNoLaterMemberAndTheFirstErrorIsReturned) {
  // Built in the order c, b, a, so a ticks first, then b, then c.
  buildTimers({{"c", {{"fps", "40"}}}, {"b", {{"fps", "40"}}}, {"a", {{"fps", "40"}}}});
  for (const char* name : {"a", "b", "c"}) hear(name);
  // a and b fail and c succeeds, which checks that later members still tick after a failure.
  CTickLog::Action = [](const std::string& name) -> CErrorCode {
    if (name == "c") return {};
    return QEN_ERR({}, CString(), "@qenstr_Test_tick_Failed Member %1 failed.", CString(name.c_str()));
  };
  CErrorCode err = group(25)->onSystemTimerTick();
  ASSERT_TRUE(err);
  EXPECT_EQ(CTickLog::Heard, (std::vector<std::string>{"a", "b", "c"}));
  const std::string text = lines(err);
  // The returned error is the first failure, a's. b's message is not in it, and goes only to the
  // log.
  EXPECT_NE(text.find("Member a failed."), std::string::npos) << text;
  EXPECT_EQ(text.find("Member b failed."), std::string::npos) << text;
  EXPECT_NE(text.find("Sources/UI/CUpdateTimerGroup( "), std::string::npos) << text;
  bool logged = false;
  for (const std::string& line : this->logged()) logged = logged || line == "Member b failed.";
  EXPECT_TRUE(logged);
}

// These tests drive an interval timer through the update timer it is built with, and read its
// clock.
class IntervalTimers : public UpdateTimers {
 protected:
  /// The interval timer "ui.it" of seconds, driven by its own update timer at 60 fps.
  void buildIntervalTimer(const char* seconds) {
    // The 60-fps update timer is the interval timer's child, named by "update-timer". It lands in
    // the 17-ms group.
    buildWindows({node("ui:interval-timer", "it", {{"interval", seconds}, {"update-timer", ".update-timer"}},
                       {node("ui:update-timer", "update-timer", {{"fps", "60"}})}),
                  node("test:tick-log", "log")});
    hear("it");
  }
  CIntervalTimer* intervalTimer() const { return get<CIntervalTimer>("ui.it"); }
  /// The frames 1 … last at 0.017 s each (the update timer's ticks, sent or let pass) from
  /// frame first on; listens to the interval timer before the frame listenAt. The frames at
  /// which the listener heard a tick.
  std::vector<int> runFrames(int first, int last, int listenAt) {
    std::vector<int> tickedAt;
    // Each frame advances 0.017 s and then pumps so the posted tick is delivered. A frame is
    // recorded when Heard grew during it.
    for (int frame = first; frame <= last; ++frame) {
      if (frame == listenAt) hear("it");
      pumpAfter(0.017);
      loop.pump();
      if (CTickLog::Heard.size() > tickedAt.size()) tickedAt.push_back(frame);
    }
    return tickedAt;
  }
};

// The timers are built by hand here, not through buildIntervalTimer, because buildIntervalTimer
// would listen at once.
TEST_F(IntervalTimers, WithoutListenersItsUpdateTicksPassYetItsClockRunsAsWhenTheyAreSent) {
  buildWindows({node("ui:interval-timer", "it", {{"interval", "0.3"}, {"update-timer", ".update-timer"}},
                     {node("ui:update-timer", "update-timer", {{"fps", "60"}})}),
                node("test:tick-log", "log")});
  CUpdateTimerGroup* group = sharedData()->getUpdateTimerGroup(17);
  ASSERT_TRUE(group);
  // listenAt 0 lies outside frames 1 to 19, so nobody listens during them.
  EXPECT_TRUE(runFrames(1, 19, 0).empty());
  const std::int64_t passed = group->getPassedTicks();
  EXPECT_EQ(passed, CUpdateTimerGroup::TicksBeforeSleep) << "nobody hears the interval timer: its update ticks pass";
  EXPECT_EQ(group->getSleeps(), 1) << "then they sleep";
  // A listener from frame 20 on hears the tick the clock was due for at frame 36, as when every
  // update tick went to the interval timer (its clock started again at frame 18).
  EXPECT_EQ(runFrames(20, 40, 20), (std::vector<int>{36}));
  EXPECT_EQ(group->getPassedTicks(), passed) << "a heard interval timer has every update tick";
}

// The interval is read from "interval". Its clock starts at the loop's start time, 100.
TEST_F(IntervalTimers, TicksOnTheFirstUpdateTickMoreThanTheIntervalAfterItsLast) {
  buildIntervalTimer("0.3");
  EXPECT_EQ(intervalTimer()->getInterval(), 0.3);
  EXPECT_EQ(intervalTimer()->getLastTickTime(), 100.0);
  std::vector<int> tickedAt;
  for (int frame = 1; frame <= 40; ++frame) {
    pumpAfter(0.017);  // the update timer's system timer fires
    loop.pump();       // its tick arrives
    if (CTickLog::Heard.size() > tickedAt.size()) tickedAt.push_back(frame);
  }
  // 0.017 s per frame: 18 frames are 0.306 s, the first more than 0.3 s after the start.
  EXPECT_EQ(tickedAt, (std::vector<int>{18, 36}));
}

TEST_F(IntervalTimers, ExactlyTheIntervalIsNotEnough) {
  buildIntervalTimer("0.5");
  // 100.5 − 100 is exactly 0.5, which is not more than the interval, so there is no tick.
  driver->setTime(100.5);
  ASSERT_FALSE(intervalTimer()->onUpdateTimer());
  EXPECT_TRUE(CTickLog::Heard.empty());
  driver->setTime(100.501);
  ASSERT_FALSE(intervalTimer()->onUpdateTimer());
  EXPECT_EQ(CTickLog::Heard.size(), 1u);
  // On a tick, the last tick time becomes the current time.
  EXPECT_EQ(intervalTimer()->getLastTickTime(), 100.501);
}

TEST_F(IntervalTimers, AnIntervalThatIsNoNumberCountsAsZero) {
  buildIntervalTimer("soon");
  // "soon" is not a number, so the interval is 0.
  EXPECT_EQ(intervalTimer()->getInterval(), 0.0);
  ASSERT_FALSE(intervalTimer()->onUpdateTimer());
  // At the start time, zero seconds have passed, and that is not more than 0.
  EXPECT_TRUE(CTickLog::Heard.empty()) << "no time has passed";
  driver->advance(0.001);
  ASSERT_FALSE(intervalTimer()->onUpdateTimer());
  EXPECT_EQ(CTickLog::Heard.size(), 1u);
}

// Every tick's listener fails, so the interval timer's tick returns the error.
TEST_F(IntervalTimers, AFailedTickKeepsTheTimeOfTheLastOne) {
  buildIntervalTimer("0.1");
  CTickLog::Action = [](const std::string&) -> CErrorCode {
    return QEN_ERR({}, CString(), "@qenstr_Test_tick_Failed The listener failed.");
  };
  driver->advance(0.2);
  CErrorCode err = intervalTimer()->onUpdateTimer();
  ASSERT_TRUE(err);
  // The error passes through the interval timer, and its last tick time stays at the start, 100.0.
  EXPECT_NE(lines(err).find("Sources/UI/CIntervalTimer( "), std::string::npos) << lines(err);
  EXPECT_EQ(intervalTimer()->getLastTickTime(), 100.0);
}

}  // namespace
}  // namespace qen::test
