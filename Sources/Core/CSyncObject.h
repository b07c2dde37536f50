#pragma once
// Recursive mutex and scoped locks. A thread that holds a CSyncObject may lock it again
// (handlers call back into objects whose lock is already held) and must unlock it as often.
// A lock the audio thread takes by trylock is waited for by polling wherever it is taken, so
// that letting go of it never has to wake another thread through the kernel.
#include <pthread.h>

#include <atomic>

#include "Platform/SpinLock.h"

namespace qen {

/// Told on the calling thread each time it asks to take a lock whose waiters poll, a call that
/// may wait as a mutex lock call may.
using PolledLockObserver = void (*)(const void* lock) noexcept;

}  // namespace qen

/// The observer of polled lock calls: null in the product, where no one may set it (it stays out
/// of the module's dynamic symbols). Test programs set it, a loaded module's own copy included,
/// to count such calls per thread with the blocking lock calls.
extern "C" __attribute__((visibility("hidden"))) std::atomic<qen::PolledLockObserver> qenPolledLockCalled;

namespace qen {

/// Recursive mutex guarding tables that more than one thread touches. How a thread waits for it
/// is the taker's choice: a lock the audio thread takes by trylock is waited for by polling
/// wherever it is taken, so that nobody ever sleeps on it and its release makes no system call.
class CSyncObject {
 public:
  /// How a taker waits while another thread holds the lock.
  enum class Waiters : unsigned char {
    /// Asleep in the kernel, woken by the release that frees the lock.
    Sleep,
    /// Polling the lock, a short spin and then naps of bounded length (at most a millisecond),
    /// so that a release wakes nobody and makes no system call: for a lock the audio thread
    /// takes by trylock while other threads wait for it.
    Poll,
  };

  CSyncObject() noexcept;
  ~CSyncObject();
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;

  /// Takes the lock, asleep in the kernel while another thread holds it.
  void acquire() noexcept { pthread_mutex_lock(&mutex); }
  /// Takes the lock, polling while another thread holds it; tells the observer of polled lock
  /// calls of each call and, found taken, the spin-wait observer, as a spin lock does.
  /// Out of line: the scopes that take such a lock also join outer ones, which take none.
  void acquirePolling() noexcept;
  /// Takes the lock, waiting as waiters says.
  void acquire(Waiters waiters) noexcept {
    if (waiters == Waiters::Poll)
      acquirePolling();
    else
      acquire();
  }
  void release() noexcept { pthread_mutex_unlock(&mutex); }
  /// Takes the lock when no other thread holds it; true when taken.
  bool tryAcquire() noexcept { return pthread_mutex_trylock(&mutex) == 0; }

 private:
  // The wait of a polled lock found taken: returns holding it.
  void pollUntilAcquired() noexcept;

  pthread_mutex_t mutex;
};

/// Scoped lock on a CSyncObject; a keeper made on null holds nothing and releases nothing.
class CSyncKeeper {
 public:
  explicit CSyncKeeper(CSyncObject& sync) noexcept : sync(&sync) { sync.acquire(); }
  /// Takes sync waiting as waiters says.
  CSyncKeeper(CSyncObject& sync, CSyncObject::Waiters waiters) noexcept : sync(&sync) { sync.acquire(waiters); }
  explicit CSyncKeeper(CSyncObject* sync) noexcept : sync(sync) {
    if (sync) sync->acquire();
  }
  ~CSyncKeeper() {
    if (sync) sync->release();
  }
  CSyncKeeper(const CSyncKeeper&) = delete;
  CSyncKeeper& operator=(const CSyncKeeper&) = delete;

 private:
  CSyncObject* sync;
};

/// Scoped lock on a spin lock, for critical sections of a few instructions that the audio
/// thread also enters; null holds nothing.
class CSyncKeeperSpin {
 public:
  explicit CSyncKeeperSpin(OSSpinLock* lock) noexcept : lock(lock) {
    if (lock) OSSpinLockLock(lock);
  }
  ~CSyncKeeperSpin() {
    if (lock) OSSpinLockUnlock(lock);
  }
  CSyncKeeperSpin(const CSyncKeeperSpin&) = delete;
  CSyncKeeperSpin& operator=(const CSyncKeeperSpin&) = delete;

 private:
  OSSpinLock* lock;
};

}  // namespace qen
