#include "Platform/CMainLoop.h"

#include "Core/CHostHeldCount.h"
#include "Core/InitOrder.h"
#include "Platform/CHostCallThreads.h"
#include "Platform/CManualMainLoopDriver.h"
#include "Platform/IdleTickPath.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace qen {

namespace {

std::atomic<CMainLoop*> InstalledMain{nullptr};

bool isValidDelay(double seconds) noexcept { return seconds >= 0.0; }  // false for a NaN too

/// A list that keeps its first items inside itself, so the pumps of an idle loop take no memory.
template <class Item>
class CSmallList {
 public:
  void push(const Item& item) {
    if (count < Inline) {
      inlineItems[count++] = item;
      return;
    }
    if (more.empty()) more.assign(inlineItems, inlineItems + Inline);
    more.push_back(item);
    ++count;
  }
  Item* begin() noexcept { return more.empty() ? inlineItems : more.data(); }
  Item* end() noexcept { return begin() + count; }
  std::size_t size() const noexcept { return count; }

 private:
  static constexpr std::size_t Inline = 8;
  // Left unset: an idle pump writes only the items it pushes.
  Item inlineItems[Inline];
  std::vector<Item> more;
  std::size_t count = 0;
};

}  // namespace

CMainLoop::CMainLoop(std::unique_ptr<CMainLoopDriver> backend)
    : driver(backend ? std::move(backend) : std::make_unique<CManualMainLoopDriver>()),
      mainThread(std::this_thread::get_id()) {
  driver->attach(this);
}

CMainLoop::~CMainLoop() { driver->attach(nullptr); }

void CMainLoop::post(Work item) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    work.push_back(std::move(item));
    isWorkPosted.store(true, std::memory_order_release);
    // Under the lock, so that a driver being replaced is not woken after it was handed back.
    driver->wake();
  }
}

int CMainLoop::installTimer(double firstDelay, double period, TimerProc proc, void* userData,
                            TimerId* outTimer) {
  if (outTimer) *outTimer = 0;
  if (!proc || !isValidDelay(firstDelay) || !isValidDelay(period)) return ParamErr;
  std::lock_guard<std::mutex> lock(mutex);
  const TimerId id = ++lastTimer;
  timers.push_back(CTimerEntry{id, driver->now() + firstDelay, period, proc, userData, true});
  if (const int status = scheduleLocked()) {
    timers.pop_back();
    (void)scheduleLocked();  // back to what the driver had before
    return status;
  }
  if (outTimer) *outTimer = id;
  return 0;
}

int CMainLoop::removeTimer(TimerId timer) {
  std::lock_guard<std::mutex> lock(mutex);
  CTimerEntry* entry = findTimerLocked(timer);
  if (!entry) return ParamErr;
  timers.erase(timers.begin() + (entry - timers.data()));
  // Only a later deadline can result, which the driver needs no help to keep.
  (void)scheduleLocked();
  return 0;
}

int CMainLoop::suspendTimer(TimerId timer) {
  std::lock_guard<std::mutex> lock(mutex);
  CTimerEntry* entry = findTimerLocked(timer);
  if (!entry) return ParamErr;
  if (!entry->pending) return 0;
  entry->pending = false;
  // Only a later deadline or a longer tick can result: the driver may drop its timer.
  (void)scheduleLocked();
  return 0;
}

int CMainLoop::resumeTimer(TimerId timer) {
  std::lock_guard<std::mutex> lock(mutex);
  CTimerEntry* entry = findTimerLocked(timer);
  if (!entry) return ParamErr;
  if (entry->pending) return 0;
  entry->pending = true;
  entry->due = driver->now() + entry->period;
  return scheduleLocked();
}

bool CMainLoop::isTimerSuspended(TimerId timer) const {
  std::lock_guard<std::mutex> lock(mutex);
  const CTimerEntry* entry = findTimerLocked(timer);
  return entry && !entry->pending;
}

QEN_IDLE_TICK_PATH void CMainLoop::pump() {
  mainThread.store(std::this_thread::get_id(), std::memory_order_release);
  // A nested pump would run later work before the callback that called it has finished.
  if (pumping.load(std::memory_order_relaxed)) return;
  runPump();
}

void CMainLoop::pumpNested() {
  mainThread.store(std::this_thread::get_id(), std::memory_order_release);
  runPump();
}

QEN_IDLE_TICK_PATH void CMainLoop::runPump() {
  const bool outer = pumping.load(std::memory_order_relaxed);
  pumping.store(true, std::memory_order_relaxed);
  runPostedWork();
  runDueTimers();
  runReadableDescriptors();
  pumping.store(outer, std::memory_order_relaxed);
  // The driver knows the schedule already: every change of the timers told it (runDueTimers
  // its firings, installTimer and removeTimer theirs).
}

