#pragma once
// Opened at each host call into the controller and the component, next to the floating-point
// guard.
#include <pthread.h>

#include <cstdint>

#include "Platform/CHostTellerThread.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainLoopLease.h"

namespace qen {

/// Marks a host call into the plug-in that reads (a value, a text, a parameter's description, a
/// state saved): the host may hold a lock of its own across it, so nothing calls the host back
/// on this thread before it returns. A host may read from any of its threads at once (a control
/// surface's, a display's, its processing thread after a block): a reading call never makes its
/// thread the main thread. On the main thread, while no host run loop drives the main loop, the
/// work posted to it runs before the call goes on, as at a setting call (CHostCallEntry).
class CControllerEntry {
 public:
  CControllerEntry() noexcept {
    if (isCatchingUp) CMainLoop::getMain().runPostedWorkOnMainThread();
  }
  CControllerEntry(const CControllerEntry&) = delete;
  CControllerEntry& operator=(const CControllerEntry&) = delete;

 private:
  static bool isCatchingUpHere() noexcept {
    return CMainLoopLease::getCount() == 0 && !CHostTellerThread::isTellerThread() && CMainLoop::getMain().isMainThread();
  }

  const bool isCatchingUp = isCatchingUpHere();
  // Opened before the posted work runs, which then finds the host's call open.
  CMainLoop::CHostCall call;
};

/// Marks a host call into the plug-in that sets something (a value, a state, the handler) the
/// way CControllerEntry does, after taking the main thread: while no host run loop drives the
/// main loop (no editor open), the thread the host sets on is the main thread, whichever thread
/// loaded the module, unless it is the instance's processing thread or the thread that has the
/// loop is inside a call or pumping. Inside a telling of the plug-in's own thread (the host
/// reading the values again) it takes nothing.
class CHostCallEntry {
 public:
  /// processingThread: the pthread_t of the thread that ran the instance's last block, 0 before
  /// any.
  explicit CHostCallEntry(std::uintptr_t processingThread) noexcept : adoption(processingThread) {}
  CHostCallEntry(const CHostCallEntry&) = delete;
  CHostCallEntry& operator=(const CHostCallEntry&) = delete;

 private:
  struct CAdoption {
    explicit CAdoption(std::uintptr_t processingThread) noexcept {
      if (CMainLoopLease::getCount() != 0 || CHostTellerThread::isTellerThread()) return;
      if (processingThread == static_cast<std::uintptr_t>(pthread_self())) return;
      CMainLoop::getMain().adoptMainThread();
    }
  };

  // Before the entry, which then catches up on the main thread it may have taken.
  CAdoption adoption;
  CControllerEntry entry;
};

}  // namespace qen
