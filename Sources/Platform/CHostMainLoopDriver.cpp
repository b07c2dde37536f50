#include "Platform/CHostMainLoopDriver.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "Platform/CMainLoop.h"
#include "Platform/IdleTickPath.h"

namespace qen {

namespace {

constexpr double NoDeadline = std::numeric_limits<double>::infinity();

template <class Interface>
Steinberg::tresult queryOne(Interface* self, const Steinberg::TUID iid, void** object) {
  if (Steinberg::FUnknownPrivate::iidEqual(iid, Interface::iid) ||
      Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
    *object = self;
    return Steinberg::kResultOk;
  }
  *object = nullptr;
  return Steinberg::kNoInterface;
}

}  // namespace

CHostMainLoopDriver::CHostMainLoopDriver(Steinberg::Linux::IRunLoop* runLoop)
    : wantedPeriod(NoDeadline), tickingPeriod(NoDeadline), wantedDeadline(NoDeadline), runLoop(runLoop) {
  if (runLoop) runLoop->addRef();
  eventDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

CHostMainLoopDriver::~CHostMainLoopDriver() {
  unregisterAll();
  if (eventDescriptor >= 0) close(eventDescriptor);
  if (runLoop) runLoop->release();
}

void CHostMainLoopDriver::attach(CMainLoop* newLoop) noexcept {
  unregisterAll();
  loop = newLoop;
  if (!loop || !runLoop) return;
  loopThread = std::this_thread::get_id();
  if (eventDescriptor >= 0)
    isEventHandlerRegistered = runLoop->registerEventHandler(&eventHandler, eventDescriptor) == Steinberg::kResultOk;
  for (auto& entry : descriptorHandlers) runLoop->registerEventHandler(entry.second.get(), entry.first);
  [[maybe_unused]] const int status = applyDeadline();
}

QEN_IDLE_TICK_PATH double CHostMainLoopDriver::now() const noexcept {
  if (Clock clock = TestClock.load(std::memory_order_relaxed)) return clock();
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return double(time.tv_sec) + double(time.tv_nsec) * 1e-9;
}

void CHostMainLoopDriver::wake() noexcept {
  // The thread is checked first: only the loop thread reads isPumping.
  if (std::this_thread::get_id() == loopThread && isPumping) {
    isWakeDeferred = true;
    return;
  }
  writeWake();
}

void CHostMainLoopDriver::writeWake() noexcept {
  if (eventDescriptor < 0) return;
  isWakeWritten.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  // A full counter is already readable; the write may then fail without loss.
  [[maybe_unused]] const ssize_t written = write(eventDescriptor, &one, sizeof one);
}

QEN_IDLE_TICK_PATH int CHostMainLoopDriver::scheduleAt(double time) noexcept {
  // The loop tells the period first: while it ticks, the deadline does not matter.
  if (std::isinf(wantedPeriod.load(std::memory_order_relaxed))) wantedDeadline = time;
  if (!loop) return 0;
  if (std::this_thread::get_id() != loopThread) {
    isDeadlineStale.store(true, std::memory_order_release);
    wake();
    return 0;
  }
  return applyDeadline();
}

QEN_IDLE_TICK_PATH double CHostMainLoopDriver::getTimerSlack() const noexcept {
  const double period = wantedPeriod;
  return std::isinf(period) ? 0.0 : period / 2;
}

QEN_IDLE_TICK_PATH int CHostMainLoopDriver::applyDeadline() noexcept {
  const int status = registerWantedTimer();
  // A refused timer is asked for again at the next pump (a wake-up, as there is no timer).
  if (status != 0) isDeadlineStale.store(true, std::memory_order_release);
  return status;
}

QEN_IDLE_TICK_PATH int CHostMainLoopDriver::registerWantedTimer() noexcept {
  const double period = wantedPeriod;
  if (!std::isinf(period)) {
    if (period == tickingPeriod) return 0;  // registered already
    // Whole milliseconds, never shorter than the period (1/40 s must stay 25 ms).
    const double rounded = std::ceil(period * 1000.0 - 1e-6);
    const auto interval = Steinberg::Linux::TimerInterval(rounded < 1 ? 1 : rounded);
    if (isTimerRegistered && !std::isinf(tickingPeriod) && interval == registeredInterval) {
      tickingPeriod = period;
      return 0;
    }
    if (isTimerRegistered) runLoop->unregisterTimer(&timerHandler);
    isTimerRegistered = false;
    tickingPeriod = NoDeadline;
    if (runLoop->registerTimer(&timerHandler, interval) != Steinberg::kResultOk) return 1;
    isTimerRegistered = true;
    tickingPeriod = period;
    registeredInterval = interval;
    return 0;
  }
  const double deadline = wantedDeadline;
  const bool isTicking = !std::isinf(tickingPeriod);
  if (isTimerRegistered && !isTicking && deadline == registeredDeadline) return 0;
  if (isTimerRegistered) runLoop->unregisterTimer(&timerHandler);
  isTimerRegistered = false;
  tickingPeriod = NoDeadline;
  if (std::isinf(deadline)) return 0;
  const double delay = std::ceil((deadline - now()) * 1000.0);
  const auto milliseconds = Steinberg::Linux::TimerInterval(delay < 1 ? 1 : delay);
  if (runLoop->registerTimer(&timerHandler, milliseconds) != Steinberg::kResultOk) return 1;
  isTimerRegistered = true;
  registeredDeadline = deadline;
  return 0;
}

QEN_IDLE_TICK_PATH void CHostMainLoopDriver::pumpLoop() noexcept {
  if (!loop) return;
  const bool outer = isPumping;
  isPumping = true;
  if (!outer) isWakeDeferred = false;
  // A deadline that another thread set is registered here; a refused timer waits for the next wake.
  // Taken back before the wish is read: a wish made meanwhile sets it again.
  if (isDeadlineStale.load(std::memory_order_relaxed) && isDeadlineStale.exchange(false, std::memory_order_acq_rel))
    (void)applyDeadline();
  loop->pump();
  // Work the pump posted (a timer's event on its way through the event bridge) runs in one more
  // pump now rather than after another round of the host's loop, so a tick costs the host one
  // callback and no wake-up.
  if (isWakeDeferred || isWakeWritten.load(std::memory_order_acquire)) loop->pump();
  isPumping = outer;
  if (outer) return;
  // Wake-ups of work that has run are taken back; work left (posted by the second pump, or by
  // another thread after the counter was read) gets a wake-up of its own.
  bool mayHaveWork = isWakeDeferred;
  if (isWakeWritten.load(std::memory_order_relaxed) && isWakeWritten.exchange(false, std::memory_order_acq_rel)) {
    drainWake();
    mayHaveWork = true;
  }
  isWakeDeferred = false;
  if (mayHaveWork && loop->hasPostedWork()) writeWake();
}

void CHostMainLoopDriver::drainWake() noexcept {
  if (eventDescriptor < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(eventDescriptor, &count, sizeof count);
}

void CHostMainLoopDriver::unregisterAll() noexcept {
  if (!runLoop) return;
  if (isTimerRegistered) runLoop->unregisterTimer(&timerHandler);
  if (isEventHandlerRegistered) runLoop->unregisterEventHandler(&eventHandler);
  if (loop)
    for (auto& entry : descriptorHandlers) runLoop->unregisterEventHandler(entry.second.get());
  isTimerRegistered = false;
  tickingPeriod = NoDeadline;
  isEventHandlerRegistered = false;
}

void CHostMainLoopDriver::watchDescriptor(int fd) noexcept {
  unwatchDescriptor(fd);
  auto handler = std::make_unique<CEventHandler>(*this);
  if (loop && runLoop) runLoop->registerEventHandler(handler.get(), fd);
  descriptorHandlers[fd] = std::move(handler);
}

void CHostMainLoopDriver::unwatchDescriptor(int fd) noexcept {
  auto found = descriptorHandlers.find(fd);
  if (found == descriptorHandlers.end()) return;
  if (loop && runLoop) runLoop->unregisterEventHandler(found->second.get());
  descriptorHandlers.erase(found);
}

void PLUGIN_API CHostMainLoopDriver::CEventHandler::onFDIsSet(Steinberg::Linux::FileDescriptor fd) {
  // The wake-up counter is emptied; a watched descriptor is read by its own callback.
  if (fd == owner.eventDescriptor) {
    owner.isWakeWritten.store(false, std::memory_order_release);
    owner.drainWake();
  }
  owner.pumpLoop();
}

Steinberg::tresult PLUGIN_API CHostMainLoopDriver::CEventHandler::queryInterface(const Steinberg::TUID iid,
                                                                                 void** object) {
  return queryOne<Steinberg::Linux::IEventHandler>(this, iid, object);
}

QEN_IDLE_TICK_PATH void PLUGIN_API CHostMainLoopDriver::CTimerHandler::onTimer() { owner.pumpLoop(); }

Steinberg::tresult PLUGIN_API CHostMainLoopDriver::CTimerHandler::queryInterface(const Steinberg::TUID iid,
                                                                                 void** object) {
  return queryOne<Steinberg::Linux::ITimerHandler>(this, iid, object);
}

}  // namespace qen
