#include "Core/CUpdateListener.h"

#include <thread>

#include "Core/CUpdateNotifier.h"

namespace qen {

CUpdateListener::~CUpdateListener() { leaveNotifier(); }

void CUpdateListener::leaveNotifier() {
  for (;;) {
    {
      CSyncKeeper keep(sync);
      if (!notifier) break;
      CSyncKeeper bucket(CUpdateNotifier::bucketSync(notifier));
      if (CUpdateNotifier::isAlive(notifier)) {
        notifier->detachListener(this, filter);
        notifier = nullptr;
        break;
      }
    }
    // The notifier is dying: it has left the registry and will call detachNotifier on this
    // listener. Until then it still holds this listener's address, so this listener must
    // neither go away nor attach elsewhere; let the notifier through and look again.
    std::this_thread::yield();
  }
  // No new call can reach this listener now; let calls still running on other threads end.
  CUpdateNotifier::waitForDeliveries(this);
}

void CUpdateListener::setUpdateNotifier(CUpdateNotifier* newNotifier, void const* key) {
  for (;;) {
    leaveNotifier();
    if (!newNotifier) return;
    CSyncKeeper keep(sync);
    // Another thread pointed this listener elsewhere meanwhile: leave that notifier too.
    if (notifier) continue;
    CSyncKeeper bucket(CUpdateNotifier::bucketSync(newNotifier));
    // A notifier that is not alive is not remembered either: its address may be reused by a
    // new notifier, which this listener must never mistake for its own.
    if (CUpdateNotifier::isAlive(newNotifier)) {
      filter = newNotifier->getFilter(key);
      newNotifier->attachListener(this, filter);
      notifier = newNotifier;
    }
    return;
  }
}

void CUpdateListener::detachNotifier(CUpdateNotifier const* dying) {
  CSyncKeeper keep(sync);
  if (notifier == dying) notifier = nullptr;
}

CUpdateNotifier* CUpdateListener::getUpdateNotifier() const {
  CSyncKeeper keep(sync);
  return notifier;
}

long CUpdateListener::getUpdateFilter() const {
  CSyncKeeper keep(sync);
  return filter;
}

}  // namespace qen
