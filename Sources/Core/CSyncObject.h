#pragma once
// Recursive mutex and scoped locks. A thread that holds a CSyncObject may lock it again
// (handlers call back into objects whose lock is already held) and must unlock it as often.
#include <pthread.h>

#include "Platform/SpinLock.h"

namespace qen {

/// Recursive mutex guarding tables that more than one thread touches.
class CSyncObject {
 public:
  CSyncObject() noexcept;
  ~CSyncObject();
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;

  void acquire() noexcept { pthread_mutex_lock(&mutex); }
  void release() noexcept { pthread_mutex_unlock(&mutex); }
  /// Takes the lock when no other thread holds it; true when taken.
  bool tryAcquire() noexcept { return pthread_mutex_trylock(&mutex) == 0; }

 private:
  pthread_mutex_t mutex;
};

/// Scoped lock on a CSyncObject; a keeper made on null holds nothing and releases nothing.
class CSyncKeeper {
 public:
  explicit CSyncKeeper(CSyncObject& sync) noexcept : sync(&sync) { sync.acquire(); }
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
