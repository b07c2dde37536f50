#pragma once
// Counts, on the calling thread, requests to the block-pool allocator (allocmem, reallocmem),
// requests that reach the system heap (the allocator's refills and large blocks, and the
// global operator new), and calls of the C library's heap functions made from anywhere in the
// process, a loaded plug-in module included (the test binaries define malloc, calloc, realloc,
// reallocarray, free and the aligned forms themselves and pass them on to the C library). Used by tests that prove a path allocates nothing once warmed up, and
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
  /// Calls of malloc, calloc, realloc, reallocarray, free, aligned_alloc, posix_memalign,
  /// memalign, valloc and pvalloc on this thread (free of null too), whoever made them. Not
  /// counted under sanitizers that replace these functions (see systemHeapCounted).
  std::int64_t systemHeapCalls() const;
  /// The three counts together.
  std::int64_t total() const { return poolRequests() + systemHeapRequests() + systemHeapCalls(); }
  /// Starts counting again from zero.
  void reset();

  /// False where system-heap requests and calls cannot be seen (sanitizer builds that
  /// replace the C library's heap functions).
  static bool systemHeapCounted();

 private:
  std::int64_t poolStart_;
  std::int64_t heapStart_;
  std::int64_t callStart_;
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

/// While it lives, the block pool's size class of `size` bytes holds no free block for the
/// calling thread: made by taking every block the class gives without the system heap (the
/// thread's own, the shared lists' and the newest chunk's fresh ones; only the shared free list
/// where system-heap requests cannot be refused), given back when it goes. Lets a test show
/// that a reservation, not earlier luck, stocked the class.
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
