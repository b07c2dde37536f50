#include "Platform/CHostCallThreads.h"

#include <atomic>

namespace qen {

namespace {

// A thread with calls open, and how many. Only the thread itself claims, changes and frees its
// slot; other threads only read it.
struct CSlot {
  std::atomic<std::thread::id> thread{};
  std::atomic<int> depth{0};
};

// Constant-initialised and trivially destructible: valid from the module's load to its unload.
CSlot Slots[CHostCallThreads::MaxThreads];
// Calls of threads that found no free slot: while any is open, no thread can tell it is outside.
std::atomic<int> Uncounted{0};

CSlot* slotOf(std::thread::id thread) noexcept {
  for (CSlot& slot : Slots)
    if (slot.thread.load(std::memory_order_acquire) == thread) return &slot;
  return nullptr;
}

}  // namespace

void CHostCallThreads::enter() noexcept {
  const std::thread::id self = std::this_thread::get_id();
  if (CSlot* own = slotOf(self)) {
    own->depth.store(own->depth.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return;
  }
  for (CSlot& slot : Slots) {
    std::thread::id free{};
    if (slot.thread.load(std::memory_order_relaxed) != free) continue;
    if (!slot.thread.compare_exchange_strong(free, self, std::memory_order_acq_rel)) continue;
    slot.depth.store(1, std::memory_order_relaxed);
    return;
  }
  Uncounted.fetch_add(1, std::memory_order_acq_rel);
}

void CHostCallThreads::leave() noexcept {
  const std::thread::id self = std::this_thread::get_id();
  CSlot* own = slotOf(self);
  if (!own) {
    Uncounted.fetch_sub(1, std::memory_order_acq_rel);
    return;
  }
  const int depth = own->depth.load(std::memory_order_relaxed) - 1;
  own->depth.store(depth, std::memory_order_relaxed);
  if (depth == 0) own->thread.store(std::thread::id{}, std::memory_order_release);
}

bool CHostCallThreads::isInside() noexcept { return isInside(std::this_thread::get_id()); }

bool CHostCallThreads::isInside(std::thread::id thread) noexcept {
  if (thread == std::thread::id{}) return false;  // no thread: not the free slots' mark
  return Uncounted.load(std::memory_order_acquire) > 0 || slotOf(thread) != nullptr;
}

}  // namespace qen
