#pragma once
// The number of the module's objects that a host holds: effects (component and controller in
// one), editor views and the plug-in factory.
#include <atomic>

namespace qen {

/// Counts towards the host-held objects while it lives; each such class has one as a member.
/// Many hosts exit while they still hold the plug-in (a static object of theirs may even release
/// it after the module's static objects have ended, or their audio thread may still be calling
/// process): the module's static teardown asks anyAlive and then leaves what those objects stand
/// on (the block pools, the application, the shared tree) in place, so a late release is safe.
/// Any thread.
class CHostHeldCount {
 public:
  CHostHeldCount() noexcept { Count.fetch_add(1, std::memory_order_relaxed); }
  CHostHeldCount(const CHostHeldCount&) noexcept : CHostHeldCount() {}
  CHostHeldCount& operator=(const CHostHeldCount&) noexcept { return *this; }
  ~CHostHeldCount() { Count.fetch_sub(1, std::memory_order_acq_rel); }

  /// True while any host-held object lives.
  static bool anyAlive() noexcept { return Count.load(std::memory_order_acquire) > 0; }

 private:
  // Constant-initialised and trivially destructible: valid through the whole static teardown.
  static std::atomic<int> Count;
};

}  // namespace qen
