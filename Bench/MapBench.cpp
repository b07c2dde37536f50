// Inserting into and looking up the ordered map against std::map, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "Core/CMap.h"

namespace {

// Compares qen::CMap with std::map on inserting n keys and then finding each once. Keys are 0, 7,
// 14 and so on up to 7(n-1), shuffled by an mt19937 with a fixed seed, so every run sees the same
// order. Each iteration builds a fresh map, so construction and teardown are timed too. Summing
// the found values keeps the lookups from being optimised away.
std::vector<int> shuffledKeys(int n) {
  std::vector<int> keys(n);
  for (int i = 0; i < n; ++i) keys[i] = i * 7;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
  return keys;
}

void CMapInsertFind(benchmark::State& state) {
  const auto keys = shuffledKeys(int(state.range(0)));
  for (auto _ : state) {
    qen::CMap<int, int> map;
    for (int k : keys) map[k] = k;
    long sum = 0;
    for (int k : keys) sum += map.findNode(k)->value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void StdMapInsertFind(benchmark::State& state) {
  const auto keys = shuffledKeys(int(state.range(0)));
  for (auto _ : state) {
    std::map<int, int> map;
    for (int k : keys) map[k] = k;
    long sum = 0;
    for (int k : keys) sum += map.find(k)->second;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(CMapInsertFind)->Arg(16)->Arg(1024)->Arg(65536);
BENCHMARK(StdMapInsertFind)->Arg(16)->Arg(1024)->Arg(65536);

}  // namespace
