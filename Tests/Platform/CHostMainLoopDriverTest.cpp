// The main loop inside a host: posted work and timers reach the loop through a VST3 run loop,
// here a fake one that the test runs by hand.
#include "Platform/CHostMainLoopDriver.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <unistd.h>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

#include "Platform/CMainLoop.h"
#include "Platform/CManualMainLoopDriver.h"

namespace qen {
namespace {

using namespace Steinberg;

/// A run loop that records what is registered; the test calls the handlers.
class CFakeRunLoop final : public Linux::IRunLoop {
 public:
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
    if (eventHandler) {
      watched[fd] = handler;
      return kResultOk;
    }
    eventHandler = handler;
    descriptor = fd;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
    if (handler == eventHandler) eventHandler = nullptr;
    for (auto it = watched.begin(); it != watched.end();) it = it->second == handler ? watched.erase(it) : std::next(it);
    return kResultOk;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override {
    timer = handler;
    interval = milliseconds;
    ++timerRegistrations;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
    if (handler == timer) timer = nullptr;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++references; }
  uint32 PLUGIN_API release() override { return --references; }

  /// Calls the event handler when its descriptor is readable; true when it did.
  bool runEvents() {
    if (!eventHandler) return false;
    pollfd entry{descriptor, POLLIN, 0};
    if (poll(&entry, 1, 0) != 1) return false;
    eventHandler->onFDIsSet(descriptor);
    return true;
  }

