#pragma once
// Two-state signal between threads: a raise with no waiter is remembered, several raises
// before one wait count as one, and a wait lowers the signal again.
#include <condition_variable>
#include <mutex>

namespace qen {

class CAutoResetEvent {
 public:
  CAutoResetEvent() = default;
  CAutoResetEvent(const CAutoResetEvent&) = delete;
  CAutoResetEvent& operator=(const CAutoResetEvent&) = delete;

  /// Raises the signal and wakes one waiter. Any thread; a waiter may delete the event once
  /// its wait returned.
  void raise();
  /// Waits until the signal is raised, then lowers it.
  void wait();
  /// Waits at most the given number of seconds; true when the signal was raised (and is now lowered).
  /// A limit of 1e9 seconds or more waits without a limit; zero, negative or NaN only looks.
  bool waitFor(double seconds);

 private:
  std::mutex mutex;
  std::condition_variable condition;
  bool raised = false;
};

}  // namespace qen
