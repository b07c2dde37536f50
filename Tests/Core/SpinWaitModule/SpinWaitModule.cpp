// A plug-in module in miniature for the spin-wait counter's tests: its spin locks are taken by
// its own code, which tells the module's own (hidden) observer of spin waits, and so are its
// polled locks, which tell its own observer of polled lock calls.
#include "Core/CSyncObject.h"
#include "Platform/SpinLock.h"

/// Takes lock as the module's code takes its spin locks, and lets it go again.
extern "C" __attribute__((visibility("default"))) void spinWaitModuleTakeLock(qen::OSSpinLock* lock) noexcept {
  qen::OSSpinLockLock(lock);
  qen::OSSpinLockUnlock(lock);
}

/// Makes a lock whose waiters poll, takes it as the module's code takes such locks and lets it go.
extern "C" __attribute__((visibility("default"))) void spinWaitModuleTakePolledLock() noexcept {
  qen::CSyncObject lock;
  lock.acquirePolling();
  lock.release();
}
