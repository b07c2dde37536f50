#include "Core/CFPUState.h"
#include "Core/CSyncObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <chrono>
#include <thread>
#include <xmmintrin.h>

#include "LockCounter.h"
#include "SpinWaitCounter.h"
#include "ThreadSleep.h"

namespace qen {
namespace {

TEST(CSyncObject, IsRecursiveAndReleasedAfterTheLastKeeper) {
  CSyncObject sync;
  std::atomic<bool> otherGotIt{false};
  std::thread other;
  {
    CSyncKeeper outer(sync);
    {
      CSyncKeeper inner(sync);  // must not block
    }
    other = std::thread([&] {
      CSyncKeeper keeper(sync);
      otherGotIt = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherGotIt.load()) << "still held by the outer keeper";
  }
  other.join();
  EXPECT_TRUE(otherGotIt.load());
}

// A thread waits for a lock another thread holds, twice over: its waiters either sleep in the
// kernel, and the release wakes the sleeper, or poll, spinning (a spin wait) and then napping,
// and the release wakes nobody. Either way the call is a blocking lock call, and the waiter has
// the lock once it is let go, and not before.
TEST(CSyncObject, APolledLockIsLetGoWithoutWakingItsWaiter) {
  const struct {
    CSyncObject::Waiters waiters;
    std::int64_t wakes;
    bool spins;
  } cases[] = {{CSyncObject::Waiters::Sleep, 1, false}, {CSyncObject::Waiters::Poll, 0, true}};
  for (const auto& c : cases) {
    const bool polled = c.waiters == CSyncObject::Waiters::Poll;
    SCOPED_TRACE(polled ? "polled" : "sleeping");
    CSyncObject sync;
    std::atomic<pid_t> waiter{0};
    std::atomic<bool> gotIt{false};
    std::int64_t spinWaits = -1, lockCalls = -1;
    sync.acquire();
    sync.acquire();
    std::thread other([&] {
      test::CSpinWaitCounter spins;
      test::CLockCounter locks;
      waiter = test::currentThreadId();
      sync.acquire(c.waiters);
      gotIt = true;
      spinWaits = spins.waits();
      lockCalls = locks.calls();
      EXPECT_TRUE(sync.tryAcquire()) << "recursive for its holder";
      sync.release();
      sync.release();
    });
    // The bound only guards against a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Seen once is enough: a polling waiter wakes from its naps on its own, so a second look may
    // find it between two of them.
    bool slept = false;
    while (!(slept = waiter != 0 && test::isThreadAsleep(waiter)) && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
    EXPECT_TRUE(slept) << "the waiter never slept";
    test::CLockCounter counter;
    sync.release();
    EXPECT_FALSE(gotIt.load()) << "still held once";
    sync.release();
    const std::int64_t wakes = counter.wakingUnlocks();
    other.join();
    EXPECT_TRUE(gotIt.load());
    if (test::CLockCounter::counted()) {
      EXPECT_EQ(wakes, c.wakes);
      EXPECT_EQ(lockCalls, 1) << "a blocking lock call either way";
    }
    EXPECT_EQ(spinWaits > 0, c.spins);
    EXPECT_TRUE(sync.tryAcquire());
    sync.release();
  }
}

TEST(CSyncObject, NullKeepersDoNothing) {
  { CSyncKeeper keeper(static_cast<CSyncObject*>(nullptr)); }
  { CSyncKeeperSpin keeper(nullptr); }
  OSSpinLock lock;
  {
    CSyncKeeperSpin keeper(&lock);
    EXPECT_FALSE(OSSpinLockTry(&lock));
  }
  EXPECT_TRUE(OSSpinLockTry(&lock));
}

TEST(CFPUState, ForcesNearestAndRestoresTheCallersMode) {
  ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
  {
    CFPUState guard;
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    volatile double third = 1.0 / 3.0;
    EXPECT_EQ(third * 3.0, 1.0);
  }
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  std::fesetround(FE_TONEAREST);
}

TEST(CFPUState, LeavesTheModeAloneWhenAlreadyNearest) {
  ASSERT_EQ(std::fegetround(), FE_TONEAREST);
  {
    CFPUState guard;
    std::fesetround(FE_UPWARD);  // changed inside: not the guard's business
  }
  EXPECT_EQ(std::fegetround(), FE_UPWARD);
  std::fesetround(FE_TONEAREST);
}

// The arithmetic runs in SSE: the guard goes by the SSE rounding control, also when a host
// left the x87 control word in another mode, and gives the caller its SSE mode back.
TEST(CFPUState, GoesByTheSSERoundingControl) {
  constexpr unsigned kSseRounding = 0x6000;
  const auto setSse = [](unsigned bits) { _mm_setcsr((_mm_getcsr() & ~kSseRounding) | bits); };
  struct Case {
    int x87Mode;
    unsigned sseBits;
  } cases[] = {{FE_TONEAREST, 0x6000 /* toward zero */}, {FE_TONEAREST, 0x2000 /* downward */},
               {FE_TOWARDZERO, 0 /* nearest */}, {FE_UPWARD, 0x4000 /* upward */}};
  for (const Case& c : cases) {
    std::fesetround(c.x87Mode);
    setSse(c.sseBits);
    {
      CFPUState guard;
      EXPECT_EQ(_mm_getcsr() & kSseRounding, 0u) << c.x87Mode << " " << c.sseBits;
      volatile double one = 1.0, three = 3.0;
      EXPECT_EQ(one / three * three, 1.0) << c.x87Mode << " " << c.sseBits;
    }
    EXPECT_EQ(_mm_getcsr() & kSseRounding, c.sseBits) << "the caller's mode is back";
  }
  std::fesetround(FE_TONEAREST);
  ASSERT_EQ(_mm_getcsr() & kSseRounding, 0u);
}

}  // namespace
}  // namespace qen
