#pragma once
// Lock-free last-in-first-out queue under the names the framework uses for it.
// Items carry their link at a fixed byte offset. The head holds a 16-bit generation tag in
// the pointer's unused top bits, so a dequeue that raced with a pop, reuse and push of the
// same item fails its compare-and-swap instead of corrupting the list (the ABA problem).
// Items must stay mapped while the queue may still reach them (the block pools never
// return their chunks while the program runs).
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qen {

struct OSQueueHead {
  std::atomic<std::uint64_t> head{0};
};

namespace atomic_queue_detail {
constexpr std::uint64_t kPointerMask = (std::uint64_t(1) << 48) - 1;
constexpr std::uint64_t kTagUnit = std::uint64_t(1) << 48;

inline void* pointerOf(std::uint64_t v) noexcept { return reinterpret_cast<void*>(v & kPointerMask); }
inline std::uint64_t pack(void* p, std::uint64_t oldValue) noexcept {
  return (reinterpret_cast<std::uint64_t>(p) & kPointerMask) | ((oldValue & ~kPointerMask) + kTagUnit);
}
// The link is read while another thread may have popped the item and be writing its link
// (the value read is then discarded by the failing compare-and-swap), so both sides touch
// it atomically. Relaxed order suffices: the head's compare-and-swap orders the rest.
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
  std::uint64_t old = queue->head.load(std::memory_order_acquire);
  for (;;) {
    void* item = pointerOf(old);
    if (!item) return nullptr;
    void* next = readLink(item, offset);
    if (queue->head.compare_exchange_weak(old, pack(next, old), std::memory_order_acquire,
                                          std::memory_order_acquire))
      return item;
  }
}

}  // namespace qen
