#pragma once
// Calls into the host that must come on the interface's thread, from whichever thread the
// framework reports on.
#include <functional>
#include <memory>

namespace qen {

/// Runs work on the main loop's thread, the one the host calls the controller and the editor
/// on: at once when called there outside a host's call into the plug-in, otherwise posted to the
/// main loop, as the framework's other host notifications are, to run once no host call is open
/// on the main thread (inside a host without a run loop, posted work runs at the entry of the
/// host's next reading call into the controller). Inside a change that holds locks of ours (see
/// CHostCallDeferral) it runs once the change let them go. Work still posted when the caller is
/// destroyed is dropped. One per plug-in instance, destroyed on the main thread.
class CInterfaceThreadCaller {
 public:
  CInterfaceThreadCaller() : alive(std::make_shared<bool>(true)) {}
  CInterfaceThreadCaller(const CInterfaceThreadCaller&) = delete;
  CInterfaceThreadCaller& operator=(const CInterfaceThreadCaller&) = delete;

  /// Runs work now on the main thread outside a host's call, else hands it to the main thread
  /// (under a floating-point guard there). Calls from one thread run in the order made. Any
  /// thread.
  void call(std::function<void()> work);
  /// As call, for work that makes no call into the host itself (it queues what it tells): it also
  /// runs inside a host's call, at once on the main thread (after a change that holds locks of
  /// ours), else at the main loop's next turn or the host's next call there. Any thread.
  void callInsideHostCalls(std::function<void()> work);

 private:
  std::shared_ptr<bool> alive;
};

}  // namespace qen
