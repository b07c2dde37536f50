#include "Platform/AutoResetEvent.h"
#include "Platform/SpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace qen {
namespace {

TEST(AutoResetEvent, RaiseWithoutWaiterIsRemembered) {
  CAutoResetEvent event;
  event.raise();
  EXPECT_TRUE(event.waitFor(0));
  EXPECT_FALSE(event.waitFor(0)) << "a wait lowers the signal";
}

TEST(AutoResetEvent, SeveralRaisesCountAsOne) {
  CAutoResetEvent event;
  event.raise();
  event.raise();
  EXPECT_TRUE(event.waitFor(0));
  EXPECT_FALSE(event.waitFor(0.01));
}

TEST(AutoResetEvent, WakesWaiterOnAnotherThread) {
  CAutoResetEvent event;
  bool woke = false;
  std::thread waiter([&] {
    event.wait();
    woke = true;
  });
  event.raise();
  waiter.join();
  EXPECT_TRUE(woke);
}

// A limit too far off for the clock to count must not end the wait at once.
TEST(AutoResetEvent, WaitWithAFarLimitLastsUntilRaised) {
  for (double seconds : {1e10, 1e30, std::numeric_limits<double>::max()}) {
    CAutoResetEvent event;
    std::atomic<bool> waiting{false};
    bool result = false;
    std::thread waiter([&] {
      waiting = true;
      result = event.waitFor(seconds);
    });
    while (!waiting) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the waiter block first
    event.raise();
    waiter.join();
    EXPECT_TRUE(result) << seconds;
  }
}

// A waiter may delete the event as soon as its wait returns, while the raising thread is
// still on its way out of raise (the sanitizers see a late touch of the freed event).
TEST(AutoResetEvent, WaiterMayDeleteTheEventOnceWoken) {
  for (int round = 0; round < 2000; ++round) {
    auto* event = new CAutoResetEvent;
    std::thread raiser([event] { event->raise(); });
    event->wait();
    delete event;
    raiser.join();
  }
}

TEST(SpinLock, TryFailsWhileHeld) {
  OSSpinLock lock;
  EXPECT_TRUE(OSSpinLockTry(&lock));
  EXPECT_FALSE(OSSpinLockTry(&lock));
  OSSpinLockUnlock(&lock);
  OSSpinLockLock(&lock);
  EXPECT_FALSE(OSSpinLockTry(&lock));
  OSSpinLockUnlock(&lock);
}

TEST(SpinLock, GuardsCounterAcrossThreads) {
  OSSpinLock lock;
  long counter = 0;
  std::thread threads[4];
  for (auto& t : threads)
    t = std::thread([&] {
      for (int i = 0; i < 100000; ++i) {
        OSSpinLockLock(&lock);
        ++counter;
        OSSpinLockUnlock(&lock);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 400000);
}

}  // namespace
}  // namespace qen
