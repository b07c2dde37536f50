/*
 * Turns an "fps" or "interval" attribute into a whole-millisecond interval of at least 1, and
 * keeps the timer registered with the window's shared data under that interval. The shared data
 * groups timers by interval, and tick sends this timer's "tick" event. Adding or removing an
 * idle-tick listener makes the timer's group forget its idle state. init must bind the shared data
 * before a registration can happen.
 */
#include "UI/CUpdateTimer.h"

#include <cmath>

#include "UI/CUpdateTimerGroup.h"
#include "UI/CWindowSharedData.h"

namespace qen {

namespace {

int roundHalfAway(double value) { return int(std::round(value)); }

}  // namespace

CObject* CUpdateTimer::create() { return new CUpdateTimer; }

void CUpdateTimer::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("fps", &CUpdateTimer::_attrFPS);
  handlers.regAttr("interval", &CUpdateTimer::_attrInterval);
}

CErrorCode CUpdateTimer::_attrFPS(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CUpdateTimer*>(object)->attrFPS(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CUpdateTimer::_attrInterval(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CUpdateTimer*>(object)->attrInterval(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode CUpdateTimer::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  order = getIntAttribute("order-asc");
  // The reference is required, so a missing shared data is logged by the binding itself.
  sharedData.bindRequired(this, "ui.window-shared-data", CString(), nullptr, CString());
  return {};
}

void CUpdateTimer::releaseListeners() {
  // During the release of a tree the shared data may have gone first.
  if (CWindowSharedData* shared = CWindowSharedData::findFrom(*this)) shared->removeUpdateTimer(this);
  CObject::releaseListeners();
}

CErrorCode CUpdateTimer::attrFPS(CAttribute& attribute) {
  double fps = attribute.getDouble(0.0);
  // The fps value is clamped to 0.001..1000 before dividing. Example: 60 fps gives 1000 / 60 =
  // 16.67, rounded to 17 ms; 0 or NaN gives 1,000,000 ms; 1000 fps gives 1 ms.
  if (!(fps >= 0.001)) fps = 0.001;  // also a NaN
  if (fps > 1000.0) fps = 1000.0;
  if (auto err = setInterval(roundHalfAway(1000.0 / fps))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CUpdateTimer::attrInterval(CAttribute& attribute) {
  const double ms = attribute.getDouble(0.0) * 1000.0;
  // Beyond the int range the longest interval holds; no number counts as 0.
  const int rounded = !(ms < 2147483647.0) ? (ms > 0 ? 2147483647 : 1) : ms < 1.0 ? 1 : roundHalfAway(ms);
  if (auto err = setInterval(rounded)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CUpdateTimer::setInterval(int ms) {
  // Zero and negative intervals become 1 ms.
  if (ms < 2) ms = 1;
  if (ms == intervalMs) return {};
  CWindowSharedData* shared = sharedData.get();
  // The timer is removed while intervalMs still holds the old value, so it leaves the group of its
  // old interval before joining the new one.
  if (shared) shared->removeUpdateTimer(this);
  intervalMs = ms;
  if (!shared) return {};  // the required reference has logged it
  if (auto err = shared->addUpdateTimer(this)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CUpdateTimer::addIdleTickListener(CIdleTickListener* listener) {
  if (idleTickListeners.find(listener) >= 0) return;
  idleTickListeners.add(listener);
  // The group is asked to forget its idle state, so it reconsiders it with the changed listener
  // set.
  if (CUpdateTimerGroup* group = findGroup()) group->forgetIdleState();
}

void CUpdateTimer::removeIdleTickListener(CIdleTickListener* listener) {
  idleTickListeners.remove(listener);
  if (CUpdateTimerGroup* group = findGroup()) group->forgetIdleState();
}

CUpdateTimerGroup* CUpdateTimer::findGroup() {
  // Also while a tree is released, when the shared data may have gone first.
  CWindowSharedData* shared = CWindowSharedData::findFrom(*this);
  return shared ? shared->getUpdateTimerGroup(intervalMs) : nullptr;
}

CErrorCode CUpdateTimer::tick() {
  // The event name is built once and reused on every tick.
  static const CString Tick("tick");
  if (auto err = sendEvent(Tick, false, tickRoute)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
