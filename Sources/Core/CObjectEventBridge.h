#pragma once
// Carrying events to the thread of an event bridge: the abstract bridge, and the object that
// runs posted events on that thread.
#include "Core/CErrorCode.h"
#include "Core/CObject.h"

namespace qen {

/// Posts copies of events to its thread. bridgeEvent copies the map at once and has the
/// handler's processBridgeEvent called with the copy later on that thread, never inside
/// bridgeEvent itself; posts run in the order they were made.
class CObjectEventBridge : public CCheckedObject {
 public:
  virtual ~CObjectEventBridge() = default;
  virtual CErrorCode bridgeEvent(const CEventParams& params) = 0;
};

/// The object that runs posted events on the bridge's thread: it finds the listener by full
/// name, checks its listener id and runs the named handler there.
class CObjectEventBridgeHandler : public CObject {
 public:
  virtual CErrorCode processBridgeEvent(CEventParams& params);
};

}  // namespace qen
