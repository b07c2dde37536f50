#pragma once
// Carrying events to the thread of an event bridge: the abstract bridge, and the object that
// runs posted events on that thread.
#include "Core/CErrorCode.h"
#include "Core/CObject.h"

namespace qen {

class CLifeToken;

/// Posts copies of events to its thread. bridgeEvent copies the map at once and has the
/// handler's processBridgeEvent called with the copy later on that thread, never inside
/// bridgeEvent itself; posts run in the order they were made.
class CObjectEventBridge : public CCheckedObject {
 public:
  virtual ~CObjectEventBridge() = default;
  virtual CErrorCode bridgeEvent(const CEventParams& params) = 0;
  /// Posts a call of a handler that takes no parameters: later, on the bridge's thread, it runs
  /// on the object the token names while the token is not cleared and the object still has
  /// listenerId; posts of both kinds run in the order they were made. Nothing is copied, so a bridge can do it
  /// without the heap. False when the bridge cannot take the call (here: never can); the
  /// caller then posts the event with bridgeEvent. Any thread.
  virtual bool bridgeCall(CLifeToken* listener, int listenerId, const CEventHandler& handler) {
    (void)listener;
    (void)listenerId;
    (void)handler;
    return false;
  }
};

/// The object that runs posted events on the bridge's thread: it finds the listener by full
/// name, checks its listener id and runs the named handler there.
class CObjectEventBridgeHandler : public CObject {
 public:
  virtual CErrorCode processBridgeEvent(CEventParams& params);
};

}  // namespace qen
