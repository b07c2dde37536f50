#pragma once
// Pieces of the graph benchmarks: a pass-through process that copies its input into blocks of
// its own, its definition, a process run between a host-like feed and an output process, and
// the plain copies of the same buffers measured beside it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CDSPBlockManager.h"
#include "Core/CObject.h"

namespace qen::bench {

/// Samples of every block of the graph benchmarks.
constexpr int BlockLength = 512;
/// Channels of every block of the graph benchmarks.
constexpr int Channels = 2;

/// Copies every channel of port 0 into a block of its own and hands it on.
class CBenchPass : public CAudioProcessBase {
 public:
  void update() override {
    if (!inputChanged) return;
    outputSampleRate = inputSampleRate;
    outputChannelCount = port0->slotCount;
    for (int j = 0; j < port0->slotCount; ++j) {
      outputBlocks[j] = CAudioBlock{};
      outputBlocks[j].channelId = port0->slots[j].channelId;
      outputBlocks[j].group = port0->slots[j].group;
    }
    configureDownlinks();
  }
  void process() override {
    acquireInputData();
    for (int j = 0; j < port0->slotCount; ++j) {
      const double* in = port0->blockPtrs[j]->data;
      dspblk out = blockManager->alloc(blockLength * int(sizeof(double)));
      std::copy(in, in + blockLength, out);
      sendOutput(port0->slots[j].channelId, out, true);
    }
    closeInputData();
  }
};

/// Makes pass-through processes ("bench:pass"), or the composite its attributes ask for.
class CBenchPassDef : public CAudioProcessDefBase {
 public:
  static CObject* create() { return new CBenchPassDef; }
  CAudioProcessBase* createProcessObject() const override { return new CBenchPass; }
};

/// The process made from a definition, fed two channels at 44100 Hz as the host wrapper feeds the
/// main process, and feeding an output process read as the wrapper reads it.
class CBenchProcessRun {
 public:
  CBenchProcessRun(const CAudioProcessDefBase& def, CAudioProcessEnv& env, CDSPBlockManager* blockManager)
      : manager(blockManager) {
    (void)def.createProcess(keeper, &name, &env, 0, 0, manager, false, false);
    output.blockManager = manager;
    feed = keeper->createPortData(0, 0);
    CAudioBlock layout[Channels];
    for (int c = 0; c < Channels; ++c) layout[c].channelId = c;
    feed->initConfig(44100.0, layout, Channels);
    keeper->attachDownlink(&output, 0, 0);
  }
  ~CBenchProcessRun() {
    keeper->disconnect();
    keeper->deletePortData(0, feed);
    keeper.reset();
  }
  CBenchProcessRun(const CBenchProcessRun&) = delete;
  CBenchProcessRun& operator=(const CBenchProcessRun&) = delete;

  /// One host block: fresh input blocks, the process, the output read and released.
  void runBlock() {
    for (int c = 0; c < feed->channelCount; ++c) {
      dspblk block = manager->alloc(BlockLength * int(sizeof(double)));
      std::fill(block, block + BlockLength, 0.25 * c);
      feed->channels[c].data = block;
    }
    feed->blockLength = BlockLength;
    keeper->process();
    output.acquireInputData();
    benchmark::DoNotOptimize(output.getPort0()->blockPtrs[0]->data);
    output.closeInputData();
  }
  /// Runs a few blocks, so the graph is built and its pools hold what it needs, then measures
  /// steady blocks.
  void measure(benchmark::State& state) {
    for (int block = 0; block < 4; ++block) runBlock();
    for (auto _ : state) runBlock();
    state.SetItemsProcessed(state.iterations() * Channels * BlockLength);
  }

  /// The process.
  CAudioProcessBase* get() const noexcept { return keeper.get(); }

 private:
  CDSPBlockManager* manager;
  const CString name{"plugin.main"};
  CPtrKeeper<CAudioProcessBase*> keeper;
  CAudioProcessBase output;
  CAudioProcessPortData* feed = nullptr;
};

/// The reference of a graph whose pass-through processes copy a stereo block `copies` times in
/// a row: the same copies along a chain of plain buffers.
inline void copyStereoBlock(benchmark::State& state, int copies) {
  std::vector<std::vector<std::vector<double>>> buffers(
      std::size_t(copies + 1), std::vector<std::vector<double>>(Channels, std::vector<double>(BlockLength, 0.0)));
  for (int c = 0; c < Channels; ++c) std::fill(buffers[0][c].begin(), buffers[0][c].end(), 0.25 * c);
  for (auto _ : state) {
    for (int k = 0; k < copies; ++k)
      for (int c = 0; c < Channels; ++c)
        std::copy(buffers[k][c].begin(), buffers[k][c].end(), buffers[k + 1][c].begin());
    benchmark::DoNotOptimize(buffers[copies][0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Channels * BlockLength);
}

}  // namespace qen::bench
