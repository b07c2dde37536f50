// Host values that found their parameters busy on the audio thread and wait in their slots:
// taken at the start of the next block, and where no block may follow (a stop, the end of a
// flush, a deactivation, a state saved while nothing processes), so that the host's last value
// before a stop is the instance's.
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioWrapper.h"

namespace qen {

void CAudioWrapper::applyParkedHostValues() noexcept {  // audio thread
  if (!audioEnv->handOffsWaiting.load(std::memory_order_relaxed)) return;
  const bool applied = !extParamList || extParamList->applyHandedOffValues();
  audioEnv->handOffsWaiting.store(!(applyHandedOffStatus() && applied), std::memory_order_relaxed);
}

void CAudioWrapper::settleParkedHostValues() {
  if (extParamList) extParamList->settleHandedOffValues();
  for (CStatusHandOff& entry : statusHandOffs) entry.slot.settle(*entry.param, applyStatusValue, *entry.param);
}

}  // namespace qen
