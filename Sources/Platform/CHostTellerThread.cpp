#include "Platform/CHostTellerThread.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "Core/CHostHeldCount.h"
#include "Core/InitOrder.h"

namespace qen {

namespace {

// A thread without requests ends after this long: nothing of ours keeps running in a host that
// no longer needs telling.
constexpr auto IdleEnd = std::chrono::seconds(2);
// At unload, how long the teller may take to finish a call into the host it is making.
constexpr auto UnloadWait = std::chrono::seconds(2);

class CTeller {
 public:
  ~CTeller() {
    std::unique_lock<std::mutex> lock(mutex);
    stopping = true;
    pending.clear();
    wake.notify_all();
    // A teller stuck in a host that holds its lock across the unload is left to the process.
    if (idled.wait_for(lock, UnloadWait, [this] { return !running; }) && thread.joinable()) {
      lock.unlock();
      thread.join();
    } else if (thread.joinable()) {
      thread.detach();
    }
  }

  void request(const std::shared_ptr<CHostTelling>& telling) {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopping) return;
    ++requested;
    for (const std::shared_ptr<CHostTelling>& waiting : pending)
      if (waiting == telling) {
        ++told;  // answered by the one already waiting
        wake.notify_all();
        return;
      }
    pending.push_back(telling);
    if (!running) {
      if (thread.joinable()) thread.join();  // ended on its own: idle, holding nothing
      running = true;
      thread = std::thread([this] { run(); });
    }
    wake.notify_all();
  }

  bool isTellerThread() const noexcept {
    const pthread_t teller = tellerThread.load(std::memory_order_acquire);
    return teller != 0 && pthread_equal(teller, pthread_self());
  }

  bool waitUntilTold(double seconds) {
    std::unique_lock<std::mutex> lock(mutex);
    const unsigned long long target = requested;
    return idled.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return told >= target || stopping; });
  }

 private:
  void run() {
    tellerThread.store(pthread_self(), std::memory_order_release);
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (!wake.wait_for(lock, IdleEnd, [this] { return stopping || !pending.empty(); })) break;
      if (stopping) break;
      std::shared_ptr<CHostTelling> telling = std::move(pending.front());
      pending.pop_front();
      lock.unlock();
      telling->tell();
      telling.reset();
      lock.lock();
      ++told;
      idled.notify_all();
    }
    running = false;
    tellerThread.store(0, std::memory_order_release);
    idled.notify_all();
  }

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable idled;
  std::deque<std::shared_ptr<CHostTelling>> pending;
  std::thread thread;
  std::atomic<pthread_t> tellerThread{0};
  unsigned long long requested = 0;
  unsigned long long told = 0;
  bool running = false;
  bool stopping = false;
};

CTeller* Teller = nullptr;
// Ended with the module's other process-wide objects, unless host-held objects are alive then.
__attribute__((init_priority(InitOrder::System))) const CKeptWhileHostHeld<CTeller> TellerOwner(Teller);

}  // namespace

void CHostTellerThread::request(const std::shared_ptr<CHostTelling>& telling) {
  if (Teller && telling) Teller->request(telling);
}

bool CHostTellerThread::isTellerThread() noexcept { return Teller && Teller->isTellerThread(); }

bool CHostTellerThread::waitUntilTold(double seconds) { return !Teller || Teller->waitUntilTold(seconds); }

}  // namespace qen
