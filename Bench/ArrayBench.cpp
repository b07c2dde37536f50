// Appending to the growable arrays against std::vector doing the same work, in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/CArray.h"
#include "Core/CStructArray.h"

namespace {

// A fresh array per iteration: the growth from empty is part of the cost.
void CArrayAppendFresh(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    qen::CArray<int, 32> array;
    for (int i = 0; i < n; ++i) array.add(i);
    benchmark::DoNotOptimize(&array[0]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void VectorAppendFresh(benchmark::State& state) {
  const int n = int(state.range(0));
  for (auto _ : state) {
    std::vector<int> vector;
    for (int i = 0; i < n; ++i) vector.push_back(i);
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// One array cleared per iteration: storage is reused, only the appending is measured.
void CArrayAppendReused(benchmark::State& state) {
  const int n = int(state.range(0));
  qen::CArray<int, 32> array;
  for (auto _ : state) {
    array.clear();
    for (int i = 0; i < n; ++i) array.add(i);
    benchmark::DoNotOptimize(&array[0]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void VectorAppendReused(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<int> vector;
  for (auto _ : state) {
    vector.clear();
    for (int i = 0; i < n; ++i) vector.push_back(i);
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Separately allocated string items against a vector of strings.
void CStructArrayAppendStrings(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string text(40, 'x');
  for (auto _ : state) {
    qen::CStructArray<std::string, 32> array;
    for (int i = 0; i < n; ++i) array.add(text);
    benchmark::DoNotOptimize(&array[0]);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void VectorAppendStrings(benchmark::State& state) {
  const int n = int(state.range(0));
  const std::string text(40, 'x');
  for (auto _ : state) {
    std::vector<std::string> vector;
    for (int i = 0; i < n; ++i) vector.push_back(text);
    benchmark::DoNotOptimize(vector.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(CArrayAppendFresh)->Arg(4)->Arg(64)->Arg(4096);
BENCHMARK(VectorAppendFresh)->Arg(4)->Arg(64)->Arg(4096);
BENCHMARK(CArrayAppendReused)->Arg(64)->Arg(4096);
BENCHMARK(VectorAppendReused)->Arg(64)->Arg(4096);
BENCHMARK(CStructArrayAppendStrings)->Arg(64)->Arg(1024);
BENCHMARK(VectorAppendStrings)->Arg(64)->Arg(1024);

}  // namespace
