// The in-memory streams against plain std containers, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

namespace {

constexpr int Pieces = 1024;

// Many small writes (a serialised message) into the sequence buffer...
void seqBufferSmallWrites(benchmark::State& state) {
  const int piece = int(state.range(0));
  std::vector<unsigned char> data(std::size_t(piece), 7);
  for (auto _ : state) {
    qen::CWriteSeqBuffer buffer(16384);
    for (int i = 0; i < Pieces; ++i) (void)qen::isError(buffer.write(data.data(), piece));
    benchmark::DoNotOptimize(buffer.getWriteCount());
  }
  state.SetBytesProcessed(state.iterations() * Pieces * piece);
}

// ...beside the same writes appended to a growing std::vector.
void vectorSmallWrites(benchmark::State& state) {
  const int piece = int(state.range(0));
  std::vector<unsigned char> data(std::size_t(piece), 7);
  for (auto _ : state) {
    std::vector<unsigned char> out;
    for (int i = 0; i < Pieces; ++i) out.insert(out.end(), data.begin(), data.end());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * Pieces * piece);
}

// Reading 32-bit values through the memory reader...
void memoryReaderInts(benchmark::State& state) {
  std::vector<unsigned char> data(4 * Pieces, 1);
  for (auto _ : state) {
    qen::CMemoryReader reader(data.data(), int(data.size()));
    int sum = 0, value = 0;
    for (int i = 0; i < Pieces; ++i) {
      (void)qen::isError(reader.readInt32(value));
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * 4 * Pieces);
}

// ...beside memcpy from the same bytes.
void memcpyInts(benchmark::State& state) {
  std::vector<unsigned char> data(4 * Pieces, 1);
  for (auto _ : state) {
    int sum = 0, value = 0;
    for (int i = 0; i < Pieces; ++i) {
      std::memcpy(&value, data.data() + 4 * i, 4);
      benchmark::DoNotOptimize(value);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * 4 * Pieces);
}

BENCHMARK(seqBufferSmallWrites)->Name("CWriteSeqBuffer/smallWrites")->Arg(4)->Arg(64);
BENCHMARK(vectorSmallWrites)->Name("StdVector/smallWrites")->Arg(4)->Arg(64);
BENCHMARK(memoryReaderInts)->Name("CMemoryReader/readInt32");
BENCHMARK(memcpyInts)->Name("Memcpy/readInt32");

}  // namespace
