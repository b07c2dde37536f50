#pragma once
// Update listener that forwards to the object owning it.
#include "Core/CUpdateListener.h"

namespace qen {

/// A CUpdateListener that keeps a pointer to its owner (not owned); concrete listeners
/// implement onUpdate by calling the owner. The owner detaches the listener in its
/// releaseListeners, before the owner's parts are destroyed.
template <class T>
class COwnedUpdateListener : public CUpdateListener {
 public:
  explicit COwnedUpdateListener(T* owner) noexcept : owner(owner) {}

 protected:
  T* owner;
};

}  // namespace qen
