// Terminal processes: module sets per channel and for the whole input, parameter changes in
// place and by rebuild, raised-cosine crossfades with hold, layout and latency changes, clearing,
// the second-input look-up and the steady state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "ProcessDefTestSupport.h"
#include "TerminalTestSupport.h"

namespace qen::test {
namespace {

using Terminal = CTestTerminal<CStubModule>;

constexpr double Pi = 3.14159265358979323846;
constexpr int BlockLength = 64;

double input(int id, int t) { return 1.0 + 0.01 * t + 0.5 * id; }

/// A parameter slot of a definition.
MarkupNode slotNode(int index, const std::string& param, const MarkupAttrs& more = {}) {
  return slotDef("slot" + std::to_string(index), param, index, more);
}

/// A global one-element float parameter of a definition with the given default groups.
MarkupNode paramNode(const std::string& name, const std::string& defaults, MarkupAttrs more = {}) {
  more.push_back({"is-storable", "true"});
  return paramDef(name, defaults, std::move(more));
}

/// A terminal fed on port 0 by a host-like feed, whose downlink leads to a sink that records
/// every channel it receives.
struct CRig {
  Terminal* terminal = nullptr;
  std::unique_ptr<CTestProcess> sink;
  std::unique_ptr<CTestFeed> feed;
  /// Samples fed so far.
  int now() const { return feed->now; }
  /// The samples the sink received on channel id.
  const std::vector<double>& received(int id) { return sink->received[id]; }
};

class CAudioProcessTerminalTest : public ProcessDefFixture {
 protected:
  void SetUp() override {
    ProcessDefFixture::SetUp();
    addCreator("test:terminal-def", &CTestTerminalDef<CStubModule>::create, &CObject::registerHandlers);
  }
  void TearDown() override {
    for (auto& rig : rigs) rig->feed.reset();
    ProcessDefFixture::TearDown();
    rigs.clear();
  }

  /// Builds the definition "shared::<name>" with its attributes and children.
  const CAudioProcessDefBase* define(const std::string& name, const MarkupAttrs& attrs, std::vector<MarkupNode> children = {}) {
    build({object("test:terminal-def", name, attrs, std::move(children))});
    return dynamic_cast<const CAudioProcessDefBase*>(CObject::SharedObject->findObject(CString(("shared::" + name).c_str())));
  }

  /// Makes a process of the definition named "plugin.<definition name>"; the error, if any,
  /// goes to err (else it fails the test). The process stays with the test.
  CAudioProcessBase* make(const CAudioProcessDefBase* def, int group = 0, CErrorCode* err = nullptr) {
    names.push_back(CString("plugin.") + def->getName());
    keepers.emplace_back();
    CErrorCode result = def->createProcess(keepers.back(), &names.back(), &processEnv, group, 0, manager, false, false);
    if (err)
      *err = std::move(result);
    else
      EXPECT_FALSE(result) << lines(result);
    return keepers.back().get();
  }

  /// A terminal of the definition with a feed of layout at rate and a recording sink; the
  /// initial parameter events are distributed, and the first block configures it.
  CRig& rig(const CAudioProcessDefBase* def, const std::vector<CAudioBlock>& layout, double rate, int group = 0) {
    rigs.push_back(std::make_unique<CRig>());
    CRig& r = *rigs.back();
    r.terminal = dynamic_cast<Terminal*>(make(def, group));
    r.sink = std::make_unique<CTestProcess>(manager);
    r.terminal->attachDownlink(r.sink.get(), 0, 0);
    r.feed = std::make_unique<CTestFeed>(*r.terminal, 0, manager);
    r.feed->configure(rate, layout);
    settle();
    run(r);
    return r;
  }

  /// Runs blocks: the feed writes, the terminal processes, the sink takes its output.
  static void run(CRig& r, int blocks = 1, int length = BlockLength) {
    for (int i = 0; i < blocks; ++i) {
      r.feed->write(length, input);
      r.terminal->process();
      r.sink->process();
    }
  }

  /// Sets element 0 of group `group` of the terminal's parameter and hands the change to the
  /// audio side, as the host wrapper does before a block.
  void change(CRig& r, const char* param, double value, int group = 0) {
    CAudioParam* p = collector->getParam(*r.terminal->name + "." + param);
    apply(p, Change(group, 0, {value}, false));
    cycle();
  }

