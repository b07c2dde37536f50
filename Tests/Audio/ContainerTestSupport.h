#pragma once
// Shared pieces of the container process tests: a leaf process that scales port 0 and adds
// port 1, its definition, a stand-in for the node definitions of the signal modules, mark-up
// builders for containers, links and states, and a fixture that runs a container (or a
// process of any kind) between a host-like feed and an output process.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Core/CConsoleCapture.h"
#include "ProcessDefTestSupport.h"

namespace qen::test {

/// A process with its own output that takes port 0's layout as its output layout: each block,
/// output channel c = "gain" × port 0 channel c + port 1 channel c (when port 1 carries it).
/// Counts the processes made and deleted by name.
class CLeafProcess : public CTestProcess {
 public:
  CLeafProcess() : CTestProcess(nullptr) {}
  CErrorCode init() override {
    gain = def->getDoubleAttribute("gain");
    ++made()[narrow(*name)];
    return {};
  }
  ~CLeafProcess() override { ++deleted()[narrow(*name)]; }

  void process() override {
    acquireInputData();
    ++blocks;
    for (int j = 0; j < port0->slotCount; ++j) {
      const CAudioBlock& slot = port0->slots[j];
      const double* in = port0->blockPtrs[j]->data;
      CAudioBlock** side = nullptr;
      findDataPtr(side, 1, slot.channelId, slot.group);
      const double* add = side && *side ? (*side)->data : nullptr;
      dspblk out = blockManager->alloc(blockLength * int(sizeof(double)));
      if (!out) continue;
      for (int t = 0; t < blockLength; ++t) out[t] = (in ? gain * in[t] : 0.0) + (add ? add[t] : 0.0);
      sendOutput(slot.channelId, out, true);
    }
    closeInputData();
  }

  /// Processes made (init run) and deleted, by full name, since the counts were cleared.
  static std::map<std::string, int>& made() {
    static std::map<std::string, int> counts;
    return counts;
  }
  static std::map<std::string, int>& deleted() {
    static std::map<std::string, int> counts;
    return counts;
  }

  /// Counts the reservations asked of it.
  bool reserveForProcessing() noexcept override {
    ++reservations;
    return true;
  }

  double gain = 0.0;
  int blocks = 0;
  int reservations = 0;
};

/// Makes leaf processes ("test:leaf").
class CLeafDef : public CAudioProcessDefBase {
 public:
  static CObject* create() { return new CLeafDef; }
  CAudioProcessBase* createProcessObject() const override { return new CLeafProcess; }
};

/// Stands in for the node definitions of the signal modules ("audio:modNode"); a container
/// never makes a process of a node.
class CNodeStandInDef : public CAudioProcessDefBase {
 public:
  static CObject* create() { return new CNodeStandInDef; }
  CAudioProcessBase* createProcessObject() const override { return new CLeafProcess; }
};

/// A container definition ("audio:process-def").
inline MarkupNode containerDef(const std::string& name, MarkupAttrs attrs, std::vector<MarkupNode> children = {}) {
  return object("audio:process-def", name, std::move(attrs), std::move(children));
}
/// A leaf definition ("test:leaf") with the gain and further attributes.
inline MarkupNode leafDef(const std::string& name, double gain, MarkupAttrs more = {}) {
  MarkupAttrs attrs{{"gain", std::to_string(gain)}};
  attrs.insert(attrs.end(), more.begin(), more.end());
  return object("test:leaf", name, attrs);
}
/// A node ("audio:modNode").
inline MarkupNode nodeDef(const std::string& name) { return object("audio:modNode", name); }
/// A link ("audio:process-link") from src to dst with further attributes.
inline MarkupNode linkDef(const std::string& name, const std::string& src, const std::string& dst, MarkupAttrs more = {}) {
  MarkupAttrs attrs{{"src", src}, {"dst", dst}};
  attrs.insert(attrs.end(), more.begin(), more.end());
  return object("audio:process-link", name, attrs);
}
/// A bypass state ("audio:process-bypass-state") with its attributes.
inline MarkupNode bypassStateDef(const std::string& name, MarkupAttrs attrs) {
  return object("audio:process-bypass-state", name, std::move(attrs));
}
/// A link state definition; the tests register the tag "test:link-state" for the class.
inline MarkupNode linkStateDef(const std::string& name, const std::string& param) {
  return object("test:link-state", name, {{"param", param}});
}

/// The definition tags of containers, links and states registered, leaf and node stand-ins,
/// a log capture, and a container (or a process of any kind) run between a host-like two-channel
/// feed and an output process read like the host wrapper reads it.
class ContainerFixture : public ProcessDefFixture {
 protected:
  void SetUp() override {
    ProcessDefFixture::SetUp();
    addCreator("audio:process-def", &CAudioProcessDef::create, &CObject::registerHandlers);
    addCreator("audio:process-link", &CAudioProcessLinkDef::create, &CObject::registerHandlers);
    addCreator("audio:process-bypass-state", &CAudioProcessBypassStateDef::create, &CObject::registerHandlers);
    addCreator("test:link-state", &CAudioProcessLinkStateDef::create, &CObject::registerHandlers);
    addCreator("audio:modNode", &CNodeStandInDef::create, &CObject::registerHandlers);
    addCreator("test:leaf", &CLeafDef::create, &CObject::registerHandlers);
    CLeafProcess::made().clear();
    CLeafProcess::deleted().clear();
  }
  void TearDown() override {
    tearDownGraph();
    ProcessDefFixture::TearDown();
  }

