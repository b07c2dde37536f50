#pragma once
// The main loop inside a host: a CMainLoop driven by the VST3 run loop of the host's editor
// frame. Posted work wakes an eventfd that the run loop watches; repeating timers share one
// periodic run-loop timer of the shortest period, and without them the earliest deadline of the
// one-shot timers becomes the run-loop timer.
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "Platform/CMainLoopDriver.h"
#include "pluginterfaces/gui/iplugview.h"

namespace qen {

/// Driver over a host's `Steinberg::Linux::IRunLoop` (held with a reference while the driver
/// lives). Registers its event handler when a loop attaches and unregisters everything when it
/// detaches. The run loop and its handlers belong to the thread that attached the loop.
// Aligned so that what a tick of the run-loop timer reads (the fields first in the object) lies
// on as few cache lines as it can.
class alignas(64) CHostMainLoopDriver final : public CMainLoopDriver {
 public:
  explicit CHostMainLoopDriver(Steinberg::Linux::IRunLoop* runLoop);
  /// Unregisters what is still registered, closes the eventfd and releases the run loop.
  ~CHostMainLoopDriver() override;
  CHostMainLoopDriver(const CHostMainLoopDriver&) = delete;
  CHostMainLoopDriver& operator=(const CHostMainLoopDriver&) = delete;

  void attach(CMainLoop* loop) noexcept override;
  /// The monotonic clock in seconds, or the clock set with setClock.
  double now() const noexcept override;
  /// A clock in seconds that every such driver reads instead of the monotonic one (null: that
  /// one again): tests whose host's run loop runs on a clock of its own set it.
  using Clock = double (*)();
  static void setClock(Clock clock) noexcept { TestClock.store(clock, std::memory_order_release); }
  /// Makes the eventfd readable; the run loop then calls the handler, which pumps. Work posted on
  /// the attaching thread while a run-loop callback pumps needs no wake-up of the host: the
  /// callback pumps once more before it returns, and writes the eventfd only for work still left.
  void wake() noexcept override;
  /// On the attaching thread, registers the run-loop timer the loop needs: a steady tick while
  /// repeating timers exist (registered again only when the shortest period changes), else one
  /// for time; elsewhere keeps the wish and wakes the attaching thread, which registers it when
  /// it pumps. On a tick, one-shot timers run at the first tick after their deadline.
  int scheduleAt(double time) noexcept override;
  void setTickPeriod(double period) noexcept override { wantedPeriod = period; }
  /// Half the tick while ticking, else 0.
  double getTimerSlack() const noexcept override;

  /// Registers, or unregisters, a handler of the descriptor that pumps the loop.
  void watchDescriptor(int fd) noexcept override;
  void unwatchDescriptor(int fd) noexcept override;

  /// The eventfd the run loop watches; -1 when it could not be made.
  int getEventDescriptor() const noexcept { return eventDescriptor; }

 private:
  // Not reference-counted: each lives exactly as long as the driver or its registration.
  class CEventHandler final : public Steinberg::Linux::IEventHandler {
   public:
    explicit CEventHandler(CHostMainLoopDriver& owner) noexcept : owner(owner) {}
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

   private:
    CHostMainLoopDriver& owner;
  };
  class CTimerHandler final : public Steinberg::Linux::ITimerHandler {
   public:
    explicit CTimerHandler(CHostMainLoopDriver& owner) noexcept : owner(owner) {}
    void PLUGIN_API onTimer() override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

   private:
    CHostMainLoopDriver& owner;
  };

  // Registers the timer for the wanted deadline when it differs from the registered one.
  // Attaching thread only.
  // Sets isDeadlineStale while the run loop refuses it.
  int applyDeadline() noexcept;
  int registerWantedTimer() noexcept;
  // Pumps the loop, and once more right away when that posted work.
  void pumpLoop() noexcept;
  // Empties the eventfd's wake-up counter.
  void drainWake() noexcept;
  // Makes the eventfd readable.
  void writeWake() noexcept;
  void unregisterAll() noexcept;

  // What a tick of the run-loop timer reads comes first, on the object's first cache line.
  CTimerHandler timerHandler{*this};
  CMainLoop* loop = nullptr;
  std::thread::id loopThread;
  std::atomic<double> wantedPeriod;
  // The period of the registered periodic tick; infinity while no tick is registered (no timer,
  // or one for a deadline).
  double tickingPeriod;
  // Attaching thread only: a run-loop callback is pumping, and work it posted wants a pump.
  bool isPumping = false;
  bool isWakeDeferred = false;
  // Set before each write of the eventfd, so a pump reads it back only when it may hold a count.
  std::atomic<bool> isWakeWritten{false};
  // Set when the wanted schedule is not registered yet (asked for from another thread, or
  // refused by the run loop): the next pump registers it.
  std::atomic<bool> isDeadlineStale{false};

  // Kept only while no tick is wanted: a steady tick needs no deadline.
  std::atomic<double> wantedDeadline;
  bool isTimerRegistered = false;

  Steinberg::Linux::IRunLoop* runLoop;
  CEventHandler eventHandler{*this};
  // The watched descriptors, each with its own handler, registered while a loop is attached.
  std::map<int, std::unique_ptr<CEventHandler>> descriptorHandlers;
  int eventDescriptor = -1;
  bool isEventHandlerRegistered = false;
  double registeredDeadline = 0;
  Steinberg::Linux::TimerInterval registeredInterval = 0;  // of the periodic tick

  static inline std::atomic<Clock> TestClock{nullptr};
};

}  // namespace qen
