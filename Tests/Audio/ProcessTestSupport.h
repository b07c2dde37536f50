#pragma once
// Small processes and feeds of the graph tests: a process that exposes the base's state, a
// pass-through with its own output that records what it receives, a source that makes its own
// blocks, a composite that runs its children, a feed that writes blocks into a port as the host
// wrapper does, and a walk over a block manager's free lists.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CDSPBlockManager.h"

namespace qen::test {

/// A definition whose input options a test sets directly; it makes plain base processes.
class CTestInputDef : public CAudioProcessDefBase {
 public:
  using CAudioProcessDefBase::inputComboMode;
  using CAudioProcessDefBase::isCompInput;
  CAudioProcessBase* createProcessObject() const override { return new CAudioProcessBase; }
};

/// The base process with its protected state opened for the tests. Counts its updates and
/// records, per block, the samples of every slot of port 0 (by slot number).
class CTestProcess : public CAudioProcessBase {
 public:
  explicit CTestProcess(CDSPBlockManager* manager) { blockManager = manager; }

  using CAudioProcessBase::blockLength;
  using CAudioProcessBase::combinedSlots;
  using CAudioProcessBase::combineInputCount;
  using CAudioProcessBase::configureDownlinks;
  using CAudioProcessBase::delayers;
  using CAudioProcessBase::downlinkPortData;
  using CAudioProcessBase::hasOwnOutput;
  using CAudioProcessBase::lastDownlinkIndex;
  using CAudioProcessBase::outputBlocks;
  using CAudioProcessBase::outputChannelCount;
  using CAudioProcessBase::outputSampleRate;
  using CAudioProcessBase::portDataList;
  using CAudioProcessBase::routeDataList;
  using CAudioProcessBase::sendOutput;
  using CAudioProcessBase::updateInputConfig;

  /// Passes every slot of port 0 on to its downlinks after a configuration.
  void update() override {
    ++updateCount;
    if (!inputChanged) return;
    ++inputChanges;
    outputSampleRate = inputSampleRate;
    outputChannelCount = port0->slotCount;
    for (int j = 0; j < port0->slotCount; ++j) {
      outputBlocks[j] = CAudioBlock{};
      outputBlocks[j].channelId = port0->slots[j].channelId;
      outputBlocks[j].group = port0->slots[j].group;
      outputBlocks[j].latency = port0->slots[j].latency;
    }
    configureDownlinks();
  }

  /// One block: acquire, record port 0, forward each of its blocks by reference, release.
  void process() override {
    acquireInputData();
    if (recording) record();
    for (int j = 0; j < port0->slotCount; ++j) sendOutput(port0->slots[j].channelId, port0->blockPtrs[j]->data, false);
    closeInputData();
  }

  /// Appends the samples of every slot of port 0 to `received`.
  void record() {
    for (int j = 0; j < port0->slotCount; ++j) {
      const double* data = port0->blockPtrs[j]->data;
      std::vector<double>& samples = received[port0->slots[j].channelId];
      samples.insert(samples.end(), data, data + blockLength);
    }
  }

  /// Feeds of one slot combine by mode (the process's own definition says so).
  void setInputComboMode(CAudioProcessBase::InputComboMode mode) {
    inputDef.inputComboMode = mode;
    def = &inputDef;
  }
  /// Delay lines start from the first input sample (the process's own definition says so).
  void setCompInput(bool on) {
    inputDef.isCompInput = on;
    def = &inputDef;
  }

  /// The number of delayers listed.
  int listedDelayers() const {
    int n = 0;
    while (delayers.getData()[n]) ++n;
    return n;
  }
  /// The number of entries of the route list.
  int listedRoutes() const {
    int n = 0;
    while (routeDataList.getData()[n].portData) ++n;
    return n;
  }
  /// The number of combined slots chained.
  int chainedSlots() const {
    int n = 0;
    for (const CAudioBlock* slot = combinedSlots; slot; slot = slot->link) ++n;
    return n;
  }

  CTestInputDef inputDef;
  int updateCount = 0;
  int inputChanges = 0;
  /// False: process() records nothing (so it allocates nothing).
  bool recording = true;
  std::map<int, std::vector<double>> received;
};

/// A composite: no output of its own; acquires and releases its inputs (the routes hold their
/// own references), then runs its children in order.
class CTestComposite : public CTestProcess {
 public:
  explicit CTestComposite(CDSPBlockManager* manager) : CTestProcess(manager) { hasOwnOutput = false; }

