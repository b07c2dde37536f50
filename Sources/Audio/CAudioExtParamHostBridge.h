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
  /// True when the host is told the changes the calling thread makes as edits and sends each
  /// value it is told back to the processing side in a later block (a VST3 host passes the
  /// controller's edits on to the processor). Called under the parameter's lock.
  virtual bool isEchoedByHost() const noexcept { return false; }
};

}  // namespace qen
