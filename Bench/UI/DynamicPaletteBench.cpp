// The colour records of a palette of many colours restored from the palette cache, beside the
// same records computed from their settings (what a start-up without cache does), in one run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"

namespace {

using namespace qen;

constexpr int ColorCount = 200;
constexpr int StepCount = 4;

void computeAll(CDynamicPalette& palette, int variant) {
  for (int i = 0; i < ColorCount; ++i) {
    const std::string name = "Color" + std::to_string(i);
    CDynamicColorData* data = palette.getColorData(CString(name.c_str()), StepCount, true);
    data->update(variant, 0.5, 1.0, 0x102030 + i * 0x010101, 0x000000, -1);
  }
}

/// The cache bytes of ColorCount computed colours.
const CByteBuffer& cacheBytes() {
  static CByteBuffer bytes;
  if (bytes.getCapacity() == 0) {
    CDynamicPalette palette;
    computeAll(palette, 0);
    CWriteSeqBuffer writer(65536);
    palette.writeCache(writer);
    if (writer.moveToBuffer(bytes)) bytes.freeData();
  }
  return bytes;
}

void BM_PaletteFromCache(benchmark::State& state) {
  const CByteBuffer& bytes = cacheBytes();
  for (auto _ : state) {
    auto palette = std::make_unique<CDynamicPalette>();
    CMemoryReader reader(bytes);
    if (palette->readCache(reader)) state.SkipWithError("the cache did not read back");
    benchmark::DoNotOptimize(palette.get());
  }
  state.SetItemsProcessed(state.iterations() * ColorCount);
}
BENCHMARK(BM_PaletteFromCache);

void BM_PaletteComputedWithoutCache(benchmark::State& state) {
  for (auto _ : state) {
    auto palette = std::make_unique<CDynamicPalette>();
    computeAll(*palette, 1);
    benchmark::DoNotOptimize(palette.get());
  }
  state.SetItemsProcessed(state.iterations() * ColorCount);
}
BENCHMARK(BM_PaletteComputedWithoutCache);

}  // namespace
