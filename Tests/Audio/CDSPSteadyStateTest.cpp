#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioBlock.h"
#include "Audio/CDSPBlockRef.h"
#include "Audio/CDSPContext.h"
#include "Audio/CDSPModDelay.h"

using qen::CAudioBlock;
using qen::CDSPBlockManager;
using qen::CDSPBlockRef;
using qen::CDSPContext;
using qen::CDSPModDelay;
using qen::dspblk;
using qen::test::CAllocationCounter;

namespace {

constexpr int BlockLength = 512;
constexpr int Crossfade = 662;

// What a small graph does per host block: an input block shared by two delayed channels
// (copy on write), sub-blocks of another size, a large overflow block, all released at the end.
class CSmallGraph {
 public:
  explicit CSmallGraph(CDSPBlockManager* manager) : manager(manager) {
    for (CDSPModDelay& line : lines) {
      line.configure(manager, 1024, Crossfade, Crossfade, 0.0, false);
      line.setOutputTap(100, 0.5);
    }
  }

  void processBlock() {
    CAudioBlock input;
    input.data = manager->alloc(BlockLength * 8);
    std::fill(input.data, input.data + BlockLength, 0.25);
    CDSPBlockManager::addReferences(input.data, 1);  // two consumers
    CAudioBlock channels[2];
    for (int c = 0; c < 2; ++c) {
      channels[c].data = input.data;
      // A shared block is copied into a fresh one before it changes.
      if (CDSPBlockManager::getRefCount(channels[c].data) > 1) {
        dspblk fresh = manager->alloc(BlockLength * 8);
        lines[c].process(channels[c].data, fresh, BlockLength);
        CDSPBlockManager::release(channels[c].data);
        channels[c].data = fresh;
      } else {
        lines[c].process(channels[c].data, channels[c].data, BlockLength);
      }
      lines[c].setFresh(false);
    }
    for (int part = 0; part < BlockLength; part += 128) {
      CDSPBlockRef sub(manager->alloc(128 * 8));
      std::copy(channels[0].data + part, channels[0].data + part + 128, sub.get());
    }
    CDSPBlockRef overflow(manager->alloc(40000));
    for (CAudioBlock& channel : channels) CDSPBlockManager::release(channel.data);
  }

  void setDelay(int samples) {
    for (CDSPModDelay& line : lines) line.setOutputTap(samples, 0.5);
  }
  bool crossfading() const { return lines[0].getOutputTap().crossfading; }
  int chunkCount() const { return lines[0].getChunkCount(); }

 private:
  CDSPBlockManager* manager;
  CDSPModDelay lines[2];
};

}  // namespace

TEST(CDSPSteadyState, BlocksAndDelayLinesAllocateNothingOnceWarmedUp) {
  CDSPContext context;
  CSmallGraph graph(context.getBlockManager(0));
  for (int i = 0; i < 8; ++i) graph.processBlock();
  const int chunks = graph.chunkCount();

  CAllocationCounter counter;
  for (int i = 0; i < 8; ++i) graph.processBlock();
  graph.setDelay(300);  // crossfaded, within the ring's size
  EXPECT_TRUE(graph.crossfading());
  for (int i = 0; i < 8; ++i) graph.processBlock();
  EXPECT_FALSE(graph.crossfading());
  graph.setDelay(200);
  graph.processBlock();
  graph.setDelay(250);  // queued during the crossfade
  for (int i = 0; i < 8; ++i) graph.processBlock();

  EXPECT_EQ(graph.chunkCount(), chunks);
  EXPECT_EQ(counter.poolRequests(), 0);
  EXPECT_EQ(counter.systemHeapRequests(), 0);
}
