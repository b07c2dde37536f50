/*
 * Creates the object with its own event bridge installed as the object's bridge, and disables that
 * bridge before its listeners are released.
 */
#include "UI/CStdEventBridge.h"

namespace qen {

CObject* CStdEventBridge::create() {
  auto* object = new CStdEventBridge;
  object->bridge = new CUIEventBridge(object);
  object->setOwnEventBridge(object->bridge.get());
  return object;
}

void CStdEventBridge::registerHandlers(CObjectHandlers& handlers) { CObject::registerHandlers(handlers); }

void CStdEventBridge::releaseListeners() {
  bridge->disableBridge();
  CObject::releaseListeners();
}

}  // namespace qen