void CMainLoop::runPostedWorkOnMainThread() {
  if (!isMainThread()) return;
  // Taken, not only read: a thread that adopted the loop meanwhile runs none beside this one.
  if (pumping.exchange(true, std::memory_order_acq_rel)) return;
  if (isMainThread()) runPostedWork();
  pumping.store(false, std::memory_order_release);
}

bool CMainLoop::hasPostedWork() const {
  std::lock_guard<std::mutex> lock(mutex);
  return !work.empty();
}

bool CMainLoop::hasPendingWork() const {
  {
    std::lock_guard<std::mutex> lock(mutex);
    const double time = driver->now();
    if (!work.empty() || nextDeadlineLocked() <= time) return true;
  }
  return isMainThread() && hasDescriptorInput();
}

bool CMainLoop::waitForPendingWork() {
  if (!driver->canWait()) return false;
  // A wake-up may be left from a post that a pump has run since: wait again then.
  while (!hasPendingWork()) (void)driver->waitForWork(std::numeric_limits<double>::infinity());
  return true;
}

QEN_IDLE_TICK_PATH void CMainLoop::runPostedWork() {
  // Posted under the lock and the flag set with it: a post this misses woke the driver.
  if (!isWorkPosted.load(std::memory_order_acquire)) return;
  // Only what was posted before the pump started, so work that posts again cannot keep the
  // pump from returning.
  std::vector<Work> nestedBatch;
  const bool nested = runningWorkInUse;
  std::vector<Work>& batch = nested ? nestedBatch : runningWork;
  {
    std::lock_guard<std::mutex> lock(mutex);
    isWorkPosted.store(false, std::memory_order_relaxed);
    if (work.empty()) return;
    batch.swap(work);
  }
  runningWorkInUse = true;
  for (Work& item : batch) {
    if (item) item();
  }
  batch.clear();
  runningWorkInUse = nested;
}

QEN_IDLE_TICK_PATH void CMainLoop::runDueTimers() {
  const double time = driver->now();
  const double latest = time + driver->getTimerSlack();
  if (dueTimersInUse) return runDueTimersNested(time, latest);
  dueTimersInUse = true;
  runDueTimers(time, latest, dueTimers);
  dueTimers.clear();
  dueTimersInUse = false;
}

__attribute__((noinline)) void CMainLoop::runDueTimersNested(double time, double latest) {
  std::vector<CDue> due;
  runDueTimers(time, latest, due);
}

QEN_IDLE_TICK_PATH void CMainLoop::runDueTimers(double time, double latest, std::vector<CDue>& due) {
  {
    // Each due timer's next firing is set here, before any callback runs: a callback that
    // removes a timer takes it out of this pump too (see below), one that is removed needs none.
    // The same walk finds the schedule the driver is then told.
    std::lock_guard<std::mutex> lock(mutex);
    double period = std::numeric_limits<double>::infinity();
    double deadline = std::numeric_limits<double>::infinity();
    for (CTimerEntry& entry : timers) {
      if (!entry.pending) continue;
      if (entry.due <= latest) {
        due.push_back(CDue{entry.due, entry.id, entry.proc, entry.userData});
        if (entry.period > 0.0) {
          entry.due += entry.period;
          // Late, or so late that the next firing falls within this pump's slack too (a host's
          // tick that drifts behind the timer's phase): no burst of firings, the phase follows.
          if (entry.due <= latest) entry.due = time + entry.period;
        } else {
          entry.pending = false;
          continue;
        }
      }
      if (entry.period > 0.0) period = std::min(period, entry.period);
      deadline = std::min(deadline, entry.due);
    }
    if (due.empty()) return;
    (void)scheduleLocked(period, deadline);
  }
  if (due.size() > 1) std::sort(due.begin(), due.end());

  bool called = false;
  for (const CDue& candidate : due) {
    if (called) {
      // Looked up again: an earlier callback of this pump may have removed it.
      std::lock_guard<std::mutex> lock(mutex);
      if (!findTimerLocked(candidate.id)) continue;
    }
    called = true;
    candidate.proc(candidate.id, candidate.userData);
  }
}

int CMainLoop::scheduleLocked() noexcept {
  double period = std::numeric_limits<double>::infinity();
  double deadline = std::numeric_limits<double>::infinity();
  for (const CTimerEntry& entry : timers) {
    if (!entry.pending) continue;
    if (entry.period > 0.0) period = std::min(period, entry.period);
    deadline = std::min(deadline, entry.due);
  }
  return scheduleLocked(period, deadline);
}

QEN_IDLE_TICK_PATH int CMainLoop::scheduleLocked(double period, double deadline) noexcept {
  driver->setTickPeriod(period);
  return driver->scheduleAt(deadline);
}

double CMainLoop::nextDeadlineLocked() const noexcept {
  double deadline = std::numeric_limits<double>::infinity();
  for (const CTimerEntry& entry : timers) {
    if (entry.pending) deadline = std::min(deadline, entry.due);
  }
  return deadline;
}

