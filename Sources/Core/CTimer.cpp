// The mark-up timer: rate attributes, installation on the main event loop and the tick.
#include "Core/CTimer.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "Core/CFPUState.h"
#include "Core/CTickWork.h"
#include "Platform/IdleTickPath.h"

namespace qen {

CObject* CTimer::create() { return new CTimer; }

void CTimer::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("fps", &CTimer::_attrFPS);
  handlers.regAttr("interval", &CTimer::_attrInterval);
}

CErrorCode CTimer::_attrFPS(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CTimer*>(object)->attrFPS(attribute)) return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

CErrorCode CTimer::_attrInterval(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CTimer*>(object)->attrInterval(attribute))
    return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

CTimer::~CTimer() {
  // An object deleted without release must not leave a callback aimed at freed memory.
  deinitTimer();
}

void CTimer::releaseListeners() {
  deinitTimer();
  CObject::releaseListeners();
}

CErrorCode CTimer::attrFPS(CAttribute& attribute) {
  double fps = attribute.getDouble(0.0);
  if (!(fps >= MinFPS)) fps = MinFPS;  // also catches NaN
  if (fps > MaxFPS) fps = MaxFPS;
  return changeInterval(1.0 / fps);
}

CErrorCode CTimer::attrInterval(CAttribute& attribute) {
  double seconds = attribute.getDouble(0.0);
  if (!(seconds >= MinInterval)) seconds = MinInterval;
  return changeInterval(seconds);
}

CErrorCode CTimer::changeInterval(double newInterval) {
  if (std::fabs(newInterval - interval) <= DBL_EPSILON) return {};
  interval = newInterval;
  if (auto err = initTimer()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CTimer::initTimer() {
  deinitTimer();
  if (interval <= 0.0) return {};
  CMainLoop& main = CMainLoop::getMain();
  CMainLoop::TimerId id = 0;
  const int status = main.installTimer(interval, interval, &CTimer::TimerProc, this, &id);
  if (status != 0) {
    return QEN_ERR({}, getFullName(), "@qenstr_CTimer_initTimer_createTimer Timer creation error %1.",
                   CString::itos(int(std::int16_t(status))));
  }
  loop = &main;
  timer = id;
  installed = true;
  return {};
}

void CTimer::deinitTimer() {
  if (!installed) return;
  CTickWork::forgetSleeper(*loop, timer);
  // The status only says whether the handle was known; either way it is gone now.
  (void)loop->removeTimer(timer);
  installed = false;
  timer = 0;
  loop = nullptr;
}

bool CTimer::sleepUntilTickWork(std::uint64_t word) {
  return installed && CTickWork::sleepUntilRaised(*loop, timer, word);
}

bool CTimer::isAsleep() const noexcept { return installed && CTickWork::isSleeping(*loop, timer); }

QEN_IDLE_TICK_PATH void CTimer::TimerProc(CMainLoop::TimerId, void* userData) {
  auto* self = static_cast<CTimer*>(userData);
  // A passed tick only counts and copies; the guard is for the work of a sent one.
  if (self->tickFilter && self->tickFilter(self->tickFilterContext, self->loop->now())) return;
  const CFPUState guard;
  self->doTick();
}

void CTimer::doTick() {
  static const CString Tick("tick");
  if (auto err = sendEvent(Tick, true, tickRoute)) err->echoLines();
}

}  // namespace qen
