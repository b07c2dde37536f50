#pragma once
// Many threads in a CBlockCacheScope at the same moment, each in a cache of its own that holds
// blocks given back there before: whatever their number, each takes its cache's blocks and
// nothing from the system heap.
#include <array>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen::test {

/// Threads at once and how they come.
struct CConcurrentScopesCase {
  int threads;
  /// Rounds, each on threads made for it.
  int cycles;
  /// Each thread takes blocks outside a scope first, so it has a slot of its own.
  bool ownSlots;
};

/// What the threads of every cycle did inside their scopes, all of them in at once.
struct CConcurrentScopesOutcome {
  /// Blocks taken that were not among those their cache held.
  int foreignBlocks = 0;
  /// Requests that reached the system heap and calls of the C library's heap functions.
  std::int64_t heapCalls = 0;
};

inline CConcurrentScopesOutcome runConcurrentScopes(const CConcurrentScopesCase& c) {
  using Alloc = CMemoryBlockPoolAllocator;
  constexpr std::uint64_t Size = 176;
  constexpr int Blocks = 6;
  const auto count = std::size_t(c.threads);
  std::vector<CMemoryBlockCache*> caches(count);
  std::vector<std::set<void*>> stocked(count);
  for (std::size_t t = 0; t < count; ++t) {
    caches[t] = Alloc::makeBlockCache();
    std::thread([&] {
      const CBlockCacheScope blocks(caches[t]);
      void* taken[Blocks];
      for (void*& block : taken) block = Alloc::allocmem(Size);
      for (void* block : taken) Alloc::freemem(block);
      stocked[t].insert(std::begin(taken), std::end(taken));
    }).join();
  }
  CConcurrentScopesOutcome outcome;
  for (int cycle = 0; cycle < c.cycles; ++cycle) {
    std::atomic<int> inside{0};
    std::atomic<int> done{0};
    std::vector<std::array<void*, Blocks>> taken(count);
    std::vector<std::int64_t> heapCalls(count, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < count; ++t)
      threads.emplace_back([&, t] {
        if (c.ownSlots) Alloc::freemem(Alloc::allocmem(Size));
        CAllocationCounter counter;
        {
          const CBlockCacheScope blocks(caches[t]);
          inside.fetch_add(1);
          while (inside.load() < c.threads) std::this_thread::yield();
          for (void*& block : taken[t]) block = Alloc::allocmem(Size);
          for (void* block : taken[t]) Alloc::freemem(block);
          // Every thread stays in its scope until all took their blocks.
          done.fetch_add(1);
          while (done.load() < c.threads) std::this_thread::yield();
        }
        heapCalls[t] = counter.systemHeapRequests() + counter.systemHeapCalls();
      });
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < count; ++t) {
      outcome.heapCalls += heapCalls[t];
      for (void* block : taken[t]) outcome.foreignBlocks += stocked[t].count(block) == 0 ? 1 : 0;
    }
  }
  for (CMemoryBlockCache* cache : caches) Alloc::deleteBlockCache(cache);
  return outcome;
}

}  // namespace qen::test
