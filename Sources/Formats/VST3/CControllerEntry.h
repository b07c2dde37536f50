#pragma once
// Opened at each host call into the controller, next to the floating-point guard.
#include "Platform/CMainLoop.h"

namespace qen {

/// On the main thread, runs the work posted to the main loop before the call goes on, so what
/// other threads post reaches the host while no run loop of the host drives the loop (timers
/// wait for one). Elsewhere, and inside posted work, it does nothing.
class CControllerEntry {
 public:
  CControllerEntry() { CMainLoop::getMain().runPostedWorkOnMainThread(); }
  CControllerEntry(const CControllerEntry&) = delete;
  CControllerEntry& operator=(const CControllerEntry&) = delete;
};

}  // namespace qen
