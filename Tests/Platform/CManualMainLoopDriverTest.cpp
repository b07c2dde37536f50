/*
 * Checks CManualMainLoopDriver, the test driver. Its clock follows the system monotonic clock
 * until setTime or advance freezes it at a given value. scheduleAt records the deadline and
 * returns a status the test can set. waitForWork returns true only for a wake-up. It returns false
 * when a deadline has passed, when a watched descriptor becomes readable, or when the timeout runs
 * out.
 */
#include "Platform/AbsoluteTime.h"
#include "Platform/CManualMainLoopDriver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <thread>

namespace qen {
namespace {

TEST(CManualMainLoopDriver, ClockFollowsTheMonotonicClockUntilSet) {
  CManualMainLoopDriver driver;
  const double before = driver.now();
  const double system = static_cast<double>(mach_absolute_time()) * 1e-9;
  const double after = driver.now();
  // The system reading falls between two driver readings, so the driver clock uses the same scale
  // and origin as the system clock.
  EXPECT_LE(before, system);
  EXPECT_LE(system, after);
}

TEST(CManualMainLoopDriver, SetTimeAndAdvanceFreezeTheClock) {
  CManualMainLoopDriver driver;
  driver.setTime(42.0);
  EXPECT_EQ(driver.now(), 42.0);
  EXPECT_EQ(driver.now(), 42.0);
  driver.advance(0.5);
  EXPECT_EQ(driver.now(), 42.5);
  driver.setTime(10.0);
  EXPECT_EQ(driver.now(), 10.0) << "the test may set the clock back";
}

TEST(CManualMainLoopDriver, StartsWithoutDeadlineOrWakeUps) {
  CManualMainLoopDriver driver;
  EXPECT_TRUE(std::isinf(driver.getDeadline()));
  EXPECT_EQ(driver.getWakeCount(), 0u);
  EXPECT_EQ(driver.scheduleAt(5.0), 0);
  EXPECT_EQ(driver.getDeadline(), 5.0);
}

TEST(CManualMainLoopDriver, RefusesTimersWithTheStatusSet) {
  CManualMainLoopDriver driver;
  driver.setTimerStatus(-50);
  EXPECT_EQ(driver.scheduleAt(1.0), -50);
  driver.setTimerStatus(0);
  EXPECT_EQ(driver.scheduleAt(1.0), 0);
}

TEST(CManualMainLoopDriver, WaitForWorkRemembersAWakeUpMadeBefore) {
  CManualMainLoopDriver driver;
  driver.wake();
  driver.wake();
  EXPECT_TRUE(driver.waitForWork(1000.0));
  // Both wake-ups were used up by the first wait, so a zero timeout returns false.
  EXPECT_FALSE(driver.waitForWork(0.0)) << "several wake-ups count as one";
}

TEST(CManualMainLoopDriver, WaitForWorkEndsAtAPassedDeadline) {
  CManualMainLoopDriver driver;
  EXPECT_EQ(driver.scheduleAt(driver.now() - 1.0), 0);
  // The deadline has already passed, so the wait returns false at once instead of running the full
  // 1000 s.
  EXPECT_FALSE(driver.waitForWork(1000.0));
}

TEST(CManualMainLoopDriver, WaitForWorkWakesOnAPostFromAnotherThread) {
  CManualMainLoopDriver driver;
  std::thread poster([&] { driver.wake(); });
  EXPECT_TRUE(driver.waitForWork(std::numeric_limits<double>::infinity()));
  poster.join();
}

TEST(CManualMainLoopDriver, WaitForWorkEndsWhenAWatchedDescriptorIsReadable) {
  CManualMainLoopDriver driver;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  driver.watchDescriptor(ends[0]);
  std::thread writer([&] { EXPECT_EQ(write(ends[1], "x", 1), 1); });
  // The wait ends because the descriptor became readable, but that is not a wake-up, so it returns
  // false.
  EXPECT_FALSE(driver.waitForWork(std::numeric_limits<double>::infinity())) << "not a post";
  writer.join();
  driver.unwatchDescriptor(ends[0]);
  // The byte is never read, so the pipe stays readable. Once unwatched it no longer ends a wait,
  // and the wait returns false because its zero timeout ran out.
  EXPECT_FALSE(driver.waitForWork(0.0)) << "an unwatched descriptor ends no wait";
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace qen
