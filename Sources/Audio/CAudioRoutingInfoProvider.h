#pragma once
// What the master parameter registry asks of the host wrapper after it applied a full preset or
// reset everything: the wrapper's current routing, written into the routing parameters.
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

class CAudioEventList;
class CAudioParamUndoData;

/// Writes the current routing into the routing parameters. Implemented by the host wrapper,
/// which sets itself on the master registry once during its initialisation.
class CAudioRoutingInfoProvider : public CCheckedObject {
 public:
  virtual ~CAudioRoutingInfoProvider() = default;

  /// Sets the routing parameters, recording into undo (may be null) and queuing their events
  /// into events (null: the collector's queue), the record and list of the registry's step.
  /// Called with the registry's parameter-map lock held.
  virtual void acquireRoutingInfo(CAudioParamUndoData* undo, CAudioEventList* events) = 0;
};

}  // namespace qen
