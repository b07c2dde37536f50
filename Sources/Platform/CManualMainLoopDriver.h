#pragma once
// The main-loop backend of tests and command-line tools: nobody pumps the loop but its
// owner, and the clock follows the monotonic clock until the owner sets it.
#include "Platform/CMainLoopDriver.h"

#include <atomic>
#include <limits>
#include <vector>

namespace qen {

/// Driver for a loop that its owner pumps by hand. The clock reads `mach_absolute_time` until
/// `setTime` or `advance` is called, and stays where it was set from then on.
class CManualMainLoopDriver final : public CMainLoopDriver {
 public:
  CManualMainLoopDriver();
  /// Closes the wake-up descriptor.
  ~CManualMainLoopDriver() override;
  CManualMainLoopDriver(const CManualMainLoopDriver&) = delete;
  CManualMainLoopDriver& operator=(const CManualMainLoopDriver&) = delete;

  double now() const noexcept override;
  void wake() noexcept override;
  int scheduleAt(double time) noexcept override;

  /// Freezes the clock at `seconds`. Any thread.
  void setTime(double seconds) noexcept;
  /// Freezes the clock `seconds` after its current reading. Any thread.
  void advance(double seconds) noexcept;

  /// Due time of the loop's earliest timer as last reported (infinity when none).
  double getDeadline() const noexcept;
  /// Number of wake-ups received so far (one per post).
  unsigned long getWakeCount() const noexcept;

  /// Makes every later timer installation fail with `status` (0 accepts them again), so that
  /// callers' failure paths can be tested.
  void setTimerStatus(int status) noexcept;

  /// Remembers the descriptors a wait also ends for. Main thread.
  void watchDescriptor(int fd) noexcept override;
  void unwatchDescriptor(int fd) noexcept override;

  /// True: the owner's thread may block in waitForWork (false only when the wake-up
  /// descriptor could not be made).
  bool canWait() const noexcept override { return wakeDescriptor >= 0; }
  /// Blocks the calling thread until work is posted, a watched descriptor becomes readable, the
  /// earliest timer is due on the real clock, or `maxSeconds` have passed; true when woken by a
  /// post. For tools that run the loop in real time; a post made before the call is remembered,
  /// several count as one.
  bool waitForWork(double maxSeconds) override;

 private:
  int wakeDescriptor = -1;    // an eventfd: its counter is the remembered wake-up
  std::vector<int> watched;   // main thread only
  std::atomic<bool> manualClock{false};
  std::atomic<double> manualTime{0.0};
  std::atomic<double> deadline{std::numeric_limits<double>::infinity()};
  std::atomic<unsigned long> wakeCount{0};
  std::atomic<int> timerStatus{0};
};

}  // namespace qen
