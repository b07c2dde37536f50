#pragma once
// Counts, on the calling thread, requests to the block-pool allocator (allocmem, reallocmem)
// and requests that reach the system heap (the allocator's refills and large blocks, and the
// global operator new). Used by tests that prove a path allocates nothing once warmed up, and
// by tests that make the next system-heap request fail.
#include <cstdint>
#include <vector>

namespace qen::test {

/// Counts of one thread since the counter was made.
class CAllocationCounter {
 public:
  CAllocationCounter();
  ~CAllocationCounter();
  CAllocationCounter(const CAllocationCounter&) = delete;
  CAllocationCounter& operator=(const CAllocationCounter&) = delete;

  /// Calls of allocmem/reallocmem on this thread; counted in every build.
  std::int64_t poolRequests() const;
  /// Requests that reached the system heap on this thread. Not counted under
  /// AddressSanitizer, whose allocator takes every request (see systemHeapCounted).
  std::int64_t systemHeapRequests() const;
  /// Both counts together.
  std::int64_t total() const { return poolRequests() + systemHeapRequests(); }
  /// Starts counting again from zero.
  void reset();

  /// False where system-heap requests cannot be seen (AddressSanitizer builds).
  static bool systemHeapCounted();

 private:
  std::int64_t poolStart_;
  std::int64_t heapStart_;
};

/// While it lives, the next `count` system-heap requests of this thread (allocator refills,
/// large blocks and operator new) fail. Meaningless under sanitizers that replace malloc:
/// tests check failOnSystemHeapSupported() and skip.
class CSystemHeapFailure {
 public:
  explicit CSystemHeapFailure(int count = 1);
  ~CSystemHeapFailure();
  CSystemHeapFailure(const CSystemHeapFailure&) = delete;
  CSystemHeapFailure& operator=(const CSystemHeapFailure&) = delete;

  /// Failures still to hand out.
  int remaining() const;
  static bool supported();
};

/// While it lives, the block pool's size class of `size` bytes holds no free block: made by
/// taking every free block of the class, given back when it goes. Lets a test show that a
/// reservation, not earlier luck, stocked the class.
class CPoolClassDrain {
 public:
  explicit CPoolClassDrain(std::uint64_t size);
  ~CPoolClassDrain();
  CPoolClassDrain(const CPoolClassDrain&) = delete;
  CPoolClassDrain& operator=(const CPoolClassDrain&) = delete;

 private:
  std::vector<void*> taken_;
};

}  // namespace qen::test
