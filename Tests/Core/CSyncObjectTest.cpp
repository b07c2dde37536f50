#include "Core/CFPUState.h"
#include "Core/CSyncObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <thread>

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

}  // namespace
}  // namespace qen
