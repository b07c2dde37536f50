#include "Platform/CHostCallThreads.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace qen {

namespace {

// A thread with calls open, and how many. Only the thread itself claims, changes and frees its
// slot; other threads only read it.
struct CSlot {
  std::atomic<std::uintptr_t> thread{0};  // the thread's pthread_t; 0: free
  std::atomic<int> depth{0};
};

// Constant-initialised and trivially destructible: valid from the module's load to its unload.
CSlot Slots[CHostCallThreads::MaxThreads];
// Calls of threads that found no free slot: while any is open, no thread can tell it is outside.
std::atomic<int> Uncounted{0};

// A std::thread::id holds the thread's pthread_t (0: no thread); read as a plain number, which
// the table keeps in constant-initialised atomics.
std::uintptr_t nativeOf(std::thread::id thread) noexcept {
  static_assert(sizeof(std::thread::id) == sizeof(pthread_t) && sizeof(pthread_t) == sizeof(std::uintptr_t));
  pthread_t native;
  std::memcpy(&native, &thread, sizeof native);
  return static_cast<std::uintptr_t>(native);
}

std::uintptr_t self() noexcept { return static_cast<std::uintptr_t>(pthread_self()); }

CSlot* slotOf(std::uintptr_t thread) noexcept {
  for (CSlot& slot : Slots)
    if (slot.thread.load(std::memory_order_acquire) == thread) return &slot;
  return nullptr;
}

}  // namespace

void CHostCallThreads::enter() noexcept {
  const std::uintptr_t thread = self();
  if (CSlot* own = slotOf(thread)) {
    own->depth.store(own->depth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return;
  }
  for (CSlot& slot : Slots) {
    std::uintptr_t free = 0;
    if (slot.thread.load(std::memory_order_relaxed) != free) continue;
    if (!slot.thread.compare_exchange_strong(free, thread, std::memory_order_acq_rel)) continue;
    slot.depth.store(1, std::memory_order_relaxed);
    return;
  }
  Uncounted.fetch_add(1, std::memory_order_acq_rel);
}

void CHostCallThreads::leave() noexcept {
  CSlot* own = slotOf(self());
  if (!own) {
    Uncounted.fetch_sub(1, std::memory_order_acq_rel);
    return;
  }
  const int depth = own->depth.load(std::memory_order_relaxed) - 1;
  own->depth.store(depth, std::memory_order_relaxed);
  if (depth == 0) own->thread.store(0, std::memory_order_release);
}

bool CHostCallThreads::isInside() noexcept {
  return Uncounted.load(std::memory_order_acquire) > 0 || slotOf(self()) != nullptr;
}

bool CHostCallThreads::isInside(std::thread::id thread) noexcept {
  const std::uintptr_t native = nativeOf(thread);
  if (native == 0) return false;  // no thread: not the free slots' mark
  return Uncounted.load(std::memory_order_acquire) > 0 || slotOf(native) != nullptr;
}

}  // namespace qen
