#include "Platform/CHostTellerThread.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "Core/CHostHeldCount.h"
#include "Core/InitOrder.h"
#include "Platform/ModulePath.h"

// The teller thread's body: tells until nothing waits, then returns the reference on the module
// its thread holds (null: none, or the process is ending).
extern "C" __attribute__((visibility("hidden"))) void* qen_HostTellerThreadBody(void* teller);
// The teller thread's start: runs the body, then gives the module's reference back by a tail
// call of dlclose, which returns into the C library's thread start, not into the module: the
// module may be unloaded by that very call (a host that unloaded it while the thread was inside
// its handler).
extern "C" __attribute__((visibility("hidden"))) void* qen_HostTellerThreadStart(void* teller);

#if defined(__x86_64__) && defined(__linux__)
asm(R"(
        .text
        .p2align 4
        .globl qen_HostTellerThreadStart
        .hidden qen_HostTellerThreadStart
        .type qen_HostTellerThreadStart, @function
qen_HostTellerThreadStart:
        .cfi_startproc
        subq $8, %rsp
        .cfi_def_cfa_offset 16
        call qen_HostTellerThreadBody
        addq $8, %rsp
        .cfi_def_cfa_offset 8
        testq %rax, %rax
        jne 1f
        ret
1:
        movq %rax, %rdi
        jmp *dlclose@GOTPCREL(%rip)
        .cfi_endproc
        .size qen_HostTellerThreadStart, .-qen_HostTellerThreadStart
)");
#endif

namespace qen {

namespace {

#if defined(__x86_64__) && defined(__linux__)
constexpr bool CanHoldModule = true;
#else
constexpr bool CanHoldModule = false;
#endif

// The teller: a thread of the C library's, made when a request finds none and ended as soon as
// nothing waits, so that an idle process keeps none and a host may unload the module; the next
// start or the module's end joins it. While it
// runs it holds a reference on the module: a host that unloads the module while the thread is
// inside its handler (one that waits for a lock the host holds across the unload) leaves it
// mapped until the call returned and the thread gave the reference back.
class CTeller {
 public:
  // Ends telling: what waits is dropped. True when no thread runs and the teller may go, once
  // the last thread has ended whole (its end gives the allocator's thread cache back, which the
  // module's later static objects take down); a thread inside a call of the host (at the
  // process's exit) keeps the teller for the rest of the process.
  bool stop() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
      pending.clear();
    }
    return joinEndedThread();
  }

  // Joins the thread started last once it has told all it had (true), so that it has ended whole
  // before the module's later static objects (the allocator) go; false while it tells.
  bool joinEndedThread() {
    pthread_t last;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (isRunning) return false;
      if (!takeLastThread(last)) return true;
    }
    // The last thread itself gives the module back, which ends the module's objects there.
    if (pthread_equal(last, pthread_self()))
      pthread_detach(last);
    else
      pthread_join(last, nullptr);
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
      if (isRunning) return;
      isRunning = true;
    }
    // Outside the lock: the loader takes a lock of its own.
    if (!startThread()) {
      std::lock_guard<std::mutex> lock(mutex);
      isRunning = false;  // the next request tries again
    }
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

  void* tellUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    tellerThread.store(pthread_self(), std::memory_order_release);
    void* const module = startedModule;
    startedModule = nullptr;
    while (!stopping && !pending.empty()) {
      std::shared_ptr<CHostTelling> telling = std::move(pending.front());
      pending.pop_front();
      lock.unlock();
      telling->tell();
      telling.reset();
      lock.lock();
      ++told;
    }
    tellerThread.store(0, std::memory_order_release);
    isRunning = false;
    // At the process's exit the module's objects are gone or going: the reference stays.
    return stopping ? nullptr : module;
  }

 private:
  // The thread started last, not yet joined (false: none), taken over by the caller. Under the
  // lock.
  bool takeLastThread(pthread_t& last) {
    if (!hasLastThread) return false;
    last = lastThread;
    hasLastThread = false;
    return true;
  }

  bool startThread() {
    // The one before has told all it had: it ends in a moment, and goes with this.
    pthread_t before;
    bool hasBefore;
    {
      std::lock_guard<std::mutex> lock(mutex);
      hasBefore = takeLastThread(before);
    }
    if (hasBefore) pthread_join(before, nullptr);
    void* const module = CanHoldModule ? holdModule(reinterpret_cast<const void*>(&qen_HostTellerThreadStart)) : nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex);
      startedModule = module;
    }
    pthread_t thread;
    const bool started = pthread_create(&thread, nullptr, &qen_HostTellerThreadStart, this) == 0;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (started) {
        lastThread = thread;
        hasLastThread = true;
      } else {
        startedModule = nullptr;
      }
    }
    if (!started && module) dlclose(module);  // the host holds the module too: this call returns into it
    return started;
  }

  std::mutex mutex;
  std::deque<std::shared_ptr<CHostTelling>> pending;
  std::atomic<pthread_t> tellerThread{0};
  void* startedModule = nullptr;  // the reference the thread being started takes over
  pthread_t lastThread{};
  bool hasLastThread = false;
  unsigned long long requested = 0;
  unsigned long long told = 0;
  bool isRunning = false;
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
    if (CHostHeldCount::anyAlive()) {
      if (CTeller* made = Teller.load(std::memory_order_acquire)) made->joinEndedThread();
      return;
    }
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
}  // namespace qen

void* qen_HostTellerThreadBody(void* teller) { return static_cast<qen::CTeller*>(teller)->tellUntilIdle(); }

#if !(defined(__x86_64__) && defined(__linux__))
void* qen_HostTellerThreadStart(void* teller) {
  qen_HostTellerThreadBody(teller);
  return nullptr;
}
#endif

namespace qen {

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
