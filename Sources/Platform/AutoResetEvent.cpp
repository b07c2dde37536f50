#include "Platform/AutoResetEvent.h"

#include <chrono>

namespace qen {

void CAutoResetEvent::raise() {
  // Notified under the lock: a waiter woken by the flag alone may delete the event as soon as
  // it gets the lock, which it cannot before this call is done with the event.
  std::lock_guard<std::mutex> lock(mutex);
  raised = true;
  condition.notify_one();
}

void CAutoResetEvent::wait() {
  std::unique_lock<std::mutex> lock(mutex);
  condition.wait(lock, [this] { return raised; });
  raised = false;
}

bool CAutoResetEvent::waitFor(double seconds) {
  // The steady clock counts nanoseconds in 64 bits: a limit beyond about 292 years would
  // overflow the deadline into the past and end the wait at once. Limits of about 31 years
  // and more are taken as no limit.
  constexpr double LongestLimit = 1e9;
  std::unique_lock<std::mutex> lock(mutex);
  const auto isRaised = [this] { return raised; };
  if (!(seconds > 0.0)) {  // also a NaN: only look
    if (!raised) return false;
  } else if (seconds >= LongestLimit) {
    condition.wait(lock, isRaised);
  } else if (!condition.wait_for(lock, std::chrono::duration<double>(seconds), isRaised)) {
    return false;
  }
  raised = false;
  return true;
}

}  // namespace qen
