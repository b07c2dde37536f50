#include "Core/CSyncObject.h"

#include <time.h>

#include <algorithm>
#include <cstdint>

std::atomic<qen::PolledLockObserver> qenPolledLockCalled{nullptr};

namespace qen {

namespace {

// Nanoseconds of the monotonic clock.
std::int64_t monotonicNanoseconds() noexcept {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// An audio block holds a polled lock for a few microseconds: a spin this long finds it free
// most of the time, and only a holder that was preempted or is busy for longer lets the
// waiter nap, from the first nap's length doubling up to the last one's.
constexpr std::int64_t SpinNanoseconds = 20000;
constexpr long FirstNapNanoseconds = 50000;
constexpr long LastNapNanoseconds = 1000000;

}  // namespace

CSyncObject::CSyncObject() noexcept {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

CSyncObject::~CSyncObject() { pthread_mutex_destroy(&mutex); }

void CSyncObject::acquirePolling() noexcept {
  if (const PolledLockObserver observer = qenPolledLockCalled.load(std::memory_order_relaxed)) observer(this);
  if (!tryAcquire()) pollUntilAcquired();
}

void CSyncObject::pollUntilAcquired() noexcept {
  tellSpinWait(this);
  const std::int64_t spinEnd = monotonicNanoseconds() + SpinNanoseconds;
  do {
    for (int i = 0; i < 16; ++i) cpuRelax();
    if (tryAcquire()) return;
  } while (monotonicNanoseconds() < spinEnd);
  for (long nap = FirstNapNanoseconds;; nap = std::min(2 * nap, LastNapNanoseconds)) {
    const timespec length{0, nap};
    nanosleep(&length, nullptr);
    if (tryAcquire()) return;
  }
}

}  // namespace qen
