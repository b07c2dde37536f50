#pragma once
// An instance's calls into the host's component handler, made in the order asked and only from
// outside the host's calls into the plug-in and outside every lock of ours.
#include <memory>

#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace qen {

/// The calls an instance makes into its host (edit gestures and values, restarts, the program
/// list's change). A call is made at once on the main thread outside every host call and every
/// change that holds locks of ours; otherwise it is queued, in order with the calls before it,
/// and made at the next turn of the host's run loop while an editor drives the main loop, or by
/// the plug-in's own teller thread (CHostTellerThread) when none does: whichever thread the
/// host calls on and whether or not it calls again, it hears of it. The calls keep their handler
/// (referenced) until made. Any thread but the audio thread.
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

 private:
  class CQueue;
  std::shared_ptr<CQueue> queue;
};

}  // namespace qen
