// Writing and reading compressed data blocks against zlib's own one-call compress and
// uncompress of the same payload, in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CompressedDataBlock.h"

namespace {

// Compares a round trip through the compressed data block writer and reader with zlib's one-call
// compress and uncompress of the same bytes. payloadBytes fills n bytes by stepping through a
// fixed text at index (5i + i/17) modulo its length, giving repetitive data that compresses. fill
// then copies those bytes into a byte buffer. Each CompressedBlockWriteRead iteration writes a
// Preset-tagged block into a fresh sequential buffer, moves it out and reads it back, skipping
// with an error on any failing step. The zlib side reuses buffers sized by compressBound, and both
// report range(0) bytes per iteration.
std::vector<unsigned char> payloadBytes(int n) {
  static const char words[] = "cutoff 0.25 resonance 0.7 drive 1.5 mix 0.5 attack 12 release 250 ";
  std::vector<unsigned char> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out[std::size_t(i)] = static_cast<unsigned char>(words[(i * 5 + i / 17) % (sizeof words - 1)]);
  return out;
}

void fill(qen::CByteBuffer& buffer, const std::vector<unsigned char>& bytes) {
  buffer.allocinit(int(bytes.size()));
  std::memcpy(buffer.getData(), bytes.data(), bytes.size());
}

void CompressedBlockWriteRead(benchmark::State& state) {
  const auto bytes = payloadBytes(int(state.range(0)));
  qen::CByteBuffer payload;
  fill(payload, bytes);
  for (auto _ : state) {
    qen::CWriteSeqBuffer sink(32768);
    if (qen::isError(sink.writeCompressedData(payload, qen::CompressedDataTag::Preset))) state.SkipWithError("write");
    qen::CByteBuffer block;
    if (qen::isError(sink.moveToBuffer(block))) state.SkipWithError("move");
    qen::CMemoryReader reader(block);
    qen::CByteBuffer out;
    if (qen::isError(reader.readCompressedData(out, qen::CompressedDataTag::Preset))) state.SkipWithError("read");
    benchmark::DoNotOptimize(out.getData());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void ZlibCompressUncompress(benchmark::State& state) {
  const auto bytes = payloadBytes(int(state.range(0)));
  std::vector<unsigned char> packed(compressBound(uLong(bytes.size())));
  std::vector<unsigned char> out(bytes.size());
  for (auto _ : state) {
    // Both sizes are reset on each pass, because each call overwrites its size argument with the
    // length it produced.
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, bytes.data(), uLong(bytes.size()));
    uLongf outSize = uLongf(out.size());
    uncompress(out.data(), &outSize, packed.data(), packedSize);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(CompressedBlockWriteRead)->Arg(4096)->Arg(262144);
BENCHMARK(ZlibCompressUncompress)->Arg(4096)->Arg(262144);
