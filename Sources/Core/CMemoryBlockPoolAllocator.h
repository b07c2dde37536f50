#pragma once
// The process-wide allocator: requests of up to 4080 bytes come from 255 size classes with
// lock-free free lists, larger ones straight from the system heap. Every block is 16-byte
// aligned and carries a header byte before it, so it can be released without its size.
// Any thread, the audio thread included, may allocate and release without taking a lock.
// Each thread keeps free blocks of every class for itself (up to two batches of about 128 KB,
// at most 256 blocks each) and trades them with the shared lists in whole batches, so threads
// do not meet at one list head for every block; what a thread keeps goes back to the shared
// lists when it ends. A user whose work moves among threads keeps such a cache of its own,
// which the thread doing its work uses meanwhile.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Platform/AtomicQueue.h"
#include "Platform/SpinLock.h"

namespace qen {

class CMemoryBlockCache;

/// One size class: a free list, and blocks handed out one by one from chunks of the system heap
/// that grow.
class CMemoryBlockPool {
 public:
  ~CMemoryBlockPool();

  /// Gives the pool its class index, stride and chunk sizes.
  void setup(int classIndex);
  /// A block never handed out before: the next one of the newest chunk, a new chunk taken from
  /// the system heap when that one is used up; null when the system heap is exhausted. A chunk's
  /// blocks are neither touched nor listed before they are handed out, so memory nobody asked
  /// for stays untouched (and is never paged in).
  void* allocateBlocks() noexcept;

  OSSpinLock refillLock;
  std::int32_t maxBlocksPerChunk = 0;
  std::int32_t stride = 0;
  std::uint8_t classIndex = 0;
  OSQueueHead freeList;
  std::int32_t blocksPerChunk = 1;
  void* chunkList = nullptr;
  /// The newest chunk's blocks not handed out yet: the first of them and their number. Under
  /// refillLock.
  unsigned char* freshBlocks = nullptr;
  std::int32_t freshCount = 0;
  /// Whole batches that threads gave back: chains of batchSize blocks linked through their
  /// first word, each chain's head linked to the next chain through its second word.
  OSQueueHead batchList;
  /// Blocks a thread takes from or gives back to the shared lists at once; a thread keeps fewer
  /// than twice as many.
  std::int32_t batchSize = 2;
};

/// Static interface of the allocator.
class CMemoryBlockPoolAllocator {
 public:
  static constexpr int PoolCount = 255;
  static constexpr std::size_t MaxPooledSize = 4080;
  static constexpr std::uint8_t LargeBlockMark = 255;

  /// Sets up the pools; runs once, before the first allocation.
  static void init();
  /// A 16-byte aligned block of at least n bytes; null only when the system heap is exhausted.
  static void* allocmem(std::uint64_t n) noexcept;
  /// Releases a block from allocmem; null is ignored.
  static void freemem(void* p) noexcept {
    if (p) freemem_inner(p);
  }
  /// Releases a block known not to be null.
  static void freemem_inner(void* p) noexcept;
  /// A new block of at least n bytes holding the first min(old size, n) bytes of p; p is released.
  /// The block always moves. On exhaustion null is returned and p stays valid.
  static void* reallocmem(void* p, std::uint64_t n) noexcept;

