/*
 * Defines the spin-wait observer, which starts out null.
 */
#include "Platform/SpinLock.h"

std::atomic<qen::SpinWaitObserver> qenSpinLockContended{nullptr};
