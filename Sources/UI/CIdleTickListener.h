#pragma once
// A listener of an update timer's "tick" that can tell whether a tick would give it anything to
// do. When every listener of a timer group's members is one of these and none has work at the
// end of a full tick, the group lets the system timer's next ticks pass without sending them
// until the word of frame work (CTickWork) is raised or a subscription of the tree changes: an
// idle editor's tick then costs a look at those two words instead of a trip through the event
// bridge. After a few such ticks the group's system timer sleeps until the word moves.

namespace qen {

class CIdleTickListener {
 public:
  /// True when a tick now would do anything beyond what passTick does; asked after each full
  /// tick. Whatever turns the answer to true must raise CTickWork or change a subscription.
  virtual bool hasTickWork() = 0;
  /// What a tick without work still does (a frame counted, the shared clock advanced), for a
  /// tick that the group let pass at `now` on the main loop's clock.
  virtual void passTick(double now) {}
  /// The ticks stop until the word of frame work moves: what a passed tick keeps current must
  /// stay current without them (read from the clock when asked, say).
  virtual void fallAsleep() {}

 protected:
  ~CIdleTickListener() = default;
};

}  // namespace qen
