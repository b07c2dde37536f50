#include "Core/CUpdateNotifier.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "Core/CHostHeldCount.h"
#include "Core/CUpdateListener.h"
#include "Core/InitOrder.h"

namespace qen {

namespace {

// One call of a listener's onUpdate in progress; lives on the delivering thread's stack.
struct CDelivery {
  CUpdateListener const* listener;
  std::thread::id thread;
  CDelivery* next;
};

struct CNotifierRegistry {
  // The live notifiers: a notifier is alive exactly while its address is in its bucket, and
  // every look-up and change of a bucket is made under that bucket's lock.
  CMap<CUpdateNotifier*, int> Notifiers[CUpdateNotifier::BucketCount];
  CSyncObject NotifiersSync[CUpdateNotifier::BucketCount];

  // The listener calls in progress on all threads, so that a detaching listener can wait
  // for them; this lock is taken last and alone.
  std::mutex DeliveriesSync;
  std::condition_variable DeliveryDone;
  CDelivery* Deliveries = nullptr;
  int DeliveryWaiters = 0;
};

// Where the registry lives when the system heap cannot give its block.
alignas(CNotifierRegistry) unsigned char FallbackRegistryStorage[sizeof(CNotifierRegistry)];
// The registry's block of the system heap, once made; constant-initialised and trivially
// destructible, so valid through the whole static teardown.
void* RegistryBlock = nullptr;

CNotifierRegistry* makeRegistry() noexcept {
  // On the heap, whose pages a host has in place: in the module's data the registry would be
  // pages written, so copied, on every load.
  static_assert(alignof(CNotifierRegistry) <= alignof(std::max_align_t));
  RegistryBlock = std::malloc(sizeof(CNotifierRegistry));
  return new (RegistryBlock ? RegistryBlock : FallbackRegistryStorage) CNotifierRegistry;
}

CNotifierRegistry& registry() {
  // Built on first use and never destroyed, so that notifiers which are globals themselves may
  // be made and destroyed in any order relative to it.
  static CNotifierRegistry* const instance = makeRegistry();
  return *instance;
}

// Gives the registry's block back after every other static object of the module has ended (no
// notifier is left then), unless objects a host holds may still reach it.
struct CRegistryBlockRelease {
  ~CRegistryBlockRelease() {
    if (!RegistryBlock || CHostHeldCount::anyAlive()) return;
    std::free(RegistryBlock);
    RegistryBlock = nullptr;
  }
};
__attribute__((init_priority(InitOrder::Foundation))) CRegistryBlockRelease RegistryBlockRelease;

void beginDelivery(CDelivery& delivery) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.DeliveriesSync);
  delivery.next = r.Deliveries;
  r.Deliveries = &delivery;
}

void endDelivery(CDelivery& delivery) {
  auto& r = registry();
  std::lock_guard<std::mutex> lock(r.DeliveriesSync);
  for (CDelivery** link = &r.Deliveries; *link; link = &(*link)->next) {
    if (*link == &delivery) {
      *link = delivery.next;
      break;
    }
  }
  if (r.DeliveryWaiters > 0) r.DeliveryDone.notify_all();
}

// The entry after key in ascending order, found afresh in a set that may have changed.
CMap<CUpdateListener*, int>::iterator nextAfter(CMap<CUpdateListener*, int> const& set,
                                                CUpdateListener* key) {
  auto* node = set.findNodeEqualOrSmaller(key);
  if (!node) return set.end();
  auto it = set.find(node->key);
  // With every key larger, the smallest key is returned, which is already the next one.
  if (reinterpret_cast<std::uintptr_t>(node->key) <= reinterpret_cast<std::uintptr_t>(key)) ++it;
  return it;
}

}  // namespace

int CUpdateNotifier::bucketOf(void const* address) noexcept {
  const std::uint64_t a = reinterpret_cast<std::uintptr_t>(address);
  return static_cast<int>(((a >> 4) ^ (a >> 12) ^ (a >> 20) ^ (a >> 28)) & (BucketCount - 1));
}

CSyncObject& CUpdateNotifier::bucketSync(CUpdateNotifier const* notifier) noexcept {
  return registry().NotifiersSync[bucketOf(notifier)];
}

bool CUpdateNotifier::isAlive(CUpdateNotifier const* notifier) {
  auto const& bucket = registry().Notifiers[bucketOf(notifier)];
  return bucket.findNode(const_cast<CUpdateNotifier*>(notifier)) != nullptr;
}

void CUpdateNotifier::waitForDeliveries(CUpdateListener const* listener) {
  auto& r = registry();
  const std::thread::id self = std::this_thread::get_id();
  auto busyElsewhere = [&] {
    for (CDelivery* d = r.Deliveries; d; d = d->next)
      if (d->listener == listener && d->thread != self) return true;
    return false;
  };
  std::unique_lock<std::mutex> lock(r.DeliveriesSync);
  if (!busyElsewhere()) return;
  ++r.DeliveryWaiters;
  r.DeliveryDone.wait(lock, [&] { return !busyElsewhere(); });
  --r.DeliveryWaiters;
}

CUpdateNotifier::CUpdateNotifier() : CUpdateNotifier(CSyncObject::Waiters::Sleep) {}