  /// Checks received samples [from, from + count) of channel id against the crossfade from
  /// gain oldGain to gain newGain that starts at sample `start` and mixes over `length`
  /// samples after `hold` samples of the old output.
  static void expectCrossfade(CRig& r, int id, int from, int count, int start, int hold, int length, double oldGain,
                              double newGain) {
    const std::vector<double>& out = r.received(id);
    ASSERT_GE(int(out.size()), from + count);
    for (int t = from; t < from + count; ++t) {
      const double in = input(id, t);
      double expected = oldGain * in;
      const int i = t - start - hold;
      if (i >= length) {
        expected = newGain * in;
      } else if (i >= 0) {
        const double x = 0.5 * std::cos(i * Pi / length);
        expected = (0.5 - x) * newGain * in + (0.5 + x) * oldGain * in;
      }
      ASSERT_NEAR(out[std::size_t(t)], expected, 1e-9 * std::fabs(expected) + 1e-12) << "sample " << t << ", i " << i;
    }
  }

  /// Checks that entry 0 crossfades from old to a new module of gain `gain`.
  static void expectCrossfadingFrom(Terminal& t, const CStubModule* old, double gain) {
    ASSERT_EQ(t.getCrossfadeCount(), 1);
    EXPECT_EQ(t.outgoing(0), old);
    EXPECT_NE(&t.module(0), old);
    EXPECT_EQ(t.module(0).gain, gain);
  }

