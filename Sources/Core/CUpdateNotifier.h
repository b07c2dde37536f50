#pragma once
// Direct, filtered fan-out of updates between long-lived components (settings stores,
// parameter registry and collectors and their listeners). Notifiers and listeners live and die
// independently on different threads; every live notifier is entered in a process-wide
// registry, and a listener touches its notifier only after finding it there.
#include <pthread.h>

#include <atomic>

#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CSyncObject.h"
#include "Core/CUpdateData.h"

namespace qen {

class CUpdateListener;

/// Base of every update source: keeps, per filter value, the set of attached listeners and
/// calls them synchronously on the sending thread, one update at a time. Thread-safe.
///
/// A derived class whose getFilter or sending relies on its own members calls
/// retireNotifier() first in its destructor, so that no listener reaches its half-destroyed
/// parts; the base destructor does it otherwise. A notifier is never destroyed from inside one
/// of its own deliveries.
class CUpdateNotifier : public CCheckedObject {
 public:
  /// Number of buckets (each with its own lock) of the registry of live notifiers.
  static constexpr int BucketCount = 64;

  /// Creates the locks and empty tables and enters the notifier in the registry.
  CUpdateNotifier();
  /// The same with locks whose waiters wait as waiters says: polled for a notifier whose
  /// deliveries the audio thread holds (see tryHoldDeliveries).
  explicit CUpdateNotifier(CSyncObject::Waiters waiters);
  /// Retires the notifier (see retireNotifier) and frees its tables.
  virtual ~CUpdateNotifier();
  CUpdateNotifier(CUpdateNotifier const&) = delete;
  CUpdateNotifier& operator=(CUpdateNotifier const&) = delete;

  /// The filter under which a listener attaching with this key is entered; the base takes
  /// the key's address itself as the number. Called with the listener's and a registry lock held.
  virtual long getFilter(void const* key);

  /// Calls onUpdate(data) of every listener attached under data's filter (0 for null data),
  /// in ascending order of listener address, on this thread; updates of one notifier are
  /// delivered one at a time. Listeners attached or detached meanwhile are respected: a
  /// detached listener is not called any more, and none is called twice.
  void sendUpdate(CUpdateData const* data);
  /// Takes the delivery lock and the tables' lock when no other thread holds either, without
  /// waiting; true when taken. A sender that must not wait (the audio thread) sends only while
  /// it holds them, then calls releaseDeliveries. While held, sendUpdate on the holding thread
  /// takes no lock at all: it calls the listeners with the tables kept locked, so a listener
  /// detaching on another thread waits for the hold to end rather than for a delivery record.
  /// Its listeners must then take no lock that such a thread may hold (the audio thread's take
  /// none). Holds nest on one thread. Made with polled waiters, the notifier lets such a hold go
  /// without waking a thread that waits for it meanwhile.
  bool tryHoldDeliveries() noexcept;
  /// Ends a hold taken by tryHoldDeliveries.
  void releaseDeliveries() noexcept;

  /// Number of listeners attached under filter (0 when the filter has no set).
  int getListenerCount(long filter) const;
  /// Number of filters that have listeners.
  int getFilterCount() const;

  /// Registry bucket of a notifier at that address:
  /// ((a >> 4) ^ (a >> 12) ^ (a >> 20) ^ (a >> 28)) & 63.
  static int bucketOf(void const* address) noexcept;

 protected:
  /// Leaves the registry, empties the tables, tells every listener that was attached to forget
  /// this notifier, and waits for a delivery running on another thread to end (it calls nobody
  /// further). Afterwards no listener reaches this notifier and updates sent later reach
  /// nobody. Idempotent.
  void retireNotifier();
  /// Told, with the tables locked, after a listener attached under filter or detached from
  /// it: the number of listeners it now has, and the one listener when that number is 1 (else
  /// null). Lets a derived notifier keep, outside the tables, what a sender may read without
  /// locking them. Must take no lock; the base does nothing.
  virtual void listenersChanged(long filter, int count, CUpdateListener* sole) noexcept;

 private:
  friend class CUpdateListener;
  using CListenerSet = CMap<CUpdateListener*, int>;

  /// Adds a listener under filter (once); called by the listener with its lock held.
  void attachListener(CUpdateListener* listener, long filter);
  /// Removes a listener from filter's set, and the set when it becomes empty.
  void detachListener(CUpdateListener* listener, long filter);

  /// The lock of the registry bucket of a notifier address.
  static CSyncObject& bucketSync(CUpdateNotifier const* notifier) noexcept;
  /// Whether the notifier at that address is alive; the caller holds its bucket lock.
  static bool isAlive(CUpdateNotifier const* notifier);
  /// Returns once no other thread is inside onUpdate of listener. The caller has detached it,
  /// so no new delivery to it starts; its deliveries on the calling thread do not count.
  static void waitForDeliveries(CUpdateListener const* listener);

  /// Whether the calling thread holds the deliveries through tryHoldDeliveries.
  bool isHeldByThisThread() const noexcept;

  // Held for a whole delivery, so that updates of this notifier never overlap.
  mutable CSyncObject sync;
  // The thread holding the deliveries through tryHoldDeliveries (0: none), and how often it
  // took the hold; written only by that thread while it holds sync.
  std::atomic<pthread_t> holder{0};
  int holdDepth = 0;
  // How the notifier's own code waits for its two locks (in what holdDepth leaves free).
  const CSyncObject::Waiters waiters;
  // Guards the tables; never held while a listener runs, nor together with a listener's lock.
  mutable CSyncObject tableSync;
  CMap<long, CListenerSet> listeners;
  // Counts changes of the tables, so that a delivery notices changes made meanwhile.
  unsigned changeCount = 0;
};

}  // namespace qen
