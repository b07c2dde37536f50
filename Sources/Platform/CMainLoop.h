#pragma once
// The main event loop: work posted from any thread and repeating timers, both run on the
// main thread. It stands where the framework used the system's main event loop and its
// timers, and where it performed work on the main thread from other threads.
#include "Platform/CMainLoopDriver.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qen {

/// A main event loop over a driver that decides when it is pumped. Posted work and timers
/// run only inside `pump`, on the thread that pumps (the main thread), never inside the call
/// that posted or installed them. Work posted while pumping runs in the next pump.
// Aligned so that what an idle pump reads (the fields first in the object) shares as few cache
// lines as it can: after a host's loop sleeps, each line is a miss.
class alignas(64) CMainLoop {
 public:
  /// Work posted to the main thread.
  using Work = std::function<void()>;
  /// Handle of an installed timer; 0 is never a timer.
  using TimerId = std::uint64_t;
  /// Timer callback, on the main thread: the timer's handle and the user data given at installation.
  using TimerProc = void (*)(TimerId timer, void* userData);

  /// Status of a call with a bad argument: a missing callback, a negative or non-numeric
  /// time, or a handle that names no installed timer.
  static constexpr int ParamErr = -50;

  /// Makes a loop over `backend` (owned, attached to this loop); without one, over a
  /// `CManualMainLoopDriver`. The creating thread is the main thread until another thread pumps.
  explicit CMainLoop(std::unique_ptr<CMainLoopDriver> backend = nullptr);
  /// Detaches the driver and drops posted work and timers that have not run. Nobody may use
  /// the loop any more.
  ~CMainLoop();
  CMainLoop(const CMainLoop&) = delete;
  CMainLoop& operator=(const CMainLoop&) = delete;

  /// Queues `work` to run on the main thread in posting order, during a later pump, also when
  /// called on the main thread. Any thread.
  void post(Work work);

  /// Installs a timer that calls `proc(timer, userData)` on the main thread first `firstDelay`
  /// seconds from now, then every `period` seconds (0: only once) until it is removed. Writes
  /// the handle to `outTimer` and returns 0; otherwise returns a non-zero status (`ParamErr`
  /// or the driver's) and writes 0. Any thread.
  int installTimer(double firstDelay, double period, TimerProc proc, void* userData,
                   TimerId* outTimer);
  /// Removes a timer: once this returns on the main thread, its callback is not started
  /// again, also not in the pump that is running; safe inside any timer's callback. From
  /// another thread, a callback already being started may still run once. Returns 0, or
  /// `ParamErr` for an unknown handle.
  int removeTimer(TimerId timer);
  /// Stops a repeating timer without removing it: it no longer fires, and the driver is told a
  /// schedule without it (a host's loop then needs no timer of ours at all). Main thread.
  /// Returns 0, or `ParamErr` for an unknown handle.
  int suspendTimer(TimerId timer);
  /// Lets a suspended timer fire again, first one period from now. Any thread. Returns 0 (also
  /// for a timer that was not suspended, which keeps its schedule), or `ParamErr` for an unknown
  /// handle.
  int resumeTimer(TimerId timer);
  /// True while the timer is suspended (or a one-shot timer has fired). Any thread.
  bool isTimerSuspended(TimerId timer) const;

  /// Runs the work posted before this call, in posting order, then each timer due at the
  /// driver's current time (or within the driver's timer slack of it) once, earliest first; a
  /// timer late by a period or more, or whose next firing would again fall within the slack,
  /// fires once and its next firing is one period from now. Makes the calling thread the main thread. A
  /// pump called from inside a pump returns at once.
  void pump();
  /// A pump that also runs inside a running pump: the nested event pump of a long operation on
  /// the main thread, which keeps the interface alive. Runs the work posted before this call
  /// and the timers due, like pump; an ordinary pump inside it returns at once.
  void pumpNested();
  /// Runs the work posted before this call when called on the main thread outside a pump;
  /// does nothing otherwise. Timers are left to the driver: this is how a host's calls catch up
  /// with posted work while no run loop of the host drives the loop.
  void runPostedWorkOnMainThread();
  /// True when posted work waits to run. Any thread.
  bool hasPostedWork() const;
  /// True when posted work waits or a timer is due at the driver's current time, and on the
  /// main thread also when a watched descriptor has input. Any thread.
  bool hasPendingWork() const;
  /// Blocks the calling thread until hasPendingWork; false at once, without waiting, when the
  /// driver cannot wait (see CMainLoopDriver::canWait). Main thread.
  bool waitForPendingWork();

  /// True on the main thread: the thread that last pumped or adopted the loop, or else the one
  /// that created it.
  bool isMainThread() const noexcept;
  /// Makes the calling thread the main thread, as a pump does, without running anything: a host
  /// that drives no loop of ours calls its plug-ins' controllers on its main thread, which need
  /// not be the thread that loaded the module (that one may have ended). Does nothing while the
  /// thread that has the loop is pumping it or inside a host call. Not inside a pump.
  void adoptMainThread() noexcept;
  /// True while a CHostCall is open on the calling thread, whichever thread it is: a host's call
  /// into the plug-in is still running there, and whatever would call the host back from it
  /// waits for a later turn of the loop or another thread.
  bool isInsideHostCall() const noexcept;