CUpdateNotifier::CUpdateNotifier(CSyncObject::Waiters waiters) : waiters(waiters) {
  CSyncKeeper bucket(bucketSync(this));
  registry().Notifiers[bucketOf(this)][this] = 0;
}

CUpdateNotifier::~CUpdateNotifier() { retireNotifier(); }

void CUpdateNotifier::retireNotifier() {
  {
    CSyncKeeper bucket(bucketSync(this));
    registry().Notifiers[bucketOf(this)].erase(this);
  }
  // From here on no listener finds this notifier. The tables are taken out at once, so a
  // delivery running on another thread calls nobody after its current listener.
  CMap<long, CListenerSet> attached;
  {
    CSyncKeeper tables(tableSync, waiters);
    attached = std::move(listeners);
    listeners.clear();
    ++changeCount;
  }
  // Every listener in the tables has this notifier as its own and waits for it before it
  // goes away or attaches elsewhere, so each one is still alive here. No other lock is held,
  // so the listeners' locks never nest with this notifier's. This must not wait for a running
  // delivery first: the listener being called may itself be waiting, inside onUpdate, for
  // another listener of this notifier that is set free only here.
  for (auto set = attached.begin(); set != attached.end(); ++set) {
    for (auto entry = set.value().begin(); entry != set.value().end(); ++entry) {
      entry.key()->detachNotifier(this);
    }
  }
  // A delivery running on another thread still uses this notifier's locks; let it end.
  CSyncKeeper delivery(sync, waiters);
}

long CUpdateNotifier::getFilter(void const* key) {
  return static_cast<long>(reinterpret_cast<std::intptr_t>(key));
}

bool CUpdateNotifier::tryHoldDeliveries() noexcept {
  if (!sync.tryAcquire()) return false;
  if (!tableSync.tryAcquire()) {
    sync.release();
    return false;
  }
  if (holdDepth++ == 0) holder.store(pthread_self(), std::memory_order_relaxed);
  return true;
}

void CUpdateNotifier::releaseDeliveries() noexcept {
  if (--holdDepth == 0) holder.store(0, std::memory_order_relaxed);
  tableSync.release();
  sync.release();
}

bool CUpdateNotifier::isHeldByThisThread() const noexcept {
  // Another thread's hold never reads as this thread's, and this thread reads its own writes.
  const pthread_t thread = holder.load(std::memory_order_relaxed);
  return thread != 0 && pthread_equal(thread, pthread_self());
}

void CUpdateNotifier::sendUpdate(CUpdateData const* data) {
  const long filter = data ? data->filter : 0;
  // A sender that must not wait has both locks already: they stay taken through the calls.
  const bool held = isHeldByThisThread();
  if (!held) {
    sync.acquire(waiters);
    tableSync.acquire(waiters);
  }
  CListenerSet* set = nullptr;
  CListenerSet::iterator entry;
  CUpdateListener* previous = nullptr;
  unsigned seen = changeCount;
  for (;;) {
    if (!previous || changeCount != seen) {
      // First round, or the tables changed while the last listener ran (on this thread or
      // another): the set and the entry may be gone, so go on after that listener as it is now.
      auto* node = listeners.findNode(filter);
      if (!node) break;
      set = &node->value;
      entry = previous ? nextAfter(*set, previous) : set->begin();
    } else {
      ++entry;
    }
    if (entry == set->end()) break;
    previous = entry.key();
    // A call that would do nothing is not worth the delivery's bookkeeping.
    if (!previous->wantsUpdate(data)) continue;
    seen = changeCount;
    if (held) {
      // The tables stay locked, so no listener can finish detaching meanwhile.
      previous->onUpdate(data);
      continue;
    }
    // Recorded before the table lock goes, so that a listener detaching meanwhile waits for
    // this call to end.
    CDelivery call{previous, std::this_thread::get_id(), nullptr};
    beginDelivery(call);
    tableSync.release();
    previous->onUpdate(data);
    // The listener may be gone now; only its address is used from here on.
    endDelivery(call);
    tableSync.acquire(waiters);
  }
  if (!held) {
    tableSync.release();
    sync.release();
  }
}

void CUpdateNotifier::attachListener(CUpdateListener* listener, long filter) {
  CSyncKeeper tables(tableSync, waiters);
  CListenerSet& set = listeners[filter];
  set[listener] = 0;
  ++changeCount;
  listenersChanged(filter, set.count, set.count == 1 ? set.begin().key() : nullptr);
}

void CUpdateNotifier::detachListener(CUpdateListener* listener, long filter) {
  CSyncKeeper tables(tableSync, waiters);
  auto* set = listeners.findNode(filter);
  if (!set) return;
  set->value.erase(listener);
  const int count = set->value.count;
  CUpdateListener* const sole = count == 1 ? set->value.begin().key() : nullptr;
  if (count == 0) listeners.erase(filter);
  ++changeCount;
  listenersChanged(filter, count, sole);
}

void CUpdateNotifier::listenersChanged(long, int, CUpdateListener*) noexcept {}

int CUpdateNotifier::getListenerCount(long filter) const {
  CSyncKeeper tables(tableSync, waiters);
  auto* set = listeners.findNode(filter);
  return set ? set->value.count : 0;
}

int CUpdateNotifier::getFilterCount() const {
  CSyncKeeper tables(tableSync, waiters);
  return listeners.count;
}

}  // namespace qen
