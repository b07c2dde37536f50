// The pool allocator against malloc/free for small blocks, measured in the same run, on 1, 2, 4
// and 8 threads at once (items_per_second is the total over the threads).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Core/CMemoryBlockPoolAllocator.h"

namespace {

using qen::CMemoryBlockPoolAllocator;

template <void* (*Alloc)(std::uint64_t), void (*Free)(void*)>
void allocFreeBatch(benchmark::State& state) {
  const auto size = static_cast<std::uint64_t>(state.range(0));
  std::vector<void*> blocks(256);
  for (auto _ : state) {
    for (auto& b : blocks) b = Alloc(size);
    benchmark::DoNotOptimize(blocks.data());
    for (auto* b : blocks) Free(b);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(blocks.size()));
}

void* poolAlloc(std::uint64_t n) { return CMemoryBlockPoolAllocator::allocmem(n); }
void poolFree(void* p) { CMemoryBlockPoolAllocator::freemem(p); }
void* sysAlloc(std::uint64_t n) { return std::malloc(n); }
void sysFree(void* p) { std::free(p); }

BENCHMARK(allocFreeBatch<poolAlloc, poolFree>)->Name("Pool/allocFree")->Arg(16)->Arg(64)->Arg(512)->ThreadRange(1, 8)->UseRealTime();
BENCHMARK(allocFreeBatch<sysAlloc, sysFree>)->Name("Malloc/allocFree")->Arg(16)->Arg(64)->Arg(512)->ThreadRange(1, 8)->UseRealTime();

}  // namespace
