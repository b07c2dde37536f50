#pragma once
// A process's subscription to the changes of one parameter.
#include <cstdint>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamStorage.h"

namespace qen {

class CAudioEventList;
class CAudioParam;

/// One subscription, a record of the collector's pool. The parameter's collector hands every
/// matching event to eventList and sets *changedFlag.
struct CAudioParamSubscriber {
  /// True when a change reaches this subscriber: a layout change (group 9999) always; else its
  /// group must be groupFilter, or groupFilter -1, or group 0 of a single-group layout; and an
  /// element must match: elementFilter -1, or a single-element change starting at element 0,
  /// or elementFilter at or after the change's first element and, unless the change
  /// truncates, before its end.
  bool matches(const CAudioParamChangeData& change) const noexcept {
    if (change.group == CAudioParamStorage::NewLayoutGroup) return true;
    if (!(change.group == groupFilter || groupFilter == -1 || (change.storageInfo.isSingleGroup && change.group == 0)))
      return false;
    if (elementFilter == -1 || (change.storageInfo.isSingleElement && change.first == 0)) return true;
    return elementFilter >= change.first &&
           (change.isTruncating || std::int64_t(elementFilter) < std::int64_t(change.first) + change.count);
  }

  /// The parameter subscribed to.
  CAudioParam* param;
  /// The process's list of received events.
  CAudioEventList* eventList;
  /// The process's private copy of the values.
  CAudioParamStorage* storage;
  /// Set to true whenever an event is queued for the subscriber.
  bool* changedFlag;
  /// The group the process wants, -1 for any.
  std::int32_t groupFilter;
  /// The element the process wants, -1 for any.
  std::int32_t elementFilter;
  /// Links in the parameter's list; next also links free records in the pool.
  CAudioParamSubscriber* previous;
  CAudioParamSubscriber* next;
  /// The subscribing process's own list of its subscriptions.
  CAudioParamSubscriber* nextInProcess;
};

}  // namespace qen
