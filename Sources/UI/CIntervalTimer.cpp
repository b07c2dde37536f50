#include "UI/CIntervalTimer.h"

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
  if (!(intervalSeconds < now - lastTickTime)) return {};
  static const CString Tick("tick");
  if (auto err = sendEvent(Tick, false, tickRoute)) return QEN_ERR(std::move(err), getFullName(), "");
  lastTickTime = now;
  return {};
}

bool CIntervalTimer::hasTickWork() {
  static const CString Tick("tick");
  CNotifyServer* server = getNotifyServer();
  return !server || tickListeners.find(*server, getFullName(), Tick);
}

QEN_IDLE_TICK_PATH void CIntervalTimer::passTick(double now) {
  // As a tick that finds no listener: the interval starts again once it is over.
  if (intervalSeconds < now - lastTickTime) lastTickTime = now;
}

}  // namespace qen
