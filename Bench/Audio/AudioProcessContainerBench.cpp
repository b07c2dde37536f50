// A steady stereo block of 512 samples through a container of three chained pass-through
// children (each copies its input into a block of its own), beside three plain copies of the
// same buffers, in the same run: the difference is what the container and the block hand-offs
// cost per block.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessEnv.h"
#include "Audio/CDSPContext.h"
#include "BenchObjectTrees.h"

namespace {

using qen::CAudioBlock;
using qen::CAudioProcessBase;
using qen::CObject;
using qen::CString;

constexpr int BlockLength = 512;
constexpr int Channels = 2;
constexpr int Children = 3;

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
      qen::dspblk out = blockManager->alloc(blockLength * int(sizeof(double)));
      std::copy(in, in + blockLength, out);
      sendOutput(port0->slots[j].channelId, out, true);
    }
    closeInputData();
  }
};

class CBenchPassDef : public qen::CAudioProcessDefBase {
 public:
  static CObject* create() { return new CBenchPassDef; }
  CAudioProcessBase* createProcessObject() const override { return new CBenchPass; }
};

/// The container "main" of three pass-through children with automatic links, fed like the host
/// wrapper feeds the main process and feeding an output process.
struct CContainerRun {
  CContainerRun() {
    qen::bench::addCreator("audio:process-def", &qen::CAudioProcessDef::create);
    qen::bench::addCreator("bench:pass", &CBenchPassDef::create);
    CObject* shared = qen::bench::makeSharedTree();
    CObject* object = nullptr;
    (void)shared->addChild(object, "audio:process-def", "main", false);
    def = static_cast<qen::CAudioProcessDef*>(object);
    (void)def->setAttribute("is-auto-links", "true", true);
    for (int i = 0; i < Children; ++i)
      (void)def->createChild(object, "bench:pass", CString("pass") + CString::itos(i, 0, 10), false);
    (void)def->init();
    (void)def->initAttrs();
    (void)def->initChilds();
    root = qen::bench::makeInstanceRoot();

    processEnv.dspContext = &context;
    (void)def->createProcess(keeper, &name, &processEnv, 0, 0, manager, false, false);
    output.blockManager = manager;
    feed = keeper->createPortData(0, 0);
    CAudioBlock layout[Channels];
    for (int c = 0; c < Channels; ++c) layout[c].channelId = c;
    feed->initConfig(44100.0, layout, Channels);
    keeper->attachDownlink(&output, 0, 0);
  }
  ~CContainerRun() {
    keeper->disconnect();
    keeper->deletePortData(0, feed);
    keeper.reset();
    qen::bench::releaseTrees(root);
  }

  /// One host block: fresh input blocks, the container, the output read and released.
  void runBlock() {
    for (int c = 0; c < feed->channelCount; ++c) {
      qen::dspblk block = manager->alloc(BlockLength * int(sizeof(double)));
      std::fill(block, block + BlockLength, 0.25 * c);
      feed->channels[c].data = block;
    }
    feed->blockLength = BlockLength;
    keeper->process();
    output.acquireInputData();
    benchmark::DoNotOptimize(output.getPort0()->blockPtrs[0]->data);
    output.closeInputData();
  }

  qen::CDSPContext context;
  qen::CDSPBlockManager* manager = context.getBlockManager(0);
  qen::CAudioProcessEnv processEnv;
  const CString name{"plugin.main"};
  qen::CAudioProcessDef* def = nullptr;
  CObject* root = nullptr;
  qen::CPtrKeeper<CAudioProcessBase*> keeper;
  CAudioProcessBase output;
  qen::CAudioProcessPortData* feed = nullptr;
};

void containerOfThreePassThroughs(benchmark::State& state) {
  CContainerRun run;
  for (int block = 0; block < 4; ++block) run.runBlock();
  for (auto _ : state) run.runBlock();
  state.SetItemsProcessed(state.iterations() * Channels * BlockLength);
}

void plainCopies(benchmark::State& state) {
  std::vector<double> buffers[Children + 1][Channels];
  for (auto& stage : buffers)
    for (auto& channel : stage) channel.assign(BlockLength, 0.0);
  for (int c = 0; c < Channels; ++c) std::fill(buffers[0][c].begin(), buffers[0][c].end(), 0.25 * c);
  for (auto _ : state) {
    for (int stage = 0; stage < Children; ++stage)
      for (int c = 0; c < Channels; ++c)
        std::copy(buffers[stage][c].begin(), buffers[stage][c].end(), buffers[stage + 1][c].begin());
    benchmark::DoNotOptimize(buffers[Children][0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Channels * BlockLength);
}

}  // namespace

BENCHMARK(containerOfThreePassThroughs)->Name("AudioProcess/steadyBlockThroughThreeChildren");
BENCHMARK(plainCopies)->Name("PlainLoop/copyStereoBlockThreeTimes");
