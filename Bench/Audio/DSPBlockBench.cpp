// Pooled sample blocks against malloc/free of the same sizes, measured in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>

#include "Audio/CDSPContext.h"

namespace {

using qen::CDSPBlockManager;
using qen::CDSPContext;
using qen::dspblk;

// Each timed iteration takes all sixteen blocks before giving any back, so the pool has to hold
// several blocks at once instead of reusing one block back to back.
constexpr int BatchSize = 16;

void blockAllocRelease(benchmark::State& state) {
  const int bytes = int(state.range(0));
  CDSPContext context;
  CDSPBlockManager* manager = context.getBlockManager(0);
  std::array<dspblk, BatchSize> blocks{};
  for (auto _ : state) {
    for (dspblk& block : blocks) block = manager->alloc(bytes);
    // Without this the compiler may treat the allocations as unused and drop them, leaving empty
    // loops to time.
    benchmark::DoNotOptimize(blocks.data());
    for (dspblk block : blocks) CDSPBlockManager::release(block);
  }
  // An item is one block, so the rate reads as allocations per second: 16 per iteration.
  state.SetItemsProcessed(state.iterations() * BatchSize);
}

void mallocFree(benchmark::State& state) {
  const auto bytes = std::size_t(state.range(0));
  std::array<void*, BatchSize> blocks{};
  for (auto _ : state) {
    for (void*& block : blocks) block = std::malloc(bytes);
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) std::free(block);
  }
  // Counts items the same way as the pooled version, so the two rates compare directly.
  state.SetItemsProcessed(state.iterations() * BatchSize);
}

BENCHMARK(blockAllocRelease)->Name("DSPBlock/allocRelease")->Arg(512)->Arg(4096)->Arg(40000);
BENCHMARK(mallocFree)->Name("Malloc/allocFree")->Arg(512)->Arg(4096)->Arg(40000);

}  // namespace