  /// Usable size of a block from allocmem (the class size, or the requested size of a large block).
  static std::uint64_t blockSize(const void* p) noexcept;
  /// Size class of a request: 0 to 254, or 255 for a large block.
  static int sizeClass(std::uint64_t n) noexcept;
  /// Gives every block the calling thread keeps back to the shared lists; the thread's later
  /// requests start keeping blocks again. Threads do this by themselves when they end.
  static void releaseThreadBlocks() noexcept;
  /// The free blocks of n bytes' class that the cache the calling thread works in keeps (its
  /// scope's user cache, else its own); 0 for a large block or a thread without a cache.
  static int keptBlocks(std::uint64_t n) noexcept;
  /// A cache of blocks that belongs to a user rather than to a thread (a plug-in instance whose
  /// blocks a host may run on any of its threads), empty; null when the system heap is exhausted.
  static CMemoryBlockCache* makeBlockCache() noexcept;
  /// Gives every block of cache to the shared lists and frees it; null is ignored.
  static void deleteBlockCache(CMemoryBlockCache* cache) noexcept;
  /// The entries that threads of the users' caches work in when their own places are full, which
  /// the allocator holds: made with the caches, freed with the pools (kept with them while a host
  /// still holds the module's objects at exit). Readable after the pools ended; for tests.
  static int overflowEntriesHeld() noexcept;

  /// The size classes, PoolCount of them, made by init. They live in one block of the system
  /// heap rather than in the module's own data: a host's heap has its pages in place, while
  /// the module's data pages are new on every load and each one written costs a page fault.
  static CMemoryBlockPool* Pools;

  /// What an observer is told about: a call of allocmem/reallocmem, or a request the allocator
  /// passes on to the system heap (a refill or a large block).
  enum class Request { Pool, SystemHeap };
  /// Test seam, null in the product: called on the requesting thread before each request;
  /// returning false refuses the request as if the heap were exhausted.
  using Observer = bool (*)(Request) noexcept;
  static std::atomic<Observer> observer;
};

/// While it lives, the calling thread takes blocks from cache and gives blocks back to it
/// instead of the cache it worked in, which comes back when it ends (scopes nest). One thread at
/// a time may work in a cache; a null cache leaves the one in use (outside any scope the thread's
/// own). Neither a heap call, a thread key's write nor a read-modify-write that every thread
/// meets, on a thread's first call too and however many threads are in such a scope at once: a
/// call of the host that may come on any of its threads works in its instance's cache, so what
/// the instance reserved is there whichever thread runs it.
class CBlockCacheScope {
 public:
  explicit CBlockCacheScope(CMemoryBlockCache* cache) noexcept;
  ~CBlockCacheScope();
  CBlockCacheScope(const CBlockCacheScope&) = delete;
  CBlockCacheScope& operator=(const CBlockCacheScope&) = delete;

 private:
  // The calling thread's entry among the users' caches (null: none, its own cache stays in
  // use), the cache an outer scope had there, and what the end gives back: nothing (an outer
  // scope's entry, or one the thread keeps until it ends), the entry, or an overflow entry.
  void* entry = nullptr;
  void* previous = nullptr;
  enum class Release : unsigned char { Keep, Entry, Overflow };
  Release release = Release::Keep;
};

/// Root of the framework's polymorphic classes: routes new and delete to the allocator.
/// new gives null when the system heap is exhausted (no object is constructed then), so
/// callers that create objects test the result.
class CCheckedObject {
 public:
  // noexcept: only a non-throwing allocation function may return null; the compiler then
  // skips the constructor and keeps the callers' tests for null.
  static void* operator new(std::size_t size) noexcept { return CMemoryBlockPoolAllocator::allocmem(size); }
  static void operator delete(void* p) noexcept { CMemoryBlockPoolAllocator::freemem(p); }
  static void* operator new[](std::size_t size) noexcept { return CMemoryBlockPoolAllocator::allocmem(size); }
  static void operator delete[](void* p) noexcept { CMemoryBlockPoolAllocator::freemem(p); }
};

/// Allocator parameter of the string and container templates.
class CQenMemAllocator : public CCheckedObject {
 public:
  static void* allocmem(std::uint64_t n) noexcept { return CMemoryBlockPoolAllocator::allocmem(n); }
  static void freemem(void* p) noexcept { CMemoryBlockPoolAllocator::freemem(p); }
  static void* reallocmem(void* p, std::uint64_t n) noexcept {
    return CMemoryBlockPoolAllocator::reallocmem(p, n);
  }
};

}  // namespace qen
