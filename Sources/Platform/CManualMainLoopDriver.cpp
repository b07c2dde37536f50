#include "Platform/CManualMainLoopDriver.h"

#include "Platform/AbsoluteTime.h"

#include <algorithm>
#include <cmath>

namespace qen {

double CManualMainLoopDriver::now() const noexcept {
  if (manualClock.load(std::memory_order_acquire)) return manualTime.load(std::memory_order_acquire);
  return static_cast<double>(mach_absolute_time()) * 1e-9;
}

void CManualMainLoopDriver::wake() noexcept {
  wakeCount.fetch_add(1, std::memory_order_relaxed);
  posted.raise();
}

int CManualMainLoopDriver::scheduleAt(double time) noexcept {
  deadline.store(time, std::memory_order_relaxed);
  return timerStatus.load(std::memory_order_relaxed);
}

void CManualMainLoopDriver::setTime(double seconds) noexcept {
  manualTime.store(seconds, std::memory_order_release);
  manualClock.store(true, std::memory_order_release);
}

void CManualMainLoopDriver::advance(double seconds) noexcept { setTime(now() + seconds); }

double CManualMainLoopDriver::getDeadline() const noexcept {
  return deadline.load(std::memory_order_relaxed);
}

unsigned long CManualMainLoopDriver::getWakeCount() const noexcept {
  return wakeCount.load(std::memory_order_relaxed);
}

void CManualMainLoopDriver::setTimerStatus(int status) noexcept {
  timerStatus.store(status, std::memory_order_relaxed);
}

bool CManualMainLoopDriver::waitForWork(double maxSeconds) {
  // Under a frozen clock the deadline never comes by waiting, so only the limit counts.
  double limit = maxSeconds;
  if (!manualClock.load(std::memory_order_acquire))
    limit = std::min(limit, deadline.load(std::memory_order_relaxed) - now());
  if (!(limit > 0.0)) limit = 0.0;  // also a NaN
  if (std::isinf(limit)) {
    posted.wait();
    return true;
  }
  return posted.waitFor(limit);
}

}  // namespace qen
