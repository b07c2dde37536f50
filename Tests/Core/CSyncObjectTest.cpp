#include "Core/CFPUState.h"
#include "Core/CSyncObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <thread>
#include <xmmintrin.h>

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
