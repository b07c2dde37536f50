// Applying float changes to a parameter storage against a plain copy of the same doubles, in the
// same run: the difference is the cost of the change bookkeeping.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamStorage.h"

namespace {

// A storage whose group 0 already holds eight elements, so every change fits.
void StorageSetElements(benchmark::State& state) {
  const int n = int(state.range(0));
  qen::CAudioParamStorage storage;
  qen::CAudioParamStorageInfo layout;
  storage.setInfo(layout);
  std::vector<double> values(8, 0.25);
  qen::CAudioParamChangeData change;
  change.storageInfo = layout;
  change.count = 8;
  change.values = values.data();
  storage.setElements(change);
  change.count = n;
  for (auto _ : state) {
    values[0] += 1.0;
    storage.setElements(change);
    benchmark::DoNotOptimize(storage.getGroupValues(0));
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void PlainCopy(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<double> values(8, 0.25), target(8);
  for (auto _ : state) {
    values[0] += 1.0;
    std::memcpy(target.data(), values.data(), std::size_t(n) * sizeof(double));
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(StorageSetElements)->Arg(1)->Arg(8);
BENCHMARK(PlainCopy)->Arg(1)->Arg(8);
