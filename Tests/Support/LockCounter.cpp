#include "LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KADRIN_TEST_INTERCEPTED_LOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KADRIN_TEST_INTERCEPTED_LOCKS 1
#endif
#endif

namespace qen::test {

namespace {
// Plain thread-local storage of the executable, read without a heap call, so that the first
// lock of a fresh thread is counted like any other.
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t LockCalls = 0;
__attribute__((tls_model("initial-exec"))) thread_local const char* LastLockCall = "";
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t WakingUnlocks = 0;
}  // namespace

CLockCounter::CLockCounter() { reset(); }
std::int64_t CLockCounter::calls() const { return LockCalls - start_; }
std::int64_t CLockCounter::wakingUnlocks() const { return WakingUnlocks - wakesStart_; }
const char* CLockCounter::lastCall() { return LastLockCall; }
void CLockCounter::reset() {
  start_ = LockCalls;
  wakesStart_ = WakingUnlocks;
}

bool CLockCounter::counted() {
#ifdef KADRIN_TEST_INTERCEPTED_LOCKS
  return false;
#else
  return true;
#endif
}

#ifdef KADRIN_TEST_INTERCEPTED_LOCKS
PolledLockObserver CLockCounter::polledLockObserver() { return nullptr; }
#else
namespace {
void countPolledLockCall(const void*) noexcept {
  ++LockCalls;
  LastLockCall = "CSyncObject::acquire";
}
// This binary's own polled locks are counted from its start.
struct CObserveOwnPolledLocks {
  CObserveOwnPolledLocks() { qenPolledLockCalled.store(&countPolledLockCall, std::memory_order_relaxed); }
};
const CObserveOwnPolledLocks ObserveOwnPolledLocks;
}  // namespace

PolledLockObserver CLockCounter::polledLockObserver() { return &countPolledLockCall; }
#endif

}  // namespace qen::test

#ifndef KADRIN_TEST_INTERCEPTED_LOCKS
// The C library's blocking lock functions, replaced for the whole process (a module loaded
// later binds to the executable's definitions first): each call is counted on its thread, then
// passed on to the C library's own function of the version a program links today. The mutex
// unlock is replaced too, to count the unlocks that wake a sleeper.
namespace {

inline void count(const char* name) noexcept {
  ++qen::test::LockCalls;
  qen::test::LastLockCall = name;
}

// Whether unlocking mutex now wakes a thread through the kernel. The C library's own mutexes
// (timed, recursive, error-checking, adaptive) keep a lock word of 0 (free), 1 (taken) or 2
// (taken while a thread may sleep on it): the last unlock of a word at 2 makes the futex call
// that wakes the sleeper. A sleeper sets the word before it sleeps, so one already asleep is
// always seen; robust and priority mutexes are not counted.
bool wakesSleeper(const pthread_mutex_t* mutex) noexcept {
  const int kind = __atomic_load_n(&mutex->__data.__kind, __ATOMIC_RELAXED) & 127;
  if (kind > PTHREAD_MUTEX_ADAPTIVE_NP) return false;
  if (kind == PTHREAD_MUTEX_RECURSIVE_NP && mutex->__data.__count > 1) return false;
  return __atomic_load_n(&mutex->__data.__lock, __ATOMIC_RELAXED) > 1;
}

template <class F>
F nextDefinition(const char* name, const char* version) noexcept {
  void* found = dlvsym(RTLD_NEXT, name, version);
  return reinterpret_cast<F>(found ? found : dlsym(RTLD_NEXT, name));
}

// The C library's definition of an interposed function, looked up once. Constant-initialised, so
// that a call made before the program's own initialisers finds it all the same.
template <class F>
struct CNextDefinition {
  const char* name;
  const char* version;
  std::atomic<F> found{nullptr};
  F get() noexcept {
    F next = found.load(std::memory_order_acquire);
    if (next) return next;
    next = nextDefinition<F>(name, version);
    found.store(next, std::memory_order_release);
    return next;
  }
};

CNextDefinition<int (*)(pthread_mutex_t*)> NextMutexLock{"pthread_mutex_lock", "GLIBC_2.2.5"};
CNextDefinition<int (*)(pthread_mutex_t*)> NextMutexUnlock{"pthread_mutex_unlock", "GLIBC_2.2.5"};
CNextDefinition<int (*)(pthread_mutex_t*, const timespec*)> NextMutexTimedlock{"pthread_mutex_timedlock", "GLIBC_2.34"};
CNextDefinition<int (*)(pthread_rwlock_t*)> NextRwlockRdlock{"pthread_rwlock_rdlock", "GLIBC_2.34"};
CNextDefinition<int (*)(pthread_rwlock_t*)> NextRwlockWrlock{"pthread_rwlock_wrlock", "GLIBC_2.34"};
CNextDefinition<int (*)(pthread_cond_t*, pthread_mutex_t*)> NextCondWait{"pthread_cond_wait", "GLIBC_2.3.2"};
CNextDefinition<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)> NextCondTimedwait{"pthread_cond_timedwait", "GLIBC_2.3.2"};
CNextDefinition<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)> NextCondClockwait{"pthread_cond_clockwait", "GLIBC_2.34"};
CNextDefinition<int (*)(sem_t*)> NextSemWait{"sem_wait", "GLIBC_2.34"};
CNextDefinition<int (*)(sem_t*, const timespec*)> NextSemTimedwait{"sem_timedwait", "GLIBC_2.34"};
CNextDefinition<int (*)(pthread_spinlock_t*)> NextSpinLock{"pthread_spin_lock", "GLIBC_2.34"};

