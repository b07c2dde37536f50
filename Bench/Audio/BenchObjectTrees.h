#pragma once
// The object trees of the audio benchmarks: creators registered with CObject's handlers, a
// fresh shared tree, and the release of both trees and every creator afterwards.
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"

namespace qen::bench {

/// Registers create for tag with CObject's attribute and event handlers.
inline void addCreator(const char* tag, CObject* (*create)()) {
  auto* handlers = new CObjectHandlers;
  CObject::registerHandlers(*handlers);
  CObject::Creators[CString(tag)] = CObjectCreator{create, handlers};
}

/// A new, empty shared tree; returns its root.
inline CObject* makeSharedTree() {
  CObject* shared = new CObject;
  shared->initRoot(nullptr);
  CObject::SharedObject.reset(shared);
  return shared;
}

/// A new instance root with a notify server of its own.
inline CObject* makeInstanceRoot() {
  CObject* root = new CObject;
  root->initRoot(new CNotifyServer);
  return root;
}

/// Releases the instance root, the shared tree and every registered creator.
inline void releaseTrees(CObject* root) {
  root->release();
  CObject::SharedObject.reset();
  for (auto it = CObject::Creators.begin(); it != CObject::Creators.end(); ++it) delete it.value().handlers;
  CObject::Creators.clear();
}

}  // namespace qen::bench
