#pragma once
// The mark-up timer ("core:timer"): a repeating timer on the main event loop that announces
// "tick" to its listeners at the rate its attribute "fps" or "interval" sets.
#include "Core/CObject.h"
#include "Platform/CMainLoop.h"

namespace qen {

/// Sends "tick" through the tree's notify server, delivery forced through the listeners' event
/// bridges, every interval. The attributes are set on the thread that builds the tree; the
/// ticks are raised on the main thread. The system timer lives from the first effective rate
/// change until releaseListeners or destruction, whichever comes first.
class CTimer : public CObject {
 public:
  /// Shortest interval in seconds (the fastest rate is 1000 ticks per second).
  static constexpr double MinInterval = 0.001;
  /// Slowest rate in ticks per second (one tick every 1000 seconds).
  static constexpr double MinFPS = 0.001;
  /// Fastest rate in ticks per second.
  static constexpr double MaxFPS = 1000.0;

  /// A timer with interval 0 and no system timer.
  static CObject* create();
  /// The handlers of CObject, then the setters of "fps" and "interval".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrFPS(CObject* object, CAttribute& attribute);
  static CErrorCode _attrInterval(CObject* object, CAttribute& attribute);

  /// Removes the system timer if one is still installed.
  ~CTimer() override;

  /// Stops the ticks, then gives up the object's subscriptions.
  void releaseListeners() override;

  /// "fps": ticks per second (not a number reads as 0), clamped to MinFPS..MaxFPS; the interval
  /// becomes its inverse. Fails when the system timer cannot be installed.
  virtual CErrorCode attrFPS(CAttribute& attribute);
  /// "interval": seconds between ticks (not a number reads as 0), at least MinInterval.
  virtual CErrorCode attrInterval(CAttribute& attribute);

  /// Removes an installed system timer and installs one for the current interval (none when
  /// the interval is 0 or below); the next tick comes one interval from now.
  CErrorCode initTimer();
  /// Removes the system timer when one is installed.
  void deinitTimer();
  /// Sends "tick"; an error of the send is written to the log and dropped.
  void doTick();

  /// Asked on the main thread before each tick, with the time on the timer's loop: true when the
  /// listeners have nothing to do, and the tick is then not sent (the filter has done whatever a
  /// passed tick still needs).
  using TickFilter = bool (*)(void* context, double now);
  /// Sets the filter (null: every tick is sent); context is handed to it.
  void setTickFilter(TickFilter filter, void* context) noexcept {
    tickFilter = filter;
    tickFilterContext = context;
  }

  /// Stops the ticks until the word of frame work (CTickWork) moves on from `word`; the first
  /// tick after that comes one interval after the raise. False, ticking on, when the word has
  /// moved already or no system timer is installed. Main thread.
  bool sleepUntilTickWork(std::uint64_t word);
  /// True while the ticks sleep until the word of frame work moves.
  bool isAsleep() const noexcept;

  /// Seconds between ticks; 0 until a rate is set.
  double getInterval() const noexcept { return interval; }
  /// True while a system timer is installed.
  bool isInstalled() const noexcept { return installed; }

 private:
  /// The main loop's callback, on the main thread: asks the filter, then opens the
  /// floating-point guard and ticks.
  static void TimerProc(CMainLoop::TimerId timer, void* userData);
  /// Takes a new interval unless it equals the current one within the double epsilon.
  CErrorCode changeInterval(double newInterval);

  // What each tick reads first, together.
  TickFilter tickFilter = nullptr;
  void* tickFilterContext = nullptr;
  CMainLoop* loop = nullptr;  // the loop the installed timer runs on
  CMainLoop::TimerId timer = 0;
  double interval = 0.0;
  bool installed = false;
  CSendRoute tickRoute;  // to the listeners of "tick"
};

}  // namespace qen
