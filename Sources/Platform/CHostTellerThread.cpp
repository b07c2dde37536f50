#include "Platform/CHostTellerThread.h"

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "Core/CHostHeldCount.h"
#include "Core/InitOrder.h"

namespace qen {

namespace {

// The teller: one thread, made at the first request and ended with the module. It uses the C
// library's threads and an untimed wait, as the rest of the module does.
class CTeller {
 public:
  // Ends the thread; true when it ended (or was never made) and the teller may go. A thread
  // inside a call of a host that holds its lock across the unload is left running, and the
  // teller with it, to the process: it still reads the teller when the call returns.
  bool stop() {
    bool wasTelling = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      pending.clear();
      wasTelling = isTelling;
      wake.notify_all();
    }
    if (!hasThread) return true;
    if (wasTelling) return false;
    pthread_join(thread, nullptr);
    return true;
  }

  void request(const std::shared_ptr<CHostTelling>& telling) {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return;
    ++requested;
    for (const std::shared_ptr<CHostTelling>& waiting : pending)
      if (waiting == telling) {
        ++told;  // answered by the one already waiting
        return;
      }
    pending.push_back(telling);
    if (!hasThread) hasThread = pthread_create(&thread, nullptr, &CTeller::run, this) == 0;
    wake.notify_all();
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
        if (told >= target || stopping || !hasThread) return true;
      }
      if (waited >= seconds) return false;
      const timespec nap{0, 1000000};
      nanosleep(&nap, nullptr);
    }
  }

 private:
  static void* run(void* self) {
    static_cast<CTeller*>(self)->tellUntilStopped();
    return nullptr;
  }

  void tellUntilStopped() {
    tellerThread.store(pthread_self(), std::memory_order_release);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !pending.empty(); });
      if (stopping) break;
      std::shared_ptr<CHostTelling> telling = std::move(pending.front());
      pending.pop_front();
      isTelling = true;
      lock.unlock();
      telling->tell();
      telling.reset();
      lock.lock();
      isTelling = false;
      ++told;
    }
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<CHostTelling>> pending;
  pthread_t thread{};
  std::atomic<pthread_t> tellerThread{0};
  unsigned long long requested = 0;
  unsigned long long told = 0;
  bool hasThread = false;
  bool isTelling = false;
  bool stopping = false;
};

// Made at the first request: loading the module writes nothing of it.
std::atomic<CTeller*> Teller{nullptr};
std::atomic<bool> IsUnloading{false};

// Ends the teller with the module's other process-wide objects, unless host-held objects are
// alive then (the teller then stays for the rest of the process).
struct CTellerEnd {
  constexpr CTellerEnd() noexcept = default;
  ~CTellerEnd() {
    IsUnloading.store(true, std::memory_order_release);
    if (CHostHeldCount::anyAlive()) return;
    CTeller* made = Teller.exchange(nullptr, std::memory_order_acq_rel);
    if (made && made->stop()) delete made;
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
