#include "Audio/CDSPBlockManager.h"

namespace qen {

CDSPBlockManager::~CDSPBlockManager() {
  for (int k = 0; k <= OverflowClass; ++k)
    while (freeHeads[k]) CMemoryBlockPoolAllocator::freemem_inner(header(popFree(k))->rawAllocation);
}

dspblk CDSPBlockManager::allocUnlisted(int bytes) noexcept {  // audio thread
  if (bytes < 1) bytes = 1;
  const int sizeClass = (bytes - 1) >> 9;
  if (sizeClass < SizeClassCount) {
    if (freeHeads[sizeClass]) return popFree(sizeClass);
    if (sizeClass < coveringClass && freeHeads[coveringClass]) return popFree(coveringClass);
    return allocNewBlock((sizeClass + 1) * ClassBytes, sizeClass);
  }
  if (freeHeads[OverflowClass]) {
    dspblk block = popFree(OverflowClass);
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
  for (int listed = countFree(sizeClass); listed < count; ++listed) {
    const dspblk block = allocNewBlock((sizeClass + 1) * ClassBytes, sizeClass);
    if (!block) return false;
    pushFree(block, sizeClass);
  }
  return true;
}

bool CDSPBlockManager::reserveCovering(int bytes, int count) noexcept {
  if (!reserve(bytes, count)) return false;
  coveringClass = bytes < 1 ? 0 : (bytes - 1) >> 9;
  return true;
}

int CDSPBlockManager::countFree(int sizeClass) const noexcept {
  int count = 0;
  for (dspblk block = freeHeads[sizeClass]; block; std::memcpy(&block, block, sizeof(dspblk))) ++count;
  return count;
}

}  // namespace qen
