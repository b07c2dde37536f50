#pragma once
// The listener that the readers of a shared-bank item attach to its settings store.
#include "Core/CAppDataListener.h"
#include "Core/CObject.h"

namespace qen {

/// Hears writes of one shared-bank item and has its owner (an object with the event
/// "shared-banks-update") reload the item through the owner's event bridge: on the owner's
/// thread, after the write has returned. The written data is not looked at.
template <class T>
class CSharedBanksListener : public CAppDataListener<T> {
 public:
  explicit CSharedBanksListener(T* owner) noexcept : CAppDataListener<T>(owner) {}
  /// Detaches from the store while the listener is whole.
  ~CSharedBanksListener() override { this->setUpdateNotifier(nullptr, nullptr); }
  /// Any thread: posts "shared-banks-update" to the owner.
  void onUpdate(const CUpdateData*) override {
    CEventParams params;
    this->owner->runEventBridged(CString::EmptyString, "shared-banks-update", params);
  }
};

}  // namespace qen
