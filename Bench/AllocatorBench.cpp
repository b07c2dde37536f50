// The pool allocator against malloc/free for small blocks, measured in the same run, on 1, 2, 4
// and 8 threads at once (items_per_second is the total over the threads): batches of 256 blocks
// allocated and freed by the same thread, and batches allocated by one thread and freed by the
// next (each thread hands its batch on along a ring and frees the one handed to it).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Core/CMemoryBlockPoolAllocator.h"

namespace {

using qen::CMemoryBlockPoolAllocator;

constexpr int BatchBlocks = 256;

template <void* (*Alloc)(std::uint64_t), void (*Free)(void*)>
void allocFreeBatch(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  std::vector<void*> blocks(BatchBlocks);
  for (auto _ : state) {
    for (auto& b : blocks) b = Alloc(size);
    benchmark::DoNotOptimize(blocks.data());
    for (auto* b : blocks) Free(b);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(blocks.size()));
}

constexpr int MaxThreads = 8;

/// One thread's place on the ring: the batch handed to it, and three batches of its own, so the
/// one it fills was freed by the next thread before (it took the batch after it).
struct alignas(64) CRingSlot {
  std::atomic<void**> mailbox{nullptr};
  void* batches[3][BatchBlocks];
};
CRingSlot Ring[MaxThreads];

template <void* (*Alloc)(std::uint64_t), void (*Free)(void*)>
void crossThreadFree(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  const int self = state.thread_index(), threads = state.threads();
  CRingSlot& own = Ring[self];
  CRingSlot& next = Ring[(self + 1) % threads];
  int round = 0;
  for (auto _ : state) {
    void** batch = own.batches[round++ % 3];
    for (int i = 0; i < BatchBlocks; ++i) batch[i] = Alloc(size);
    // Hand the batch on and free the one handed here, whichever can go first, so no ring of
    // full mailboxes can stall.
    bool handedOn = false, freed = false;
    for (bool first = true; !handedOn || !freed; first = false) {
      // The machine may have fewer free cores than the ring has threads.
      if (!first) std::this_thread::yield();
      if (!handedOn) {
        void** empty = nullptr;
        handedOn = next.mailbox.compare_exchange_strong(empty, batch, std::memory_order_acq_rel);
      }
      if (!freed) {
        if (void** received = own.mailbox.exchange(nullptr, std::memory_order_acq_rel)) {
          for (int i = 0; i < BatchBlocks; ++i) Free(received[i]);
          freed = true;
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * BatchBlocks);
}

void* poolAlloc(std::uint64_t n) { return CMemoryBlockPoolAllocator::allocmem(n); }
void poolFree(void* p) { CMemoryBlockPoolAllocator::freemem(p); }
void* sysAlloc(std::uint64_t n) { return std::malloc(n); }
void sysFree(void* p) { std::free(p); }

BENCHMARK(allocFreeBatch<poolAlloc, poolFree>)->Name("Pool/allocFree")->Arg(16)->Arg(64)->Arg(512)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(allocFreeBatch<sysAlloc, sysFree>)->Name("Malloc/allocFree")->Arg(16)->Arg(64)->Arg(512)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(crossThreadFree<poolAlloc, poolFree>)->Name("Pool/crossThreadFree")->Arg(16)->Arg(64)->Arg(512)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(crossThreadFree<sysAlloc, sysFree>)->Name("Malloc/crossThreadFree")->Arg(16)->Arg(64)->Arg(512)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