CMainLoop::CTimerEntry* CMainLoop::findTimerLocked(TimerId timer) noexcept {
  auto found = std::lower_bound(timers.begin(), timers.end(), timer,
                                [](const CTimerEntry& entry, TimerId id) { return entry.id < id; });
  return found != timers.end() && found->id == timer ? &*found : nullptr;
}

const CMainLoop::CTimerEntry* CMainLoop::findTimerLocked(TimerId timer) const noexcept {
  return const_cast<CMainLoop*>(this)->findTimerLocked(timer);
}

bool CMainLoop::isMainThread() const noexcept {
  return mainThread.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void CMainLoop::adoptMainThread() noexcept {
  const std::thread::id self = std::this_thread::get_id();
  const std::thread::id current = mainThread.load(std::memory_order_acquire);
  // A pump or a host call of the thread that has the loop may not be left running beside this
  // thread's.
  if (current == self || pumping.load(std::memory_order_acquire) || CHostCallThreads::isInside(current)) return;
  mainThread.store(self, std::memory_order_release);
}

bool CMainLoop::isInsideHostCall() const noexcept { return CHostCallThreads::isInside(); }

CMainLoop::CHostCall::CHostCall() noexcept { CHostCallThreads::enter(); }

CMainLoop::CHostCall::~CHostCall() { CHostCallThreads::leave(); }

QEN_IDLE_TICK_PATH double CMainLoop::now() const noexcept { return driver->now(); }

CMainLoopDriver& CMainLoop::getDriver() const noexcept { return *driver; }

void CMainLoop::watchDescriptor(int fd, Work onReadable, BufferedInput hasBufferedInput) {
  descriptors[fd] = CDescriptorWatch{std::move(onReadable), std::move(hasBufferedInput)};
  hasDescriptors = true;
  driver->watchDescriptor(fd);
}

void CMainLoop::unwatchDescriptor(int fd) {
  if (descriptors.erase(fd) != 0) driver->unwatchDescriptor(fd);
  hasDescriptors = !descriptors.empty();
}

namespace {

bool hasInput(const pollfd& entry) noexcept { return entry.revents & (POLLIN | POLLHUP | POLLERR); }

}  // namespace

QEN_IDLE_TICK_PATH void CMainLoop::runReadableDescriptors() {
  if (!hasDescriptors) return;
  CSmallList<pollfd> entries;
  for (const auto& entry : descriptors) entries.push(pollfd{entry.first, POLLIN, 0});
  if (poll(entries.begin(), entries.size(), 0) < 0) return;
  for (const pollfd& entry : entries) {
    // A callback may unwatch its own descriptor or another one.
    auto found = descriptors.find(entry.fd);
    if (found == descriptors.end()) continue;
    if (!hasInput(entry) && !(found->second.hasBufferedInput && found->second.hasBufferedInput())) continue;
    Work callback = found->second.onReadable;
    if (callback) callback();
  }
}

bool CMainLoop::hasDescriptorInput() const {
  if (!hasDescriptors) return false;
  CSmallList<pollfd> entries;
  for (const auto& entry : descriptors) {
    if (entry.second.hasBufferedInput && entry.second.hasBufferedInput()) return true;
    entries.push(pollfd{entry.first, POLLIN, 0});
  }
  if (poll(entries.begin(), entries.size(), 0) <= 0) return false;
  for (const pollfd& entry : entries)
    if (hasInput(entry)) return true;
  return false;
}

std::unique_ptr<CMainLoopDriver> CMainLoop::setDriver(std::unique_ptr<CMainLoopDriver> next) {
  if (!next) next = std::make_unique<CManualMainLoopDriver>();
  std::unique_ptr<CMainLoopDriver> previous;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The drivers' clocks differ: every timer keeps the time it still has to wait.
    const double shift = next->now() - driver->now();
    for (CTimerEntry& entry : timers) entry.due += shift;
    previous = std::move(driver);
    driver = std::move(next);
  }
  for (const auto& entry : descriptors) previous->unwatchDescriptor(entry.first);
  previous->attach(nullptr);
  driver->attach(this);
  for (const auto& entry : descriptors) driver->watchDescriptor(entry.first);
  std::lock_guard<std::mutex> lock(mutex);
  (void)scheduleLocked();
  if (!work.empty()) driver->wake();
  return previous;
}

namespace {

// Built at load, before the objects that watch descriptors or post work through it (the file
// dialogs), so that at unload it is still there while they end; and kept while host-held
// objects live, for an editor released after the module's static objects.
CMainLoop* FallbackMain = nullptr;
__attribute__((init_priority(InitOrder::System))) const CKeptWhileHostHeld<CMainLoop> FallbackMainOwner(FallbackMain);

}  // namespace

CMainLoop& CMainLoop::getMain() {
  if (CMainLoop* installed = InstalledMain.load(std::memory_order_acquire)) return *installed;
  return *FallbackMain;
}

CMainLoop* CMainLoop::setMain(CMainLoop* loop) noexcept {
  return InstalledMain.exchange(loop, std::memory_order_acq_rel);
}

}  // namespace qen
