#pragma once
// The interface's event bridge: posted events wait, as numbered copies of their parameter
// maps, in a table of all bridges, and run on the main thread through the main loop.
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CPtrKeeper.h"
#include "Core/CSyncObject.h"

namespace qen {

class CUIEventBridge : public CObjectEventBridge {
 public:
  /// The kept copies of one bridge's posted maps, by number.
  using CParamsTable = CMap<int, CPtrKeeper<CEventParams*>>;

  /// A bridge whose posts run handler->processBridgeEvent (handler not owned); registered in
  /// BridgeParams, so it takes posts from now on.
  explicit CUIEventBridge(CObjectEventBridgeHandler* handler);
  /// Disables the bridge: what it still holds is dropped.
  ~CUIEventBridge() override;

  /// Copies params and posts the copy to the main loop; a disabled bridge drops the copy.
  /// Never runs the event itself; posts run in the order they were made. Any thread; always 0.
  CErrorCode bridgeEvent(const CEventParams& params) override;
  /// Runs the post numbered number of bridge, when the bridge still holds it, through its
  /// handler's processBridgeEvent; returns that result. Main thread.
  static CErrorCode handleEvent(CUIEventBridge* bridge, int number);
  /// Leaves BridgeParams and frees the maps still held; posts on their way then find nothing.
  /// Any thread; doing it twice is harmless.
  void disableBridge();

  /// Guards BridgeParams and NextParamsIndex.
  static CSyncObject ParamsSync;
  /// The registered bridges and the posts each still holds.
  static CMap<CUIEventBridge*, CParamsTable> BridgeParams;
  /// Number of the next post, unique across bridges: 1 at load, one more per post of any
  /// bridge, wrapping as a 32-bit integer.
  static int NextParamsIndex;

 private:
  CObjectEventBridgeHandler* const handler;
};

}  // namespace qen
