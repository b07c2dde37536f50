/*
 * Maps the framework's absolute-time calls onto the monotonic clock, counting nanoseconds so the
 * timebase is 1/1.
 */
#include "Platform/AbsoluteTime.h"

#include <ctime>

namespace qen {

std::uint64_t mach_absolute_time() noexcept {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole seconds times 1e9 plus the nanoseconds within the second.
  return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

int mach_timebase_info(mach_timebase_info_data_t* info) noexcept {
  info->numer = 1;
  info->denom = 1;
  return 0;
}

}  // namespace qen
