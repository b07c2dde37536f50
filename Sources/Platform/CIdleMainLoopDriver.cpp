/*
 * Drives a loop from a host's idle calls: time comes from the monotonic clock unless a test gives
 * one, slack is half the tick period, and each call pumps at most twice.
 */
#include "Platform/CIdleMainLoopDriver.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "Platform/CMainLoop.h"

namespace qen {

namespace {

double monotonicSeconds() {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

}  // namespace

CIdleMainLoopDriver::CIdleMainLoopDriver(Clock clock) noexcept
    : clock(clock ? clock : &monotonicSeconds), tickPeriod(std::numeric_limits<double>::infinity()) {}

double CIdleMainLoopDriver::now() const noexcept { return clock(); }

double CIdleMainLoopDriver::getTimerSlack() const noexcept {
  const double period = tickPeriod;
  // Infinite while no timer repeats, so no slack then; a 0.02 s period gives 0.01 s.
  return std::isinf(period) ? 0.0 : period / 2;
}

void CIdleMainLoopDriver::pumpOnIdle(CMainLoop& loop) {
  loop.pump();
  if (loop.hasPostedWork()) loop.pump();
}

}  // namespace qen
