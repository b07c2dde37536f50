#pragma once
// What a Linux host gives an editor view: a run loop the test pumps by hand, and a plug frame
// that offers it.
#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include "Platform/CHostMainLoopDriver.h"
#include "pluginterfaces/gui/iplugview.h"

namespace qen::test {

/// A host's run loop run by hand: it keeps what is registered and, on pump, calls the handlers
/// of readable descriptors and the timers that are due on its clock: the monotonic clock, or a
/// clock the test drives (CDrivenClock), which moves only by the waits of the pumps.
class CTestRunLoop final : public Steinberg::Linux::IRunLoop {
 public:
  struct CWatch {
    Steinberg::Linux::IEventHandler* handler;
    Steinberg::Linux::FileDescriptor fd;
  };
  struct CTimer {
    Steinberg::Linux::ITimerHandler* handler;
    double interval;  // seconds
    double due;
  };

  Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                     Steinberg::Linux::FileDescriptor fd) override {
    if (!handler) return Steinberg::kInvalidArgument;
    watches.push_back(CWatch{handler, fd});
    ++watchGeneration;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override {
    watches.erase(std::remove_if(watches.begin(), watches.end(), [&](const CWatch& w) { return w.handler == handler; }),
                  watches.end());
    ++watchGeneration;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                              Steinberg::Linux::TimerInterval milliseconds) override {
    if (!handler) return Steinberg::kInvalidArgument;
    ++timerRegistrations;
    (void)unregisterTimer(handler);
    ++timerGeneration;
    timers.push_back(CTimer{handler, milliseconds / 1000.0, now() + milliseconds / 1000.0});
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override {
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const CTimer& t) { return t.handler == handler; }),
                 timers.end());
    ++timerGeneration;
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, IRunLoop::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      addRef();
      *object = this;
      return Steinberg::kResultOk;
    }
    *object = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }
  Steinberg::uint32 PLUGIN_API release() override { return --references; }

  /// Waits at most timeoutMs for a watched descriptor to become readable or a timer to be due
  /// (0: not at all), then runs what is ready once. True when it called anything.
  bool pump(int timeoutMs = 0) {
    // As a host's loop does, the poll list is built again only after a registration changed,
    // and the clock is read once before the poll (for its timeout) and once after it (for the
    // timers due). A pump inside a handler builds lists of its own.
    const bool nested = pumping;
    std::vector<pollfd> ownEntries;
    std::vector<CWatch> ownPolled;
    std::vector<pollfd>& entries = nested ? ownEntries : pollEntries;
    std::vector<CWatch>& polled = nested ? ownPolled : polledWatches;
    if (nested || polledGeneration != watchGeneration) {
      entries.clear();
      for (const CWatch& watch : watches) entries.push_back(pollfd{watch.fd, POLLIN, 0});
      polled.assign(watches.begin(), watches.end());
      if (!nested) polledGeneration = watchGeneration;
    }
    int timeout = timeoutMs;
    // What a host's loop would sleep at most: until the earliest timer or the timeout.
    double wait = std::max(timeoutMs, 0) / 1000.0;
    if (!timers.empty()) {
      double due = timers.front().due;
      for (const CTimer& timer : timers) due = std::min(due, timer.due);
      timeout = std::min(timeout, int(std::max(due - now(), 0.0) * 1000.0 + 1.0));
      wait = std::min(wait, std::max(due - now(), 0.0));
    }
    pumping = true;
    const int ready = poll(entries.data(), entries.size(), std::max(timeout, 0));
    // A driven clock moves by the whole wait, however long the poll really took and whatever
    // woke it: the time a pump adds depends on the calls made, never on the machine's load.
    if (isClockDriven) drivenTime += wait;
    bool ran = false;
    // A handler may unregister itself or others: after a change each is looked up again.
    const std::uint64_t polledAt = watchGeneration;
    for (std::size_t i = 0; ready > 0 && i < entries.size(); ++i) {
      if (!(entries[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (watchGeneration != polledAt && !isWatched(polled[i])) continue;
      polled[i].handler->onFDIsSet(polled[i].fd);
      ran = true;
    }
    const double time = now();
    // Likewise the due timers are collected first, then called, each looked up again when a
    // handler changed the timers.
    std::vector<Steinberg::Linux::ITimerHandler*> ownDue;
    std::vector<Steinberg::Linux::ITimerHandler*>& due = nested ? ownDue : dueHandlers;
    due.clear();
    for (CTimer& timer : timers) {
      if (timer.due > time) continue;
      timer.due = time + timer.interval;
      due.push_back(timer.handler);
    }
    const std::uint64_t dueAt = timerGeneration;
    for (Steinberg::Linux::ITimerHandler* handler : due) {
      if (timerGeneration != dueAt && !hasTimer(handler)) continue;
      ++timerCalls;
      handler->onTimer();
      ran = true;
    }
    pumping = nested;
    return ran;
  }
  /// Pumps until nothing is ready any more (at most rounds times).
  void pumpAll(int rounds = 100) {
    for (int i = 0; i < rounds && pump(0); ++i) {
    }
  }

  /// The clock of every such loop: while a CDrivenClock lives, the time the pumps and
  /// advanceClock moved it to; otherwise the monotonic clock plus the time advanceClock added.
  static double now() { return isClockDriven ? drivenTime : realNow() + clockAdvance; }
  /// The monotonic clock, whatever drives now: for bounds against a hang only.
  static double realNow() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
  }
  /// Moves the clock on at once, as if the host had slept that long; the plug-in's driver reads
  /// it too after CHostMainLoopDriver::setClock(&CTestRunLoop::now).
  static void advanceClock(double seconds) {
    if (isClockDriven)
      drivenTime += seconds;
    else
      clockAdvance += seconds;
  }

  /// For its lifetime, the loops' clock is the test's: it starts at the clock's reading and moves
  /// only when a pump waits (by the time a host's loop would have slept: up to the earliest
  /// timer or the pump's timeout) or advanceClock moves it; the plug-in's main loop reads it too
  /// (CHostMainLoopDriver::setClock). Afterwards the clock goes on from where it was driven to.
  class CDrivenClock {
   public:
    CDrivenClock() {
      drivenTime = now();
      isClockDriven = true;
      qen::CHostMainLoopDriver::setClock(&CTestRunLoop::now);
    }
    ~CDrivenClock() {
      qen::CHostMainLoopDriver::setClock(nullptr);
      isClockDriven = false;
      clockAdvance = drivenTime - realNow();
    }
    CDrivenClock(const CDrivenClock&) = delete;
    CDrivenClock& operator=(const CDrivenClock&) = delete;
  };

  std::vector<CWatch> watches;
  std::vector<CTimer> timers;
  int timerRegistrations = 0;  // every registerTimer call
  int timerCalls = 0;          // every call of a timer's handler
  Steinberg::uint32 references = 1;

 private:
  static inline double clockAdvance = 0;
  static inline bool isClockDriven = false;  // while a CDrivenClock lives
  static inline double drivenTime = 0;
  // The poll list of the registrations as of polledGeneration, and those registrations.
  std::vector<pollfd> pollEntries;
  std::vector<CWatch> polledWatches;
  std::uint64_t watchGeneration = 1;
  std::uint64_t polledGeneration = 0;
  std::vector<Steinberg::Linux::ITimerHandler*> dueHandlers;  // of the running pump
  std::uint64_t timerGeneration = 1;  // moves on with every registration or removal of a timer
  bool pumping = false;

  bool isWatched(const CWatch& watch) const {
    return std::any_of(watches.begin(), watches.end(),
                       [&](const CWatch& w) { return w.handler == watch.handler && w.fd == watch.fd; });
  }
  bool hasTimer(const Steinberg::Linux::ITimerHandler* handler) const {
    return std::any_of(timers.begin(), timers.end(), [&](const CTimer& t) { return t.handler == handler; });
  }
};

/// The host's frame of one view: offers the run loop (none when null) and refuses resizing,
/// recording the size asked for.
class CTestPlugFrame final : public Steinberg::IPlugFrame {
 public:
  explicit CTestPlugFrame(CTestRunLoop* runLoop) noexcept : runLoop(runLoop) {}

  Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView*, Steinberg::ViewRect* newSize) override {
    ++resizeRequests;
    if (newSize) lastRequest = *newSize;
    return Steinberg::kResultFalse;
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override {
    if (Steinberg::FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
      *object = this;
      return Steinberg::kResultOk;
    }
    if (runLoop && Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Linux::IRunLoop::iid))
      return runLoop->queryInterface(iid, object);
    *object = nullptr;
    return Steinberg::kNoInterface;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  CTestRunLoop* runLoop;
  int resizeRequests = 0;
  Steinberg::ViewRect lastRequest;
};

}  // namespace qen::test
