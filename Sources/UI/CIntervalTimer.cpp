/*
 * Sends its own "tick" at most once per interval, driven by the ticks of the update timer it binds
 * to. It also registers as an idle-tick listener with that timer, so the timer can let ticks pass
 * or sleep while nothing listens to this object's tick. After a sleep, catchUpAfterSleep moves
 * lastTickTime as if the skipped ticks had come. initChilds sets this up, and releaseListeners
 * undoes the registration before the binding is dropped.
 */
#include "UI/CIntervalTimer.h"

#include <cmath>

#include "Core/CNotifyServer.h"
#include "Platform/CMainLoop.h"
#include "Platform/IdleTickPath.h"
#include "UI/CUpdateTimer.h"

namespace qen {

CObject* CIntervalTimer::create() { return new CIntervalTimer; }

void CIntervalTimer::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("interval", &CIntervalTimer::_attrInterval);
  handlers.regEvent("update-timer", &CIntervalTimer::_onUpdateTimer);
}

CErrorCode CIntervalTimer::_attrInterval(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CIntervalTimer*>(object)->attrInterval(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CIntervalTimer::_onUpdateTimer(CObject* object) {
  if (auto err = static_cast<CIntervalTimer*>(object)->onUpdateTimer())
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CIntervalTimer::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Starting from now makes the first tick wait a full interval.
  lastTickTime = CMainLoop::getMain().now();
  updateTimer.bindByAttr(this, "update-timer", CString(), nullptr);
  updateTimer.listen("tick", "update-timer");
  if (CUpdateTimer* timer = updateTimer.get()) timer->addIdleTickListener(this);
  return {};
}

void CIntervalTimer::releaseListeners() {
  if (CUpdateTimer* timer = updateTimer.get()) timer->removeIdleTickListener(this);
  updateTimer.reset();
  CObject::releaseListeners();
}

CErrorCode CIntervalTimer::attrInterval(CAttribute& attribute) {
  intervalSeconds = attribute.getDouble(0.0);
  return {};
}

CErrorCode CIntervalTimer::onUpdateTimer() {
  const double now = CMainLoop::getMain().now();
  catchUpAfterSleep(now);
  lastUpdateTickTime = now;
  // A tick goes out only once more than the interval has passed; with interval 0 every update tick
  // qualifies, and a NaN interval never does.
  if (!(intervalSeconds < now - lastTickTime)) return {};
  static const CString Tick("tick");
  if (auto err = sendEvent(Tick, false, tickRoute)) return QEN_ERR(std::move(err), getFullName(), "");
  lastTickTime = now;
  return {};
}

bool CIntervalTimer::hasTickWork() {
  static const CString Tick("tick");
  CNotifyServer* server = getNotifyServer();
  // Without a notify server work is assumed; otherwise there is work only while something listens
  // to this object's "tick".
  return !server || tickListeners.find(*server, getFullName(), Tick);
}

QEN_IDLE_TICK_PATH void CIntervalTimer::passTick(double now) {
  catchUpAfterSleep(now);
  lastUpdateTickTime = now;
  // As a tick that finds no listener: the interval starts again once it is over.
  if (intervalSeconds < now - lastTickTime) lastTickTime = now;
}

}  // namespace qen

namespace qen {

// The next update tick or passTick runs catchUpAfterSleep once, which this flag arms.
void CIntervalTimer::fallAsleep() { isAsleep = true; }

void CIntervalTimer::catchUpAfterSleep(double now) {
  if (!isAsleep) return;
  isAsleep = false;
  const CUpdateTimer* timer = updateTimer.get();
  const double period = timer ? timer->getIntervalMs() * 0.001 : 0.0;
  // A missing timer or a period that is not positive leaves lastTickTime as it was, with the flag
  // already cleared.
  if (!(period > 0.0)) return;
  // The ticks that did not come: lastUpdateTickTime + j * period for j = 1 .. missed.
  const double missed = std::floor((now - lastUpdateTickTime) / period - 0.5);
  if (!(missed >= 1.0)) return;
  // The first of them more than the interval after the last tick starts the clock again, and
  // so does each one every `every` ticks after it.
  double first = std::floor((lastTickTime + intervalSeconds - lastUpdateTickTime) / period) + 1.0;
  if (first < 1.0) first = 1.0;
  if (first > missed) return;
  // Here floor(0.25 / 0.1) + 1 = 3: a restart happens on the first tick strictly past the
  // interval.
  const double every = std::floor(intervalSeconds / period) + 1.0;
  // Here 3 + 3 × floor(6 / 3) = 9, so lastTickTime becomes 0.9 s after the last update tick.
  const double last = first + every * std::floor((missed - first) / every);
  lastTickTime = lastUpdateTickTime + last * period;
}

}  // namespace qen
