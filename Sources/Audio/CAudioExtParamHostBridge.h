#pragma once
// The way by which changes of parameters exposed to the host reach the host.
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Implemented by the host wrapper.
class CAudioExtParamHostBridge : public CCheckedObject {
 public:
  virtual ~CAudioExtParamHostBridge() = default;
  /// The host parameter index now has the automation value value (0 .. 1). Called only after
  /// the parameter's lock was released, so a newer change may already have replaced value.
  virtual void setAutomationValue(int index, double value) = 0;
  /// The value the host reads back for parameter index is value from now on. Called under the
  /// parameter's lock with every value the parameter takes, the host's own included, so that
  /// the copies follow the parameter in its order; any thread, the audio thread too: no lock,
  /// no heap call.
  virtual void storeAutomationValue(int /*index*/, double /*value*/) noexcept {}
};

}  // namespace qen
