#pragma once
// Opened at each host call into the controller and the component, next to the floating-point
// guard.
#include "Platform/CHostTellerThread.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopLease.h"

namespace qen {

/// Marks a call of the host into the plug-in (see CMainLoop::CHostCall): the host may hold a lock
/// of its own across it, reading calls too, so nothing calls the host back before it returns.
/// While no host run loop drives the main loop (no editor open), the thread the host calls the
/// controller on is the main thread, whichever thread loaded the module, and the work posted to
/// the main loop runs before the call goes on (timers wait for a run loop); what that work tells
/// the host waits for the call's end like everything else. Inside a telling of the plug-in's
/// own thread (the host reading the values again) nothing more.
class CControllerEntry {
 public:
  CControllerEntry() {
    if (isCatchingUp) CMainLoop::getMain().runPostedWorkOnMainThread();
  }
  CControllerEntry(const CControllerEntry&) = delete;
  CControllerEntry& operator=(const CControllerEntry&) = delete;

 private:
  // Before the call is marked, which counts only on the main thread.
  static bool adoptMainThread() {
    if (CMainLoopLease::getCount() != 0 || CHostTellerThread::isTellerThread()) return false;
    CMainLoop::getMain().adoptMainThread();
    return true;
  }

  const bool isCatchingUp = adoptMainThread();
  // Opened before the posted work runs, which then finds the host's call open.
  CMainLoop::CHostCall call;
};

/// The entry of a host call that sets something (a value, a state): the same as a reading call's.
using CHostCallEntry = CControllerEntry;

}  // namespace qen
