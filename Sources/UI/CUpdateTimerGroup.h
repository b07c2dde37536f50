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
  bool getIsTicking() const noexcept { return idle.tickDepth > 0; }

  /// The system timer's filter: true, after letting each listener pass the tick, when at the
  /// end of the last full tick the named idle listeners were all the members' listeners and
  /// none had work, and since that tick began the word of frame work (CTickWork, which every
  /// change of a subscription raises too) has not moved. now: the main loop's clock.
  bool mayPassTick(double now);
  /// The listeners are looked at again after the next full tick (a member or a member's idle
  /// listener came or went).
  void forgetIdleState() noexcept { idle.isIdle = isIdleKnown = false; }
  /// Ticks let pass so far.
  std::int64_t getPassedTicks() const noexcept { return idle.passedTicks; }
  /// Ticks let pass in a row after which the system timer sleeps until the word of frame work
  /// moves: a few, so that a change right after an animation ends wakes no timer, yet an idle
  /// editor costs its host no timer call after a fraction of a second.
  static constexpr int TicksBeforeSleep = 8;
  /// Times the system timer fell asleep so far.
  std::int64_t getSleeps() const noexcept { return sleeps; }

 private:
  // mayPassTick as the system timer's filter.
  static bool MayPassTick(void* group, double now);
  // After a full tick that began when the word of frame work read workAtStart: whether the
  // next ticks may pass (learning the listeners first when needed).
  void findWhetherIdle(std::uint64_t workAtStart);
  // Finds whether every listener of every member is a named idle listener, and keeps them.
  void learnIdleListeners();
  // Puts the system timer to sleep until the word of frame work moves, telling the listeners.
  void fallAsleep();

  // What mayPassTick reads, together (one or two cache lines, as an idle tick comes to find
  // nothing of it in the caches): isIdle, none of the idle listeners had work at the end of the
  // last full tick, which began when the word of frame work read `work`; the listeners
  // themselves when they are few, else they are read from idleListeners.
  struct CIdleState {
    static constexpr int InlineListeners = 4;
    bool isIdle = false;
    int tickDepth = 0;
    int listenerCount = 0;
    std::uint64_t work = 0;
    std::int64_t passedTicks = 0;
    int passedInRow = 0;
    CIdleTickListener* listeners[InlineListeners] = {};
  };
  CIdleState idle;
  std::int64_t sleeps = 0;
  // idleListeners are all the members' listeners under the subscription generation
  // idleGeneration.
  bool isIdleKnown = false;
  std::uint64_t idleGeneration = 0;
  CArray<CIdleTickListener*, 8 * int(sizeof(void*))> idleListeners;
  CTarget<CTimer*> systemTimer;
  CArray<CUpdateTimer*, 32> timers;
};

}  // namespace qen
