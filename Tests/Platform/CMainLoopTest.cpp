/*
 * Checks CMainLoop against its drivers. Work posted from any thread runs on the main thread in a
 * later pump, in the order each thread posted it. The main thread is whichever thread pumped last.
 * Timers are given as a first delay and a period, and each install or remove passes the earliest
 * deadline on to the driver through scheduleAt. Watched descriptors run after posted work and
 * timers, and nested pumps follow their own rules. ManualLoop puts the loop on a manual driver
 * whose clock the test sets.
 */
#include "Platform/CMainLoop.h"
#include "Platform/CManualMainLoopDriver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace qen {
namespace {

// A loop on a manual driver whose clock the test sets; starts at t = 100 s.
struct ManualLoop {
  // Not an owner, since the loop owns the driver. Members start in declaration order, so clock
  // reads driver.get() before loop takes the driver away by move.
  CManualMainLoopDriver* clock;
  CMainLoop loop;

  ManualLoop() : ManualLoop(std::make_unique<CManualMainLoopDriver>()) {}
  explicit ManualLoop(std::unique_ptr<CManualMainLoopDriver> driver)
      : clock(driver.get()), loop(std::move(driver)) {
    clock->setTime(100.0);
  }
  // Moves the clock first so that timers due at or before time fire in this pump.
  void pumpAt(double time) {
    clock->setTime(time);
    loop.pump();
  }
};

// Counts its firings; optionally runs an action inside the callback.
struct Counter {
  int fired = 0;
  std::function<void(CMainLoop::TimerId)> action;

  // The count goes up before the action runs, so an action that checks fired sees its own firing
  // counted.
  static void proc(CMainLoop::TimerId timer, void* data) {
    auto* self = static_cast<Counter*>(data);
    ++self->fired;
    if (self->action) self->action(timer);
  }
};

// Fails the test unless installation returns status 0 and a nonzero handle.
CMainLoop::TimerId install(CMainLoop& loop, double firstDelay, double period, Counter& counter) {
  CMainLoop::TimerId timer = 0;
  EXPECT_EQ(loop.installTimer(firstDelay, period, &Counter::proc, &counter, &timer), 0);
  EXPECT_NE(timer, 0u);
  return timer;
}

TEST(CMainLoop, RunsPostedWorkInPostingOrderDuringPump) {
  ManualLoop m;
  std::vector<int> ran;
  for (int i = 0; i < 5; ++i) m.loop.post([&ran, i] { ran.push_back(i); });
  EXPECT_TRUE(ran.empty()) << "post never runs the work itself, also on the main thread";
  m.loop.pump();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  m.loop.pump();
  EXPECT_EQ(ran.size(), 5u) << "work runs once";
}

// The count is compared with its value before the posts, so wake-ups made while setting up do not
// matter.
TEST(CMainLoop, PostWakesTheDriverOncePerPost) {
  ManualLoop m;
  const unsigned long before = m.clock->getWakeCount();
  m.loop.post([] {});
  m.loop.post([] {});
  EXPECT_EQ(m.clock->getWakeCount(), before + 2);
}

TEST(CMainLoop, WorkPostedWhilePumpingRunsInTheNextPump) {
  ManualLoop m;
  int runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    m.loop.post(again);  // would never end if the pump took it in
  };
  m.loop.post(again);
  m.loop.pump();
  EXPECT_EQ(runs, 1);
  m.loop.pump();
  EXPECT_EQ(runs, 2);
}

TEST(CMainLoop, PostsFromSeveralThreadsKeepEachThreadsOrder) {
  ManualLoop m;
  constexpr int Threads = 8;
  constexpr int PostsPerThread = 2000;
  std::vector<int> nextExpected(Threads, 0);
  int received = 0;
  bool inOrder = true;

  std::vector<std::thread> posters;
  for (int t = 0; t < Threads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < PostsPerThread; ++i) {
        // Runs on the main thread only, so the counters need no lock.
        m.loop.post([&, t, i] {
          // The pumping thread created the loop, so isMainThread holds here. The check also shows
          // that no post from thread t was dropped or reordered.
          inOrder = inOrder && nextExpected[t] == i && m.loop.isMainThread();
          nextExpected[t] = i + 1;
          ++received;
        });
      }
    });
  }
  // Each round waits up to 10 s for a wake-up from a post and then pumps, until all 16000 closures
  // have run.
  while (received < Threads * PostsPerThread) {
    m.clock->waitForWork(10.0);
    m.loop.pump();
  }
  for (std::thread& poster : posters) poster.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(received, Threads * PostsPerThread);
}

