#pragma once
// The way by which changes of parameters exposed to the host reach the host.
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Implemented by the host wrapper. Called only after the parameter's lock was released.
class CAudioExtParamHostBridge : public CCheckedObject {
 public:
  virtual ~CAudioExtParamHostBridge() = default;
  /// The host parameter index now has the automation value value (0 .. 1).
  virtual void setAutomationValue(int index, double value) = 0;
};

}  // namespace qen
