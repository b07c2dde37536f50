#include "Core/CMemoryBlockPoolAllocator.h"

#include <cstdlib>
#include <cstring>

#include "Core/InitOrder.h"

namespace qen {

namespace {

// Offset of a 16-byte aligned block inside a system area: between 10 and 25 bytes, so the
// header byte before it never touches the first 8 bytes of the area.
inline unsigned char* alignedStart(unsigned char* area) noexcept {
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(area);
  return area + 25 - ((a + 9) % 16);
}

#ifdef KADRIN_ALLOCATOR_PASSTHROUGH
constexpr bool kPassthrough = true;
#else
constexpr bool kPassthrough = false;
#endif

// True unless a test observer refuses the request.
inline bool observe(CMemoryBlockPoolAllocator::Request request) noexcept {
  const auto observer = CMemoryBlockPoolAllocator::observer.load(std::memory_order_relaxed);
  return !observer || observer(request);
}

void* systemAlloc(std::size_t n) noexcept {
  if (!observe(CMemoryBlockPoolAllocator::Request::SystemHeap)) return nullptr;
  return std::malloc(n);
}

void* allocateLarge(std::uint64_t n) noexcept {
  if (n > SIZE_MAX - 25) return nullptr;
  auto* area = static_cast<unsigned char*>(systemAlloc(n + 25));
  if (!area) return nullptr;
  for (int i = 0; i < 16; ++i) area[i] = static_cast<unsigned char>(i);
  unsigned char* block = alignedStart(area);
  std::memcpy(block - 9, &n, sizeof n);
  block[-1] = CMemoryBlockPoolAllocator::LargeBlockMark;
  return block;
}

// Built before any other static object of the program and destroyed after all of them.
struct CPoolsInit {
  CPoolsInit() { CMemoryBlockPoolAllocator::init(); }
};

}  // namespace

__attribute__((init_priority(InitOrder::Foundation))) CMemoryBlockPool CMemoryBlockPoolAllocator::Pools[PoolCount];
std::atomic<CMemoryBlockPoolAllocator::Observer> CMemoryBlockPoolAllocator::observer{nullptr};
__attribute__((init_priority(InitOrder::Foundation))) static CPoolsInit PoolsInit;

void CMemoryBlockPool::setup(int k) {
  classIndex = static_cast<std::uint8_t>(k);
  stride = (k + 2) * 16;
  maxBlocksPerChunk = stride < 2048 ? 128 : 64;
  blocksPerChunk = 1;
}

CMemoryBlockPool::~CMemoryBlockPool() {
  while (chunkList) {
    void* previous;
    std::memcpy(&previous, chunkList, sizeof previous);
    std::free(chunkList);
    chunkList = previous;
  }
}

void* CMemoryBlockPool::allocateBlocks() noexcept {
  while (!OSSpinLockTry(&refillLock)) {
    // Another thread is refilling: take what it pushes rather than wait idle.
    if (void* block = OSAtomicDequeue(&freeList, 0)) return block;
    cpuRelax();
  }
  const std::size_t count = static_cast<std::size_t>(blocksPerChunk);
  auto* chunk = static_cast<unsigned char*>(systemAlloc(count * std::size_t(stride) + 24));
  if (!chunk) {
    OSSpinLockUnlock(&refillLock);
    return nullptr;
  }
  std::memcpy(chunk, &chunkList, sizeof chunkList);
  chunkList = chunk;

  unsigned char* first = alignedStart(chunk);
  first[-1] = classIndex;
  for (std::size_t i = 1; i < count; ++i) {
    unsigned char* block = first + i * std::size_t(stride);
    block[-1] = classIndex;
    OSAtomicEnqueue(&freeList, block, 0);
  }
  if (blocksPerChunk < maxBlocksPerChunk) blocksPerChunk *= 2;
  OSSpinLockUnlock(&refillLock);
  return first;
}

void CMemoryBlockPoolAllocator::init() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int k = 0; k < PoolCount; ++k) Pools[k].setup(k);
}

int CMemoryBlockPoolAllocator::sizeClass(std::uint64_t n) noexcept {
  if (n == 0) return 0;
  if (n > MaxPooledSize) return LargeBlockMark;
  return int((n + 15) >> 4) - 1;
}

namespace {

void* allocateUnobserved(std::uint64_t n) noexcept {
  const int k = CMemoryBlockPoolAllocator::sizeClass(n);
  if (kPassthrough || k == CMemoryBlockPoolAllocator::LargeBlockMark) return allocateLarge(n);
  CMemoryBlockPool& pool = CMemoryBlockPoolAllocator::Pools[k];
  if (void* block = OSAtomicDequeue(&pool.freeList, 0)) return block;
  return pool.allocateBlocks();
}

}  // namespace

void* CMemoryBlockPoolAllocator::allocmem(std::uint64_t n) noexcept {
  if (!observe(Request::Pool)) return nullptr;
  return allocateUnobserved(n);
}

void CMemoryBlockPoolAllocator::freemem_inner(void* p) noexcept {
  auto* block = static_cast<unsigned char*>(p);
  const std::uint8_t k = block[-1];
  if (k == LargeBlockMark) {
    std::free(block - 10 - block[-10]);
    return;
  }
  OSAtomicEnqueue(&Pools[k].freeList, p, 0);
}

std::uint64_t CMemoryBlockPoolAllocator::blockSize(const void* p) noexcept {
  auto* block = static_cast<const unsigned char*>(p);
  const std::uint8_t k = block[-1];
  if (k != LargeBlockMark) return (std::uint64_t(k) + 1) * 16;
  std::uint64_t n;
  std::memcpy(&n, block - 9, sizeof n);
  return n;
}

void* CMemoryBlockPoolAllocator::reallocmem(void* p, std::uint64_t n) noexcept {
  if (!p) return allocmem(n);
  const std::uint64_t oldSize = blockSize(p);
  if (!observe(Request::Pool)) return nullptr;
  void* fresh = allocateUnobserved(n);
  if (!fresh) return nullptr;
  std::memcpy(fresh, p, oldSize < n ? oldSize : n);
  freemem_inner(p);
  return fresh;
}

}  // namespace qen
