#pragma once
// The main loop inside a host while editors are open: the first editor that attaches hands the
// process's main loop to the run loop of its host frame, the last one to go hands it back.
#include "pluginterfaces/gui/iplugview.h"

namespace qen {

class CMainLoop;
class CMainLoopDriver;

/// Held by an attached editor. While at least one lease lives, the process's main loop
/// (CMainLoop::getMain at the first lease) runs on a CHostMainLoopDriver over the run loop of the
/// first lease; later leases only count. The last lease to go hands the loop back to the driver
/// it had before, with the timers and posted work it still holds. Main thread only.
class CHostRunLoopLease {
 public:
  /// Takes a lease on runLoop (not null; referenced by the driver while it is in use).
  explicit CHostRunLoopLease(Steinberg::Linux::IRunLoop* runLoop);
  ~CHostRunLoopLease();
  CHostRunLoopLease(const CHostRunLoopLease&) = delete;
  CHostRunLoopLease& operator=(const CHostRunLoopLease&) = delete;

  /// Number of leases alive in the process.
  static int getCount() noexcept { return Count; }

 private:
  static int Count;
  // The loop handed to the host and the driver it had before (owned); set while Count is above
  // 0. Plain pointers: no static object of the module is built or destroyed out of rank.
  static CMainLoop* Loop;
  static CMainLoopDriver* Previous;
};

}  // namespace qen