  /// Marks a call of the host into the plug-in (a value, a state, the buses or an activation
  /// set, a value read) on the calling thread: hosts may hold a lock of their own across such a
  /// call and wait on it in their handler of a call back. Nests; counted per thread
  /// (CHostCallThreads), on any thread.
  class CHostCall {
   public:
    CHostCall() noexcept;
    ~CHostCall();
    CHostCall(const CHostCall&) = delete;
    CHostCall& operator=(const CHostCall&) = delete;
  };
  /// Seconds on the loop's clock.
  double now() const noexcept;
  /// The driver this loop runs on (owned by the loop).
  CMainLoopDriver& getDriver() const noexcept;
  /// Asks whether a library read ahead input of a descriptor into a buffer of its own (Xlib's
  /// event queue), which leaves the descriptor itself unreadable.
  using BufferedInput = std::function<bool()>;
  /// Runs onReadable at the end of each pump (after posted work and timers, which may read
  /// ahead) while the descriptor is readable or hasBufferedInput answers true, replacing an
  /// earlier callback of it, until unwatchDescriptor. Main thread.
  void watchDescriptor(int fd, Work onReadable, BufferedInput hasBufferedInput = nullptr);
  void unwatchDescriptor(int fd);
  /// Hands the loop to another driver (null: a new manual one) and returns the one it had,
  /// detached. Posted work and timers stay, each timer with the time it still had to wait;
  /// the new driver is woken for work already posted. Main thread, outside callbacks of the
  /// old driver; other threads may post and install timers meanwhile, but not ask now().
  std::unique_ptr<CMainLoopDriver> setDriver(std::unique_ptr<CMainLoopDriver> next);

  /// The process-wide main event loop: the one installed with `setMain`, else a loop on a
  /// manual driver built when the module or program is loaded. Any thread.
  static CMainLoop& getMain();
  /// Installs `loop` (not owned; null restores the default) as the process-wide main loop and
  /// returns the one installed before (null for the default).
  static CMainLoop* setMain(CMainLoop* loop) noexcept;

  /// Installs a loop as the process-wide main loop for its own lifetime (tests).
  class CScopedMain {
   public:
    explicit CScopedMain(CMainLoop& loop) noexcept : previous(setMain(&loop)) {}
    ~CScopedMain() { setMain(previous); }
    CScopedMain(const CScopedMain&) = delete;
    CScopedMain& operator=(const CScopedMain&) = delete;

   private:
    CMainLoop* previous;
  };

 private:
  struct CTimerEntry {
    TimerId id;
    double due;
    double period;
    TimerProc proc;
    void* userData;
    bool pending;  // false once a one-shot timer has fired, and while a timer is suspended
  };

  // The body of pump and pumpNested.
  void runPump();
  void runPostedWork();
  struct CDue {
    double due;
    TimerId id;
    TimerProc proc;
    void* userData;
    bool operator<(const CDue& other) const noexcept { return due < other.due || (due == other.due && id < other.id); }
  };
  void runDueTimers();
  // Collects the timers due by `latest` into `due` (empty), setting each one's next firing and
  // telling the driver the schedule, then calls them earliest first.
  void runDueTimers(double time, double latest, std::vector<CDue>& due);
  // runDueTimers of a pump nested in a timer's callback, with a list of its own.
  void runDueTimersNested(double time, double latest);
  void runReadableDescriptors();
  // True when a watched descriptor has input; main thread only.
  bool hasDescriptorInput() const;
  double nextDeadlineLocked() const noexcept;
  // Tells the driver the shortest timer period and the next deadline; the driver's status.
  int scheduleLocked() noexcept;
  int scheduleLocked(double period, double deadline) noexcept;
  // The timer of that handle, or null.
  CTimerEntry* findTimerLocked(TimerId timer) noexcept;
  const CTimerEntry* findTimerLocked(TimerId timer) const noexcept;

  // What every pump reads comes first, on the object's first lines.
  std::unique_ptr<CMainLoopDriver> driver;
  std::atomic<std::thread::id> mainThread;
  // Written by the main thread only; atomic (relaxed, plain moves) for adoptMainThread's look.
  std::atomic<bool> pumping{false};
  bool runningWorkInUse = false;  // main thread only
  bool dueTimersInUse = false;    // main thread only
  bool hasDescriptors = false;    // main thread only: `descriptors` is not empty
  // Set with every post, cleared when a pump takes the posts: a pump without posts takes no lock.
  std::atomic<bool> isWorkPosted{false};
  mutable std::mutex mutex;  // guards `timers`, `work` and `lastTimer`
  // In ascending order of their handles, which are given out in ascending order.
  std::vector<CTimerEntry> timers;
  // The timers a pump calls; it keeps its memory, so the pumps of an idle loop take none.
  std::vector<CDue> dueTimers;  // main thread only

  // The posts a pump is running, swapped with `work` so that both keep their memory and a
  // loop that is posted to at a steady rate takes none; a nested pump runs its own batch.
  std::vector<Work> runningWork;  // main thread only
  struct CDescriptorWatch {
    Work onReadable;
    BufferedInput hasBufferedInput;
  };
  std::map<int, CDescriptorWatch> descriptors;  // main thread only

  std::vector<Work> work;
  TimerId lastTimer = 0;
};

}  // namespace qen
