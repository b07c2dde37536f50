// A small graph of base processes with combining, latency delayers, routes, a composite with a
// child output and a shared block: reference counts balance and warm blocks allocate nothing.
#include <gtest/gtest.h>

#include <memory>

#include "AllocationCounter.h"
#include "Audio/CDSPContext.h"
#include "ProcessTestSupport.h"

using qen::CAudioProcessBase;
using qen::CDSPBlockManager;
using qen::CDSPContext;
using qen::dspblk;
using qen::test::CAllocationCounter;
using qen::test::channel;
using qen::test::CTestComposite;
using qen::test::CTestFeed;
using qen::test::CTestProcess;
using qen::test::CTestSource;
using qen::test::listedBlocks;
using qen::test::prewarm;
using Mode = qen::CAudioProcessBase::InputComboMode;

namespace {

constexpr int BlockLength = 64;
// Sample blocks of 64 samples are 512-byte blocks; the delay lines' 1024-sample chunks are
// 8192-byte blocks.
constexpr int SampleClass = 0;
constexpr int ChunkClass = 15;
constexpr int Prewarmed = 64;

double feedA(int id, int t) { return id * 10.0 + t * 0.5; }
double feedB(int id, int t) { return 1000.0 - id - t * 0.25; }
double sourceSignal(int id, int t) { return (t % 7) * 300.0 + id; }

// Two host-like feeds, latencies 0 and 32, summed in the composite's port 0, which it routes
// to child x. Inside, x and source s feed y's port 0 (maximum; s delayed by 32) and port 1 (s's
// blocks then shared by two consumers, so delayed into blocks of their own). y is the
// composite's child output, and the composite's downlink leads to the output process, which
// the test reads like the host wrapper.
class CTestGraph {
 public:
  explicit CTestGraph(CDSPBlockManager* manager)
      : composite(std::make_unique<CTestComposite>(manager)),
        x(std::make_unique<CTestProcess>(manager)),
        s(std::make_unique<CTestSource>(manager, 44100.0, std::vector{channel(0), channel(1)}, sourceSignal)),
        y(std::make_unique<CTestProcess>(manager)),
        output(std::make_unique<CTestProcess>(manager)),
        a(*composite, 0, manager),
        b(*composite, 0, manager) {
    a.configure(44100.0, {channel(0), channel(1)});
    b.configure(44100.0, {channel(0, 0, 32), channel(1, 0, 32)});
    y->setInputComboMode(Mode::Maximum);
    composite->children = {x.get(), s.get(), y.get()};
    composite->addInputRoute(0, x.get(), 0);
    x->attachDownlink(y.get(), 0, 0);
    x->attachDownlink(y.get(), 1, 0);
    s->attachDownlink(y.get(), 0, 0);
    s->attachDownlink(y.get(), 1, 0);
    composite->attachChildOutput(y.get());
    composite->attachDownlink(output.get(), 0, 0);
    for (CTestProcess* process :
         {static_cast<CTestProcess*>(composite.get()), x.get(), static_cast<CTestProcess*>(s.get()), y.get()})
      process->recording = false;
    s->length = BlockLength;
    out[0].resize(BlockLength);
    out[1].resize(BlockLength);
  }

  // One host block: the feeds write, the composite runs, the output is read and released.
  void runBlock() {
    a.write(BlockLength, feedA);
    b.write(BlockLength, feedB);
    composite->process();
    output->acquireInputData();
    CAudioProcessBase::CInputPort* port = output->getPort0();
    for (int j = 0; j < port->slotCount && j < 2; ++j) {
      const double* data = port->blockPtrs[j]->data;
      std::copy(data, data + output->getBlockLength(), out[j].begin());
    }
    output->closeInputData();
    now += BlockLength;
  }

  // What output channel id carries at time t.
  static double expected(int id, int t) {
    const double fromX = (t < 32 ? 0.0 : feedA(id, t - 32)) + feedB(id, t);
    const double fromS = t < 32 ? 0.0 : sourceSignal(id, t - 32);
    return fromX > fromS ? fromX : fromS;
  }

  // Disconnects every process and deletes feeds and processes.
  void tearDown() {
    for (CAudioProcessBase* process :
         {static_cast<CAudioProcessBase*>(composite.get()), static_cast<CAudioProcessBase*>(x.get()),
          static_cast<CAudioProcessBase*>(s.get()), static_cast<CAudioProcessBase*>(y.get()),
          static_cast<CAudioProcessBase*>(output.get())})
      process->disconnect();
    a.remove();
    b.remove();
    composite.reset();
    x.reset();
    s.reset();
    y.reset();
    output.reset();
  }

  std::unique_ptr<CTestComposite> composite;
  std::unique_ptr<CTestProcess> x;
  std::unique_ptr<CTestSource> s;
  std::unique_ptr<CTestProcess> y;
  std::unique_ptr<CTestProcess> output;
  CTestFeed a;
  CTestFeed b;
  std::vector<double> out[2];
  int now = 0;
};

}  // namespace

TEST(CAudioProcessGraph, EverySampleBlockReturnsToItsManager) {
  CDSPContext context;
  CDSPBlockManager* manager = context.getBlockManager(0);
  const std::set<dspblk> samples = prewarm(*manager, SampleClass, Prewarmed);
  const std::set<dspblk> chunks = prewarm(*manager, ChunkClass, Prewarmed);
  CTestGraph graph(manager);
  for (int block = 0; block < 12; ++block) {
    const int start = graph.now;
    graph.runBlock();
    for (int id = 0; id < 2; ++id)
      for (int t = 0; t < BlockLength; ++t)
        ASSERT_EQ(graph.out[id][std::size_t(t)], CTestGraph::expected(id, start + t)) << id << " " << start + t;
    const std::vector<dspblk> listed = listedBlocks(*manager, SampleClass);
    ASSERT_EQ(std::set<dspblk>(listed.begin(), listed.end()), samples) << "after block " << block;
    // The delay lines hold one chunk each: the composite's two and y's four.
    ASSERT_EQ(listedBlocks(*manager, ChunkClass).size(), std::size_t(Prewarmed - 6));
  }
  EXPECT_EQ(graph.composite->listedDelayers(), 2);
  EXPECT_EQ(graph.y->listedDelayers(), 4);
  EXPECT_EQ(graph.y->chainedSlots(), 4);

  graph.tearDown();
  const std::vector<dspblk> listedSamples = listedBlocks(*manager, SampleClass);
  const std::vector<dspblk> listedChunks = listedBlocks(*manager, ChunkClass);
  EXPECT_EQ(std::set<dspblk>(listedSamples.begin(), listedSamples.end()), samples);
  EXPECT_EQ(std::set<dspblk>(listedChunks.begin(), listedChunks.end()), chunks);
}

TEST(CAudioProcessGraph, WarmBlocksAllocateNothing) {
  CDSPContext context;
  CTestGraph graph(context.getBlockManager(0));
  for (int block = 0; block < 8; ++block) graph.runBlock();

  CAllocationCounter counter;
  for (int block = 0; block < 32; ++block) graph.runBlock();
  EXPECT_EQ(counter.poolRequests(), 0);
  EXPECT_EQ(counter.systemHeapRequests(), 0);
  EXPECT_EQ(graph.out[1][5], CTestGraph::expected(1, graph.now - BlockLength + 5));
  graph.tearDown();
}
