#pragma once
// Raw storage for items that need no construction: a run of items with a few of them inside
// the object, so short runs need no allocation. Items are moved bytewise; the buffer never
// constructs or destroys them (the arrays that use it do).
#include <cstdint>
#include <cstring>

#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

template <typename T, int N, typename A = CQenMemAllocator>
class CBuffer {
 public:
  /// Items held inside the object: N bytes' worth, rounded up, at least one.
  static constexpr int InlineCount = (N + int(sizeof(T)) - 1) / int(sizeof(T)) > 0
                                         ? (N + int(sizeof(T)) - 1) / int(sizeof(T))
                                         : 1;

  CBuffer() noexcept = default;
  ~CBuffer() { freeData(); }
  CBuffer(const CBuffer&) = delete;
  CBuffer& operator=(const CBuffer&) = delete;

  T* getData() noexcept { return data; }
  const T* getData() const noexcept { return data; }
  int getCapacity() const noexcept { return capacity; }
  T& operator[](int i) noexcept { return data[i]; }
  const T& operator[](int i) const noexcept { return data[i]; }
  /// True while the items live in the object's own storage.
  bool isInline() const noexcept { return data == inlineItems(); }

  /// Room for n items in a buffer with no storage yet: inline when they fit, else a heap block.
  /// False when the system heap refuses the block: the buffer then has no storage and
  /// capacity 0.
  bool allocinit(int n) noexcept {
    if (n <= InlineCount) {
      data = inlineItems();
    } else {
      data = static_cast<T*>(A::allocmem(std::uint64_t(n) * sizeof(T)));
      if (!data) {
        capacity = 0;
        return false;
      }
    }
    capacity = n;
    return true;
  }

  /// Sets the capacity to exactly n, keeping the items that fit. Once on the heap a buffer
  /// never returns to its inline storage. False when the system heap refuses to grow it: the
  /// buffer then keeps its storage, capacity and items. Shrinking never fails (a heap block
  /// the heap cannot replace is kept, larger than needed).
  [[nodiscard]] bool increaseCapacity(int n) noexcept {
    if (!data) return allocinit(n);
    if (!isInline()) {
      T* block = static_cast<T*>(A::reallocmem(data, std::uint64_t(n) * sizeof(T)));
      if (!block) {
        // A failed reallocation leaves the old block valid and ours.
        if (n > capacity) return false;
        block = data;
      }
      data = block;
    } else if (n > InlineCount) {
      T* block = static_cast<T*>(A::allocmem(std::uint64_t(n) * sizeof(T)));
      if (!block) return false;
      std::memcpy(static_cast<void*>(block), data, std::size_t(capacity < n ? capacity : n) * sizeof(T));
      data = block;
    }
    capacity = n;
    return true;
  }

  /// Grows to at least n items in steps of c + c/2 + 1; nothing when the capacity suffices.
  /// A step that would pass the largest int gives exactly n. False when the system heap
  /// refuses, the buffer then unchanged.
  [[nodiscard]] bool updateCapacity(int n) noexcept {
    if (capacity >= n) return true;
    std::int64_t c = capacity;
    while (c < n) c = c + c / 2 + 1;
    return increaseCapacity(c > INT32_MAX ? n : int(c));
  }

  /// Releases the heap block, if any; the fields are left as they are.
  void freeData() noexcept {
    if (data && !isInline()) A::freemem(data);
  }

  /// Takes over other's storage (its heap block, or a copy of its inline items); other is left empty.
  void moveFrom(CBuffer& other) noexcept {
    freeData();
    if (other.data && other.isInline()) {
      data = inlineItems();
      std::memcpy(static_cast<void*>(data), other.data, std::size_t(other.capacity) * sizeof(T));
    } else {
      data = other.data;
    }
    capacity = other.capacity;
    other.data = nullptr;
    other.capacity = 0;
  }

  /// Takes ownership of a heap block of n items from the allocator A, releasing the old
  /// storage first; the block is not copied.
  void adopt(T* block, int n) noexcept {
    freeData();
    data = block;
    capacity = n;
  }

  /// Replaces the content with a copy of other's items (its whole capacity). False when the
  /// system heap refuses the storage: the buffer then keeps its old content.
  [[nodiscard]] bool copy(const CBuffer& other) noexcept {
    if (this == &other) return true;
    T* target = inlineItems();
    if (other.capacity > InlineCount) {
      target = static_cast<T*>(A::allocmem(std::uint64_t(other.capacity) * sizeof(T)));
      if (!target) return false;
    }
    if (other.capacity > 0 && other.data)
      std::memcpy(static_cast<void*>(target), other.data, std::size_t(other.capacity) * sizeof(T));
    freeData();
    data = target;
    capacity = other.capacity;
    return true;
  }

 private:
  T* inlineItems() noexcept { return reinterpret_cast<T*>(storage); }
  const T* inlineItems() const noexcept { return reinterpret_cast<const T*>(storage); }

  T* data = nullptr;
  std::int32_t capacity = 0;
  alignas(T) unsigned char storage[InlineCount * sizeof(T)];
};

/// The system's byte buffer (UTF-8 text, stream data, compressed blocks, settings data).
using CByteBuffer = CBuffer<unsigned char, 48>;

