#pragma once
// Counts, on the calling thread, the times a spin lock was found taken and the thread began to
// spin for it, anywhere in the process, a plug-in module loaded later with dlopen included. The
// spin lock tells an observer that is hidden in each module and null in the product; the test
// binaries set their own, and a module's as they load it (found through the module file's
// symbol table, which every build but a stripped install keeps). Used by tests that prove a
// real-time path never waits for another thread on a spin lock, as the lock counter proves it
// for blocking locks.
#include <cstdint>

namespace qen::test {

/// Spin waits of one thread since the counter was made or reset.
class CSpinWaitCounter {
 public:
  CSpinWaitCounter();
  CSpinWaitCounter(const CSpinWaitCounter&) = delete;
  CSpinWaitCounter& operator=(const CSpinWaitCounter&) = delete;

  /// Waits on this thread since the start.
  std::int64_t waits() const;
  /// The lock of the last counted wait on this thread (null when none yet).
  static const void* lastLock();
  /// Starts counting again from zero.
  void reset();

  /// Waits of every thread of the process so far: lets a test see that another thread has
  /// begun to spin.
  static std::int64_t processWaits();
  /// True when the spin waits of the module that dlopen gave handle for are counted (false
  /// for a module without the observer, or whose file lost its symbol table).
  static bool countsWaitsIn(void* handle);

 private:
  std::int64_t start_;
};

}  // namespace qen::test
