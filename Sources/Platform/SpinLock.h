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

}  // namespace qen

/// Told on the waiting thread each time it finds a lock taken and starts to spin for it. Only
/// test programs define it (to count such waits per thread, a loaded module's included); in the
/// product it is absent and its address null, so the free path pays nothing.
extern "C" __attribute__((weak, visibility("default"))) void qenSpinLockContended(const void* lock) noexcept;

namespace qen {

/// Takes the lock, spinning until it is free.
inline void OSSpinLockLock(OSSpinLock* lock) noexcept {
  if (OSSpinLockTry(lock)) return;
  if (qenSpinLockContended) qenSpinLockContended(lock);
  do {
    while (lock->state.load(std::memory_order_relaxed) != 0) cpuRelax();
  } while (!OSSpinLockTry(lock));
}

inline void OSSpinLockUnlock(OSSpinLock* lock) noexcept {
  lock->state.store(0, std::memory_order_release);
}

}  // namespace qen
