// Values handed from the processing thread to parameters without waiting.
#include "Audio/CAudioParamHandOff.h"

#include <cmath>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"

namespace qen {

namespace {

// Takes the collector's deliveries for a change of the parameter sync holds, unless nobody would
// hear it (sync is then marked so): true when the change may be applied. // audio thread
bool holdDeliveriesFor(CAudioParamSync& sync, CAudioParamCollector* collector, const CUpdateListener* sender) noexcept {
  // The plain road of an unheard change: the hold's two trylocks cost more than the change.
  if (sync.getParam()->isChangeUnheard(sender)) {
    sync.setWithoutDeliveries();
    return true;
  }
  return collector->tryHoldDeliveries();
}

}  // namespace

bool CAudioParamHandOff::hand(double value, CAudioParam* param, CAudioParamCollector* collector,
                              const CUpdateListener* sender, Apply applyValue, void* context) noexcept {  // audio thread
  if (param && collector) {
    CAudioParamSync sync;
    if (sync.tryAssign(param)) {
      if (holdDeliveriesFor(sync, collector, sender)) {
        // Only this thread fills the slot, and a drop meanwhile empties it as well: the value
        // need not pass through it.
        waiting.store(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
        applyValue(context, value, sync);
        if (!sync.isWithoutDeliveries()) collector->releaseDeliveries();
        return true;
      }
      // Parked before the parameter is let go: a change another thread makes once it has the
      // parameter is newer, and finds the value waiting to be dropped.
      waiting.store(value, std::memory_order_relaxed);
      return false;
    }
  }
  waiting.store(value, std::memory_order_relaxed);
  return false;
}

bool CAudioParamHandOff::apply(CAudioParam* param, CAudioParamCollector* collector, const CUpdateListener* sender,
                               Apply applyValue, void* context) noexcept {  // audio thread
  if (std::isnan(waiting.load(std::memory_order_relaxed))) return true;
  if (!param || !collector) return false;
  CAudioParamSync sync;
  // The change is announced through the collector while the parameter is held, so both are
  // taken before the value leaves its slot.
  if (!sync.tryAssign(param)) return false;
  if (!holdDeliveriesFor(sync, collector, sender)) return false;
  const double value = waiting.exchange(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
  if (!std::isnan(value)) applyValue(context, value, sync);
  if (!sync.isWithoutDeliveries()) collector->releaseDeliveries();
  return true;
}

bool CAudioParamHandOff::settle(CAudioParam* param, Apply applyValue, void* context) {
  if (!param || !isWaiting()) return false;
  CAudioParamSync sync(param, nullptr);
  // While this thread holds the parameter, the audio thread finds it taken and puts a newer
  // value into the slot: whatever is taken here is the newest at this moment.
  const double value = waiting.exchange(std::numeric_limits<double>::quiet_NaN(), std::memory_order_relaxed);
  if (std::isnan(value)) return false;
  applyValue(context, value, sync);
  return true;
}

}  // namespace qen
