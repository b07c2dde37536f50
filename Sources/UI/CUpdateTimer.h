#pragma once
// The update timer (tag "ui:update-timer"): sends "tick" at a frame rate or interval. It owns
// no system timer: all update timers of one interval in milliseconds are members of one timer
// group of the shared window data, which ticks them in ascending "order-asc".
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace qen {

class CIdleTickListener;
class CUpdateTimerGroup;
class CWindowSharedData;

class CUpdateTimer : public CObject {
 public:
  /// A timer without interval (-1) and in no group.
  static CObject* create();
  /// CObject's handlers, then "fps" and "interval".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrFPS(CObject* object, CAttribute& attribute);
  static CErrorCode _attrInterval(CObject* object, CAttribute& attribute);

  /// After CObject's: reads "order-asc" (0 when absent) and binds the shared window data
  /// "ui.window-shared-data" (required).
  CErrorCode init() override;
  /// Leaves its group, then gives up the subscriptions.
  void releaseListeners() override;

  /// "fps": ticks per second (not a number reads as 0), held to 0.001 .. 1000; the interval is
  /// 1000 / fps milliseconds, rounded half away from zero.
  virtual CErrorCode attrFPS(CAttribute& attribute);
  /// "interval": seconds; the interval is their milliseconds, rounded half away from zero.
  virtual CErrorCode attrInterval(CAttribute& attribute);

  /// Moves the timer to the group of ms milliseconds (at least 1); nothing when unchanged.
  /// Fails when the group cannot be made; the timer is then in no group.
  CErrorCode setInterval(int ms);
  /// Sends "tick" to the listeners; returns the first listener's error.
  CErrorCode tick();

  /// Names a listener of "tick" that can tell when a tick has nothing for it (see
  /// CUpdateTimerGroup); it stays named until removed, which it must be before it goes.
  void addIdleTickListener(CIdleTickListener* listener);
  void removeIdleTickListener(CIdleTickListener* listener);
  const CArray<CIdleTickListener*, 4 * int(sizeof(void*))>& getIdleTickListeners() const noexcept {
    return idleTickListeners;
  }

  /// The interval in milliseconds; -1 until first set.
  int getIntervalMs() const noexcept { return intervalMs; }
  /// "order-asc" as init read it.
  int getOrder() const noexcept { return order; }

 private:
  int intervalMs = -1;
  int order = 0;
  CTarget<CWindowSharedData*> sharedData;
  CSendRoute tickRoute;  // to the listeners of "tick"
  CArray<CIdleTickListener*, 4 * int(sizeof(void*))> idleTickListeners;

  // The group the timer is a member of; null when none.
  CUpdateTimerGroup* findGroup();
};

}  // namespace qen
