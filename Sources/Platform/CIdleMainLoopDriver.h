#pragma once
// The main loop of an editor whose host calls it back at a steady rate instead of lending a run
// loop (an LV2 host's idle calls): every call runs the posted work, the due timers and the
// input of the watched descriptors, so nothing runs on a thread of our own.
#include <atomic>

#include "Platform/CMainLoopDriver.h"

namespace qen {

/// Driver of a loop that the host's idle calls pump (see pumpOnIdle). Wake-ups and deadlines
/// need no arrangement: the next idle call looks at them.
class CIdleMainLoopDriver final : public CMainLoopDriver {
 public:
  /// A clock in seconds; the monotonic clock unless a test gives another.
  using Clock = double (*)();
  explicit CIdleMainLoopDriver(Clock clock = nullptr) noexcept;

  double now() const noexcept override;
  /// Nothing: the next idle call runs the work.
  void wake() noexcept override {}
  /// Accepted: the first idle call at or after time runs the timer.
  int scheduleAt(double) noexcept override { return 0; }
  void setTickPeriod(double period) noexcept override { tickPeriod = period; }
  /// Half the shortest repeating period: the idle calls stand for that timer's tick, so a timer
  /// of the host's idle rate runs once per call whatever the calls' jitter.
  double getTimerSlack() const noexcept override;

  /// One idle call of the host: pumps loop, and once more right away when that posted work (a
  /// timer's event on its way through the event bridge), so a frame costs one call. Main thread.
  static void pumpOnIdle(CMainLoop& loop);

 private:
  Clock clock;
  std::atomic<double> tickPeriod;
};

}  // namespace qen
