#pragma once
// Counts, on the calling thread, the times a spin lock was found taken and the thread began to
// spin for it, anywhere in the process, a loaded plug-in module included (the spin lock tells a
// function that only test programs define). Used by tests that prove a real-time path never
// waits for another thread on a spin lock, as the lock counter proves it for blocking locks.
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

 private:
  std::int64_t start_;
};

}  // namespace qen::test
