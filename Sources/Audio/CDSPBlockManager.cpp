/*
 * Hands out audio-thread memory blocks, each carrying a header of ExtraBytes before its data.
 * Requests fall into size classes of 512 bytes each, found by the shift; larger requests go to an
 * overflow class. A request is served from the class's free list, then from a covering class's
 * free list, then from a reserved area, and otherwise by a new allocation. reserve and
 * reserveCovering allocate such areas ahead of time; each area starts with a link to the previous
 * one, and the destructor walks that chain.
 */
#include "Audio/CDSPBlockManager.h"

namespace qen {

namespace {

// An area starts with its link to the next one, padded so that its blocks stay 16-byte aligned.
constexpr std::size_t AreaLinkBytes = 16;

}  // namespace

// Free blocks from allocNewBlock own their raw allocation. Reserved blocks have none and are
// released with their area.
CDSPBlockManager::~CDSPBlockManager() {
  for (int k = 0; k <= OverflowClass; ++k)
    while (freeHeads[k])
      if (void* raw = header(popFree(k))->rawAllocation) CMemoryBlockPoolAllocator::freemem_inner(raw);
  while (areas) {
    void* next;
    // The first bytes of an area hold the link to the previous area.
    std::memcpy(&next, areas, sizeof next);
    CMemoryBlockPoolAllocator::freemem_inner(areas);
    areas = next;
  }
}

dspblk CDSPBlockManager::takeReserved() noexcept {  // audio thread
  // Reserved blocks sit back to back, with each block's header just before it.
  const int capacity = (reservedClass + 1) * ClassBytes;
  auto block = reinterpret_cast<dspblk>(reservedNext + ExtraBytes);
  *header(block) = CHeader{nullptr, this, reservedClass, capacity, 1, 0};
  reservedNext += capacity + ExtraBytes;
  --reservedCount;
  return block;
}

dspblk CDSPBlockManager::allocUnlisted(int bytes) noexcept {  // audio thread
  if (bytes < 1) bytes = 1;
  // Requests of 1 to 512 bytes fall in class 0, and 513 falls in class 1.
  const int sizeClass = (bytes - 1) >> 9;
  if (sizeClass < SizeClassCount) {
    if (freeHeads[sizeClass]) return popFree(sizeClass);
    // A covering class may serve any smaller class.
    if (sizeClass < coveringClass && freeHeads[coveringClass]) return popFree(coveringClass);
    if (reservedCount > 0 && (sizeClass == reservedClass || (sizeClass < coveringClass && reservedClass == coveringClass)))
      return takeReserved();
    return allocNewBlock((sizeClass + 1) * ClassBytes, sizeClass);
  }
  if (freeHeads[OverflowClass]) {
    dspblk block = popFree(OverflowClass);
    // An overflow block is reused only if it is large enough. A smaller one is freed and a new
    // block is allocated.
    if (getCapacity(block) >= bytes) return block;
    CMemoryBlockPoolAllocator::freemem_inner(header(block)->rawAllocation);
  }
  return allocNewBlock(bytes, OverflowClass);
}

dspblk CDSPBlockManager::allocNewBlock(int capacity, int sizeClass) noexcept {
  void* raw = CMemoryBlockPoolAllocator::allocmem(std::uint64_t(capacity) + ExtraBytes);
  if (!raw) return nullptr;
  const auto aligned = reinterpret_cast<std::uintptr_t>(raw) & ~std::uintptr_t(15);
  auto block = reinterpret_cast<dspblk>(aligned + ExtraBytes);
  *header(block) = CHeader{raw, this, sizeClass, capacity, 1, 0};
  return block;
}

bool CDSPBlockManager::reserve(int bytes, int count) noexcept {
  if (bytes < 1) bytes = 1;
  const int sizeClass = (bytes - 1) >> 9;
  if (sizeClass >= SizeClassCount) return false;
  // Enough blocks are already listed or reserved for this class.
  if (countFree(sizeClass) >= count) return true;
  // The new area takes the place of what is left of an earlier one: those blocks were never
  // written, so they stay out of memory unused.
  const int missing = count - countListed(sizeClass);
  const std::size_t stride = std::size_t(sizeClass + 1) * ClassBytes + ExtraBytes;
  void* const area = CMemoryBlockPoolAllocator::allocmem(AreaLinkBytes + std::size_t(missing) * stride);
  if (!area) return false;
  std::memcpy(area, &areas, sizeof areas);
  areas = area;
  reservedNext = static_cast<unsigned char*>(area) + AreaLinkBytes;
  reservedCount = missing;
  reservedClass = std::int16_t(sizeClass);
  return true;
}

bool CDSPBlockManager::reserveCovering(int bytes, int count) noexcept {
  if (!reserve(bytes, count)) return false;
  coveringClass = std::int16_t(bytes < 1 ? 0 : (bytes - 1) >> 9);
  return true;
}

int CDSPBlockManager::countListed(int sizeClass) const noexcept {
  int count = 0;
  // A free block's first bytes hold its link to the next free block.
  for (dspblk block = freeHeads[sizeClass]; block; std::memcpy(&block, block, sizeof(dspblk))) ++count;
  return count;
}

int CDSPBlockManager::countFree(int sizeClass) const noexcept {
  return countListed(sizeClass) + (sizeClass == reservedClass ? reservedCount : 0);
}

}  // namespace qen