TEST(CMainLoop, MainThreadIsTheCreatorUntilAnotherThreadPumps) {
  ManualLoop m;
  EXPECT_TRUE(m.loop.isMainThread());
  bool otherBeforePump = true;
  bool otherAfterPump = false;
  std::thread other([&] {
    otherBeforePump = m.loop.isMainThread();
    m.loop.pump();
    otherAfterPump = m.loop.isMainThread();
  });
  other.join();
  EXPECT_FALSE(otherBeforePump);
  EXPECT_TRUE(otherAfterPump);
  // Pumping from another thread moved the main thread to it, so the creator has lost that role.
  EXPECT_FALSE(m.loop.isMainThread());
}

TEST(CMainLoop, CatchingUpOnTheMainThreadRunsPostedWorkButNoTimers) {
  ManualLoop m;
  Counter timer;
  CMainLoop::TimerId id = 0;
  ASSERT_EQ(m.loop.installTimer(0.0, 0.0, &Counter::proc, &timer, &id), 0);
  std::vector<int> ran;
  std::thread poster([&] {
    m.loop.post([&] { ran.push_back(1); });
    m.loop.runPostedWorkOnMainThread();  // not the main thread: nothing runs here
  });
  poster.join();
  EXPECT_TRUE(ran.empty());
  m.loop.post([&] {
    ran.push_back(2);
    m.loop.runPostedWorkOnMainThread();  // inside a catch-up: returns at once
    m.loop.post([&] { ran.push_back(3); });
  });
  // Runs 1, which was posted from the other thread, and then 2. Work 3 was posted during this
  // catch-up, so it waits for the next call, the same as with pump.
  m.loop.runPostedWorkOnMainThread();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(timer.fired, 0) << "timers wait for the driver";
  EXPECT_TRUE(m.loop.isMainThread());
  m.loop.runPostedWorkOnMainThread();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(CMainLoop, DestroyingTheLoopDropsWorkThatHasNotRun) {
  auto token = std::make_shared<int>(0);
  bool ran = false;
  {
    // Default-built loop: a manual driver on the real clock.
    CMainLoop loop;
    loop.post([token, &ran] { ran = true; });
    // The queued closure holds the second reference, so the count dropping back to 1 shows it was
    // destroyed without running.
    EXPECT_EQ(token.use_count(), 2);
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(token.use_count(), 1);
}

TEST(CMainLoop, NestedPumpReturnsAtOnce) {
  ManualLoop m;
  std::vector<int> ran;
  m.loop.post([&] {
    ran.push_back(1);
    // This pump is nested inside a pump, so it returns without running 2. Work 2 runs after 1
    // finishes, which gives the order 1, 3, 2.
    m.loop.pump();
    ran.push_back(3);
  });
  m.loop.post([&] { ran.push_back(2); });
  m.loop.pump();
  EXPECT_EQ(ran, (std::vector<int>{1, 3, 2}));
}

TEST(CMainLoop, NestedEventPumpRunsTheWorkPostedBeforeIt) {
  ManualLoop m;
  std::vector<int> ran;
  m.loop.post([&] {
    ran.push_back(1);
    m.loop.post([&] { ran.push_back(2); });
    // pumpNested runs work 2, which was posted just before it. Work 4 was already in the outer
    // pump's batch and runs after 3.
    m.loop.pumpNested();
    ran.push_back(3);
  });
  m.loop.post([&] { ran.push_back(4); });  // taken by the outer pump already
  m.loop.pump();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(CMainLoop, OrdinaryPumpInsideANestedOneReturnsAtOnce) {
  ManualLoop m;
  std::vector<int> ran;
  m.loop.post([&] {
    m.loop.post([&] {
      m.loop.post([&] { ran.push_back(2); });
      // This is an ordinary pump inside pumpNested, so it returns at once. Work 2 stays queued for
      // the following top-level pump.
      m.loop.pump();
      ran.push_back(1);
    });
    m.loop.pumpNested();
  });
  m.loop.pump();
  EXPECT_EQ(ran, (std::vector<int>{1}));
  m.loop.pump();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(CMainLoop, NestedEventPumpFiresDueTimers) {
  ManualLoop m;
  Counter counter;
  install(m.loop, 1.0, 1.0, counter);
  m.loop.post([&] {
    // The timer is due at 101. The clock moves inside the work, so only the nested pump can see
    // the timer as due.
    m.clock->setTime(101.0);
    m.loop.pumpNested();
  });
  m.loop.pump();
  EXPECT_EQ(counter.fired, 1);
}

TEST(CMainLoop, PendingWorkIsPostedWorkOrADueTimer) {
  ManualLoop m;
  EXPECT_FALSE(m.loop.hasPendingWork());
  m.loop.post([] {});
  EXPECT_TRUE(m.loop.hasPendingWork());
  m.loop.pump();
  EXPECT_FALSE(m.loop.hasPendingWork());
  Counter counter;
  install(m.loop, 1.0, 0.0, counter);
  // Due at 101 while the clock reads 100.
  EXPECT_FALSE(m.loop.hasPendingWork()) << "a timer not yet due";
  m.clock->setTime(101.0);
  EXPECT_TRUE(m.loop.hasPendingWork());
  m.loop.pump();
  EXPECT_FALSE(m.loop.hasPendingWork()) << "a one-shot timer that fired";
}

TEST(CMainLoop, WaitingForPendingWorkReturnsOnceAnotherThreadPosts) {
  ManualLoop m;
  bool ran = false;
  std::thread poster([&] { m.loop.post([&] { ran = true; }); });
  EXPECT_TRUE(m.loop.waitForPendingWork());
  poster.join();
  m.loop.pump();
  EXPECT_TRUE(ran);
}

TEST(CMainLoop, WaitingForPendingWorkAfterAPumpedPostWaitsForTheNextPost) {
  ManualLoop m;
  m.loop.post([] {});
  m.loop.pump();  // the wake-up of this post stays with the driver
  bool ran = false;
  std::thread poster([&] { m.loop.post([&] { ran = true; }); });
  EXPECT_TRUE(m.loop.waitForPendingWork());
  // The wake-up from the first post was used up by its pump, so this wait ends only because of the
  // new post.
  poster.join();
  EXPECT_TRUE(m.loop.hasPendingWork());
  m.loop.pump();
  EXPECT_TRUE(ran);
}

// Fire counts of a timer installed at t = 100 s, pumped at the given times.
struct TimerCase {
  const char* name;
  double firstDelay;
  double period;
  std::vector<std::pair<double, int>> pumps;  // pump time, total firings after it
};

TEST(CMainLoop, TimerFiresAfterFirstDelayThenEveryPeriod) {
  // Lateness is handled two ways. Due at 101 and pumped at 105.5, the timer fires once and is next
  // due 106.5, one period after the pump. Pumped at 101.2, it fires and stays on its grid, due
  // next at 102.0. With the clock set back to 100 it waits for 102.
  const TimerCase cases[] = {
      {"delay equals period", 0.25, 0.25,
       {{100.2, 0}, {100.25, 1}, {100.3, 1}, {100.5, 2}, {100.75, 3}}},
      {"delay differs from period", 1.0, 0.5, {{100.5, 0}, {101.0, 1}, {101.4, 1}, {101.5, 2}}},
      {"zero first delay fires at the next pump", 0.0, 1.0, {{100.0, 1}, {100.5, 1}, {101.0, 2}}},
      {"zero period fires once", 0.5, 0.0, {{100.5, 1}, {101.0, 1}, {200.0, 1}}},
      {"late by several periods fires once", 1.0, 1.0, {{105.5, 1}, {106.4, 1}, {106.5, 2}}},
      {"slightly late keeps its phase", 1.0, 1.0, {{101.2, 1}, {101.9, 1}, {102.0, 2}}},
      {"clock set back waits", 1.0, 1.0, {{101.0, 1}, {100.0, 1}, {101.5, 1}, {102.0, 2}}},
  };
  for (const TimerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ManualLoop m;
    Counter counter;
    install(m.loop, c.firstDelay, c.period, counter);
    for (const auto& [time, total] : c.pumps) {
      m.pumpAt(time);
      EXPECT_EQ(counter.fired, total) << "at " << time;
    }
  }
}

TEST(CMainLoop, TimerCallbackGetsItsHandleAndUserDataOnTheMainThread) {
  ManualLoop m;
  Counter counter;
  CMainLoop::TimerId seen = 0;
  bool onMain = false;
  counter.action = [&](CMainLoop::TimerId timer) {
    seen = timer;
    onMain = m.loop.isMainThread();
  };
  const CMainLoop::TimerId timer = install(m.loop, 1.0, 1.0, counter);
  m.pumpAt(101.0);
  EXPECT_EQ(counter.fired, 1);
  EXPECT_EQ(seen, timer);
  EXPECT_TRUE(onMain);
}

TEST(CMainLoop, DueTimersFireEarliestFirst) {
  ManualLoop m;
  std::vector<int> order;
  Counter late, early, tie;
  late.action = [&](CMainLoop::TimerId) { order.push_back(3); };
  early.action = [&](CMainLoop::TimerId) { order.push_back(1); };
  tie.action = [&](CMainLoop::TimerId) { order.push_back(2); };
  install(m.loop, 3.0, 10.0, late);
  install(m.loop, 1.0, 10.0, early);
  // Due at the same time as early, so it fires in installation order, after early.
  install(m.loop, 1.0, 10.0, tie);  // same due time: installation order
  m.pumpAt(105.0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(CMainLoop, TimerRemovedInsideItsOwnCallbackNeverFiresAgain) {
  ManualLoop m;
  Counter counter;
  int removeStatus = 1;
  counter.action = [&](CMainLoop::TimerId timer) { removeStatus = m.loop.removeTimer(timer); };
  install(m.loop, 1.0, 1.0, counter);
  m.pumpAt(101.0);
  m.pumpAt(102.0);
  m.pumpAt(110.0);
  EXPECT_EQ(counter.fired, 1);
  // Removing a timer inside its own callback succeeds with status 0.
  EXPECT_EQ(removeStatus, 0);
}

TEST(CMainLoop, TimerRemovedByAnotherTimerInTheSamePumpDoesNotFire) {
  ManualLoop m;
  Counter first, second;
  const CMainLoop::TimerId secondTimer = install(m.loop, 2.0, 1.0, second);
  int removeStatus = 1;
  first.action = [&](CMainLoop::TimerId) {
    if (first.fired == 1) removeStatus = m.loop.removeTimer(secondTimer);
  };
  install(m.loop, 1.0, 1.0, first);
  // At 102, first (due 101) fires before second (due 102) and removes it. At 103, first fires
  // again, which gives first.fired == 2.
  m.pumpAt(102.0);  // both due, the first one earlier
  m.pumpAt(103.0);
  EXPECT_EQ(removeStatus, 0);
  EXPECT_EQ(first.fired, 2);
  EXPECT_EQ(second.fired, 0);
}

TEST(CMainLoop, TimerInstalledInsideACallbackWaitsForTheNextPump) {
  ManualLoop m;
  Counter outer, inner;
  outer.action = [&](CMainLoop::TimerId timer) {
    m.loop.removeTimer(timer);
    // Due at once, but installed during a pump, so only the next pump fires it.
    install(m.loop, 0.0, 0.0, inner);
  };
  install(m.loop, 1.0, 1.0, outer);
  m.pumpAt(101.0);
  EXPECT_EQ(inner.fired, 0);
  m.loop.pump();
  EXPECT_EQ(inner.fired, 1);
}

TEST(CMainLoop, TimerReinstalledRestartsItsPhase) {
  ManualLoop m;
  Counter counter;
  CMainLoop::TimerId timer = install(m.loop, 1.0, 1.0, counter);
  m.clock->setTime(100.5);
  EXPECT_EQ(m.loop.removeTimer(timer), 0);
  // Installed at 100.5, it is now due at 101.5, not at the 101 of the removed timer.
  timer = install(m.loop, 1.0, 1.0, counter);
  m.pumpAt(101.0);
  EXPECT_EQ(counter.fired, 0);
  m.pumpAt(101.5);
  EXPECT_EQ(counter.fired, 1);
}

TEST(CMainLoop, InstallRejectsBadArguments) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double firstDelay;
    double period;
    bool withProc;
  };
  const Case cases[] = {
      {"no callback", 1.0, 1.0, false},  {"negative delay", -1.0, 1.0, true},
      {"negative period", 1.0, -0.5, true}, {"non-numeric delay", nan, 1.0, true},
      {"non-numeric period", 1.0, nan, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualLoop m;
    Counter counter;
    // Starts nonzero, so the check below shows that a rejected install writes 0.
    CMainLoop::TimerId timer = 77;
    EXPECT_EQ(m.loop.installTimer(c.firstDelay, c.period, c.withProc ? &Counter::proc : nullptr,
                                  &counter, &timer),
              CMainLoop::ParamErr);
    EXPECT_EQ(timer, 0u);
    m.pumpAt(1000.0);
    EXPECT_EQ(counter.fired, 0);
    // An infinite deadline means nothing was scheduled with the driver.
    EXPECT_TRUE(std::isinf(m.clock->getDeadline()));
  }
}

TEST(CMainLoop, DriverRefusalFailsInstallationWithItsStatus) {
  ManualLoop m;
  Counter kept, refused;
  install(m.loop, 5.0, 5.0, kept);
  m.clock->setTimerStatus(-108);
  CMainLoop::TimerId timer = 77;
  // The status from the driver's scheduleAt comes back unchanged, and the refused timer is not
  // kept.
  EXPECT_EQ(m.loop.installTimer(1.0, 1.0, &Counter::proc, &refused, &timer), -108);
  EXPECT_EQ(timer, 0u);
  EXPECT_DOUBLE_EQ(m.clock->getDeadline(), 105.0) << "the driver keeps the earlier deadline";
  m.clock->setTimerStatus(0);
  m.pumpAt(105.0);
  EXPECT_EQ(refused.fired, 0);
  EXPECT_EQ(kept.fired, 1);
  install(m.loop, 1.0, 1.0, refused);
  m.pumpAt(106.0);
  EXPECT_EQ(refused.fired, 1);
}

TEST(CMainLoop, RemovingAnUnknownTimerIsAParameterError) {
  ManualLoop m;
  Counter counter;
  const CMainLoop::TimerId timer = install(m.loop, 1.0, 1.0, counter);
  // Handle 0 is never given out, and timer + 1 was never installed. Removing the same handle a
  // second time is also a parameter error.
  EXPECT_EQ(m.loop.removeTimer(0), CMainLoop::ParamErr);
  EXPECT_EQ(m.loop.removeTimer(timer + 1), CMainLoop::ParamErr);
  EXPECT_EQ(m.loop.removeTimer(timer), 0);
  EXPECT_EQ(m.loop.removeTimer(timer), CMainLoop::ParamErr);
}

TEST(CMainLoop, DriverIsToldTheEarliestPendingDeadline) {
  ManualLoop m;
  Counter a, b;
  EXPECT_TRUE(std::isinf(m.clock->getDeadline()));
  const CMainLoop::TimerId timerA = install(m.loop, 3.0, 3.0, a);
  EXPECT_DOUBLE_EQ(m.clock->getDeadline(), 103.0);
  install(m.loop, 0.5, 0.0, b);
  EXPECT_DOUBLE_EQ(m.clock->getDeadline(), 100.5);
  // Once the one-shot timer fires, the deadline goes back to the periodic timer's 103. Removing
  // that timer leaves no deadline, shown as infinity.
  m.pumpAt(100.5);  // the one-shot timer has fired and is no longer pending
  EXPECT_DOUBLE_EQ(m.clock->getDeadline(), 103.0);
  EXPECT_EQ(m.loop.removeTimer(timerA), 0);
  EXPECT_TRUE(std::isinf(m.clock->getDeadline()));
}

// A driver standing for a host's run loop: records what the loop asks of it.
struct RecordingDriver final : CMainLoopDriver {
  CMainLoop** attached;
  explicit RecordingDriver(CMainLoop** attachedTo) : attached(attachedTo) {}
  // The loop calls attach with itself when built and with null when destroyed.
  void attach(CMainLoop* loop) noexcept override { *attached = loop; }
  double now() const noexcept override { return 0.0; }
  void wake() noexcept override {}
  int scheduleAt(double) noexcept override { return 0; }
};

TEST(CMainLoop, ADriverThatCannotWaitRefusesAtOnce) {
  CMainLoop* attached = nullptr;
  CMainLoop loop(std::make_unique<RecordingDriver>(&attached));
  EXPECT_FALSE(loop.getDriver().canWait());
  EXPECT_FALSE(loop.waitForPendingWork());
  EXPECT_FALSE(loop.getDriver().waitForWork(1.0));
}

TEST(CMainLoop, DriverIsAttachedForTheLoopsLifetime) {
  CMainLoop* attached = nullptr;
  auto loop = std::make_unique<CMainLoop>(std::make_unique<RecordingDriver>(&attached));
  EXPECT_EQ(attached, loop.get());
  loop.reset();
  EXPECT_EQ(attached, nullptr);
}

TEST(CMainLoop, MainLoopCanBeReplacedForAScope) {
  CMainLoop& fallback = CMainLoop::getMain();
  // Calling getMain again returns the same instance.
  EXPECT_EQ(&CMainLoop::getMain(), &fallback) << "one process-wide instance";
  {
    CMainLoop mine;
    CMainLoop::CScopedMain scope(mine);
    EXPECT_EQ(&CMainLoop::getMain(), &mine);
  }
  EXPECT_EQ(&CMainLoop::getMain(), &fallback);
}

// A pipe whose read end a loop watches; closed at the end of the test.
struct WatchedPipe {
  int ends[2] = {-1, -1};
  WatchedPipe() { EXPECT_EQ(pipe(ends), 0); }
  ~WatchedPipe() {
    close(ends[0]);
    close(ends[1]);
  }
  void put() { EXPECT_EQ(write(ends[1], "x", 1), 1); }
  bool take() {
    char byte;
    return read(ends[0], &byte, 1) == 1;
  }
};

TEST(CMainLoop, DescriptorCallbacksRunAfterPostedWorkAndTimers) {
  ManualLoop m;
  WatchedPipe input;
  std::string order;
  m.loop.watchDescriptor(input.ends[0], [&] {
    if (input.take()) order += "d";
  });
  Counter counter;
  counter.action = [&](CMainLoop::TimerId) { order += "t"; };
  install(m.loop, 1.0, 0.0, counter);
  m.loop.post([&] { order += "w"; });
  input.put();
  m.pumpAt(101.0);
  // In the pump, posted work (w) runs first, then the due timer (t), then the readable descriptor
  // (d).
  EXPECT_EQ(order, "wtd") << "what work and timers read ahead is handled in the same pump";
}

TEST(CMainLoop, BufferedInputRunsTheDescriptorCallbackInEveryPumpUntilTaken) {
  ManualLoop m;
  WatchedPipe input;  // never readable here
  int queued = 0, calls = 0;
  m.loop.watchDescriptor(
      input.ends[0],
      [&] {
        ++calls;
        if (queued > 0) --queued;
      },
      [&] { return queued > 0; });
  m.loop.pump();
  EXPECT_EQ(calls, 0);
  queued = 2;
  EXPECT_TRUE(m.loop.hasPendingWork()) << "buffered input is work for the main thread";
  m.loop.pump();
  m.loop.pump();
  m.loop.pump();
  // Three pumps, but only two calls: once queued reaches 0 the descriptor is no longer pending.
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(m.loop.hasPendingWork());
}

TEST(CMainLoop, AReadableDescriptorIsPendingWorkOnlyOnTheMainThread) {
  ManualLoop m;
  WatchedPipe input;
  m.loop.watchDescriptor(input.ends[0], [&] { input.take(); });
  input.put();
  EXPECT_TRUE(m.loop.hasPendingWork());
  bool elsewhere = true;
  // The watches belong to the main thread, so asking from any other thread does not look at the
  // descriptor.
  std::thread other([&] { elsewhere = m.loop.hasPendingWork(); });
  other.join();
  EXPECT_FALSE(elsewhere) << "the watches belong to the main thread";
  m.loop.pump();
  EXPECT_FALSE(m.loop.hasPendingWork());
}

TEST(CMainLoop, WaitingForPendingWorkEndsWhenAWatchedDescriptorBecomesReadable) {
  CMainLoop loop;  // a manual driver on the real clock
  WatchedPipe input;
  int calls = 0;
  loop.watchDescriptor(input.ends[0], [&] { calls += input.take(); });
  std::thread writer([&] { input.put(); });
  EXPECT_TRUE(loop.waitForPendingWork());
  writer.join();
  loop.pump();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qen
