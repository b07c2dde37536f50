#pragma once
// Seeds of the random sources that must differ between loads of the program: the wall clock
// within a 1000-second cycle combined with a stack address.
#include <sys/time.h>

#include <cstdint>

namespace qen {

/// The seed of a load at wall-clock time seconds + microseconds / 10^6 whose stack holds a
/// local variable at address: ((seconds mod 1000) x 10^6 + microseconds) XOR the address's
/// low 32 bits, as a signed 32-bit value. Loads 1000 seconds apart with the same microsecond
/// and address give the same seed.
inline std::int32_t makeClockSeed(std::int64_t seconds, std::int64_t microseconds, std::uintptr_t address) noexcept {
  const auto time = std::uint32_t((seconds % 1000) * 1000000 + microseconds);
  return std::int32_t(time ^ std::uint32_t(address));
}

/// The seed of this load: makeClockSeed of the current wall-clock time and the address of a
/// local variable. Called by static initialisers.
inline std::int32_t makeLoadSeed() noexcept {
  timeval now{};
  gettimeofday(&now, nullptr);
  int local = 0;
  return makeClockSeed(std::int64_t(now.tv_sec), std::int64_t(now.tv_usec), reinterpret_cast<std::uintptr_t>(&local));
}

}  // namespace qen
