#pragma once
// Opened at each host call into the controller and the component, next to the floating-point
// guard.
#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopLease.h"

namespace qen {

/// On the main thread while no host run loop drives the main loop (no editor open), runs the
/// work posted to the main loop before the call goes on, so what other threads post reaches the
/// host all the same (timers wait for a run loop). Elsewhere, inside posted work and while an
/// editor's run loop turns (which runs it outside the host's calls), it does nothing.
class CControllerEntry {
 public:
  CControllerEntry() {
    CMainLoop& loop = CMainLoop::getMain();
    if (loop.isMainThread() && CMainLoopLease::getCount() == 0) loop.runPostedWorkOnMainThread();
  }
  CControllerEntry(const CControllerEntry&) = delete;
  CControllerEntry& operator=(const CControllerEntry&) = delete;
};

/// Opened at each host call that sets something (a value, a state, the buses, an activation):
/// the host may hold a lock of its own across it, so nothing calls the host back before it
/// returns (see CMainLoop::CHostCall); posted work that does not call the host runs as at any
/// entry.
class CHostCallEntry {
 public:
  CHostCallEntry() = default;
  CHostCallEntry(const CHostCallEntry&) = delete;
  CHostCallEntry& operator=(const CHostCallEntry&) = delete;

 private:
  // Opened first: the posted work the entry runs already finds the host's call open.
  CMainLoop::CHostCall call;
  CControllerEntry entry;
};

}  // namespace qen
