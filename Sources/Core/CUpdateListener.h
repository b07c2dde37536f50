#pragma once
// Receiving side of CUpdateNotifier.
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CSyncObject.h"
#include "Core/CUpdateData.h"

namespace qen {

class CUpdateNotifier;

/// Base of every update receiver; attached to at most one notifier under one filter.
/// Thread-safe: a listener may be pointed elsewhere or destroyed while its notifier sends or
/// dies on another thread.
///
/// A concrete listener detaches (setUpdateNotifier(nullptr, nullptr)) before its own parts are
/// destroyed: in its destructor, or through its owner's releaseListeners. The base destructor
/// detaches too, but by then the derived parts are gone and an update in flight could reach them.
class CUpdateListener : public CCheckedObject {
 public:
  /// No notifier, filter 0.
  CUpdateListener() noexcept = default;
  /// Detaches from the notifier (see setUpdateNotifier(nullptr, nullptr)).
  virtual ~CUpdateListener();
  CUpdateListener(CUpdateListener const&) = delete;
  CUpdateListener& operator=(CUpdateListener const&) = delete;

  /// The reaction to an update; runs on the sending thread while the notifier delivers (its
  /// updates never overlap). It may attach, detach or destroy listeners, itself included.
  virtual void onUpdate(CUpdateData const* data) = 0;
  /// Whether onUpdate(data) would do anything; a listener answering false is passed over
  /// without a call. Asked while the notifier's tables are locked: it reads only the update and
  /// what the listener fixed before it attached.
  virtual bool wantsUpdate(CUpdateData const*) const { return true; }

  /// Detaches from the current notifier, then attaches to notifier (null: none) under the
  /// filter its getFilter(key) gives. A notifier that is not alive is not attached and not
  /// remembered. On return no call of onUpdate is running on another thread and none starts
  /// from the old notifier; a notifier that is dying right now is waited for.
  void setUpdateNotifier(CUpdateNotifier* notifier, void const* key);

  /// The notifier this listener is attached to; null when none or when it has died.
  CUpdateNotifier* getUpdateNotifier() const;
  /// The filter of the last attachment (0 initially).
  long getUpdateFilter() const;

 private:
  friend class CUpdateNotifier;

  /// Called by a dying notifier that has this listener in its tables: forget it.
  void detachNotifier(CUpdateNotifier const* dying);
  /// Leaves the current notifier and waits until no other thread is inside onUpdate.
  void leaveNotifier();

  mutable CSyncObject sync;
  // Invariant: notifier is not null exactly while this listener is in that notifier's tables.
  CUpdateNotifier* notifier = nullptr;
  long filter = 0;
};

}  // namespace qen
