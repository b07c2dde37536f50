// The block pool in a process that made 40 thread keys before the allocator made its own, as a
// host that loads many libraries before the plug-in has: the allocator's key is then one whose
// first write on a thread takes memory from the heap (glibc keeps keys 0-31 in the thread
// itself). A thread that works only in a user's cache, as a host's audio thread does in every
// audio call, must still make no heap call from its first block on.
#include <pthread.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "../ConcurrentScopesTestSupport.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {
namespace {

using Alloc = CMemoryBlockPoolAllocator;
using test::CAllocationCounter;

constexpr int ExtraKeys = 40;
int KeysMade = 0;

void makeThreadKeys(int, char**, char**) {
  pthread_key_t key;
  while (KeysMade < ExtraKeys && pthread_key_create(&key, nullptr) == 0) ++KeysMade;
}

// Before every initialiser of the program, the allocator's among them.
__attribute__((section(".preinit_array"), used)) void (*MakeThreadKeysFirst)(int, char**, char**) = &makeThreadKeys;

// A cache holding count blocks of each size, given back in it on another thread.
CMemoryBlockCache* stockedCache(const std::vector<std::uint64_t>& sizes, int count) {
  CMemoryBlockCache* const cache = Alloc::makeBlockCache();
  std::thread([&] {
    const CBlockCacheScope blocks(cache);
    std::vector<void*> taken;
    for (const std::uint64_t size : sizes)
      for (int i = 0; i < count; ++i) taken.push_back(Alloc::allocmem(size));
    for (void* block : taken) Alloc::freemem(block);
  }).join();
  return cache;
}

TEST(CBlockCacheScope, AFreshThreadWorksInAUsersCacheWithoutAHeapCallWhenManyThreadKeysWereMadeFirst) {
  ASSERT_EQ(KeysMade, ExtraKeys);
  if (!CAllocationCounter::systemHeapCounted()) GTEST_SKIP() << "the sanitizer replaces the C library's heap";
  // The process is what a host's is: a key the thread has not written yet costs a heap call.
  pthread_key_t probe;
  ASSERT_EQ(pthread_key_create(&probe, nullptr), 0);
  ASSERT_GE(probe, 32u);
  std::int64_t probeCalls = 0;
  std::thread([&] {
    CAllocationCounter counter;
    int value = 0;
    pthread_setspecific(probe, &value);
    probeCalls = counter.systemHeapCalls();
  }).join();
  pthread_key_delete(probe);
  ASSERT_GE(probeCalls, 1) << "a first write of a key from 32 up takes no memory here: the test shows nothing";

  constexpr std::uint64_t Sizes[] = {16, 112, 512, 4080};
  constexpr int Count = 12;
  CMemoryBlockCache* const cache = stockedCache({std::begin(Sizes), std::end(Sizes)}, Count);
  ASSERT_NE(cache, nullptr);
  for (int thread = 0; thread < 3; ++thread) {
    SCOPED_TRACE(thread);
    std::int64_t calls = -1;
    int missing = 0;
    std::thread([&] {
      CAllocationCounter counter;
      {
        const CBlockCacheScope blocks(cache);
        std::array<void*, std::size(Sizes) * Count> taken{};
        std::size_t n = 0;
        for (const std::uint64_t size : Sizes)
          for (int i = 0; i < Count; ++i) taken[n++] = Alloc::allocmem(size);
        for (void* block : taken) {
          if (!block) ++missing;
          Alloc::freemem(block);
        }
      }
      calls = counter.systemHeapCalls() + counter.systemHeapRequests();
    }).join();
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(calls, 0) << "heap calls of a fresh thread that worked in a user's cache only";
  }
  Alloc::deleteBlockCache(cache);
}

// More fresh threads in a user's cache at once than a small table would hold, in a process whose
// key writes take memory: none of them takes memory either.
TEST(CBlockCacheScope, ManyFreshThreadsAtOnceWorkInTheirCachesWithoutAHeapCallWhenManyThreadKeysWereMadeFirst) {
  ASSERT_EQ(KeysMade, ExtraKeys);
  for (const int threads : {70, 128}) {
    SCOPED_TRACE(threads);
    const test::CConcurrentScopesOutcome outcome = test::runConcurrentScopes({threads, 3, false});
#ifndef KADRIN_ALLOCATOR_PASSTHROUGH
    EXPECT_EQ(outcome.foreignBlocks, 0);
#endif
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(outcome.heapCalls, 0);
    }
  }
}

// Which block comes back first is the pools' order, which the sanitizers' plain heap blocks lack.
#ifndef KADRIN_ALLOCATOR_PASSTHROUGH
TEST(CBlockCacheScope, NestedScopesGiveTheOuterCacheBackWhenTheyEnd) {
  constexpr std::uint64_t Size = 80;
  CMemoryBlockCache* const outer = stockedCache({Size}, 1);
  CMemoryBlockCache* const inner = stockedCache({Size}, 1);
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(inner, nullptr);
  // The block each cache hands out first.
  void* outerBlock = nullptr;
  void* innerBlock = nullptr;
  for (auto [cache, block] : {std::pair{outer, &outerBlock}, std::pair{inner, &innerBlock}}) {
    const CBlockCacheScope blocks(cache);
    *block = Alloc::allocmem(Size);
    Alloc::freemem(*block);
  }
  ASSERT_NE(outerBlock, innerBlock);
  void* inInner = nullptr;
  void* inNull = nullptr;
  void* afterInner = nullptr;
  std::thread([&] {
    const CBlockCacheScope outerScope(outer);
    {
      const CBlockCacheScope innerScope(inner);
      inInner = Alloc::allocmem(Size);
      Alloc::freemem(inInner);
      {
        // A null cache changes nothing: the inner cache stays in use.
        const CBlockCacheScope none(nullptr);
        inNull = Alloc::allocmem(Size);
        Alloc::freemem(inNull);
      }
    }
    afterInner = Alloc::allocmem(Size);
    Alloc::freemem(afterInner);
  }).join();
  EXPECT_EQ(inInner, innerBlock);
  EXPECT_EQ(inNull, innerBlock);
  EXPECT_EQ(afterInner, outerBlock) << "the outer cache is in use again after the inner scope";
  // Neither cache lost its block to the ended thread.
  for (auto [cache, block] : {std::pair{outer, outerBlock}, std::pair{inner, innerBlock}}) {
    const CBlockCacheScope blocks(cache);
    void* again = Alloc::allocmem(Size);
    EXPECT_EQ(again, block);
    Alloc::freemem(again);
  }
  Alloc::deleteBlockCache(outer);
  Alloc::deleteBlockCache(inner);
}
#endif  // KADRIN_ALLOCATOR_PASSTHROUGH

}  // namespace
}  // namespace qen