/// One heap block for a number of items its holder knows; no inline storage.
template <typename T, typename A = CQenMemAllocator>
class CFixedBuffer {
 public:
  CFixedBuffer() noexcept = default;
  ~CFixedBuffer() { A::freemem(data); }
  CFixedBuffer(const CFixedBuffer&) = delete;
  CFixedBuffer& operator=(const CFixedBuffer&) = delete;

  /// Takes a block for n items and releases the old one (without copying). False when the
  /// system heap refuses the block: the old block then stays.
  [[nodiscard]] bool allocate(int n) noexcept {
    T* block = static_cast<T*>(A::allocmem(std::uint64_t(n) * sizeof(T)));
    if (!block) return false;
    A::freemem(data);
    data = block;
    return true;
  }
  T* getData() noexcept { return data; }
  const T* getData() const noexcept { return data; }
  T& operator[](int i) noexcept { return data[i]; }

 private:
  T* data = nullptr;
};

/// Number of significant bits of v (1 for 0 and 1, 2 for 2 and 3, …), read byte by byte
/// from the highest non-zero byte through a 256-entry table.
int getBitOccupancy(std::uint32_t v) noexcept;

/// Items in blocks of 2^shift that never move; at most maxBlocks blocks.
template <typename T, int shift, int maxBlocks, typename A = CQenMemAllocator>
class CIncrementalBuffer {
 public:
  static constexpr int BlockItems = 1 << shift;

  CIncrementalBuffer() noexcept = default;
  ~CIncrementalBuffer() {
    while (blockCount > 0) A::freemem(blocks[--blockCount]);
  }
  CIncrementalBuffer(const CIncrementalBuffer&) = delete;
  CIncrementalBuffer& operator=(const CIncrementalBuffer&) = delete;

  /// Grows or shrinks to the blocks needed for n items; false when n is beyond the block table
  /// or the system heap is exhausted (the buffer then holds what it could).
  bool resize(int n) noexcept {
    const int needed = (n + BlockItems - 1) >> shift;
    if (needed > maxBlocks) return false;
    while (blockCount < needed) {
      T* block = static_cast<T*>(A::allocmem(std::uint64_t(BlockItems) * sizeof(T)));
      if (!block) return false;
      blocks[blockCount++] = block;
      capacity = blockCount * BlockItems;
    }
    while (blockCount > needed) A::freemem(blocks[--blockCount]);
    capacity = blockCount * BlockItems;
    return true;
  }

  int getCapacity() const noexcept { return capacity; }
  int getBlockCount() const noexcept { return blockCount; }
  T& operator[](int k) noexcept { return blocks[k >> shift][k & (BlockItems - 1)]; }
  const T& operator[](int k) const noexcept { return blocks[k >> shift][k & (BlockItems - 1)]; }

 private:
  std::int32_t capacity = 0;
  std::int32_t blockCount = 0;
  T* blocks[maxBlocks] = {};
};

/// Items in blocks that double in size (block k holds 2^k items) and never move.
template <typename T, typename A = CQenMemAllocator>
class CPyramidalBuffer {
 public:
  static constexpr int MaxBlocks = 24;

  CPyramidalBuffer() noexcept = default;
  ~CPyramidalBuffer() {
    while (blockCount > 0) A::freemem(blocks[--blockCount]);
  }
  CPyramidalBuffer(const CPyramidalBuffer&) = delete;
  CPyramidalBuffer& operator=(const CPyramidalBuffer&) = delete;

  /// Adds the next block; false when the table is full or the system heap is exhausted.
  bool grow() noexcept {
    const int k = getBitOccupancy(std::uint32_t(capacity) + 1) - 1;
    if (k >= MaxBlocks) return false;
    T* block = static_cast<T*>(A::allocmem((std::uint64_t(1) << k) * sizeof(T)));
    if (!block) return false;
    blocks[k] = block;
    blockCount = k + 1;
    capacity = (1 << blockCount) - 1;
    return true;
  }

  int getCapacity() const noexcept { return capacity; }
  int getBlockCount() const noexcept { return blockCount; }
  /// Block and position of item i: block floor(log2(i + 1)), position (i + 1) - 2^block.
  static void locate(int i, int& block, int& position) noexcept {
    block = getBitOccupancy(std::uint32_t(i) + 1) - 1;
    position = (i + 1) - (1 << block);
  }
  T& operator[](int i) noexcept {
    int block, position;
    locate(i, block, position);
    return blocks[block][position];
  }

 private:
  std::int32_t capacity = 0;
  std::int32_t blockCount = 0;
  T* blocks[MaxBlocks] = {};
};

/// Pool of reusable items that never move, linked through the item's own pointer member
/// `Link` while free. Items are never released one by one.
template <typename T, T* T::*Link>
class CFreeItemList {
 public:
  /// A free item, growing the storage by one block when none is left; null on exhaustion.
  T* take() noexcept {
    if (!head) {
      const int first = storage.getCapacity();
      if (!storage.grow()) return nullptr;
      for (int i = first; i < storage.getCapacity(); ++i) give(&storage[i]);
    }
    T* item = head;
    head = item->*Link;
    return item;
  }
  /// Returns an item to the pool.
  void give(T* item) noexcept {
    item->*Link = head;
    head = item;
  }
  CPyramidalBuffer<T>& getStorage() noexcept { return storage; }

 private:
  CPyramidalBuffer<T> storage;
  T* head = nullptr;
};

}  // namespace qen
