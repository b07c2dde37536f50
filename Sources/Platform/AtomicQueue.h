#pragma once
// Last-in-first-out queue under the names the framework uses for it.
// Items carry their link at a fixed byte offset. Pushes are lock-free. Pops take turns under a
// spin lock held for a few instructions: a popping thread then only ever reads the link of an
// item that is still on the queue, never of one another thread has popped and handed to a user
// who is writing it. The head also holds a 16-bit generation tag in the pointer's unused top
// bits, so a compare-and-swap fails whenever the head changed in between.
// Items must stay mapped while the queue may still reach them (the block pools never
// return their chunks while the program runs).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Platform/SpinLock.h"

namespace qen {

struct OSQueueHead {
  std::atomic<std::uint64_t> head{0};
  OSSpinLock popLock;
};

namespace atomic_queue_detail {
constexpr std::uint64_t kPointerMask = (std::uint64_t(1) << 48) - 1;
constexpr std::uint64_t kTagUnit = std::uint64_t(1) << 48;

inline void* pointerOf(std::uint64_t v) noexcept { return reinterpret_cast<void*>(v & kPointerMask); }
inline std::uint64_t pack(void* p, std::uint64_t oldValue) noexcept {
  return (reinterpret_cast<std::uint64_t>(p) & kPointerMask) | ((oldValue & ~kPointerMask) + kTagUnit);
}
// Links are touched as relaxed atomics, which cost nothing more than plain moves here and keep
// every access to a link of the same kind. The head's compare-and-swap orders the rest.
inline void** linkOf(void* item, std::size_t offset) noexcept {
  return reinterpret_cast<void**>(static_cast<char*>(item) + offset);
}
inline void* readLink(void* item, std::size_t offset) noexcept {
  return __atomic_load_n(linkOf(item, offset), __ATOMIC_RELAXED);
}
inline void writeLink(void* item, std::size_t offset, void* next) noexcept {
  __atomic_store_n(linkOf(item, offset), next, __ATOMIC_RELAXED);
}
}  // namespace atomic_queue_detail

/// Pushes item (not null) onto the queue; its link is written at the given byte offset.
inline void OSAtomicEnqueue(OSQueueHead* queue, void* item, std::size_t offset) noexcept {
  using namespace atomic_queue_detail;
  std::uint64_t old = queue->head.load(std::memory_order_relaxed);
  do {
    writeLink(item, offset, pointerOf(old));
  } while (!queue->head.compare_exchange_weak(old, pack(item, old), std::memory_order_release,
                                              std::memory_order_relaxed));
}

/// Pops the most recently pushed item, or returns null when the queue is empty.
inline void* OSAtomicDequeue(OSQueueHead* queue, std::size_t offset) noexcept {
  using namespace atomic_queue_detail;
  if (!pointerOf(queue->head.load(std::memory_order_relaxed))) return nullptr;
  OSSpinLockLock(&queue->popLock);
  std::uint64_t old = queue->head.load(std::memory_order_acquire);
  void* item = nullptr;
  for (;;) {
    item = pointerOf(old);
    if (!item) break;
    // Only pushes can change the head meanwhile; they leave this item and its link alone.
    void* next = readLink(item, offset);
    if (queue->head.compare_exchange_weak(old, pack(next, old), std::memory_order_acquire,
                                          std::memory_order_acquire))
      break;
  }
  OSSpinLockUnlock(&queue->popLock);
  return item;
}

}  // namespace qen
