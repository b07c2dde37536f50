/*
 * Implements the hand-pumped driver: a clock that follows mach_absolute_time until setTime freezes
 * it, an eventfd that wake writes and waitForWork drains, and plain records of the last deadline,
 * the wake count and the status that scheduleAt returns. waitForWork polls the eventfd together
 * with the descriptors watchDescriptor recorded, bounded by its limit and, on the running clock,
 * by the deadline.
 */
#include "Platform/CManualMainLoopDriver.h"

#include "Platform/AbsoluteTime.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace qen {

// When eventfd fails the descriptor stays negative: wake then only counts, canWait is false and
// waitForWork returns false at once.
CManualMainLoopDriver::CManualMainLoopDriver() : wakeDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CManualMainLoopDriver::~CManualMainLoopDriver() {
  if (wakeDescriptor >= 0) close(wakeDescriptor);
}

double CManualMainLoopDriver::now() const noexcept {
  if (manualClock.load(std::memory_order_acquire)) return manualTime.load(std::memory_order_acquire);
  return static_cast<double>(mach_absolute_time()) * 1e-9;
}

void CManualMainLoopDriver::wake() noexcept {
  // Counted before the descriptor check, so every post is counted even without a descriptor.
  wakeCount.fetch_add(1, std::memory_order_relaxed);
  if (wakeDescriptor < 0) return;
  const std::uint64_t one = 1;
  // A full counter is already readable; the write may then fail without loss.
  [[maybe_unused]] const ssize_t written = write(wakeDescriptor, &one, sizeof one);
}

int CManualMainLoopDriver::scheduleAt(double time) noexcept {
  deadline.store(time, std::memory_order_relaxed);
  return timerStatus.load(std::memory_order_relaxed);
}

void CManualMainLoopDriver::setTime(double seconds) noexcept {
  manualTime.store(seconds, std::memory_order_release);
  manualClock.store(true, std::memory_order_release);
}

// On the running clock this freezes it at the current reading plus seconds.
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

void CManualMainLoopDriver::watchDescriptor(int fd) noexcept {
  if (std::find(watched.begin(), watched.end(), fd) == watched.end()) watched.push_back(fd);
}

void CManualMainLoopDriver::unwatchDescriptor(int fd) noexcept {
  watched.erase(std::remove(watched.begin(), watched.end(), fd), watched.end());
}

bool CManualMainLoopDriver::waitForWork(double maxSeconds) {
  if (wakeDescriptor < 0) return false;
  // Under a frozen clock the deadline never comes by waiting, so only the limit counts.
  double limit = maxSeconds;
  if (!manualClock.load(std::memory_order_acquire))
    limit = std::min(limit, deadline.load(std::memory_order_relaxed) - now());
  if (!(limit > 0.0)) limit = 0.0;  // also a NaN
  timespec timeout{};
  // No timeout at all for a limit of 1e9 or more, e.g. an infinite maxSeconds with no timer
  // pending; a limit of 2.5 gives 2 s and 500000000 ns.
  const bool forever = limit >= 1e9;
  if (!forever) {
    timeout.tv_sec = static_cast<time_t>(limit);
    timeout.tv_nsec = static_cast<long>((limit - static_cast<double>(timeout.tv_sec)) * 1e9);
  }
  // The wake descriptor is entry 0 and only its readiness yields true; a readable watched
  // descriptor ends the wait with false.
  std::vector<pollfd> entries{pollfd{wakeDescriptor, POLLIN, 0}};
  for (int fd : watched) entries.push_back(pollfd{fd, POLLIN, 0});
  int ready;
  do {
    ready = ppoll(entries.data(), entries.size(), forever ? nullptr : &timeout, nullptr);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0 || !(entries[0].revents & POLLIN)) return false;
  std::uint64_t count = 0;
  // The read resets the eventfd counter, so several posts count as one.
  return read(wakeDescriptor, &count, sizeof count) == ssize_t(sizeof count);
}

}  // namespace qen
