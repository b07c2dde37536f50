// The spin-wait counter counts the waits of its own thread, on the spin locks of this binary and
// of a module loaded later, whose observer of spin waits is hidden; it has the lock counter count
// such a module's polled lock calls too.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "LockCounter.h"
#include "Platform/SpinLock.h"
#include "SpinWaitCounter.h"

using qen::OSSpinLock;
using qen::test::CSpinWaitCounter;

namespace {

/// What a thread that found a lock taken counted.
struct CCountedWaits {
  std::int64_t waits = -1;
  const void* lock = nullptr;
  std::int64_t otherThread = -1;  ///< the waits the holding thread counted meanwhile
};

// Holds a lock while another thread takes it (and lets it go) with take, until that thread has
// begun to spin (a generous bound only guards against a hang), then lets it go.
CCountedWaits waitsOfAThreadThatFindsTheLockTaken(const std::function<void(OSSpinLock*)>& take) {
  OSSpinLock lock;
  CCountedWaits counted;
  CSpinWaitCounter holder;
  qen::OSSpinLockLock(&lock);
  const std::int64_t before = CSpinWaitCounter::processWaits();
  std::thread waiter([&] {
    CSpinWaitCounter counter;
    take(&lock);
    counted.waits = counter.waits();
    counted.lock = CSpinWaitCounter::lastLock();
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (CSpinWaitCounter::processWaits() == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  qen::OSSpinLockUnlock(&lock);
  waiter.join();
  counted.otherThread = holder.waits();
  return counted;
}

TEST(CSpinWaitCounter, CountsTheWaitsOfItsThreadOnly) {
  OSSpinLock* taken = nullptr;
  const CCountedWaits counted = waitsOfAThreadThatFindsTheLockTaken([&](OSSpinLock* lock) {
    taken = lock;
    qen::OSSpinLockLock(lock);
    qen::OSSpinLockUnlock(lock);
  });
  EXPECT_EQ(counted.waits, 1);
  EXPECT_EQ(counted.lock, taken);
  EXPECT_EQ(counted.otherThread, 0) << "the holding thread did not wait";
}

// A module loaded after the binary started, then unloaded and loaded again: each copy's waits
// are counted, though the module exports no name of its observer.
TEST(CSpinWaitCounter, CountsTheWaitsInAModuleLoadedLater) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    void* const module = dlopen(KADRIN_SPIN_WAIT_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_EQ(dlsym(module, "qenSpinLockContended"), nullptr) << "the observer is the module's own";
    EXPECT_TRUE(CSpinWaitCounter::countsWaitsIn(module));
    using TakeLock = void (*)(OSSpinLock*) noexcept;
    const auto takeLock = reinterpret_cast<TakeLock>(dlsym(module, "spinWaitModuleTakeLock"));
    ASSERT_NE(takeLock, nullptr);
    OSSpinLock* taken = nullptr;
    const CCountedWaits counted = waitsOfAThreadThatFindsTheLockTaken([&](OSSpinLock* lock) {
      taken = lock;
      takeLock(lock);
    });
    EXPECT_EQ(counted.waits, 1);
    EXPECT_EQ(counted.lock, taken);
    dlclose(module);
  }
}

// A polled lock's calls are blocking lock calls, though they make none of the C library: the
// lock counter counts them in this binary and in a module loaded later.
TEST(CSpinWaitCounter, HasTheLockCounterCountThePolledLockCallsOfAModuleLoadedLater) {
  if (!qen::test::CLockCounter::counted()) GTEST_SKIP() << "lock calls are not counted in this build";
  qen::test::CLockCounter locks;
  qen::CSyncObject own;
  own.acquirePolling();
  own.release();
  EXPECT_EQ(locks.calls(), 1);
  void* const module = dlopen(KADRIN_SPIN_WAIT_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  EXPECT_EQ(dlsym(module, "qenPolledLockCalled"), nullptr) << "the observer is the module's own";
  using TakeLock = void (*)() noexcept;
  const auto takeLock = reinterpret_cast<TakeLock>(dlsym(module, "spinWaitModuleTakePolledLock"));
  ASSERT_NE(takeLock, nullptr);
  locks.reset();
  takeLock();
  EXPECT_EQ(locks.calls(), 1);
  EXPECT_STREQ(qen::test::CLockCounter::lastCall(), "CSyncObject::acquire");
  dlclose(module);
}

}  // namespace
