#include "AllocationCounter.h"

#include <cerrno>
#include <cstdint>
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
#if defined(KADRIN_TEST_ASAN) || defined(__SANITIZE_THREAD__)
#define KADRIN_TEST_REPLACED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KADRIN_TEST_REPLACED_HEAP 1
#endif
#endif

namespace qen::test {

namespace {

thread_local std::int64_t PoolRequests = 0;
thread_local std::int64_t HeapRequests = 0;
thread_local int FailuresLeft = 0;
// Plain thread-local storage of the executable: reading it allocates nothing, so the heap
// functions below may count before anything else of the thread has run.
__attribute__((tls_model("initial-exec"))) thread_local std::int64_t HeapCalls = 0;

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
std::int64_t CAllocationCounter::systemHeapCalls() const { return HeapCalls - callStart_; }

void CAllocationCounter::reset() {
  poolStart_ = PoolRequests;
  heapStart_ = HeapRequests;
  callStart_ = HeapCalls;
}

CPoolClassDrain::CPoolClassDrain(std::uint64_t size) {
  const int index = CMemoryBlockPoolAllocator::sizeClass(size);
  if (index >= CMemoryBlockPoolAllocator::PoolCount) return;
  if (!CSystemHeapFailure::supported()) {
    const CMemoryBlockPool& pool = CMemoryBlockPoolAllocator::Pools[index];
    while (atomic_queue_detail::pointerOf(pool.freeList.head.load()))
      taken_.push_back(CMemoryBlockPoolAllocator::allocmem(size));
    return;
  }
  // Until the class would have to ask the system heap: only the allocation is refused, not
  // the vector's growth.
  for (;;) {
    void* block;
    {
      CSystemHeapFailure refused;
      block = CMemoryBlockPoolAllocator::allocmem(size);
    }
    if (!block) return;
    taken_.push_back(block);
  }
}

CPoolClassDrain::~CPoolClassDrain() {
  for (void* block : taken_) CMemoryBlockPoolAllocator::freemem(block);
}

bool CAllocationCounter::systemHeapCounted() {
#ifdef KADRIN_TEST_REPLACED_HEAP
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

#ifndef KADRIN_TEST_REPLACED_HEAP
// The C library's heap functions, replaced for the whole process (a module loaded later binds
// to the executable's definitions first) so that every call is counted on its thread, then
// passed on to the C library's own implementation.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

void* malloc(std::size_t n) {
  ++qen::test::HeapCalls;
  return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
  ++qen::test::HeapCalls;
  return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
  ++qen::test::HeapCalls;
  return __libc_realloc(p, n);
}
void* reallocarray(void* p, std::size_t count, std::size_t n) {
  ++qen::test::HeapCalls;
  std::size_t bytes = 0;
  if (__builtin_mul_overflow(count, n, &bytes)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(p, bytes);
}
void free(void* p) {
  ++qen::test::HeapCalls;
  __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t n) {
  ++qen::test::HeapCalls;
  return __libc_memalign(alignment, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
  ++qen::test::HeapCalls;
  return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
  ++qen::test::HeapCalls;
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, n);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
void* valloc(std::size_t n) {
  ++qen::test::HeapCalls;
  return __libc_valloc(n);
}
void* pvalloc(std::size_t n) {
  ++qen::test::HeapCalls;
  return __libc_pvalloc(n);
}
}
#endif
