#include "UI/CIntervalTimer.h"

#include "Platform/CMainLoop.h"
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
  return {};
}

void CIntervalTimer::releaseListeners() {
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

}  // namespace qen
