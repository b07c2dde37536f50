#pragma once
// Counts, on the calling thread, calls of the C library's functions that can block on another
// thread: mutex locks, read and write locks of rwlocks, condition waits, semaphore waits and
// spin locks, made from anywhere in the process, a loaded plug-in module included (the test
// binaries define these functions themselves and pass them on to the C library; a trylock that
// gives way is not counted), and the calls that take a lock whose waiters poll (told by the
// lock, a loaded module's told as the spin waits' counter sets it up). Used by tests that prove a real-time path waits on no lock, as
// the allocation counter proves it takes nothing from the heap. It also counts the unlocks that
// wake a thread sleeping on the mutex, which the kernel must do for the unlocking thread.
#include <cstdint>

#include "Core/CSyncObject.h"

namespace qen::test {

/// Blocking lock calls of one thread since the counter was made or reset.
class CLockCounter {
 public:
  CLockCounter();
  CLockCounter(const CLockCounter&) = delete;
  CLockCounter& operator=(const CLockCounter&) = delete;

  /// Calls on this thread since the start; 0 where they cannot be counted (see counted).
  std::int64_t calls() const;
  /// The name of the last counted call on this thread ("" when none yet).
  static const char* lastCall();
  /// Unlocks on this thread since the start that wake another thread: the last unlock of a
  /// mutex that a thread sleeps on in the kernel (0 where they cannot be counted).
  std::int64_t wakingUnlocks() const;
  /// Starts counting again from zero.
  void reset();

  /// False in sanitizer builds, whose runtimes intercept these functions themselves.
  static bool counted();
  /// What a module loaded later must be told of its polled lock calls with, so that they are
  /// counted as this binary's are; null where nothing is counted.
  static PolledLockObserver polledLockObserver();

 private:
  std::int64_t start_;
  std::int64_t wakesStart_;
};

}  // namespace qen::test
