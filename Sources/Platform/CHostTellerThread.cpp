#include "Platform/CHostTellerThread.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "Core/InitOrder.h"
#include "Platform/ModulePath.h"

namespace qen {

namespace {

// The teller: one detached thread of the C library's, made once and asleep on its condition
// while nothing waits. It is never freed once its thread exists, and its thread never ends: an
// ending thread would run the module's thread-end hooks (the allocator's cache) at a moment the
// host does not know, possibly beside its exit.
class CTeller {
 public:
  bool start() {
    if (isStarted.load(std::memory_order_acquire)) return true;
    // Only the first start of the process gets here: the loader's lock and the thread's making
    // are taken once.
    std::lock_guard<std::mutex> starting(startMutex);
    if (isStarted.load(std::memory_order_relaxed)) return true;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) return false;
    }
    // Before the thread exists: a host's later dlclose then leaves the module mapped and its
    // static objects alone, whatever the thread is doing.
    keepModuleLoaded(reinterpret_cast<const void*>(&runThread));
    if (!makeThread()) return false;
    isStarted.store(true, std::memory_order_release);
    return true;
  }

  void request(const std::shared_ptr<CHostTelling>& telling) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) return;
      ++requested;
      for (const std::shared_ptr<CHostTelling>& waiting : pending)
        if (waiting == telling) {
          ++told;  // answered by the one already waiting
          return;
        }
      pending.push_back(telling);
    }
    // Nothing started it where a host first could need it: it starts now (once).
    if (!isStarted.load(std::memory_order_acquire) && !start()) return;
    wake.notify_one();
  }

  bool isTellerThread() const noexcept {
    const pthread_t teller = tellerThread.load(std::memory_order_acquire);
    return teller != 0 && pthread_equal(teller, pthread_self());
  }

  bool waitUntilTold(double seconds) {
    unsigned long long target;
    {
      std::lock_guard<std::mutex> lock(mutex);
      target = requested;
    }
    for (double waited = 0.0;; waited += 0.001) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (told >= target || stopping) return true;
      }
      if (waited >= seconds) return false;
      const timespec nap{0, 1000000};
      nanosleep(&nap, nullptr);
    }
  }

  // The module's static objects end (the process exits, or a module without a teller thread is
  // unloaded): nothing is told from now on. True when no thread was ever made, so the teller
  // may go. What still waits stays untold and unreleased: at the process's exit the host's
  // handlers may be gone.
  bool stop() {
    // After a start that is making the thread, which then counts as made.
    std::lock_guard<std::mutex> starting(startMutex);
    std::lock_guard<std::mutex> lock(mutex);
    stopping = true;
    return !isStarted.load(std::memory_order_acquire);
  }

 private:
  static void* runThread(void* teller) {
    static_cast<CTeller*>(teller)->tellForever();
    return nullptr;
  }

  bool makeThread() {
    // The host's signals are the host's threads' business: the teller takes none.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool made = pthread_create(&thread, &attributes, &runThread, this) == 0;
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return made;
  }

  [[noreturn]] void tellForever() {
    tellerThread.store(pthread_self(), std::memory_order_release);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return !stopping && !pending.empty(); });
      std::shared_ptr<CHostTelling> telling = std::move(pending.front());
      pending.pop_front();
      lock.unlock();
      telling->tell();
      telling.reset();
      lock.lock();
      ++told;
    }
  }

  std::mutex startMutex;  // held across the first start only
  std::mutex mutex;       // guards what follows; never held while the host is called
  std::condition_variable wake;
  std::deque<std::shared_ptr<CHostTelling>> pending;
  unsigned long long requested = 0;
  unsigned long long told = 0;
  bool stopping = false;
  std::atomic<bool> isStarted{false};
  std::atomic<pthread_t> tellerThread{0};
};

// Made at the first use: loading the module writes nothing of it.
std::atomic<CTeller*> Teller{nullptr};
std::atomic<bool> IsUnloading{false};

// Stops the teller with the module's other process-wide objects. Once its thread exists that is
// only at the process's exit (the module stays loaded), and the teller stays: its thread may be
// asleep on it or inside the host's handler.
struct CTellerEnd {
  constexpr CTellerEnd() noexcept = default;
  ~CTellerEnd() {
    IsUnloading.store(true, std::memory_order_release);
    CTeller* made = Teller.load(std::memory_order_acquire);
    if (!made || !made->stop()) return;
    Teller.store(nullptr, std::memory_order_release);
    delete made;
  }
};
__attribute__((init_priority(InitOrder::System))) CTellerEnd TellerEnd;

CTeller* teller() {
  CTeller* made = Teller.load(std::memory_order_acquire);
  if (made || IsUnloading.load(std::memory_order_acquire)) return made;
  auto* fresh = new CTeller;
  if (Teller.compare_exchange_strong(made, fresh, std::memory_order_acq_rel)) return fresh;
  delete fresh;
  return made;
}

}  // namespace

bool CHostTellerThread::start() {
  CTeller* made = teller();
  return made && made->start();
}

void CHostTellerThread::request(const std::shared_ptr<CHostTelling>& telling) {
  if (!telling) return;
  if (CTeller* made = teller()) made->request(telling);
}

bool CHostTellerThread::isTellerThread() noexcept {
  const CTeller* made = Teller.load(std::memory_order_acquire);
  return made && made->isTellerThread();
}

bool CHostTellerThread::waitUntilTold(double seconds) {
  CTeller* made = Teller.load(std::memory_order_acquire);
  return !made || made->waitUntilTold(seconds);
}

}  // namespace qen
