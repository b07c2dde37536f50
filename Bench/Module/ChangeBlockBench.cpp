// Blocks of the built module in each form carrying Gain changes with the editor closed (no
// listener attached), loaded and called as hosts do: one change at the start of every block of 32
// frames, and a point every 8 samples (VST3 and CLAP; an LV2 control port holds one value a
// block). Timed as the idle blocks are, in runs of 64 beside the reference gain module's idle
// blocks, which measure the machine's load: the figure to compare is block_ns, or the ratio
// between builds run alike.
#include "CModuleFormInstances.h"

namespace {

using namespace qen::bench;

void BM_VST3ChangeBlock(benchmark::State& state) {
  timedBlocks<CVST3FormInstance>(state, {true, false, int(state.range(1))});
}
void BM_CLAPChangeBlock(benchmark::State& state) {
  timedBlocks<CCLAPFormInstance>(state, {true, false, int(state.range(1))});
}
void BM_LV2ChangeBlock(benchmark::State& state) {
  timedBlocks<CLV2FormInstance>(state, {true, false, int(state.range(1))});
}

BENCHMARK(BM_VST3ChangeBlock)->ArgNames({"frames", "every"})->Args({32, 0})->Args({32, 8})->UseManualTime();
BENCHMARK(BM_CLAPChangeBlock)->ArgNames({"frames", "every"})->Args({32, 0})->Args({32, 8})->UseManualTime();
BENCHMARK(BM_LV2ChangeBlock)->ArgNames({"frames", "every"})->Args({32, 0})->UseManualTime();

}  // namespace
