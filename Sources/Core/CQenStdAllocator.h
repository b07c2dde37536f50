#pragma once
// The process-wide block pool as the allocator of a standard container or shared object.
#include <cstddef>
#include <new>

#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Takes T's storage from the block pool (CMemoryBlockPoolAllocator) instead of the system heap,
/// for what each plug-in instance keeps: the pool packs such blocks by size, while small blocks
/// of the system heap fall among the pool's chunks and other libraries' blocks and leave pages
/// partly used. Throws std::bad_alloc when the pool is exhausted, as the standard allocator does.
template <class T>
class CQenStdAllocator {
 public:
  using value_type = T;

  CQenStdAllocator() noexcept = default;
  template <class U>
  CQenStdAllocator(const CQenStdAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > std::size_t(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = CMemoryBlockPoolAllocator::allocmem(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { CMemoryBlockPoolAllocator::freemem(p); }

  template <class U>
  bool operator==(const CQenStdAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const CQenStdAllocator<U>&) const noexcept {
    return false;
  }
};

}  // namespace qen