  /// Makes the process of that name from the definition of that name below the shared tree (of
  /// the kind the definition chooses), fed with two channels at 44100 Hz and feeding the output
  /// process.
  CAudioProcessBase* makeGraph(const std::string& defName, const std::string& processName) {
    const auto* def =
        dynamic_cast<const CAudioProcessDefBase*>(CObject::SharedObject->findObject(CString(defName.c_str())));
    EXPECT_TRUE(def) << defName;
    if (!def) return nullptr;
    names.emplace_back(processName.c_str());
    keepers.emplace_back();
    CErrorCode err = def->createProcess(keepers.back(), &names.back(), &processEnv, 0, 0, manager, false, false);
    EXPECT_FALSE(err) << lines(err);
    graph = keepers.back().get();
    if (!graph) return nullptr;
    feed = std::make_unique<CTestFeed>(*graph, 0, manager);
    feed->configure(44100.0, {channel(0), channel(1)});
    output = std::make_unique<CTestProcess>(manager);
    graph->attachDownlink(output.get(), 0, 0);
    return graph;
  }
  /// makeGraph for a container definition.
  CAudioProcess* makeContainer(const std::string& defName, const std::string& processName) {
    container = dynamic_cast<CAudioProcess*>(makeGraph(defName, processName));
    EXPECT_TRUE(container) << defName;
    return container;
  }

  /// A float parameter of one position in -100000 .. 100000 with the defaults (one group only
  /// when singleGroup), whose values have reached the audio side.
  CAudioParam* defineWide(const char* paramName, const char* defaults, bool singleGroup = false) {
    infos.push_back(std::make_unique<CAudioParamInfo>());
    CAudioParamInfo& info = *infos.back();
    info.storageInfo.isSingleGroup = singleGroup;
    describe(info, 1, "-100000", "100000", defaults);
    info.name = CString(paramName);
    info.isStorable = true;
    CAudioParam* param = define(paramName, info);
    settle();
    return param;
  }
  /// Queues values as the whole of group 0 of the parameter and distributes them.
  void setValues(CAudioParam* param, Values values) {
    apply(param, Change(0, 0, std::move(values), true, param->getInfo()->storageInfo));
    cycle();
  }

  /// One host block: the feed writes, the process runs, the output is read and released.
  /// Returns the output's samples per channel (kept in out, whose storage is reused).
  const std::vector<std::vector<double>>& runBlock(int length = 64) {
    feed->write(length, input);
    graph->process();
    output->acquireInputData();
    CAudioProcessBase::CInputPort* port = output->getPort0();
    out.resize(std::size_t(port->slotCount));
    for (int j = 0; j < port->slotCount; ++j) {
      const double* data = port->blockPtrs[j]->data;
      std::vector<double>& samples = out[std::size_t(j)];
      samples.resize(data ? std::size_t(output->getBlockLength()) : 0);
      if (data) std::copy(data, data + output->getBlockLength(), samples.begin());
    }
    output->closeInputData();
    return out;
  }
  /// What the feed writes: channel id at time t.
  static double input(int id, int t) { return (id + 1) * 0.25 + (t % 13) * 0.01; }
  /// What the side feed writes: channel id at time t.
  static double side(int id, int t) { return (id + 1) * 0.03 + (t % 7) * 0.001; }
  /// Adds a feed on input port 1 of the process with these channels; runWithSide writes it.
  void addSide(double rate, const std::vector<CAudioBlock>& channels) {
    sideFeed = std::make_unique<CTestFeed>(*graph, 1, manager);
    sideFeed->configure(rate, channels);
  }
  /// One host block with the side feed (when there is one) written too.
  const std::vector<std::vector<double>>& runWithSide(int length = 64) {
    if (sideFeed) sideFeed->write(length, side);
    return runBlock(length);
  }
  /// Runs 8 blocks with the side feed, then expects 32 more to take nothing from the pools.
  void expectSteadyBlocksAllocateNothing() {
    for (int block = 0; block < 8; ++block) runWithSide();
    CAllocationCounter counter;
    for (int block = 0; block < 32; ++block) runWithSide();
    EXPECT_EQ(counter.poolRequests(), 0);
    EXPECT_EQ(counter.systemHeapRequests(), 0);
  }
  /// Tears the graph down and expects exactly the prewarmed blocks back on the free list of
  /// size class 0 and every leaf process made to be deleted.
  void expectEverythingReturned(const std::set<dspblk>& prewarmed) {
    tearDownGraph();
    const std::vector<dspblk> listed = listedBlocks(*manager, 0);
    EXPECT_EQ(std::set<dspblk>(listed.begin(), listed.end()), prewarmed);
    EXPECT_EQ(CLeafProcess::made(), CLeafProcess::deleted());
  }
  /// Expects the composite's peak count to be its own ports' count plus that of each of its
  /// count children (leaves, in a null-ended run sequence), and its reservation to reach each
  /// child once.
  static void expectPeakBlocksAndReservationsTakeIn(CAudioProcessBase& composite, CAudioProcessBase* const* children,
                                                    int count) {
    int seen = 0, childBlocks = 0;
    for (CAudioProcessBase* const* child = children; *child; ++child, ++seen) childBlocks += (*child)->countPeakBlocks();
    ASSERT_EQ(seen, count);
    EXPECT_GT(childBlocks, 0);
    EXPECT_EQ(composite.countPeakBlocks(), composite.CAudioProcessBase::countPeakBlocks() + childBlocks);
    EXPECT_TRUE(composite.reserveForProcessing());
    for (CAudioProcessBase* const* child = children; *child; ++child) {
      auto* leaf = dynamic_cast<CLeafProcess*>(*child);
      ASSERT_TRUE(leaf);
      EXPECT_EQ(leaf->reservations, 1) << narrow(*leaf->name);
    }
  }
  /// Runs one block and expects the whole path to have scaled the input by factor.
  void expectScaled(double factor, const char* what, int length = 64) {
    runBlock(length);
    ASSERT_EQ(out.size(), 2u) << what;
    for (int id = 0; id < 2; ++id) {
      ASSERT_EQ(out[std::size_t(id)].size(), std::size_t(length)) << what;
      for (int t = 0; t < length; ++t)
        ASSERT_DOUBLE_EQ(out[std::size_t(id)][std::size_t(t)], factor * input(id, feed->now - length + t))
            << what << ", channel " << id << ", sample " << t;
    }
  }

