// Values handed from the processing thread to parameters without waiting.
#include "Audio/CAudioParamHandOff.h"

#include <cmath>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"

namespace qen {

bool CAudioParamHandOff::hand(double value, CAudioParam* param, CAudioParamCollector* collector, Apply applyValue,
                              void* context) noexcept {  // audio thread
  if (param && collector) {
    CAudioParamSync sync;
    if (sync.tryAssign(param) && collector->tryHoldDeliveries()) {
      // Only this thread fills the slot, and a drop meanwhile empties it as well: the value
      // need not pass through it.
      waiting.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
      applyValue(context, value, sync);
      collector->releaseDeliveries();
      return true;
    }
  }
  waiting.store(value, std::memory_order_relaxed);
  return false;
}

bool CAudioParamHandOff::apply(CAudioParam* param, CAudioParamCollector* collector, Apply applyValue,
                               void* context) noexcept {  // audio thread
  if (std::isnan(waiting.load(std::memory_order_relaxed))) return true;
  if (!param || !collector) return false;
  CAudioParamSync sync;
  // The change is announced through the collector while the parameter is held, so both are
  // taken before the value leaves its slot.
  if (!sync.tryAssign(param)) return false;
  if (!collector->tryHoldDeliveries()) return false;
  const double value = waiting.exchange(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
  if (!std::isnan(value)) applyValue(context, value, sync);
  collector->releaseDeliveries();
  return true;
}

}  // namespace qen
