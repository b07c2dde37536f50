#include "Platform/AutoResetEvent.h"
#include "Platform/SpinLock.h"

#include <gtest/gtest.h>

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
