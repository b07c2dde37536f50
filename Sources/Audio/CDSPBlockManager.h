#pragma once
// Pooled, reference-counted sample blocks of the processing graph.
#include <cstdint>
#include <cstring>

#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// A sample block as it is passed around: the address of its first 64-bit sample. The data is
/// 16-byte aligned and preceded by a CDSPBlockManager::CHeader.
using dspblk = double*;

/// Hands out sample blocks from 64 free lists of 512-byte size classes (512 to 32,768 bytes)
/// and one overflow list of larger blocks, and takes released blocks back onto them. A block
/// goes back to the pool allocator only when its manager is destroyed (or, for an overflow
/// block, when a larger request replaces it). A reservation's blocks lie in one area whose
/// blocks are written only when first handed out, so that what a graph may need at its peak
/// and never uses stays out of memory. Managers, blocks and reference counts belong to the one
/// thread that runs the graph: nothing here is atomic or locked.
class CDSPBlockManager : public CCheckedObject {
 public:
  static constexpr int SizeClassCount = 64;
  static constexpr int OverflowClass = 64;
  static constexpr int ClassBytes = 512;
  static constexpr int HeaderBytes = 32;
  /// Bytes taken from the pool allocator on top of a block's capacity: the header and the
  /// slack for aligning the data.
  static constexpr int ExtraBytes = 48;

  /// The 32 bytes right before a block's data, in memory order (the reference count at
  /// data - 8, the capacity at data - 12, the class at data - 16, the manager at data - 24,
  /// the raw allocation at data - 32).
  struct CHeader {
    void* rawAllocation;
    CDSPBlockManager* manager;
    std::int32_t sizeClass;
    std::int32_t capacity;
    std::int32_t refCount;
    std::int32_t unused;
  };
  static_assert(sizeof(CHeader) == HeaderBytes, "the header is 32 bytes");

  /// A manager with every free list empty.
  CDSPBlockManager() noexcept = default;
  /// Gives every listed block back to the pool allocator. Blocks still out are not touched:
  /// the manager must outlive every holder of its blocks.
  ~CDSPBlockManager();
  CDSPBlockManager(const CDSPBlockManager&) = delete;
  CDSPBlockManager& operator=(const CDSPBlockManager&) = delete;

  /// A block with room for at least `bytes` bytes and a reference count of 1; its contents are
  /// undefined. A request below 1 byte is served as a 1-byte request. Null only when the
  /// system heap is exhausted. Constant time once the lists are warm.
  dspblk alloc(int bytes) noexcept {  // audio thread
    // Inline for the warm case, a listed block of a size class or of the covering class: the
    // graph takes blocks in every block of every process.
    const int sizeClass = bytes < 1 ? 0 : (bytes - 1) >> 9;
    if (sizeClass < SizeClassCount) {
      if (freeHeads[sizeClass]) return popFree(sizeClass);
      if (sizeClass < coveringClass && freeHeads[coveringClass]) return popFree(coveringClass);
    }
    return allocUnlisted(bytes);
  }
  /// alloc when neither the class of `bytes` nor the covering class (see reserveCovering) has a
  /// listed block for it, or `bytes` is above the size classes: the overflow list or the pool
  /// allocator serves it.
  dspblk allocUnlisted(int bytes) noexcept;
  /// A new block of exactly `capacity` bytes in class `sizeClass`, made from the pool
  /// allocator with its header written; null when the system heap is exhausted.
  dspblk allocNewBlock(int capacity, int sizeClass) noexcept;
  /// Makes the class that serves requests of `bytes` bytes (a size class, not the overflow
  /// list) hold at least `count` blocks, listed or reserved, so that many can be taken without
  /// the pool allocator. For set-up and activation, off the audio thread: it walks the list and
  /// reserves the missing blocks in one area, each written (and paged in) only when first
  /// handed out. False when `bytes` is outside the size classes or the heap refused the area.
  bool reserve(int bytes, int count) noexcept;
  /// reserve, and the class of `bytes` becomes the covering class: a request of a smaller
  /// class whose own list is empty takes a block of it (which goes back to its list when
  /// released), so `count` blocks serve that many requests of any size up to `bytes` instead
  /// of a reservation in every class below. One covering class at a time; classes above it and
  /// the overflow list never lend theirs.
  bool reserveCovering(int bytes, int count) noexcept;
  /// The number of blocks of a class (0 to 63, or OverflowClass) that can be taken without the
  /// pool allocator: those on its free list (it walks it) and those reserved and not handed
  /// out yet.
  int countFree(int sizeClass) const noexcept;

  /// Gives up one reference: the last one puts the block back on the free list of the
  /// manager recorded in its header, any other just lowers the count. Constant time.
  static void release(dspblk block) noexcept {  // audio thread
    CHeader* h = header(block);
    if (h->refCount == 1)
      h->manager->pushFree(block, h->sizeClass);
    else
      --h->refCount;
  }
  /// Adds `count` references, for a holder that hands one block to count + 1 consumers.
  static void addReferences(dspblk block, int count) noexcept { header(block)->refCount += count; }

  /// The header in front of a block's data.
  static CHeader* header(dspblk block) noexcept { return reinterpret_cast<CHeader*>(block) - 1; }
  static int getRefCount(dspblk block) noexcept { return header(block)->refCount; }
  /// The bytes the block's data area holds.
  static int getCapacity(dspblk block) noexcept { return header(block)->capacity; }
  /// 0 to 63, or OverflowClass.
  static int getSizeClass(dspblk block) noexcept { return header(block)->sizeClass; }

  /// The head of a class's free list (0 to 63, or OverflowClass): the block handed out next;
  /// null while only reserved blocks are left.
  dspblk peekFree(int sizeClass) const noexcept { return freeHeads[sizeClass]; }

 private:
  // A listed block keeps its header (count 1) and holds the next listed block in its first
  // 8 data bytes.
  void pushFree(dspblk block, int sizeClass) noexcept {
    std::memcpy(block, &freeHeads[sizeClass], sizeof(dspblk));
    freeHeads[sizeClass] = block;
  }
  dspblk popFree(int sizeClass) noexcept {
    dspblk block = freeHeads[sizeClass];
    std::memcpy(&freeHeads[sizeClass], block, sizeof(dspblk));
    return block;
  }

  // The blocks on a class's free list; walks it.
  int countListed(int sizeClass) const noexcept;
  // A block of the reserved area never handed out before: written now, its raw allocation
  // null (it goes with the area).
  dspblk takeReserved() noexcept;

  dspblk freeHeads[SizeClassCount + 1] = {};
  // The areas of reservations, linked through their first word, freed with the manager.
  void* areas = nullptr;
  // The newest area's blocks not handed out yet: the next one's raw start, their number and
  // class.
  unsigned char* reservedNext = nullptr;
  std::int32_t reservedCount = 0;
  std::int16_t reservedClass = 0;
  // The class whose blocks serve smaller requests when their own lists are empty; 0 (lends
  // to no class) until reserveCovering.
  std::int16_t coveringClass = 0;
};

}  // namespace qen
