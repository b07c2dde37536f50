// Input acquisition of the base process against plain loops over the same buffers, measured in
// the same run: a port fed twice per channel (summed) beside a loop adding the two arrays, and a
// delayed channel beside a plain copy of one 512-sample block (the delay line's reference,
// "Memcpy/sameBlock", in the same binary).
#include <benchmark/benchmark.h>

#include <vector>

#include "Audio/CAudioProcessBase.h"
#include "Audio/CDSPContext.h"

namespace {

using qen::CAudioBlock;
using qen::CAudioProcessBase;
using qen::CAudioProcessPortData;
using qen::CDSPBlockManager;
using qen::CDSPContext;

constexpr int BlockLength = 512;
constexpr int Channels = 2;

CAudioBlock channel(int id, int latency) {
  CAudioBlock record;
  record.channelId = id;
  record.latency = latency;
  return record;
}

// Hands a fresh block to every channel of the feed, as the host wrapper does each block.
void deliver(CDSPBlockManager* manager, CAudioProcessPortData* feed) {
  for (int c = 0; c < feed->channelCount; ++c) feed->channels[c].data = manager->alloc(BlockLength * 8);
  feed->blockLength = BlockLength;
}

std::vector<double> testSignal(int seed) {
  std::vector<double> signal(BlockLength);
  for (int i = 0; i < BlockLength; ++i) signal[std::size_t(i)] = ((i + seed) % 37) * 0.01 - 0.18;
  return signal;
}

void acquireSummedFeeds(benchmark::State& state) {
  CDSPContext context;
  CDSPBlockManager* manager = context.getBlockManager(0);
  CAudioProcessBase process;
  process.blockManager = manager;
  const CAudioBlock layout[Channels] = {channel(0, 0), channel(1, 0)};
  CAudioProcessPortData* feeds[2] = {process.createPortData(0, 0), process.createPortData(0, 0)};
  for (CAudioProcessPortData* feed : feeds) feed->initConfig(44100.0, layout, Channels);
  for (auto _ : state) {
    for (CAudioProcessPortData* feed : feeds) deliver(manager, feed);
    process.acquireInputData();
    benchmark::DoNotOptimize(process.getPort0()->blockPtrs[0]->data);
    process.closeInputData();
  }
  state.SetItemsProcessed(state.iterations() * Channels * BlockLength);
}

void plainSum(benchmark::State& state) {
  std::vector<double> a[Channels] = {testSignal(0), testSignal(1)};
  std::vector<double> b[Channels] = {testSignal(2), testSignal(3)};
  std::vector<double> r[Channels] = {std::vector<double>(BlockLength), std::vector<double>(BlockLength)};
  for (auto _ : state) {
    for (int c = 0; c < Channels; ++c)
      for (int i = 0; i < BlockLength; ++i) r[c][std::size_t(i)] = a[c][std::size_t(i)] + b[c][std::size_t(i)];
    benchmark::DoNotOptimize(r[0].data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Channels * BlockLength);
}

// Channel 0 arrives 64 samples earlier than channel 1 and is delayed in place.
void acquireDelayedChannel(benchmark::State& state) {
  CDSPContext context;
  CDSPBlockManager* manager = context.getBlockManager(0);
  CAudioProcessBase process;
  process.blockManager = manager;
  const CAudioBlock layout[2] = {channel(0, 0), channel(1, 64)};
  CAudioProcessPortData* feed = process.createPortData(0, 0);
  feed->initConfig(44100.0, layout, 2);
  for (auto _ : state) {
    deliver(manager, feed);
    process.acquireInputData();
    benchmark::DoNotOptimize(process.getPort0()->blockPtrs[0]->data);
    process.closeInputData();
  }
  state.SetItemsProcessed(state.iterations() * BlockLength);
}

BENCHMARK(acquireSummedFeeds)->Name("AudioProcessBase/acquireTwoFeedsSummed");
BENCHMARK(plainSum)->Name("PlainLoop/addTwoArrays");
BENCHMARK(acquireDelayedChannel)->Name("AudioProcessBase/acquireDelayedChannel");

}  // namespace
