#pragma once
// The scoped lock of one parameter. Nested scopes join the outermost one, which alone holds the
// parameter's mutex and, after releasing it, delivers the host-automation changes queued meanwhile.
#include <cstdint>

#include "Core/CArray.h"

namespace qen {

class CAudioExtParamHostBridge;
class CAudioParam;
class CAudioParamStorage;

/// A lock scope on a parameter: a root scope locks the parameter's recursive mutex; a joined
/// scope relies on the root scope of its chain, which its caller holds. Lives on one thread.
class CAudioParamSync {
 public:
  /// A host update queued during a scope.
  struct CAutomationItem {
    CAudioExtParamHostBridge* bridge;
    std::int32_t index;
    double value;
  };

  /// Bound to nothing.
  CAudioParamSync() noexcept = default;
  /// Bound to param; see assign.
  CAudioParamSync(CAudioParam* param, CAudioParamSync* outerSync) noexcept { assign(param, outerSync); }
  /// A root scope unlocks its parameter, then delivers the queued host updates in the order
  /// queued; a joined scope delivers nothing.
  ~CAudioParamSync();
  CAudioParamSync(const CAudioParamSync&) = delete;
  CAudioParamSync& operator=(const CAudioParamSync&) = delete;

  /// Binds an unbound scope to param. With outerSync, joins that scope's chain and locks
  /// nothing; without, locks param's mutex (when param is given) and is a root.
  void assign(CAudioParam* param, CAudioParamSync* outerSync) noexcept;
  /// Binds an unbound scope to param as a root when param's mutex can be had without waiting;
  /// false leaves the scope unbound. For a thread that must not wait for another.
  bool tryAssign(CAudioParam* param) noexcept;

  /// The bound parameter's current values; only for a bound scope.
  CAudioParamStorage& getStorage() const noexcept;
  /// The bound parameter, or null.
  CAudioParam* getParam() const noexcept { return param; }
  /// The root scope of the chain: this scope or the one it joined.
  CAudioParamSync* getRoot() noexcept { return outer ? outer : this; }
  /// True for a root scope.
  bool isRoot() const noexcept { return outer == nullptr; }

  /// Queues a host update on the root scope, replacing the value of a queued update for the
  /// same bridge and index (searched from the last).
  void addAutomationItem(CAudioExtParamHostBridge* bridge, int index, double value);
  /// Moves the updates queued on this root scope to root's chain (merged as addAutomationItem
  /// merges), which then delivers them when it ends.
  void passAutomationItems(CAudioParamSync& root);
  /// Marks a root scope of a thread that must not wait and holds no hold of the collector's
  /// deliveries, since its change was found to be heard by nobody (CAudioParam::isChangeUnheard):
  /// a listener that attaches meanwhile is told only if the hold can be had without waiting.
  void setWithoutDeliveries() noexcept { withoutDeliveries = true; }
  /// Whether the chain's root scope was so marked.
  bool isWithoutDeliveries() noexcept { return getRoot()->withoutDeliveries; }
  /// The updates queued on this scope, in order.
  const CArray<CAutomationItem, 32>& getAutomationItems() const noexcept { return automationItems; }

 private:
  CAudioParam* param = nullptr;
  CAudioParamSync* outer = nullptr;
  bool locked = false;
  bool withoutDeliveries = false;
  CArray<CAutomationItem, 32> automationItems;
};

}  // namespace qen
