/*
 * Checks that mach_absolute_time ticks in nanoseconds: the timebase reports 1/1, and a 20 ms sleep
 * yields at least 20,000,000 ticks but fewer than five seconds' worth.
 */
#include "Platform/AbsoluteTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qen {
namespace {

TEST(AbsoluteTime, TimebaseIsNanoseconds) {
  mach_timebase_info_data_t info{0, 0};
  EXPECT_EQ(mach_timebase_info(&info), 0);
  EXPECT_EQ(info.numer, 1u);
  EXPECT_EQ(info.denom, 1u);
}

TEST(AbsoluteTime, IsMonotonicAndCountsNanoseconds) {
  const auto start = mach_absolute_time();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto elapsed = mach_absolute_time() - start;
  EXPECT_GE(elapsed, 20000000u);
  EXPECT_LT(elapsed, 5000000000u);
}

}  // namespace
}  // namespace qen
