#pragma once
// Spin locks under the names the framework uses for them. Critical sections under a
// spin lock are a few instructions long and never block or allocate from the system heap.
#include <atomic>

namespace qen {

/// A spin lock; zero-initialised storage is an unlocked lock.
struct OSSpinLock {
  std::atomic<int> state{0};
};

inline void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

/// Takes the lock when it is free; true when it was taken.
inline bool OSSpinLockTry(OSSpinLock* lock) noexcept {
  return lock->state.load(std::memory_order_relaxed) == 0 &&
         lock->state.exchange(1, std::memory_order_acquire) == 0;
}

/// Told on the waiting thread each time it finds a spin lock taken and starts to spin for it.
using SpinWaitObserver = void (*)(const void* lock) noexcept;

}  // namespace qen

/// The observer of spin waits: null in the product, where no one may set it (it stays out of
/// the module's dynamic symbols, so neither a host nor another library can name it). Test
/// programs set it, a loaded module's own copy included, to count such waits per thread.
extern "C" __attribute__((visibility("hidden"))) std::atomic<qen::SpinWaitObserver> qenSpinLockContended;

namespace qen {

/// Tells the observer, if any, that the calling thread starts to spin for lock; only called on
/// the path where the lock was found taken.
inline void tellSpinWait(const void* lock) noexcept {
  if (const SpinWaitObserver observer = qenSpinLockContended.load(std::memory_order_relaxed)) observer(lock);
}

/// Takes the lock, spinning until it is free.
inline void OSSpinLockLock(OSSpinLock* lock) noexcept {
  if (OSSpinLockTry(lock)) return;
  tellSpinWait(lock);
  do {
    while (lock->state.load(std::memory_order_relaxed) != 0) cpuRelax();
  } while (!OSSpinLockTry(lock));
}

inline void OSSpinLockUnlock(OSSpinLock* lock) noexcept {
  lock->state.store(0, std::memory_order_release);
}

}  // namespace qen
