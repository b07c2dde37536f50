#pragma once
// Receiving side of the settings stores' updates.
#include "Core/COwnedUpdateListener.h"

namespace qen {

/// Base of every listener attached to a settings store (CAppData) under one key: attach with
/// setUpdateNotifier(store, &key); every write of that key then calls onUpdate on the writing
/// thread. The owner detaches it in its releaseListeners.
template <class T>
class CAppDataListener : public COwnedUpdateListener<T> {
 public:
  explicit CAppDataListener(T* owner) noexcept : COwnedUpdateListener<T>(owner) {}
};

}  // namespace qen
