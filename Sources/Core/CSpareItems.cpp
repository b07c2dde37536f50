#include "Core/CSpareItems.h"

#include <sys/mman.h>

#include <atomic>

namespace qen {

namespace {

std::atomic<std::size_t> Reserved{0};

// Reached through the module's one TLS slot (local-dynamic); touched only after the heap refused
// an item. Not initial-exec: CMemoryBlockPoolAllocator.cpp says why the module keeps out of the
// static TLS block.
[[gnu::tls_model("local-dynamic")]] thread_local unsigned char* ThreadArea = nullptr;

alignas(CSpareItems::Alignment) unsigned char SharedArea[CSpareItems::AreaSize];

}  // namespace

std::size_t CSpareItems::reserve(std::size_t size) noexcept {
  const std::size_t rounded = (size + Alignment - 1) / Alignment * Alignment;
  std::size_t offset = Reserved.fetch_add(rounded, std::memory_order_relaxed);
  // Past the area, types share its places.
  if (offset + rounded > AreaSize) offset = 0;
  return offset;
}

unsigned char* CSpareItems::threadArea() noexcept {
  if (unsigned char* const area = ThreadArea) return area;
  // Pages reserved, not committed: only the places a refusal writes are ever touched.
  void* const pages = mmap(nullptr, AreaSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ThreadArea = pages == MAP_FAILED ? SharedArea : static_cast<unsigned char*>(pages);
  return ThreadArea;
}

}  // namespace qen
