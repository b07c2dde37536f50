#include <gtest/gtest.h>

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
  small = CMemoryBlockPoolAllocator::reallocmem(small, 64);
  EXPECT_EQ(counter.poolRequests(), 2) << "a reallocmem counts once";
  CMemoryBlockPoolAllocator::freemem(small);

  counter.reset();
  void* large = CMemoryBlockPoolAllocator::allocmem(100000);
  auto plain = std::make_unique<int>(5);
  EXPECT_EQ(counter.poolRequests(), 1);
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
    EXPECT_EQ(CMemoryBlockPoolAllocator::allocmem(1 << 20), nullptr);
    EXPECT_EQ(failure.remaining(), 0);
    void* next = CMemoryBlockPoolAllocator::allocmem(1 << 20);
    EXPECT_NE(next, nullptr);
    CMemoryBlockPoolAllocator::freemem(next);
  }
  bool threw = false;
  {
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
