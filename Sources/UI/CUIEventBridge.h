#pragma once
// The interface's event bridge: posted events wait, as numbered copies of their parameter
// maps, in a table of all bridges, and run on the main thread through the main loop.
#include "Core/CErrorCode.h"
#include "Core/CHostHeldCount.h"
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
  /// Keeps the call in one of the bridge's own slots and posts it to the main loop like an
  /// event, numbered with them; a disabled bridge drops it. False when every slot is taken.
  /// Takes no memory once the main loop's queue has grown to the rate of posts. Any thread.
  bool bridgeCall(CLifeToken* listener, int listenerId, const CEventHandler& handler) override;
  /// Runs the post numbered number of bridge, when the bridge still holds it: an event through
  /// its handler's processBridgeEvent, a call on its listener when that still lives with the
  /// listener id it was posted for; returns that result. Main thread.
  static CErrorCode handleEvent(CUIEventBridge* bridge, int number);
  /// Leaves BridgeParams and frees the maps still held; posts on their way then find nothing.
  /// Any thread; doing it twice is harmless.
  void disableBridge();

  /// Guards BridgeParams and NextParamsIndex.
  static CStaticKeptWhileHostHeld<CSyncObject> ParamsSync;
  /// The registered bridges and the posts each still holds.
  static CStaticKeptWhileHostHeld<CMap<CUIEventBridge*, CParamsTable>> BridgeParams;
  /// Number of the next post, unique across bridges: 1 at load, one more per post of any
  /// bridge, wrapping as a 32-bit integer.
  static int NextParamsIndex;

 private:
  /// A posted call waiting in its slot; number 0 marks a free slot.
  struct CPostedCall {
    int number = 0;
    CLifeToken* listener = nullptr;  // one reference, held while the call waits
    int listenerId = -1;
    CEventHandler handler;
  };
  /// Calls that can wait at once; beyond them calls go as events.
  static constexpr int CallSlots = 32;

  /// The next post number. Under ParamsSync.
  static int drawNumber() noexcept;
  /// Has the main loop run the post numbered number of this bridge. Under ParamsSync.
  void postNumber(int number);
  /// Runs a posted call taken from its slot and lets go of its token.
  CErrorCode runCall(CPostedCall& call);

  CObjectEventBridgeHandler* const handler;
  CPostedCall calls[CallSlots];  // guarded by ParamsSync
};

}  // namespace qen
