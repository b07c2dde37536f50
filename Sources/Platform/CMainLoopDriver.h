#pragma once
// What a CMainLoop needs of the thing that runs it: a clock, a wake-up when work is posted
// and a call back at the next timer deadline. The manual driver serves tests and tools; a
// host's run loop serves the plug-in's editor.

namespace qen {

class CMainLoop;

/// Backend of a CMainLoop. The loop calls it from any thread, sometimes under its own lock,
/// so no member may call back into the loop; the driver answers by calling `CMainLoop::pump`
/// on the main thread later.
class CMainLoopDriver {
 public:
  virtual ~CMainLoopDriver() = default;

  /// The loop this driver pumps from now on, given by the loop when it takes the driver over,
  /// and null when the loop is going away (the driver must stop pumping it before returning).
  virtual void attach(CMainLoop* loop) noexcept {}

  /// Seconds on the loop's monotonic clock. Any thread.
  virtual double now() const noexcept = 0;

  /// Work was posted: have the main thread pump soon. Any thread; never pumps itself.
  virtual void wake() noexcept = 0;

  /// The earliest timer of the loop is due at `time` (seconds on `now`'s clock; infinity when
  /// no timer is pending): have the main thread pump at or after it. Returns 0, or a non-zero
  /// status when the driver cannot arrange that (a timer installation then fails with it).
  virtual int scheduleAt(double time) noexcept = 0;
  /// The shortest period of the loop's repeating timers (infinity when none), told right before
  /// each scheduleAt. A driver whose wake-ups cost something may pump on a steady tick of this
  /// period instead of following every deadline. Any thread, under the loop's lock.
  virtual void setTickPeriod(double period) noexcept {}
  /// How long before its deadline a timer may run in a pump: a driver that pumps on a steady tick
  /// answers half a tick, so every timer of the tick's own period runs once per tick whatever its
  /// phase. Main thread.
  virtual double getTimerSlack() const noexcept { return 0.0; }

  /// The loop watches the descriptor from now on (watchDescriptor) or no longer: have the main
  /// thread pump when it is readable. Main thread. The manual driver needs nothing, its pumps
  /// look at the descriptors anyway.
  virtual void watchDescriptor(int fd) noexcept {}
  virtual void unwatchDescriptor(int fd) noexcept {}

  /// True when the driver can block the main thread until there is work (waitForWork); a
  /// host's run loop cannot, it runs the loop itself.
  virtual bool canWait() const noexcept { return false; }
  /// Blocks the calling thread until work is posted, the earliest timer is due, or `maxSeconds`
  /// have passed; true when woken by a post. A driver that cannot wait returns false at once.
  virtual bool waitForWork(double maxSeconds) { return false; }
};

}  // namespace qen
