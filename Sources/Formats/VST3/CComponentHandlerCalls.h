#pragma once
// An instance's calls into the host's component handler, made in the order asked and only from
// outside the host's calls into the plug-in and outside every lock of ours.
#include <functional>
#include <memory>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace qen {

/// The calls an instance makes into its host (edit gestures and values, restarts, the program
/// list's change). A call is made at once on the main thread outside every host call and every
/// change that holds locks of ours; otherwise it is queued, in order with the calls before it,
/// and made at the next turn of the host's run loop while an editor drives the main loop, or by
/// the plug-in's own teller thread (CHostTellerThread) when none does: whichever thread the
/// host calls on and whether or not it calls again, it hears of it. The calls keep their handler
/// (referenced) until made. A handler the host takes back hears nothing more, and a teardown of
/// the instance waits for the call another thread is making (see takeBack). Any thread but the
/// audio thread.
class CComponentHandlerCalls {
 public:
  /// What is told.
  enum class Kind : unsigned char { BeginEdit, PerformEdit, EndEdit, Restart, ProgramListChange };

  CComponentHandlerCalls();
  /// Drops the calls not made yet.
  ~CComponentHandlerCalls();
  CComponentHandlerCalls(const CComponentHandlerCalls&) = delete;
  CComponentHandlerCalls& operator=(const CComponentHandlerCalls&) = delete;

  /// Tells handler (null: nothing) kind of parameter (or program list) id, with value (a
  /// performEdit's value, a restart's flags).
  void tell(Steinberg::Vst::IComponentHandler* handler, Kind kind, Steinberg::int32 id, double value = 0.0);

  /// How long a teardown waits for a call into the host that another thread is making. It
  /// serves a host that holds, across its teardown of the instance (taking its handler back,
  /// terminate, release, unloading the module), the lock its handler takes: the call cannot
  /// return before the teardown did, so the teardown goes on after this wait, and the instance
  /// lives until the call has returned (see deleteAfterCalls). A host whose handler takes no
  /// such lock (Ardour 7.3 tears down without it) returns from the call well within it.
  static constexpr double TakeBackWaitSeconds = 1.0;

  /// The host took handler back (null: every handler, as terminate does): no call into it
  /// begins from now on, and this returns once no call into it is running on another thread,
  /// or after TakeBackWaitSeconds for a call it waited for before. The calls for another
  /// handler stay. False when a call is still running on another thread then: what it may read
  /// must stay until it returned.
  [[nodiscard]] bool takeBack(Steinberg::Vst::IComponentHandler* handler);
  /// True while a call into the host runs on another thread; never waits for it.
  [[nodiscard]] bool isCallRunning() const;
  /// The instance's last release: takes every handler back as takeBack does. False when no call
  /// is running on another thread then: the caller deletes the instance. True when one still
  /// is: destroy runs once it has returned, on the thread that made it, so that a handler that
  /// reads the instance meanwhile still finds it.
  bool deleteAfterCalls(std::function<void()> destroy);

 private:
  class CQueue;
  std::shared_ptr<CQueue> queue;
};

}  // namespace qen
