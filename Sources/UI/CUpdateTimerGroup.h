#pragma once
// The update timers of one interval (tag "ui:update-timer-group", a child of the shared window
// data): one system timer, made from the template "timer-tag" at "interval" milliseconds, and
// on each of its ticks every member ticked in ascending order. While every listener of the
// members can tell that a tick has nothing for it (CIdleTickListener) and none has work, the
// system timer's ticks pass without being sent.
#include <cstdint>

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Core/CTimer.h"

namespace qen {

class CIdleTickListener;
class CUpdateTimer;

class CUpdateTimerGroup : public CObject {
 public:
  /// A group without members or system timer.
  static CObject* create();
  /// CObject's handlers, then "system-timer-tick".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onSystemTimerTick(CObject* object);

  /// After CObject's: makes the child "system-timer" of "timer-tag" (a run-time template of
  /// that name, else that tag) with "interval" in seconds and listens to its "tick"; fails
  /// when the child is no timer.
  CErrorCode init() override;
  /// Lets go of the system timer's ticks, then gives up the subscriptions.
  void releaseListeners() override;
  /// The shared window data forgets the group before it leaves its parent.
  void performRelease() override;

  /// "system-timer-tick": ticks every member, in order; a member that leaves meanwhile is
  /// skipped and one that fails stops no later one. The first error is returned, later ones
  /// go to the log.
  virtual CErrorCode onSystemTimerTick();

  /// Inserts the timer before the first member of an order not below its own; fails only when
  /// the heap refuses the entry.
  CErrorCode addUpdateTimer(CUpdateTimer* timer);
  /// Removes the first entry of the timer; nothing when it is not a member.
  void removeUpdateTimer(CUpdateTimer* timer);
  /// The members, in ticking order.
  const CArray<CUpdateTimer*, 32>& getTimers() const noexcept { return timers; }
  int getTimerCount() const noexcept { return timers.getItemCount(); }
  /// True while onSystemTimerTick runs.
  bool getIsTicking() const noexcept { return tickDepth > 0; }

  /// The system timer's filter: true, after letting each listener pass the tick, when the
  /// listeners found at the last full tick are still all the members' listeners (no
  /// subscription of the tree changed since) and none has work.
  bool mayPassTick();
  /// The listeners are looked at again after the next full tick (a member or a member's idle
  /// listener came or went).
  void forgetIdleState() noexcept { isIdleKnown = false; }
  /// Ticks let pass so far.
  std::int64_t getPassedTicks() const noexcept { return passedTicks; }

 private:
  // After a full tick: finds whether every listener of every member is a named idle listener,
  // and keeps them for mayPassTick.
  void learnIdleListeners();

  CTarget<CTimer*> systemTimer;
  CArray<CUpdateTimer*, 32> timers;
  int tickDepth = 0;
  // True while idleListeners are all the members' listeners under the subscription generation
  // idleGeneration.
  bool isIdleKnown = false;
  std::uint64_t idleGeneration = 0;
  CArray<CIdleTickListener*, 8 * int(sizeof(void*))> idleListeners;
  std::int64_t passedTicks = 0;
};

}  // namespace qen
