#pragma once
// The main loop inside a host while editors are open: the first editor that opens hands the
// process's main loop to a driver of its host (a VST3 run loop, a host's idle calls), the last
// one to go hands it back.
#include <functional>
#include <memory>

namespace qen {

class CMainLoop;
class CMainLoopDriver;

/// Held by an open editor. While at least one lease lives, the process's main loop
/// (CMainLoop::getMain at the first lease) runs on the driver the first lease made; later leases
/// only count, whatever host face took them. The last lease to go hands the loop back to the
/// driver it had before, with the timers and posted work it still holds. Main thread only.
class CMainLoopLease {
 public:
  /// Makes the driver of the first lease; called only when no lease lives.
  using DriverMaker = std::function<std::unique_ptr<CMainLoopDriver>()>;

  /// Takes a lease; the first one hands the main loop to the driver makeDriver makes.
  explicit CMainLoopLease(const DriverMaker& makeDriver);
  ~CMainLoopLease();
  CMainLoopLease(const CMainLoopLease&) = delete;
  CMainLoopLease& operator=(const CMainLoopLease&) = delete;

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
