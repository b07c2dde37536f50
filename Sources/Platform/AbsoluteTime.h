#pragma once
// Monotonic absolute time under the names the framework uses for it.
#include <cstdint>

namespace qen {

/// Ticks of the monotonic clock; on Linux one tick is one nanosecond.
std::uint64_t mach_absolute_time() noexcept;

/// Timebase of the ticks: seconds = ticks * numer / denom * 1e-9.
struct mach_timebase_info_data_t {
  std::uint32_t numer;
  std::uint32_t denom;
};

/// Fills in the timebase (always 1/1 here) and returns 0.
int mach_timebase_info(mach_timebase_info_data_t* info) noexcept;

}  // namespace qen