  /// The child entry of that name.
  CAudioProcess::CProcessDef* entry(const char* childName) const { return container->getEntry(CString(childName)); }
  /// The process of that child, or null.
  CAudioProcessBase* processOf(const char* childName) const {
    CAudioProcess::CProcessDef* child = entry(childName);
    return child ? child->process.get() : nullptr;
  }
  /// The children's processes in processing order, by child name.
  std::vector<std::string> order() const {
    std::vector<std::string> names;
    const std::string prefix = narrow(*container->name) + ".";
    for (int i = 0; i < container->getActiveOrder().getItemCount(); ++i)
      names.push_back(narrow(*container->getActiveOrder()[i]->name).substr(prefix.size()));
    return names;
  }
  /// The links into a child (or, for "*", into the output) as "source/page>port" with "*" for
  /// the container's input.
  std::vector<std::string> linksOf(const char* childName) const {
    const CArray<CAudioProcess::CSrcLink, 32>& links =
        std::string(childName) == "*" ? container->getOutputLinks() : entry(childName)->links;
    std::vector<std::string> texts;
    const std::string prefix = narrow(*container->name) + ".";
    for (int i = 0; i < links.getItemCount(); ++i) {
      const CAudioProcess::CSrcLink& link = links[i];
      const std::string source = link.src ? narrow(link.src->fullName).substr(prefix.size()) : "*";
      texts.push_back(source + "/" + std::to_string(link.srcPort) + ">" + std::to_string(link.dstPort));
    }
    return texts;
  }
  /// The number of port data objects feeding port n of a process.
  static int feedsOf(CAudioProcessBase* process, int n) {
    CAudioProcessBase::CInputPort* port = process->findInputPort(n);
    return port ? port->portData.getItemCount() : 0;
  }
  /// The log lines written since the last clear.
  std::vector<std::string> logLines() const {
    std::vector<std::string> texts;
    for (int i = 0; i < log.getLineCount(); ++i) texts.push_back(narrow(log.getLine(i)));
    return texts;
  }

  /// Disconnects the process, removes the feed, deletes the process and the output.
  void tearDownGraph() {
    sideFeed.reset();
    if (graph) graph->disconnect();
    feed.reset();
    for (auto& keeper : keepers) {
      if (keeper) keeper->disconnect();
      keeper.reset();
    }
    keepers.clear();
    container = nullptr;
    graph = nullptr;
    output.reset();
  }

  CConsoleCapture log;
  /// The output's samples of the last block, per channel.
  std::vector<std::vector<double>> out;
  /// The process made by makeGraph; the container when it is one.
  CAudioProcessBase* graph = nullptr;
  CAudioProcess* container = nullptr;
  std::unique_ptr<CTestFeed> feed;
  /// The feed of input port 1, when a test adds one.
  std::unique_ptr<CTestFeed> sideFeed;
  std::unique_ptr<CTestProcess> output;
};

}  // namespace qen::test
