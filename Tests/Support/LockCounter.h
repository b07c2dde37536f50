#pragma once
// Counts, on the calling thread, calls of the C library's functions that can block on another
// thread: mutex locks, read and write locks of rwlocks, condition waits, semaphore waits and
// spin locks, made from anywhere in the process, a loaded plug-in module included (the test
// binaries define these functions themselves and pass them on to the C library; a trylock that
// gives way is not counted). Used by tests that prove a real-time path waits on no lock, as
// the allocation counter proves it takes nothing from the heap.
#include <cstdint>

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
  /// Starts counting again from zero.
  void reset();

  /// False in sanitizer builds, whose runtimes intercept these functions themselves.
  static bool counted();

 private:
  std::int64_t start_;
};

}  // namespace qen::test