  void update() override { ++updateCount; }
  void process() override {
    acquireInputData();
    closeInputData();
    for (CAudioProcessBase* child : children) child->process();
  }

  std::vector<CAudioProcessBase*> children;
};

/// Samples of channel `id` at time t.
using CSignal = std::function<double(int id, int t)>;

/// A process with its own output and no inputs: makes one block per output channel each
/// block and hands its own reference on.
class CTestSource : public CTestProcess {
 public:
  CTestSource(CDSPBlockManager* manager, double rate, const std::vector<CAudioBlock>& layout, CSignal signal)
      : CTestProcess(manager), signal(std::move(signal)) {
    outputSampleRate = rate;
    outputChannelCount = int(layout.size());
    for (int i = 0; i < outputChannelCount; ++i) outputBlocks[i] = layout[std::size_t(i)];
  }

  void update() override { ++updateCount; }
  void process() override {
    acquireInputData();
    blockLength = length;
    for (int i = 0; i < outputChannelCount; ++i) {
      dspblk block = blockManager->alloc(length * 8);
      for (int t = 0; t < length; ++t) block[t] = signal(outputBlocks[i].channelId, now + t);
      sendOutput(outputBlocks[i].channelId, block, true);
    }
    now += length;
    closeInputData();
  }

  int length = 64;
  int now = 0;
  CSignal signal;
};

/// A channel record of a layout.
inline CAudioBlock channel(int id, int group = 0, int latency = 0) {
  CAudioBlock record;
  record.channelId = id;
  record.group = group;
  record.latency = latency;
  return record;
}

/// Feeds one input port as the host wrapper feeds the main process: owns one port data object
/// of the target's port (deleted with the feed), and writes one block per channel each block.
class CTestFeed {
 public:
  CTestFeed(CAudioProcessBase& target, int port, CDSPBlockManager* manager, int page = 0)
      : target(&target), port(port), manager(manager), portData(target.createPortData(port, page)) {}
  ~CTestFeed() { remove(); }
  CTestFeed(const CTestFeed&) = delete;
  CTestFeed& operator=(const CTestFeed&) = delete;

  /// Configures the port data object with this layout.
  void configure(double rate, const std::vector<CAudioBlock>& channels) {
    layout = channels;
    portData->initConfig(rate, layout.data(), int(layout.size()));
  }
  /// Writes one block of `length` samples of every channel of the layout; each block also
  /// gets `extraReferences` more references, which the caller owns.
  void write(int length, const CSignal& signal, int extraReferences = 0) {
    written.clear();
    for (const CAudioBlock& c : layout) {
      dspblk block = manager->alloc(length * 8);
      for (int t = 0; t < length; ++t) block[t] = signal(c.channelId, now + t);
      if (extraReferences > 0) CDSPBlockManager::addReferences(block, extraReferences);
      portData->byId[c.channelId]->data = block;
      written.push_back(block);
    }
    portData->blockLength = length;
    now += length;
  }
  /// Deletes the port data object from the target's port.
  void remove() {
    if (portData) target->deletePortData(port, portData);
    portData = nullptr;
  }

  CAudioProcessBase* target;
  int port;
  CDSPBlockManager* manager;
  CAudioProcessPortData* portData;
  std::vector<CAudioBlock> layout;
  /// The blocks of the last write, in layout order.
  std::vector<dspblk> written;
  int now = 0;
};

/// The blocks listed on one free list of a manager, in list order; fails the test when a block
/// is listed twice (a reference released once too often).
inline std::vector<dspblk> listedBlocks(const CDSPBlockManager& manager, int sizeClass) {
  std::vector<dspblk> blocks;
  std::set<dspblk> seen;
  for (dspblk block = manager.peekFree(sizeClass); block;) {
    if (!seen.insert(block).second) {
      ADD_FAILURE() << "block listed twice in class " << sizeClass;
      break;
    }
    blocks.push_back(block);
    std::memcpy(&block, block, sizeof block);
  }
  return blocks;
}

/// Makes `count` blocks of a size class and lists them again; returns them.
inline std::set<dspblk> prewarm(CDSPBlockManager& manager, int sizeClass, int count) {
  std::vector<dspblk> made;
  for (int i = 0; i < count; ++i) made.push_back(manager.alloc((sizeClass + 1) * 512));
  for (dspblk block : made) CDSPBlockManager::release(block);
  return std::set<dspblk>(made.begin(), made.end());
}

}  // namespace qen::test
