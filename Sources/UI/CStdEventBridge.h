#pragma once
// The object that provides the interface's event bridge (tag "ui:ui-event-bridge"): every
// object below it posts its bridged events through it, to run on the thread that created it.
#include "Core/CObjectEventBridge.h"
#include "Core/CPtrKeeper.h"
#include "UI/CUIEventBridge.h"

namespace qen {

class CStdEventBridge : public CObjectEventBridgeHandler {
 public:
  /// A new bridge object with its own CUIEventBridge, delivering on the calling thread.
  static CObject* create();
  /// CObject's handlers; the class adds none.
  static void registerHandlers(CObjectHandlers& handlers);

  /// Disables the bridge (posts not yet run are dropped), then gives up the subscriptions.
  void releaseListeners() override;

  /// The bridge this object provides (owned by it).
  CUIEventBridge* getBridge() const noexcept { return bridge.get(); }

 private:
  CPtrKeeper<CUIEventBridge*> bridge;
};

}  // namespace qen