  std::vector<std::unique_ptr<CRig>> rigs;
};

/// A smooth gain parameter in slot 0 of a whole-input terminal.
std::vector<MarkupNode> smoothGain() {
  return {paramNode("gain", "1"), slotNode(0, "gain", {{"is-smooth-update", "true"}})};
}

TEST_F(CAudioProcessTerminalTest, CrossfadeLengthFollowsTheRateHalvesAwayFromZero) {
  struct Row {
    const char* xfade;  // null: no attribute
    double rate;
    double seconds;
    int samples;
  } rows[] = {
      {nullptr, 44100.0, 0.0001, 4},  // round(4.41)
      {"0.01", 48000.0, 0.01, 480},
      {"0.015", 44100.0, 0.015, 662},  // round(661.5)
      {"-1", 44100.0, 0.0001, 4},
      {nullptr, 4000.0, 0.0001, 1},  // round(0.4) is 0; a crossfade has at least one sample
  };
  int n = 0;
  for (const Row& row : rows) {
    MarkupAttrs attrs = {{"is-terminal-whole", "true"}};
    if (row.xfade) attrs.push_back({"xfade-length", row.xfade});
    CRig& r = rig(define("length" + std::to_string(n++), attrs, smoothGain()), {channel(0)}, row.rate);
    EXPECT_DOUBLE_EQ(r.terminal->getCrossfadeSeconds(), row.seconds) << row.rate;
    EXPECT_EQ(r.terminal->getCrossfadeSamples(), row.samples) << row.rate;
    // The crossfade itself, even of one sample, starts as the old output and ends as the new.
    run(r);
    const int start = r.now();
    change(r, "gain", 2.0);
    run(r, 2);
    expectCrossfade(r, 0, start - BlockLength, 3 * BlockLength, start, 0, row.samples, 1.0, 2.0);
  }
}

TEST_F(CAudioProcessTerminalTest, SmoothChangeCrossfadesFromTheOldModuleToTheNewAcrossBlocks) {
  CRig& r = rig(define("xfade", {{"is-terminal-whole", "true"}, {"xfade-length", "0.01"}}, smoothGain()),
                {channel(0), channel(1)}, 10000.0);
  run(r);
  Terminal& t = *r.terminal;
  CStubModule* old = &t.module(0);
  ASSERT_EQ(t.getCrossfadeSamples(), 100);

  const int start = r.now();
  change(r, "gain", 3.0);
  run(r);
  expectCrossfadingFrom(t, old, 3.0);
  EXPECT_EQ(old->gain, 1.0);
  EXPECT_EQ(t.getProcessSeqLength(), 2);
  EXPECT_EQ(t.getProcessSeq()[0], &t.module(0));
  EXPECT_EQ(t.getProcessSeq()[1], old);
  EXPECT_EQ(t.getProcessSeq()[2], nullptr);
  // The first mixed sample is the old output itself.
  EXPECT_EQ(r.received(0)[std::size_t(start)], input(0, start));

  run(r, 3);  // the mix ends in the second block; the crossfade ends at the event after it
  EXPECT_EQ(t.getCrossfadeCount(), 0);
  EXPECT_EQ(t.outgoing(0), nullptr);
  EXPECT_EQ(t.getSpareModuleCount(), 1);
  EXPECT_EQ(t.peekSpareModule(), old);
  EXPECT_EQ(t.getProcessSeqLength(), 1);
  run(r);
  for (int id : {0, 1}) expectCrossfade(r, id, 0, r.now(), start, 0, 100, 1.0, 3.0);
}

// A reconfiguration alone updates the modules in place; a smooth change that comes with one
// (as in the first block after activation) still rebuilds the module with a crossfade.
TEST_F(CAudioProcessTerminalTest, SmoothChangeArrivingWithAReconfigurationStillRebuildsTheModule) {
  CRig& r = rig(define("reconfigured", {{"is-terminal-whole", "true"}, {"xfade-length", "0.01"}}, smoothGain()),
                {channel(0)}, 10000.0);
  run(r);
  Terminal& t = *r.terminal;
  CStubModule* old = &t.module(0);
  r.feed->configure(20000.0, {channel(0)});
  run(r);
  EXPECT_EQ(&t.module(0), old);
  EXPECT_EQ(t.getCrossfadeCount(), 0);
  EXPECT_EQ(t.getCrossfadeSamples(), 200);

  r.feed->configure(10000.0, {channel(0)});
  change(r, "gain", 3.0);
  run(r);
  expectCrossfadingFrom(t, old, 3.0);
  EXPECT_EQ(t.getCrossfadeSamples(), 100);
  run(r, 3);
  EXPECT_EQ(t.getCrossfadeCount(), 0);
  EXPECT_EQ(t.peekSpareModule(), old);
}

TEST_F(CAudioProcessTerminalTest, NewModuleWithMoreLatencyPassesTheOldOutputFirst) {
  struct Row {
    int inputLatency;
    int extraLatency;
    int hold;
    int outputLatency;
  } rows[] = {
      {0, 100, 100, 100},
      // Less latency than the input: no hold, and the crossfade still runs to its end.
      {150, -100, 0, 50},
  };
  int n = 0;
  for (const Row& row : rows) {
    std::vector<MarkupNode> children = smoothGain();
    children.push_back(paramNode("latency", "0"));
    children.push_back(slotNode(1, "latency", {{"is-smooth-update", "true"}}));
    CRig& r = rig(define("latency" + std::to_string(n++), {{"is-terminal-whole", "true"}, {"xfade-length", "0.01"}}, children),
                  {channel(0, 0, row.inputLatency)}, 10000.0);
    run(r);
    const int start = r.now();
    change(r, "gain", 3.0);
    change(r, "latency", row.extraLatency);
    run(r, 8);
    expectCrossfade(r, 0, 0, r.now(), start, row.hold, 100, 1.0, 3.0);
    // A latency-only difference republishes the output configuration.
    EXPECT_EQ(r.terminal->getCrossfadeCount(), 0);
    EXPECT_EQ(r.terminal->getDownlinkPortData(0)->channels[0].latency, row.outputLatency);
    EXPECT_EQ(r.sink->getInputLatency(), row.outputLatency);
  }
}

TEST_F(CAudioProcessTerminalTest, SmoothChangeDuringACrossfadeRebuildsFromTheModuleThatWasNew) {
  CRig& r = rig(define("again", {{"is-terminal-whole", "true"}, {"xfade-length", "0.01"}}, smoothGain()), {channel(0)}, 10000.0);
  run(r);
  Terminal& t = *r.terminal;
  CStubModule* first = &t.module(0);
  const int start = r.now();
  change(r, "gain", 3.0);
  run(r);
  CStubModule* second = &t.module(0);
  change(r, "gain", 5.0);
  run(r);  // arrives during the crossfade: waits for its end
  EXPECT_TRUE(t.getModule(0).isRebuildAgain);
  EXPECT_EQ(&t.module(0), second);
  EXPECT_EQ(t.getCrossfadeCount(), 1);

  // The first crossfade's event comes at the start of the third block after the one it began in.
  run(r);
  const int restart = r.now();
  run(r);
  EXPECT_EQ(t.getCrossfadeCount(), 1);
  EXPECT_FALSE(t.getModule(0).isRebuildAgain);
  EXPECT_EQ(t.outgoing(0), second);
  EXPECT_EQ(&t.module(0), first);  // reused from the spare stack, with init again
  EXPECT_EQ(first->inits, 2);
  EXPECT_EQ(first->gain, 5.0);
  EXPECT_EQ(t.allocations, 2);
  run(r, 4);
  EXPECT_EQ(t.getCrossfadeCount(), 0);
  expectCrossfade(r, 0, 0, restart, start, 0, 100, 1.0, 3.0);
  expectCrossfade(r, 0, restart, r.now() - restart, restart, 0, 100, 3.0, 5.0);
}

// While both modules hand on the same input blocks, the mix of a block with itself is that
// block: it goes on as it is. When the old module's output departs from it in the middle of the
// crossfade, the mix takes up the raised cosine where the crossfade has got to.
TEST_F(CAudioProcessTerminalTest, ACrossfadeBetweenTheSameBlocksHandsThemOnAndMixesOnceTheyDiffer) {
  struct CForwarding {
    CForwarding() { CStubModule::forwardingAtUnity = true; }
    ~CForwarding() { CStubModule::forwardingAtUnity = false; }
  } forwarding;
  CRig& r = rig(define("same", {{"is-terminal-whole", "true"}, {"xfade-length", "0.01"}}, smoothGain()),
                {channel(0), channel(1)}, 10000.0);
  Terminal& t = *r.terminal;
  ASSERT_EQ(t.getCrossfadeSamples(), 100);
  const int start = r.now();
  change(r, "gain", 1.0);  // the fresh module forwards as well
  r.feed->write(BlockLength, input);
  t.process();
  ASSERT_EQ(t.getCrossfadeCount(), 1);
  for (int c = 0; c < 2; ++c)
    EXPECT_EQ(r.sink->getPort0()->portData[0].byId[c]->data, r.feed->written[std::size_t(c)]) << "channel " << c;
  r.sink->process();
  t.outgoing(0)->gain = 2.0;
  run(r, 3);
  EXPECT_EQ(t.getCrossfadeCount(), 0);
  for (int id : {0, 1}) {
    for (int i = 0; i < BlockLength; ++i) EXPECT_EQ(r.received(id)[std::size_t(start + i)], input(id, start + i));
    expectCrossfade(r, id, start + BlockLength, r.now() - start - BlockLength, start, 0, 100, 2.0, 1.0);
  }
}

TEST_F(CAudioProcessTerminalTest, LayoutChangeReplacesTheModuleAtOnce) {
  std::vector<MarkupNode> children = {paramNode("shift", "0"), slotNode(2, "shift", {{"is-smooth-update", "true"}})};
  CRig& r = rig(define("layout", {{"xfade-length", "0.01"}}, children), {channel(0), channel(1)}, 10000.0);
  run(r);
  Terminal& t = *r.terminal;
  const CStubModule* before[2] = {&t.module(0), &t.module(1)};
  const int start = r.now();
  change(r, "shift", 2.0);
  run(r, 2);

  EXPECT_EQ(t.getCrossfadeCount(), 0);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(&t.module(i), before[i]);
    EXPECT_EQ(t.outgoing(i), nullptr);
    EXPECT_FALSE(t.getModule(i).isCrossfading);
  }
  // The first entry's old module went on the spare stack and came back at once for the second.
  EXPECT_EQ(&t.module(1), before[0]);
  EXPECT_EQ(t.peekSpareModule(), before[1]);
  EXPECT_EQ(t.getSpareModuleCount(), 1);
  EXPECT_EQ(t.allocations, 3);
  // The downlink learnt the new channels, which carry the input from the change on.
  ASSERT_EQ(t.getOutputTableCount(), 2);
  EXPECT_EQ(t.getOutputTableRecord(0)->channelId, 2);
  EXPECT_EQ(t.getOutputTableRecord(1)->channelId, 3);
  EXPECT_EQ(r.sink->getPort0()->slotCount, 2);
  for (int id : {0, 1}) {
    const std::vector<double>& out = r.received(id + 2);
    ASSERT_EQ(int(out.size()), 2 * BlockLength);
    for (int i = 0; i < 2 * BlockLength; ++i) ASSERT_EQ(out[std::size_t(i)], input(id, start + i)) << i;
  }
}

TEST_F(CAudioProcessTerminalTest, PerChannelTerminalKeepsOneModulePerSlotAndReusesSpares) {
  std::vector<MarkupNode> children = {paramNode("gain", "1"), slotNode(0, "gain")};
  CRig& r = rig(define("channels", {}, children), {channel(0, 0), channel(1, 1)}, 44100.0);
  Terminal& t = *r.terminal;
  ASSERT_EQ(t.getModuleCount(), 2);
  CStubModule* left = &t.module(0);
  CStubModule* right = &t.module(1);
  EXPECT_EQ(left->channelKey, 0);
  EXPECT_EQ(right->channelKey, 1);
  EXPECT_EQ(left->groupIndex, 0);
  EXPECT_EQ(right->groupIndex, 1);
  EXPECT_EQ(right->inputCount, 1);
  EXPECT_EQ(right->inputs[0], &t.getPort0()->blockPtrs[1]);
  EXPECT_EQ(right->getChangedFlagCount(), 1);
  EXPECT_EQ(t.getOutputTableCount(), 2);
  EXPECT_EQ(t.getOutputTableRecord(1), &right->outputs[0]);

  r.feed->configure(44100.0, {channel(0, 0)});
  run(r);
  ASSERT_EQ(t.getModuleCount(), 1);
  EXPECT_EQ(&t.module(0), left);
  EXPECT_EQ(t.getSpareModuleCount(), 1);
  EXPECT_EQ(t.peekSpareModule(), right);
  EXPECT_EQ(t.getOutputTableCount(), 1);

  r.feed->configure(44100.0, {channel(0, 0), channel(1, 1)});
  run(r);
  ASSERT_EQ(t.getModuleCount(), 2);
  EXPECT_EQ(&t.module(1), right);
  EXPECT_EQ(right->channelKey, 1);
  EXPECT_EQ(right->inits, 2);
  EXPECT_EQ(left->inits, 1);
  EXPECT_EQ(left->fullUpdates, 3);
  EXPECT_EQ(t.getSpareModuleCount(), 0);
  EXPECT_EQ(t.allocations, 2);
  EXPECT_EQ(r.received(1).size(), std::size_t(2 * BlockLength));
}

TEST_F(CAudioProcessTerminalTest, WholeInputTerminalHasOneModuleForEverySlot) {
  CRig& r = rig(define("whole", {{"is-terminal-whole", "true"}}, smoothGain()), {channel(0, 3), channel(1, 3)}, 44100.0, 3);
  Terminal& t = *r.terminal;
  ASSERT_EQ(t.getModuleCount(), 1);
  CStubModule* module = &t.module(0);
  EXPECT_EQ(module->channelKey, -1);
  EXPECT_EQ(module->groupIndex, 3);
  EXPECT_EQ(module->inputCount, 2);
  EXPECT_EQ(module->outputCount, 2);
  EXPECT_EQ(module->outputs[1].channelId, 1);
  EXPECT_EQ(module->outputs[1].group, 3);

  r.feed->configure(44100.0, {channel(0, 3)});
  run(r);
  ASSERT_EQ(t.getModuleCount(), 1);
  EXPECT_EQ(&t.module(0), module);
  EXPECT_EQ(module->inits, 1);
  EXPECT_EQ(module->fullUpdates, 2);
  EXPECT_EQ(module->inputCount, 1);
  EXPECT_EQ(t.getOutputTableCount(), 1);
  EXPECT_EQ(r.sink->getPort0()->slotCount, 1);
}

TEST_F(CAudioProcessTerminalTest, ChangedGroupsMarkTheModulesOfThoseGroups) {
  // Channel 0 is group 0 and channel 1 group 1; no smooth update, so marked modules update in
  // place.
  std::vector<MarkupNode> children = {
      paramNode("multi", "1;1"), slotNode(0, "multi"),
      paramNode("every", "1;1"), slotNode(1, "every", {{"use-all-groups", "true"}}),
      paramNode("single", "1", {{"is-single-group", "true"}}), slotNode(2, "single")};
  CRig& r = rig(define("groups", {}, children), {channel(0, 0), channel(1, 1)}, 44100.0);
  Terminal& t = *r.terminal;
  ASSERT_EQ(t.getModuleCount(), 2);
  for (int slot = 0; slot < 3; ++slot) ASSERT_TRUE(t.findModuleParamStorage(slot)->getIsDefined()) << slot;
  struct Row {
    int slot;
    int mask;
    bool group0, group1;
  } rows[] = {
      {0, 1 << 1, false, true},   {0, 1 << 0, true, false}, {0, 3, true, true}, {0, -1, true, true},
      {1, 1 << 1, true, true},    // every group
      {2, 1 << 1, false, false},  // single-group: bit 0 decides
      {2, 1 << 0, true, true},
  };
  for (const Row& row : rows) {
    const int before[2] = {t.module(0).updates, t.module(1).updates};
    t.markChanged(row.slot, row.mask);
    run(r);
    const bool expected[2] = {row.group0, row.group1};
    for (int i = 0; i < 2; ++i) {
      CStubModule& module = t.module(i);
      EXPECT_EQ(module.updates - before[i], expected[i] ? 1 : 0) << "slot " << row.slot << " mask " << row.mask << " module " << i;
      if (expected[i]) {
        EXPECT_TRUE(module.seen[row.slot]);
        EXPECT_FALSE(module.seen[(row.slot + 1) % 3]);
      }
      EXPECT_FALSE(module.changed[row.slot]);
      EXPECT_FALSE(module.isUpdatePending);
    }
    EXPECT_EQ(t.getModuleParam(row.slot).changedGroups, 0);
  }
  EXPECT_EQ(t.allocations, 2);
  EXPECT_EQ(t.getCrossfadeCount(), 0);
}

TEST_F(CAudioProcessTerminalTest, ChangeOfAGroupReachesTheModulesOfThatGroupThroughTheParameter) {
  // The process follows group 1: a change of group 1 is delivered and marks only the module of
  // the channel of group 1.
  std::vector<MarkupNode> children = {paramNode("gain", "1;1"), slotNode(0, "gain")};
  CRig& r = rig(define("delivered", {}, children), {channel(0, 0), channel(1, 1)}, 44100.0, 1);
  Terminal& t = *r.terminal;
  const int before[2] = {t.module(0).updates, t.module(1).updates};
  change(r, "gain", 4.0, 1);
  const int start = r.now();
  run(r);
  EXPECT_EQ(t.module(0).updates, before[0]);
  EXPECT_EQ(t.module(1).updates, before[1] + 1);
  EXPECT_EQ(t.module(1).gain, 4.0);
  EXPECT_EQ(r.received(1)[std::size_t(start)], 4.0 * input(1, start));
  EXPECT_EQ(r.received(0)[std::size_t(start)], input(0, start));
}

TEST_F(CAudioProcessTerminalTest, ClearStopsCrossfadesAndBringsWaitingChangesIn) {
  CRig& r = rig(define("cleared", {{"is-terminal-whole", "true"}, {"xfade-length", "0.01"}}, smoothGain()), {channel(0)}, 10000.0);
  Terminal& t = *r.terminal;
  change(r, "gain", 3.0);
  run(r);
  change(r, "gain", 5.0);
  run(r);
  ASSERT_TRUE(t.getModule(0).isRebuildAgain);
  CStubModule* current = &t.module(0);

  t.clear();
  EXPECT_EQ(t.getCrossfadeCount(), 0);
  EXPECT_EQ(t.outgoing(0), nullptr);
  EXPECT_FALSE(t.getModule(0).isRebuildAgain);
  EXPECT_EQ(t.getSpareModuleCount(), 1);
  EXPECT_EQ(t.getProcessSeqLength(), 1);
  EXPECT_EQ(t.getIntEventCount(), 0);
  EXPECT_EQ(&t.module(0), current);
  EXPECT_EQ(current->clears, 1);
  EXPECT_EQ(current->gain, 5.0);

  const int start = r.now();
  run(r, 4);
  for (int i = 0; i < 4 * BlockLength; ++i) ASSERT_EQ(r.received(0)[std::size_t(start + i)], 5.0 * input(0, start + i)) << i;
}

TEST_F(CAudioProcessTerminalTest, FindBlockPtrsMatchesIdAndGroupOrFallsBackToTheGroup) {
  CRig& r = rig(define("second", {{"is-terminal-whole", "true"}}), {channel(0)}, 44100.0);
  Terminal& t = *r.terminal;
  CTestFeed second(t, 1, manager);
  second.configure(44100.0, {channel(0, 2), channel(1, 2)});
  second.write(BlockLength, input);
  run(r);  // configures port 1
  CAudioProcessBase::CInputPort* port1 = t.findInputPort(1);
  ASSERT_NE(port1, nullptr);
  ASSERT_EQ(port1->slotCount, 2);

  const CAudioBlock records[] = {channel(5, 2), channel(0, 2), channel(1, 2), channel(5, 3)};
  const CAudioBlock* pointers[4] = {&records[0], &records[1], &records[2], &records[3]};
  const CAudioModuleInput wanted[4] = {&pointers[0], &pointers[1], &pointers[2], &pointers[3]};
  CAudioModuleInput found[2] = {};

  t.findBlockPtrs(found, &wanted[0], 1, 1);  // no id 5: the last slot of group 2
  EXPECT_EQ(found[0], &port1->blockPtrs[1]);
  t.findBlockPtrs(found, &wanted[1], 1, 1);
  EXPECT_EQ(found[0], &port1->blockPtrs[0]);
  t.findBlockPtrs(found, &wanted[0], 2, 1);  // several: no stand-in
  EXPECT_EQ(found[0], nullptr);
  EXPECT_EQ(found[1], &port1->blockPtrs[0]);
  t.findBlockPtrs(found, &wanted[3], 1, 1);
  EXPECT_EQ(found[0], nullptr);
  found[0] = found[1] = &port1->blockPtrs[0];
  t.findBlockPtrs(found, &wanted[1], 2, 7);
  EXPECT_EQ(found[0], nullptr);
  EXPECT_EQ(found[1], nullptr);
  second.remove();
}

TEST_F(CAudioProcessTerminalTest, ParameterWithoutStorageFailsInit) {
  // A process has room for 256 local parameters; slot 256 gets no private copy.
  std::vector<MarkupNode> children;
  for (int i = 0; i <= CAudioProcessBase::MaxLocalParams; ++i) children.push_back(slotNode(i, "p" + std::to_string(i)));
  const CAudioProcessDefBase* def = define("many", {}, children);
  CErrorCode err;
  CAudioProcessBase* process = make(def, 0, &err);
  ASSERT_TRUE(err);
  const std::string text = linesOf(std::move(err));
  EXPECT_EQ(text.substr(0, text.find('\n')), "Unable to register the parameter 'p256' of slot 256.");
  EXPECT_NE(text.find("Sources/Audio/CAudioProcessTerminalBase( "), std::string::npos) << text;
  EXPECT_NE(text.find(" // plugin.many\n"), std::string::npos) << text;
  EXPECT_NE(process, nullptr);  // the failed process stays with its owner
}

TEST_F(CAudioProcessTerminalTest, SteadyBlocksAndLaterSmoothChangesAllocateNothing) {
  constexpr int Prewarmed = 64;
  prewarm(*manager, 0, Prewarmed);
  CRig& r = rig(define("steady", {{"is-terminal-whole", "true"}}, smoothGain()), {channel(0), channel(1)}, 44100.0);
  r.sink->recording = false;
  for (int round = 0; round < 4; ++round) {  // the first crossfade and the event lists warm up
    change(r, "gain", 2.0 + round);
    run(r, 4);
  }
  ASSERT_EQ(r.terminal->getCrossfadeCount(), 0);
  const std::size_t listed = listedBlocks(*manager, 0).size();

  std::int64_t requests = 0;
  {
    CAllocationCounter counter;
    run(r, 16);
    requests += counter.total();
  }
  for (int round = 0; round < 6; ++round) {
    CAudioParam* gain = collector->getParam(*r.terminal->name + ".gain");
    apply(gain, Change(0, 0, {10.0 + round}, false));
    CAllocationCounter counter;
    cycle();
    run(r, round % 2 ? 1 : 4);  // odd rounds change again during the crossfade
    requests += counter.total();
  }
  {
    CAllocationCounter counter;
    run(r, 8);
    requests += counter.total();
  }
  EXPECT_EQ(requests, 0);
  EXPECT_EQ(r.terminal->getCrossfadeCount(), 0);
  EXPECT_EQ(r.terminal->allocations, 2);
  EXPECT_EQ(listedBlocks(*manager, 0).size(), listed);  // every block came back
}

TEST_F(CAudioProcessTerminalTest, ReservationStocksThePoolForModulesOfChannelsThatAppearLater) {
  if (!CAllocationCounter::systemHeapCounted()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  CRig& r = rig(define("stocked", {{"xfade-length", "0.01"}}, smoothGain()), {channel(0)}, 44100.0);
  Terminal& t = *r.terminal;
  ASSERT_EQ(t.getModuleCount(), 1);
  ASSERT_TRUE(t.reserveForProcessing());
  const int made = t.allocations;
  const std::uint64_t entrySize = sizeof(CAudioProcessTerminalBase::CModule);
  const std::uint64_t moduleSize = CMemoryBlockPoolAllocator::blockSize(t.getModule(0).current.get());
  CPoolClassDrain entries(entrySize);
  CPoolClassDrain modules(moduleSize);
  ASSERT_TRUE(t.stockModuleMemory(2));
  EXPECT_EQ(t.allocations, made) << "stocking makes no module";
  CAllocationCounter counter;
  // A new channel's entry and module, and a spare for its first crossfade.
  void* blocks[] = {CMemoryBlockPoolAllocator::allocmem(entrySize), CMemoryBlockPoolAllocator::allocmem(moduleSize),
                    CMemoryBlockPoolAllocator::allocmem(moduleSize)};
  EXPECT_EQ(counter.systemHeapRequests(), 0);
  for (void* block : blocks) CMemoryBlockPoolAllocator::freemem(block);
}

TEST_F(CAudioProcessTerminalTest, ReservationMakesASpareAndAnEventPerModuleForTheFirstCrossfades) {
  prewarm(*manager, 0, 64);
  CRig& r = rig(define("reserved", {{"xfade-length", "0.01"}}, smoothGain()), {channel(0), channel(1)}, 44100.0);
  r.sink->recording = false;
  Terminal& t = *r.terminal;
  ASSERT_EQ(t.getModuleCount(), 2);
  ASSERT_EQ(t.allocations, 2);
  EXPECT_TRUE(t.reserveForProcessing());
  // A spare per module, and two for each of as many channels again: one to serve, one for
  // its first crossfade.
  constexpr int Spares = 2 + 2 * 2;
  EXPECT_EQ(t.getSpareModuleCount(), Spares);
  EXPECT_EQ(t.allocations, 2 + Spares);
  ASSERT_NE(t.peekSpareModule(), nullptr);
  EXPECT_EQ(t.peekSpareModule()->terminal, &t) << "a spare is made ready as a new module would be";
  EXPECT_EQ(t.peekSpareModule()->getChangedFlagCount(), 1);
  EXPECT_TRUE(t.reserveForProcessing());
  EXPECT_EQ(t.allocations, 2 + Spares) << "enough spares: nothing made";

  change(r, "gain", 2.0);  // the hand-off's own lists may grow here
  {
    CAllocationCounter counter;
    run(r);
    ASSERT_EQ(t.getCrossfadeCount(), 2);
    if (CAllocationCounter::systemHeapCounted()) {
      EXPECT_EQ(counter.systemHeapRequests(), 0) << "both first crossfades made nothing";
    }
  }
  EXPECT_EQ(t.allocations, 2 + Spares);
  run(r, 12);  // 441 samples of mix, then the event
  EXPECT_EQ(t.getCrossfadeCount(), 0);
  EXPECT_EQ(t.getSpareModuleCount(), Spares);
}

TEST_F(CAudioProcessTerminalTest, ChannelsThatAppearAfterTheReservationCrossfadeWithoutMakingAnything) {
  // Hosts start processing before their first block tells the channel count: a terminal
  // reserved for one channel then meets more, and the first smooth change after that
  // crossfades every one of them at once.
  struct Row {
    const char* name;
    bool whole;
    int channels;
  } rows[] = {{"grown-stereo", false, 2}, {"grown-quad", false, 4}, {"grown-whole", true, 4}};
  prewarm(*manager, 0, 64);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MarkupAttrs attrs = {{"xfade-length", "0.01"}};
    if (row.whole) attrs.push_back({"is-terminal-whole", "true"});
    CRig& r = rig(define(row.name, attrs, smoothGain()), {channel(0)}, 44100.0);
    r.sink->recording = false;
    Terminal& t = *r.terminal;
    ASSERT_TRUE(t.reserveForProcessing());
    // A whole-input terminal never has more than its one module in service.
    EXPECT_EQ(t.getSpareModuleCount(), row.whole ? 1 : 3);
    change(r, "gain", 2.0);  // the parameter hand-off warms up
    run(r, 12);
    std::vector<CAudioBlock> layout;
    for (int id = 0; id < row.channels; ++id) layout.push_back(channel(id));
    r.feed->configure(44100.0, layout);
    run(r, 2);  // the reconfiguration makes what the new channels take
    const int made = t.allocations;

    // A module made now would come from the system heap.
    CPoolClassDrain modules(CMemoryBlockPoolAllocator::blockSize(&t.module(0)));
    std::int64_t requests = 0;
    // Two changes close together: the second comes while the first crossfade runs and
    // rebuilds again when it ends.
    change(r, "gain", 3.0);
    {
      CAllocationCounter counter;
      run(r);
      requests += counter.total();
    }
    EXPECT_EQ(t.getCrossfadeCount(), row.whole ? 1 : row.channels);
    change(r, "gain", 4.0);
    {
      CAllocationCounter counter;
      run(r, 24);
      requests += counter.total();
    }
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(t.getCrossfadeCount(), 0);
    EXPECT_EQ(t.allocations, made) << "every crossfade took a spare";
    EXPECT_EQ(t.module(0).gain, 4.0);
  }
}

}  // namespace
}  // namespace qen::test