// Looked up at the start, before any thread of the test's runs: a lookup takes the loader's lock,
// which another thread's library load may hold (a lock or wait first made then, with a lock of
// the plug-in's held, would wait for that load).
__attribute__((constructor(101))) void findEveryNextDefinition() {
  NextMutexLock.get();
  NextMutexUnlock.get();
  NextMutexTimedlock.get();
  NextRwlockRdlock.get();
  NextRwlockWrlock.get();
  NextCondWait.get();
  NextCondTimedwait.get();
  NextCondClockwait.get();
  NextSemWait.get();
  NextSemTimedwait.get();
  NextSpinLock.get();
}

}  // namespace

// Exported from the test binary, whatever visibility its code is built with.
#define KADRIN_INTERPOSED __attribute__((visibility("default")))

extern "C" {
KADRIN_INTERPOSED int pthread_mutex_lock(pthread_mutex_t* mutex) {
  const auto next = NextMutexLock.get();
  count("pthread_mutex_lock");
  return next(mutex);
}
KADRIN_INTERPOSED int pthread_mutex_unlock(pthread_mutex_t* mutex) {
  const auto next = NextMutexUnlock.get();
  if (wakesSleeper(mutex)) ++qen::test::WakingUnlocks;
  return next(mutex);
}
KADRIN_INTERPOSED int pthread_mutex_timedlock(pthread_mutex_t* mutex, const timespec* until) {
  const auto next = NextMutexTimedlock.get();
  count("pthread_mutex_timedlock");
  return next(mutex, until);
}
KADRIN_INTERPOSED int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
  const auto next = NextRwlockRdlock.get();
  count("pthread_rwlock_rdlock");
  return next(lock);
}
KADRIN_INTERPOSED int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
  const auto next = NextRwlockWrlock.get();
  count("pthread_rwlock_wrlock");
  return next(lock);
}
KADRIN_INTERPOSED int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
  const auto next = NextCondWait.get();
  count("pthread_cond_wait");
  return next(condition, mutex);
}
KADRIN_INTERPOSED int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* until) {
  const auto next = NextCondTimedwait.get();
  count("pthread_cond_timedwait");
  return next(condition, mutex, until);
}
KADRIN_INTERPOSED int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock, const timespec* until) {
  const auto next = NextCondClockwait.get();
  count("pthread_cond_clockwait");
  return next(condition, mutex, clock, until);
}
KADRIN_INTERPOSED int sem_wait(sem_t* semaphore) {
  const auto next = NextSemWait.get();
  count("sem_wait");
  return next(semaphore);
}
KADRIN_INTERPOSED int sem_timedwait(sem_t* semaphore, const timespec* until) {
  const auto next = NextSemTimedwait.get();
  count("sem_timedwait");
  return next(semaphore, until);
}
KADRIN_INTERPOSED int pthread_spin_lock(pthread_spinlock_t* lock) {
  const auto next = NextSpinLock.get();
  count("pthread_spin_lock");
  return next(lock);
}
}
#endif
