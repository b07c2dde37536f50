#pragma once
// The reference the graph benchmarks measure beside their figures: a plain copy of the same
// stereo buffers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace qen::bench {

/// Copies two channels of blockLength samples per iteration with memcpy.
inline void plainCopyStereo(benchmark::State& state, int blockLength) {
  std::vector<double> source[2] = {std::vector<double>(std::size_t(blockLength), 0.25),
                                   std::vector<double>(std::size_t(blockLength), 0.5)};
  std::vector<double> target[2] = {std::vector<double>(std::size_t(blockLength)),
                                   std::vector<double>(std::size_t(blockLength))};
  for (auto _ : state) {
    for (int c = 0; c < 2; ++c)
      std::memcpy(target[c].data(), source[c].data(), std::size_t(blockLength) * sizeof(double));
    benchmark::DoNotOptimize(target[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2 * blockLength);
}

}  // namespace qen::bench
