#pragma once
// The interval timer (tag "ui:interval-timer"): sends "tick" on the first tick of its update
// timer (named by "update-timer") that comes more than "interval" seconds after its last one,
// timed by the main loop's clock. Slower ticks without a system timer of their own.
#include <cstdint>

#include "Core/CListenerPresence.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CIdleTickListener.h"

namespace qen {

class CUpdateTimer;

class CIntervalTimer : public CObject, public CIdleTickListener {
 public:
  static CObject* create();
  /// CObject's handlers, then "interval" and the event "update-timer".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrInterval(CObject* object, CAttribute& attribute);
  static CErrorCode _onUpdateTimer(CObject* object);

  /// After CObject's: the clock starts now, and the update timer's "tick" runs "update-timer".
  CErrorCode initChilds() override;
  /// Lets go of the update timer's ticks, then gives up the subscriptions.
  void releaseListeners() override;

  /// "interval": seconds between ticks; not a number counts as 0.
  virtual CErrorCode attrInterval(CAttribute& attribute);
  /// "update-timer": sends "tick" when more than the interval has passed since the last one;
  /// a failed send keeps the time of the last tick.
  virtual CErrorCode onUpdateTimer();
  /// The update timer's idle check: a tick has work while anybody listens to "tick".
  bool hasTickWork() override;
  /// Keeps the clock of the last tick as onUpdateTimer does, sending nothing.
  void passTick(double now) override;
  /// The update ticks stop: the next tick, sent or passed, first brings the clock to where the
  /// ticks that did not come would have brought it.
  void fallAsleep() override;

  double getInterval() const noexcept { return intervalSeconds; }
  /// Seconds of the main loop's clock at the last tick (at initChilds before the first).
  double getLastTickTime() const noexcept { return lastTickTime; }

 private:
  // After a sleep of the update ticks, moves the clock of the last tick on as the update ticks
  // of one period each, from the last one before the sleep to the last one before now, would have.
  void catchUpAfterSleep(double now);

  double intervalSeconds = 0;
  double lastTickTime = 0;
  double lastUpdateTickTime = 0;  // of the last update tick, sent or passed
  bool isAsleep = false;
  CTarget<CUpdateTimer*> updateTimer;
  CSendRoute tickRoute;  // to the listeners of "tick"
  CListenerPresence tickListeners;  // of "tick"
};

}  // namespace qen
