// Every vector kernel over 512 samples beside the plain scalar loop it matches, measured in
// the same run.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "Audio/DSPVecReference.h"

namespace {

using qen::CDSPVecSchedule;
using qen::test::CDSPVecKernelCase;
using qen::test::DSPVecKernelCases;

constexpr int BlockLength = 512;

// Arrays of one block. a holds ones and c is 1, so the in-place kernels that multiply r keep it
// where it is however often they run (no drift into denormals); the other inputs are random.
struct CBlocks {
  CBlocks() : r(BlockLength, 0.75), a(BlockLength, 1.0), b(BlockLength), d(BlockLength), e(BlockLength) {
    std::mt19937_64 random(512);
    std::uniform_real_distribution<double> value(0.5, 1.5);
    for (std::vector<double>* input : {&b, &d, &e})
      for (double& x : *input) x = value(random);
  }
  CDSPVecSchedule schedule() {
    CDSPVecSchedule s;
    s.n = BlockLength;
    s.c = 1.0;
    s.r = r.data();  // operator new gives 16-byte aligned blocks
    s.a = a.data();
    s.b = b.data();
    s.d = d.data();
    s.e = e.data();
    return s;
  }
  std::vector<double> r, a, b, d, e;
};

void runKernel(benchmark::State& state, const CDSPVecKernelCase* kernel, bool scalarLoop) {
  CBlocks blocks;
  const CDSPVecSchedule s = blocks.schedule();
  for (auto _ : state) {
    if (scalarLoop)
      kernel->reference(s);
    else
      kernel->kernel(s);
    benchmark::DoNotOptimize(s.r);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BlockLength);
}

const bool Registered = [] {
  for (const CDSPVecKernelCase& kernel : DSPVecKernelCases) {
    benchmark::RegisterBenchmark((std::string("DSPVec/") + kernel.name).c_str(), runKernel, &kernel, false);
    benchmark::RegisterBenchmark((std::string("ScalarLoop/") + kernel.name).c_str(), runKernel, &kernel, true);
  }
  return true;
}();

}  // namespace