  /// The handlers of descriptors registered after the first (the driver's wake-up).
  std::map<int, Linux::IEventHandler*> watched;
  Linux::IEventHandler* eventHandler = nullptr;
  Linux::FileDescriptor descriptor = -1;
  Linux::ITimerHandler* timer = nullptr;
  Linux::TimerInterval interval = 0;
  int timerRegistrations = 0;
  uint32 references = 1;
};

TEST(HostMainLoopDriver, WorkPostedFromAnotherThreadRunsWhenTheRunLoopCallsTheEventHandler) {
  CFakeRunLoop runLoop;
  CMainLoop loop(std::make_unique<CHostMainLoopDriver>(&runLoop));
  ASSERT_TRUE(runLoop.eventHandler);
  EXPECT_FALSE(runLoop.runEvents()) << "nothing posted yet";
  bool ran = false;
  std::thread poster([&] { loop.post([&] { ran = true; }); });
  poster.join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(runLoop.runEvents());
  EXPECT_TRUE(ran);
  EXPECT_FALSE(runLoop.runEvents()) << "the wake was consumed";
}

TEST(HostMainLoopDriver, TheEarliestTimerDeadlineBecomesTheRunLoopsTimer) {
  CFakeRunLoop runLoop;
  CMainLoop loop(std::make_unique<CHostMainLoopDriver>(&runLoop));
  int fired = 0;
  auto count = [](CMainLoop::TimerId, void* data) { ++*static_cast<int*>(data); };
  CMainLoop::TimerId late = 0, soon = 0;
  ASSERT_EQ(loop.installTimer(100.0, 0, count, &fired, &late), 0);
  ASSERT_TRUE(runLoop.timer);
  EXPECT_GT(runLoop.interval, 99000u);
  EXPECT_LE(runLoop.interval, 100000u);
  ASSERT_EQ(loop.installTimer(0.0, 0, count, &fired, &soon), 0);
  EXPECT_LE(runLoop.interval, 1u) << "an earlier deadline replaces the timer";
  runLoop.timer->onTimer();
  EXPECT_EQ(fired, 1);
  ASSERT_TRUE(runLoop.timer);
  EXPECT_GT(runLoop.interval, 99000u) << "the next deadline follows";
  ASSERT_EQ(loop.removeTimer(late), 0);
  runLoop.runEvents();
  EXPECT_FALSE(runLoop.timer) << "no timer left";
}

// The host driver's clock set by a test while it lives, so that ticks land at the times a test
// chooses however busy the machine is.
struct CSteppedClock {
  static inline double Time = 1000.0;
  static double now() { return Time; }
  CSteppedClock() { CHostMainLoopDriver::setClock(&now); }
  ~CSteppedClock() { CHostMainLoopDriver::setClock(nullptr); }
};

/// A timer installed or removed on another thread reaches the run loop in the pump that its
/// wake-up brings; a deadline told while the loop ticks steadily is kept for when the tick ends.
TEST(HostMainLoopDriver, TimersChangedOnAnotherThreadAreRegisteredByTheNextPump) {
  // The clock stands still: no pump may find the 25 ms tick due, however slow the machine.
  CSteppedClock clock;
  CFakeRunLoop runLoop;
  CMainLoop loop(std::make_unique<CHostMainLoopDriver>(&runLoop));
  int fired = 0;
  auto count = [](CMainLoop::TimerId, void* data) { ++*static_cast<int*>(data); };
  CMainLoop::TimerId tick = 0, once = 0;
  std::thread([&] { EXPECT_EQ(loop.installTimer(0.025, 0.025, count, &fired, &tick), 0); }).join();
  EXPECT_FALSE(runLoop.timer) << "the run loop belongs to the attaching thread";
  EXPECT_TRUE(runLoop.runEvents());
  ASSERT_TRUE(runLoop.timer);
  EXPECT_EQ(runLoop.interval, 25u) << "the steady tick";
  ASSERT_EQ(loop.installTimer(100.0, 0, count, &fired, &once), 0);
  EXPECT_EQ(runLoop.interval, 25u) << "still the steady tick";
  std::thread([&] { EXPECT_EQ(loop.removeTimer(tick), 0); }).join();
  EXPECT_EQ(runLoop.interval, 25u);
  EXPECT_TRUE(runLoop.runEvents());
  ASSERT_TRUE(runLoop.timer);
  EXPECT_GT(runLoop.interval, 99000u) << "the deadline of the timer that is left";
  EXPECT_LE(runLoop.interval, 100000u);
  EXPECT_EQ(fired, 0);
}

TEST(HostMainLoopDriver, RepeatingTimersShareOneSteadyTickThatIsRegisteredOnce) {
  CSteppedClock clock;
  CFakeRunLoop runLoop;
  CMainLoop loop(std::make_unique<CHostMainLoopDriver>(&runLoop));
  int fast = 0, slow = 0;
  auto count = [](CMainLoop::TimerId, void* data) { ++*static_cast<int*>(data); };
  CMainLoop::TimerId fastTimer = 0, slowTimer = 0;
  ASSERT_EQ(loop.installTimer(1.0 / 40, 1.0 / 40, count, &fast, &fastTimer), 0);
  ASSERT_EQ(loop.installTimer(0.5, 0.5, count, &slow, &slowTimer), 0);
  ASSERT_TRUE(runLoop.timer);
  EXPECT_EQ(runLoop.interval, 25u) << "the shortest period, in whole milliseconds";
  EXPECT_EQ(runLoop.timerRegistrations, 1);
  // The run loop ticks a little early and a little late: every tick runs the 25 ms timer once.
  const double start = loop.now();
  for (int tick = 1; tick <= 20; ++tick) {
    const double due = start + tick * 0.025 + (tick % 2 ? -0.004 : 0.004);
    CSteppedClock::Time = due;
    runLoop.timer->onTimer();
    EXPECT_EQ(fast, tick);
  }
  EXPECT_EQ(slow, 1);
  EXPECT_EQ(runLoop.timerRegistrations, 1) << "ticks register nothing";
  ASSERT_EQ(loop.removeTimer(fastTimer), 0);
  EXPECT_EQ(runLoop.interval, 500u) << "the tick follows the shortest period left";
  ASSERT_EQ(loop.removeTimer(slowTimer), 0);
  EXPECT_FALSE(runLoop.timer) << "no timer left";
}

TEST(HostMainLoopDriver, ATickThatDriftsBehindTheTimersPhaseStillRunsTheTimerOncePerTick) {
  CSteppedClock clock;
  CFakeRunLoop runLoop;
  CMainLoop loop(std::make_unique<CHostMainLoopDriver>(&runLoop));
  // Like a frame timer, each firing posts its work through the loop, which a second pump of the
  // same callback runs.
  struct CFrames {
    CMainLoop* loop;
    int fired = 0;
    int drawn = 0;
  } frames{&loop};
  auto post = [](CMainLoop::TimerId, void* data) {
    auto* frames = static_cast<CFrames*>(data);
    ++frames->fired;
    frames->loop->post([frames] { ++frames->drawn; });
  };
  CMainLoop::TimerId timer = 0;
  ASSERT_EQ(loop.installTimer(1.0 / 40, 1.0 / 40, post, &frames, &timer), 0);
  // A host that arms its timer again from the moment it fired: every tick comes 1.5 ms later
  // than a steady 25 ms would, so after some ticks the timer's own phase lies half a period ahead.
  double due = loop.now();
  for (int tick = 1; tick <= 24; ++tick) {
    due += 0.025 + 0.0015;
    CSteppedClock::Time = due;
    runLoop.timer->onTimer();
    ASSERT_EQ(frames.fired, tick) << "one frame per tick, never two in one";
    ASSERT_EQ(frames.drawn, tick) << "its work ran in the same callback";
    ASSERT_FALSE(runLoop.runEvents()) << "no wake-up was left";
  }
  ASSERT_EQ(loop.removeTimer(timer), 0);
}

TEST(HostMainLoopDriver, WorkATimerPostsRunsInTheSameRunLoopCallbackAndLeavesNoWakeUp) {
  CFakeRunLoop runLoop;
  CMainLoop loop(std::make_unique<CHostMainLoopDriver>(&runLoop));
  struct CContext {
    CMainLoop* loop;
    int ran = 0;
  } context{&loop};
  auto postOne = [](CMainLoop::TimerId, void* data) {
    auto* c = static_cast<CContext*>(data);
    c->loop->post([c] { ++c->ran; });
  };
  CMainLoop::TimerId timer = 0;
  // A long period: however slow the machine, the timer is not due again within the test.
  ASSERT_EQ(loop.installTimer(0.0, 10.0, postOne, &context, &timer), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(runLoop.timer);
  runLoop.timer->onTimer();
  EXPECT_EQ(context.ran, 1) << "the bridged work of the tick ran in the timer's callback";
  EXPECT_FALSE(runLoop.runEvents()) << "no wake-up is left for the host to dispatch";
  // Work posted from another thread while nothing pumps still wakes the run loop.
  std::thread poster([&] { loop.post([&] { ++context.ran; }); });
  poster.join();
  EXPECT_TRUE(runLoop.runEvents());
  EXPECT_EQ(context.ran, 2);
}

TEST(HostMainLoopDriver, ATickThatPostsWorkNeverWakesTheHost) {
  CFakeRunLoop runLoop;
  auto* driver = new CHostMainLoopDriver(&runLoop);
  CMainLoop loop{std::unique_ptr<CMainLoopDriver>(driver)};
  struct CContext {
    CMainLoop* loop;
    int descriptor;
    int ran = 0;
    int readableWhilePumping = 0;
    bool postsAgain = false;
  } context{&loop, driver->getEventDescriptor()};
  auto postOne = [](CMainLoop::TimerId, void* data) {
    auto* c = static_cast<CContext*>(data);
    c->loop->post([c] {
      ++c->ran;
      pollfd entry{c->descriptor, POLLIN, 0};
      c->readableWhilePumping += poll(&entry, 1, 0);
      // Work posted by the posted work runs after another round of the host's loop.
      if (c->postsAgain) c->loop->post([c] { ++c->ran; });
    });
  };
  // Each tick is a one-shot timer's: no timer is due twice within one callback.
  auto tick = [&] {
    CMainLoop::TimerId timer = 0;
    ASSERT_EQ(loop.installTimer(0.0, 0.0, postOne, &context, &timer), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(runLoop.timer);
    runLoop.timer->onTimer();
  };
  for (int ticks = 1; ticks <= 3; ++ticks) {
    tick();
    EXPECT_EQ(context.ran, ticks);
  }
  EXPECT_EQ(context.readableWhilePumping, 0) << "the eventfd was written for work of the callback itself";
  EXPECT_FALSE(runLoop.runEvents());
  context.postsAgain = true;
  tick();
  EXPECT_EQ(context.ran, 4);
  EXPECT_TRUE(runLoop.runEvents()) << "work left after the callback wakes the host";
  EXPECT_EQ(context.ran, 5);
  EXPECT_FALSE(runLoop.runEvents());
}

TEST(HostMainLoopDriver, DetachingLeavesNothingRegistered) {
  CFakeRunLoop runLoop;
  {
    CMainLoop loop(std::make_unique<CHostMainLoopDriver>(&runLoop));
    CMainLoop::TimerId timer = 0;
    ASSERT_EQ(loop.installTimer(5.0, 1.0, [](CMainLoop::TimerId, void*) {}, nullptr, &timer), 0);
    EXPECT_TRUE(runLoop.timer);
    EXPECT_TRUE(runLoop.eventHandler);
    EXPECT_EQ(runLoop.references, 2u);
  }
  EXPECT_FALSE(runLoop.timer);
  EXPECT_FALSE(runLoop.eventHandler);
  EXPECT_EQ(runLoop.references, 1u) << "the run loop is released";
}

TEST(HostMainLoopDriver, AWatchedDescriptorsCallbackRunsWhenItIsReadable) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  int calls = 0;
  auto readOne = [&] {
    char byte;
    if (read(pipeEnds[0], &byte, 1) == 1) ++calls;
  };
  {
    CMainLoop manual;
    manual.watchDescriptor(pipeEnds[0], readOne);
    manual.pump();
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
    manual.pump();
    EXPECT_EQ(calls, 1) << "the manual loop polls in its pump";
    manual.unwatchDescriptor(pipeEnds[0]);
    ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
    manual.pump();
    EXPECT_EQ(calls, 1);
    readOne();
  }
  CFakeRunLoop runLoop;
  {
    CMainLoop loop(std::make_unique<CHostMainLoopDriver>(&runLoop));
    calls = 0;
    loop.watchDescriptor(pipeEnds[0], readOne);
    ASSERT_EQ(runLoop.watched.count(pipeEnds[0]), 1u);
    ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
    runLoop.watched[pipeEnds[0]]->onFDIsSet(pipeEnds[0]);
    EXPECT_EQ(calls, 1);
  }
  EXPECT_TRUE(runLoop.watched.empty()) << "detaching unregisters the descriptor";
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST(HostMainLoopDriver, SwitchingTheLoopToTheRunLoopAndBackLosesNoWorkAndNoTimer) {
  auto* manual = new CManualMainLoopDriver;
  manual->setTime(50.0);
  CMainLoop loop{std::unique_ptr<CMainLoopDriver>(manual)};
  int ran = 0, fired = 0;
  loop.post([&] { ++ran; });
  CMainLoop::TimerId soon = 0, late = 0;
  auto count = [](CMainLoop::TimerId, void* data) { ++*static_cast<int*>(data); };
  ASSERT_EQ(loop.installTimer(0.0, 0, count, &fired, &soon), 0);
  ASSERT_EQ(loop.installTimer(30.0, 0, count, &fired, &late), 0);

  CFakeRunLoop runLoop;
  std::unique_ptr<CMainLoopDriver> before = loop.setDriver(std::make_unique<CHostMainLoopDriver>(&runLoop));
  EXPECT_EQ(before.get(), manual);
  ASSERT_TRUE(runLoop.eventHandler);
  ASSERT_TRUE(runLoop.timer);
  EXPECT_LE(runLoop.interval, 1u) << "the due timer is due on the run loop too";
  EXPECT_TRUE(runLoop.runEvents()) << "posted work wakes the new driver";
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(fired, 1);
  loop.post([&] { ++ran; });

  std::unique_ptr<CMainLoopDriver> host = loop.setDriver(std::move(before));
  EXPECT_FALSE(runLoop.eventHandler) << "the host driver is detached";
  EXPECT_FALSE(runLoop.timer);
  host.reset();
  loop.pump();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(fired, 1);
  manual->advance(29.0);
  loop.pump();
  EXPECT_EQ(fired, 1);
  manual->advance(1.5);
  loop.pump();
  EXPECT_EQ(fired, 2) << "the late timer kept its time";
}

}  // namespace
}  // namespace qen
