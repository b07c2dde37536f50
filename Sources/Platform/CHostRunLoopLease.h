#pragma once
// The main loop of a VST3 editor: the lease of the process's main loop that hands it to the run
// loop of the host's editor frame.
#include "Platform/CMainLoopLease.h"
#include "pluginterfaces/gui/iplugview.h"

namespace qen {

/// Held by an attached VST3 editor: a CMainLoopLease whose first lease runs the main loop on a
/// CHostMainLoopDriver over runLoop. Main thread only.
class CHostRunLoopLease : public CMainLoopLease {
 public:
  /// Takes a lease on runLoop (not null; referenced by the driver while it is in use).
  explicit CHostRunLoopLease(Steinberg::Linux::IRunLoop* runLoop);
};

}  // namespace qen
