#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#include "Core/CMemoryBlockPoolAllocator.h"

#if defined(__SANITIZE_ADDRESS__)
#define KADRIN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KADRIN_TEST_ASAN 1
#endif
#endif

namespace qen::test {

namespace {

thread_local std::int64_t PoolRequests = 0;
thread_local std::int64_t HeapRequests = 0;
thread_local int FailuresLeft = 0;

// False refuses the request: only system-heap requests are ever refused.
bool observeRequest(CMemoryBlockPoolAllocator::Request request) noexcept {
  if (request == CMemoryBlockPoolAllocator::Request::Pool) {
    ++PoolRequests;
    return true;
  }
  ++HeapRequests;
  if (FailuresLeft > 0) {
    --FailuresLeft;
    return false;
  }
  return true;
}

struct CInstallObserver {
  CInstallObserver() { CMemoryBlockPoolAllocator::observer.store(&observeRequest); }
};
const CInstallObserver InstallObserver;

}  // namespace

CAllocationCounter::CAllocationCounter() { reset(); }
CAllocationCounter::~CAllocationCounter() = default;

std::int64_t CAllocationCounter::poolRequests() const { return PoolRequests - poolStart_; }
std::int64_t CAllocationCounter::systemHeapRequests() const { return HeapRequests - heapStart_; }

void CAllocationCounter::reset() {
  poolStart_ = PoolRequests;
  heapStart_ = HeapRequests;
}

CPoolClassDrain::CPoolClassDrain(std::uint64_t size) {
  const int index = CMemoryBlockPoolAllocator::sizeClass(size);
  if (index >= CMemoryBlockPoolAllocator::PoolCount) return;
  const CMemoryBlockPool& pool = CMemoryBlockPoolAllocator::Pools[index];
  while (atomic_queue_detail::pointerOf(pool.freeList.head.load()))
    taken_.push_back(CMemoryBlockPoolAllocator::allocmem(size));
}

CPoolClassDrain::~CPoolClassDrain() {
  for (void* block : taken_) CMemoryBlockPoolAllocator::freemem(block);
}

bool CAllocationCounter::systemHeapCounted() {
#ifdef KADRIN_TEST_ASAN
  return false;
#else
  return true;
#endif
}

CSystemHeapFailure::CSystemHeapFailure(int count) { FailuresLeft = count; }
CSystemHeapFailure::~CSystemHeapFailure() { FailuresLeft = 0; }
int CSystemHeapFailure::remaining() const { return FailuresLeft; }

bool CSystemHeapFailure::supported() {
#if defined(KADRIN_TEST_ASAN) || defined(__SANITIZE_THREAD__)
  return false;
#else
  return true;
#endif
}

}  // namespace qen::test

#ifndef KADRIN_TEST_ASAN
// The global operator new of the test binaries: counted, and refusable like the allocator's
// own system-heap requests. The throwing forms throw std::bad_alloc on a refusal.
namespace {
void* countedNew(std::size_t n) noexcept {
  using qen::test::FailuresLeft;
  using qen::test::HeapRequests;
  ++HeapRequests;
  if (FailuresLeft > 0) {
    --FailuresLeft;
    return nullptr;
  }
  return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) {
  if (void* p = countedNew(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = countedNew(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return countedNew(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return countedNew(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif
