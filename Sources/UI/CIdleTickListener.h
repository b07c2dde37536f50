#pragma once
// A listener of an update timer's "tick" that can tell from a few cache lines whether a tick
// would give it anything to do. While every listener of a timer group's members is one of these
// and none has work, the group lets the system timer's ticks pass without sending them: an idle
// editor's tick then costs the group's check instead of a trip through the event bridge.

namespace qen {

class CIdleTickListener {
 public:
  /// True when a tick now would do anything beyond what passTick does: the listener keeps
  /// answering true while any source of its work has left some.
  virtual bool hasTickWork() = 0;
  /// What a tick without work still does (a frame counted, the shared clock advanced), for a
  /// tick that the group let pass.
  virtual void passTick() {}

 protected:
  ~CIdleTickListener() = default;
};

}  // namespace qen
