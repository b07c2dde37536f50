/*
 * Tests the per-thread allocation counter and the helper that makes system heap requests fail. The
 * counter is expected to count memory-block-pool calls and system heap requests made on its own
 * thread, and to count every entry point of the C library heap. The failure helper refuses a set
 * number of system heap requests, both from the pool and from operator new. Checks on system heap
 * counts are skipped when the skip messages' sanitizer case applies.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <memory>
#include <thread>

#include "AllocationCounter.h"
#include "Core/CMemoryBlockPoolAllocator.h"

using qen::CMemoryBlockPoolAllocator;
using qen::test::CAllocationCounter;
using qen::test::CSystemHeapFailure;

TEST(CAllocationCounter, CountsPoolCallsAndSystemHeapRequestsOfItsThreadOnly) {
  CAllocationCounter counter;
  void* small = CMemoryBlockPoolAllocator::allocmem(32);
  // Both the allocmem and the reallocmem are pool requests, so two are expected here.
  small = CMemoryBlockPoolAllocator::reallocmem(small, 64);
  EXPECT_EQ(counter.poolRequests(), 2) << "a reallocmem counts once";
  CMemoryBlockPoolAllocator::freemem(small);

  counter.reset();
  void* large = CMemoryBlockPoolAllocator::allocmem(100000);
  auto plain = std::make_unique<int>(5);
  EXPECT_EQ(counter.poolRequests(), 1);
  // Two system heap requests are expected: the 100000-byte pool block and the int from
  // make_unique. Both are checked only when system heap counting works.
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(counter.systemHeapRequests(), 2);
  }
  CMemoryBlockPoolAllocator::freemem(large);

  counter.reset();
  std::thread([] { CMemoryBlockPoolAllocator::freemem(CMemoryBlockPoolAllocator::allocmem(8)); }).join();
  EXPECT_EQ(counter.poolRequests(), 0) << "another thread's requests are not counted here";
}

TEST(CSystemHeapFailure, RefusesTheNextSystemHeapRequestsOnly) {
  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  {
    CSystemHeapFailure failure(1);
    // With one refusal armed, this 1 MiB request comes back null. The remaining count then drops
    // to 0, so the next request of the same size succeeds.
    EXPECT_EQ(CMemoryBlockPoolAllocator::allocmem(1 << 20), nullptr);
    EXPECT_EQ(failure.remaining(), 0);
    void* next = CMemoryBlockPoolAllocator::allocmem(1 << 20);
    EXPECT_NE(next, nullptr);
    CMemoryBlockPoolAllocator::freemem(next);
  }
  bool threw = false;
  {
    // The refusal must surface from operator new as std::bad_alloc rather than as a null result.
    CSystemHeapFailure failure(1);
    try {
      // Called through the function itself: a new-expression whose result is unused may be elided.
      ::operator delete(::operator new(16));
    } catch (const std::bad_alloc&) {
      threw = true;
    }
  }
  EXPECT_TRUE(threw);
}

TEST(CAllocationCounter, CountsEveryCallOfTheCLibraryHeapOnItsThreadOnly) {
  if (!CAllocationCounter::systemHeapCounted()) GTEST_SKIP() << "the sanitizer replaces the C library's heap";
  // Called through volatile pointers, so that the compiler can neither fold nor drop a call.
  void* (*volatile mallocFn)(std::size_t) = &std::malloc;
  void* (*volatile callocFn)(std::size_t, std::size_t) = &std::calloc;
  void* (*volatile reallocFn)(void*, std::size_t) = &std::realloc;
  void (*volatile freeFn)(void*) = &std::free;
  void* (*volatile alignedFn)(std::size_t, std::size_t) = &aligned_alloc;
  int (*volatile posixAlignedFn)(void**, std::size_t, std::size_t) = &posix_memalign;
  void* (*volatile memalignFn)(std::size_t, std::size_t) = &memalign;
  void* (*volatile vallocFn)(std::size_t) = &valloc;

  // calls is the number of heap calls each case is expected to add. For example, the growing
  // realloc case counts 3: realloc of null, the growth, then free.
  struct Case {
    const char* name;
    std::function<void()> call;
    int calls;
  } const cases[] = {
      {"malloc and free", [&] { freeFn(mallocFn(24)); }, 2},
      {"calloc and free", [&] { freeFn(callocFn(3, 8)); }, 2},
      {"realloc, growing, and free", [&] { freeFn(reallocFn(reallocFn(nullptr, 8), 4096)); }, 3},
      {"free of null", [&] { freeFn(nullptr); }, 1},
      {"aligned_alloc and free", [&] { freeFn(alignedFn(64, 128)); }, 2},
      {"posix_memalign and free",
       [&] {
         void* p = nullptr;
         EXPECT_EQ(posixAlignedFn(&p, 64, 100), 0);
         freeFn(p);
       },
       2},
      {"memalign and free", [&] { freeFn(memalignFn(32, 10)); }, 2},
      {"valloc and free", [&] { freeFn(vallocFn(10)); }, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CAllocationCounter counter;
    c.call();
    EXPECT_EQ(counter.systemHeapCalls(), c.calls);
    // total() equal to the heap call count means nothing else is counted during a case.
    EXPECT_EQ(counter.total(), c.calls);
  }

  // Starting and joining a thread takes heap calls of its own on this thread: those of an idle
  // thread are the baseline, once the process's first thread has set up what threads share.
  std::thread([] {}).join();
  CAllocationCounter counter;
  std::thread([] {}).join();
  // The baseline is measured after one thread has already run, so any first-thread setup calls are
  // left out of it.
  const std::int64_t baseline = counter.systemHeapCalls();
  counter.reset();
  std::thread([&] { freeFn(mallocFn(16)); }).join();
  EXPECT_EQ(counter.systemHeapCalls(), baseline) << "another thread's calls are not counted here";
}
