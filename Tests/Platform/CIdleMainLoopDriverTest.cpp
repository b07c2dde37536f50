// The main loop on a host's idle calls: each call runs posted work, due timers and descriptor
// input, a frame timer keeps the host's rate, and nothing runs between calls.
#include "Platform/CIdleMainLoopDriver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <thread>

#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopLease.h"
#include "Platform/CManualMainLoopDriver.h"

namespace qen {
namespace {

// The idle driver reads this clock, so each test moves time by hand and timer due times come out
// exact. It is one global for every test, which is why SetUp puts it back to 100 s before each
// one.
double TestTime = 100.0;
double testClock() { return TestTime; }

class IdleMainLoop : public ::testing::Test {
 protected:
  void SetUp() override { TestTime = 100.0; }
  // Unlike the manual driver, this driver has no thread of its own: the loop advances only when a
  // test calls pumpOnIdle, which stands for the host's idle call.
  CMainLoop loop{std::make_unique<CIdleMainLoopDriver>(&testClock)};
};

// Timer callback that counts its firings in the int passed as user data.
void countCall(CMainLoop::TimerId, void* count) { ++*static_cast<int*>(count); }

TEST_F(IdleMainLoop, RunsPostedWorkDueTimersAndDescriptorInputOnlyInIdleCalls) {
  int posted = 0, fired = 0, readable = 0;
  // The thread is joined before any check, so the post has finished and only an idle call can run
  // the work.
  std::thread([&] { loop.post([&] { ++posted; }); }).join();
  CMainLoop::TimerId timer = 0;
  // Installed at t = 100 s with a first delay of 0.1 s and no period, so it is due at 100.1: the
  // first idle call leaves it and the second one fires it.
  ASSERT_EQ(loop.installTimer(0.1, 0.0, &countCall, &fired, &timer), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  loop.watchDescriptor(pipeEnds[0], [&] {
    char byte;
    if (read(pipeEnds[0], &byte, 1) == 1) ++readable;
  });
  ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
  EXPECT_EQ(posted + fired + readable, 0) << "nothing runs between idle calls";

  CIdleMainLoopDriver::pumpOnIdle(loop);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(readable, 1) << "the descriptor's input is read in the call";
  EXPECT_EQ(fired, 0) << "not due yet";
  TestTime += 0.1;
  CIdleMainLoopDriver::pumpOnIdle(loop);
  EXPECT_EQ(fired, 1);
  loop.unwatchDescriptor(pipeEnds[0]);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST_F(IdleMainLoop, WorkATimerPostsRunsInTheSameIdleCall) {
  struct Frame {
    CMainLoop* loop;
    int drawn = 0;
  } frame{&loop};
  CMainLoop::TimerId timer = 0;
  // A first delay of zero makes the timer due in the first call. The work it posts is expected to
  // run in that same pumpOnIdle, so a frame asked for by the timer is drawn without waiting for
  // another host idle call.
  ASSERT_EQ(loop.installTimer(0.0, 1.0 / 60,
                              [](CMainLoop::TimerId, void* data) {
                                auto* f = static_cast<Frame*>(data);
                                f->loop->post([f] { ++f->drawn; });
                              },
                              &frame, &timer),
            0);
  CIdleMainLoopDriver::pumpOnIdle(loop);
  EXPECT_EQ(frame.drawn, 1) << "the frame the timer asked for is drawn in the call that ran it";
}

// A frame timer at the interface's rate, idle calls at the host's rate with a jitter of a few
// milliseconds either way: the timer runs at the lower of the two rates.
struct RateCase {
  double idleHz;
  double timerHz;
  int firingsPerSecond;
};

class IdleMainLoopRate : public IdleMainLoop, public ::testing::WithParamInterface<RateCase> {};

TEST_P(IdleMainLoopRate, AFrameTimerKeepsTheLowerRateWhateverTheJitter) {
  const RateCase& c = GetParam();
  int fired = 0;
  CMainLoop::TimerId timer = 0;
  ASSERT_EQ(loop.installTimer(0.0, 1.0 / c.timerHz, &countCall, &fired, &timer), 0);
  const double start = TestTime;
  // There are idleHz × 10 calls, spaced 1/idleHz apart, which makes ten seconds of host time. For
  // {60, 30, 30} that is 600 calls and a timer period of 1/30 s, and the test expects 300 firings.
  // For {30, 60, 30} it is 300 calls, and the expected 300 firings mean one per call: a late call
  // never fires twice.
  for (int call = 0; call < int(c.idleHz * 10); ++call) {
    // Alternately early and late by 3 ms.
    TestTime = start + call / c.idleHz + (call % 2 ? 0.003 : -0.003);
    CIdleMainLoopDriver::pumpOnIdle(loop);
  }
  // A margin of 2 firings in ten seconds takes up the ±3 ms jitter at the start and end of the
  // run.
  EXPECT_NEAR(fired, c.firingsPerSecond * 10, 2);
}

INSTANTIATE_TEST_SUITE_P(Rates, IdleMainLoopRate,
                         ::testing::Values(RateCase{60, 60, 60}, RateCase{30, 30, 30}, RateCase{60, 30, 30},
                                           RateCase{30, 60, 30}, RateCase{50, 40, 40}));

TEST(MainLoopLease, LeasesOfBothHostKindsShareTheFirstDriverUntilTheLastGoes) {
  auto* manual = new CManualMainLoopDriver;
  CMainLoop loop{std::unique_ptr<CMainLoopDriver>(manual)};
  CMainLoop::CScopedMain scoped(loop);
  int made = 0;
  // Counts the drivers the leases build, so the test can show that only the first lease calls its
  // factory.
  auto makeIdle = [&] {
    ++made;
    return std::make_unique<CIdleMainLoopDriver>();
  };
  // CScopedMain made loop the main loop, so the lease swaps the driver of that loop.
  auto first = std::make_unique<CMainLoopLease>(makeIdle);
  auto* idle = dynamic_cast<CIdleMainLoopDriver*>(&loop.getDriver());
  ASSERT_TRUE(idle);
  auto second = std::make_unique<CMainLoopLease>(makeIdle);
  EXPECT_EQ(made, 1) << "a later lease makes no driver";
  EXPECT_EQ(CMainLoopLease::getCount(), 2);
  first.reset();
  EXPECT_EQ(&loop.getDriver(), idle);
  second.reset();
  // When the last lease goes, the loop gets back the driver it was built with.
  EXPECT_EQ(&loop.getDriver(), manual);
  EXPECT_EQ(CMainLoopLease::getCount(), 0);
}

}  // namespace
}  // namespace qen
