// A stereo terminal process with pass-through modules over 512-sample blocks, steady and while
// its modules crossfade (two modules per channel and a mix), beside a plain copy of the same
// buffers measured in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Audio/CAudioProcessBase.h"
#include "Audio/CDSPContext.h"
#include "Audio/TerminalTestSupport.h"
#include "PlainCopy.h"

namespace {

using qen::CAudioBlock;
using qen::CAudioProcessBase;
using qen::CAudioProcessPortData;
using qen::CDSPBlockManager;
using qen::CDSPContext;
using qen::test::CPassModule;
using qen::test::CTestTerminal;

constexpr int BlockLength = 512;
constexpr int Channels = 2;

// Takes the terminal's output and releases it, as the next process of a graph does.
class CSink : public CAudioProcessBase {
 public:
  void process() override {
    acquireInputData();
    closeInputData();
  }
};

// A per-channel terminal of pass-through modules between a host-like feed and a sink, with a
// 15 ms crossfade (662 samples at 44.1 kHz, over two blocks).
class CTerminalGraph {
 public:
  CTerminalGraph() {
    manager = context.getBlockManager(0);
    terminal.blockManager = manager;
    sink.blockManager = manager;
    terminal.crossfadeSeconds = 0.015;
    terminal.attachDownlink(&sink, 0, 0);
    feed = terminal.createPortData(0, 0);
    CAudioBlock layout[Channels];
    for (int c = 0; c < Channels; ++c) layout[c].channelId = c;
    feed->initConfig(44100.0, layout, Channels);
  }
  ~CTerminalGraph() {
    terminal.disconnect();
    terminal.deletePortData(0, feed);
  }

  void processBlock() {
    for (int c = 0; c < Channels; ++c) {
      // The host's samples copied in, as the plain copy beside it does.
      double* block = manager->alloc(BlockLength * int(sizeof(double)));
      std::memcpy(block, source[c].data(), BlockLength * sizeof(double));
      feed->byId[c]->data = block;
    }
    feed->blockLength = BlockLength;
    terminal.process();
    sink.process();
  }

  CDSPContext context;
  CDSPBlockManager* manager = nullptr;
  CTestTerminal<CPassModule> terminal;
  CSink sink;
  CAudioProcessPortData* feed = nullptr;
  std::vector<double> source[Channels] = {std::vector<double>(BlockLength, 0.25), std::vector<double>(BlockLength, 0.5)};
};

void terminalSteady(benchmark::State& state) {
  CTerminalGraph graph;
  for (int i = 0; i < 4; ++i) graph.processBlock();
  for (auto _ : state) graph.processBlock();
  state.SetItemsProcessed(state.iterations() * Channels * BlockLength);
}

void terminalCrossfading(benchmark::State& state) {
  CTerminalGraph graph;
  for (int i = 0; i < 8; ++i) {
    graph.terminal.rebuildSmoothly();
    graph.processBlock();
  }
  for (auto _ : state) {
    // A crossfade that is running rebuilds again as soon as it ends.
    graph.terminal.rebuildSmoothly();
    graph.processBlock();
  }
  state.SetItemsProcessed(state.iterations() * Channels * BlockLength);
}

void plainCopy(benchmark::State& state) { qen::bench::plainCopyStereo(state, BlockLength); }

BENCHMARK(terminalSteady)->Name("AudioProcessTerminal/stereoPassThroughSteady");
BENCHMARK(terminalCrossfading)->Name("AudioProcessTerminal/stereoPassThroughCrossfading");
BENCHMARK(plainCopy)->Name("PlainLoop/copyStereoBlock");

}  // namespace
