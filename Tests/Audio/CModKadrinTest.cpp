// The test-signal terminal made from its definition: the six parameter slots, values read in
// stored units with their fall-backs, the smooth rebuild that ends an event within the
// crossfade, clearing, and the questions of a block that passes the graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Audio/Processes/CModKadrin.h"
#include "SignalModuleTestSupport.h"

namespace qen::test {
namespace {

using Module = CModKadrinModule;

double music(int id, int t) { return 0.3 * std::sin(0.011 * t + id) + 0.05 * id; }

/// The six parameters of the test signal with the given defaults (signal, period, duration,
/// frequency, linear gain, variation fraction), single-group and storable as the plug-in's.
std::vector<MarkupNode> sixParams(const std::vector<std::string>& defaults) {
  const MarkupAttrs flags{{"is-single-group", "true"}, {"is-storable", "true"}};
  return {rangedParam("signal", 0, 2, defaults[0], flags),       rangedParam("period", 1, 90, defaults[1], flags),
          rangedParam("duration", 0.1, 1.5, defaults[2], flags), rangedParam("freq", 60, 2000, defaults[3], flags),
          rangedParam("gain", 0, 1, defaults[4], flags),         rangedParam("variation", 0, 0.5, defaults[5], flags)};
}

/// The slots of the parameters, all but `skip`.
std::vector<MarkupNode> sixSlots(int skip = -1) {
  const char* names[] = {"signal", "period", "duration", "freq", "gain", "variation"};
  std::vector<MarkupNode> slots;
  for (int i = 0; i < 6; ++i)
    if (i != skip) slots.push_back(slotDef(std::string("alloc-") + names[i], names[i], i));
  return slots;
}

/// The plug-in's attributes of "modKadrin".
const MarkupAttrs KadrinAttrs{{"is-terminal-whole", "true"},
                              {"is-smooth-update", "true"},
                              {"xfade-length", "0.015"},
                              {"use-clear", "true"},
                              {"bypass-state-id", "-1"}};

class CModKadrinTest : public SignalModuleFixture {
 protected:
  const CAudioProcessDefBase* kadrin(const std::string& name, const std::vector<std::string>& defaults,
                                     std::vector<MarkupNode> more = {}, int skip = -1,
                                     const MarkupAttrs& attrs = KadrinAttrs) {
    std::vector<MarkupNode> children = sixParams(defaults);
    for (MarkupNode& slot : sixSlots(skip)) children.push_back(std::move(slot));
    for (MarkupNode& node : more) children.push_back(std::move(node));
    return define("audio:modKadrin", name, attrs, std::move(children));
  }
};

const std::vector<std::string> Defaults{"0", "30", "0.5", "440", "0.25", "0.25"};

TEST_F(CModKadrinTest, DefinitionMakesAWholeInputTerminalOfTheModule) {
  const CAudioProcessDefBase* def = kadrin("kadrin", Defaults);
  ASSERT_TRUE(def);
  EXPECT_TRUE(static_cast<const CModKadrinDef*>(def)->getUseClear());
  CSignalRig& r = rig(def, {channel(0), channel(1)}, 44100.0);
  ASSERT_TRUE(dynamic_cast<CModKadrin*>(r.terminal));
  run(r, music);
  ASSERT_EQ(r.terminal->getModuleCount(), 1);
  Module& m = moduleOf<Module>(r);
  EXPECT_EQ(m.inputCount, 2);
  EXPECT_TRUE(m.useClear);
  EXPECT_EQ(m.state, Module::Idle);
  EXPECT_EQ(r.terminal->getCrossfadeSamples(), 662);  // R(0.015 x 44100)
  for (int t = 0; t < 64; ++t) EXPECT_EQ(r.received(1)[std::size_t(t)], music(1, t));
  EXPECT_EQ(log.getLineCount(), 0);
}

TEST_F(CModKadrinTest, AMissingSlotIsLoggedAndItsFieldStaysZero) {
  CSignalRig& r = rig(kadrin("kadrin", Defaults, {}, 3), {channel(0)}, 44100.0);
  run(r, music);
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_EQ(narrow(log.getLine(0)), "regModuleParam error 3 // plugin.kadrin");
  Module& m = moduleOf<Module>(r);
  EXPECT_EQ(m.params[3].storage, nullptr);
  EXPECT_EQ(m.frequency, 0.0);
  EXPECT_EQ(m.period, 30.0);
}

TEST_F(CModKadrinTest, UpdateReadsStoredValuesAndFallsBackWithoutValues) {
  // The frequency's name leads to a parameter nobody describes: its storage holds no values.
  CSignalRig& r = rig(kadrin("kadrin", {"1.6", "12", "0.25", "880", "0.3", "0.1"},
                             {object("audio:param-remap", "remap", {{"orig", "freq"}, {"new", "^nothing"}})}),
                      {channel(0)}, 48000.0);
  run(r, music);
  Module& m = moduleOf<Module>(r);
  EXPECT_EQ(m.signalType, 2);  // R(1.6)
  EXPECT_EQ(m.period, 12.0);
  EXPECT_EQ(m.duration, 0.25);
  EXPECT_EQ(m.frequency, 440.0);
  EXPECT_EQ(m.gain, 0.3);
  EXPECT_EQ(m.variation, 0.1);

  // A smooth change: the fresh module reads the new value, the outgoing one keeps the old.
  change(r, "period", 45.0);
  run(r, music);
  ASSERT_EQ(r.terminal->getCrossfadeCount(), 1);
  EXPECT_EQ(moduleOf<Module>(r).period, 45.0);
  EXPECT_EQ(static_cast<Module*>(r.terminal->getModule(0).outgoing.get())->period, 12.0);
}

TEST_F(CModKadrinTest, AChangeDuringTheHoldEndsTheEventWithinTheCrossfade) {
  CSignalRig& r = rig(kadrin("kadrin", Defaults), {channel(0), channel(1)}, 48000.0);
  run(r, music);
  Module& running = moduleOf<Module>(r);
  running.countdown = 1;
  while (running.state != Module::Hold) run(r, music);
  run(r, music, 4);
  ASSERT_EQ(running.state, Module::Hold);
  const int changeAt = r.feed->now;
  EXPECT_NE(r.received(0).back(), music(0, changeAt - 1));

  change(r, "gain", 0.5);
  run(r, music, 15);  // 720 samples of crossfade, the fresh module's input, the end of the crossfade
  EXPECT_EQ(r.terminal->getCrossfadeSamples(), 720);
  EXPECT_NE(r.received(0)[std::size_t(changeAt + 1)], music(0, changeAt + 1)) << "the event fades out";
  for (int id = 0; id < 2; ++id)
    for (int t = changeAt + 720; t < r.feed->now; ++t)
      ASSERT_EQ(r.received(id)[std::size_t(t)], music(id, t)) << "channel " << id << ", sample " << t;
  EXPECT_EQ(r.terminal->getCrossfadeCount(), 0);
  EXPECT_EQ(r.terminal->getSpareModuleCount(), 1);
  EXPECT_EQ(r.terminal->peekSpareModule(), &running);
  // The next event follows one freshly drawn period later.
  Module& fresh = moduleOf<Module>(r);
  EXPECT_EQ(fresh.state, Module::Idle);
  EXPECT_EQ(fresh.gain, 0.5);
  EXPECT_GE(fresh.countdown, 1260000 - 960);
  EXPECT_LE(fresh.countdown, 1620000);
}

TEST_F(CModKadrinTest, ClearingTheGraphRestartsTheIdlePeriodWithUseClear) {
  for (bool useClear : {true, false}) {
    MarkupAttrs attrs = KadrinAttrs;
    if (!useClear) attrs.erase(attrs.begin() + 3);
    CSignalRig& r = rig(kadrin(useClear ? "with" : "without", Defaults, {}, -1, attrs), {channel(0)}, 44100.0);
    run(r, music);
    Module& m = moduleOf<Module>(r);
    m.state = Module::Hold;
    m.countdown = 9;
    r.terminal->clear();
    EXPECT_EQ(m.state, useClear ? Module::Idle : Module::Hold);
    if (useClear) {
      EXPECT_GE(m.countdown, 1157625);  // R(30 x 0.875 x 44100)
    } else {
      EXPECT_EQ(m.countdown, 9);
    }
  }
}

TEST_F(CModKadrinTest, AnIdleBlockIsHandedOnUnrunOnlyWhileTheCountdownOutlastsIt) {
  // Blocks of changing lengths: each idle block that the countdown outlasts is handed on by
  // the terminal, the input blocks themselves, and counts down by its own length; the block
  // whose last sample ends the countdown runs the module, which starts the event at the first
  // sample of the block after it. A clear's period starts with the first block after it; a
  // smooth change between events asks both modules until its crossfade ends, and the blocks
  // both skip go on unrun.
  CSignalRig& r = rig(kadrin("kadrin", Defaults), {channel(0), channel(1)}, 44100.0);
  run(r, music);
  Module& m = moduleOf<Module>(r);
  ASSERT_TRUE(r.terminal->getIsAskingToPass());
  const int fade = Module::countdownOf(Module::FadeSeconds * 44100.0);
  const auto block = [&](int length) {
    r.feed->write(length, music);
    r.terminal->process();
    bool handedOn = true;
    for (int c = 0; c < 2; ++c)
      handedOn = handedOn && r.sink->getPort0()->portData[0].byId[c]->data == r.feed->written[std::size_t(c)];
    r.sink->process();
    return handedOn;
  };
  const struct {
    int length;
    bool handedOn;
    int state;
    int countdown;
  } steps[] = {{32, true, Module::Idle, 164},   {64, true, Module::Idle, 100},    {99, true, Module::Idle, 1},
               {1, false, Module::FadeIn, fade}, {37, false, Module::FadeIn, fade - 37}};
  m.countdown = 196;
  int n = 0;
  for (const auto& step : steps) {
    EXPECT_EQ(block(step.length), step.handedOn) << "step " << n;
    EXPECT_EQ(m.state, step.state) << "step " << n;
    EXPECT_EQ(m.countdown, step.countdown) << "step " << n++;
  }
  // The event's first sample is still the input; the next one is mixed.
  const int eventStart = r.feed->now - 37;
  EXPECT_EQ(r.received(0)[std::size_t(eventStart)], music(0, eventStart));
  EXPECT_NE(r.received(0)[std::size_t(eventStart + 1)], music(0, eventStart + 1));

  r.terminal->clear();
  ASSERT_TRUE(m.isAwaitingStart);
  const int period = m.countdown;
  EXPECT_TRUE(block(64));
  EXPECT_FALSE(m.isAwaitingStart);
  EXPECT_EQ(m.countdown, period - 64);

  // Both modules are asked while the crossfade lasts; as both would forward the same blocks,
  // those go on unrun.
  change(r, "gain", 0.5);
  EXPECT_TRUE(block(64));
  EXPECT_EQ(r.terminal->getCrossfadeCount(), 1);
  EXPECT_EQ(r.terminal->getProcessSeqLength(), 2);
  EXPECT_TRUE(r.terminal->getIsAskingToPass());
  EXPECT_TRUE(r.terminal->getIsAskingCrossfade());
  while (r.terminal->getCrossfadeCount() > 0) EXPECT_TRUE(block(64));
  EXPECT_TRUE(r.terminal->getIsAskingToPass());
  EXPECT_FALSE(r.terminal->getIsAskingCrossfade());
  EXPECT_TRUE(block(64));
}

TEST_F(CModKadrinTest, TheGraphPassAsksTheTerminalWithoutAdvancingItAndSkipsWhatItSaid) {
  // The wrapper asks before it lets a block past the graph: the question leaves the module as
  // it was, the skip advances it as the terminal's own block would. While a change waits the
  // terminal does not only pass its inputs; while its crossfade runs between two idle modules
  // both are asked, and a skip advances both and counts the crossfade and its end down.
  CSignalRig& r = rig(kadrin("kadrin", Defaults), {channel(0), channel(1)}, 44100.0);
  run(r, music);
  Module& m = moduleOf<Module>(r);
  CAudioProcessBase::CAskedStages asked;
  ASSERT_TRUE(r.terminal->isOnlyPassingInputs(asked));
  ASSERT_EQ(asked.count, 1);
  EXPECT_EQ(asked.stages[0], r.terminal);

  r.terminal->clear();
  m.countdown = 100;
  ASSERT_TRUE(m.isAwaitingStart);
  EXPECT_TRUE(r.terminal->isSkippingBlock(64));
  EXPECT_TRUE(r.terminal->isSkippingBlock(99));
  EXPECT_FALSE(r.terminal->isSkippingBlock(100));
  EXPECT_EQ(m.countdown, 100);
  EXPECT_TRUE(m.isAwaitingStart);
  r.terminal->skipBlock(64);
  EXPECT_EQ(m.countdown, 36);
  EXPECT_FALSE(m.isAwaitingStart);
  EXPECT_FALSE(r.terminal->isSkippingBlock(36));
  m.state = Module::Hold;
  m.countdown = 1000;
  EXPECT_FALSE(r.terminal->isSkippingBlock(64));
  m.state = Module::Idle;

  change(r, "gain", 0.5);
  EXPECT_FALSE(r.terminal->isOnlyPassingInputs(asked));
  r.feed->write(64, music);
  r.terminal->process();
  r.sink->process();
  ASSERT_EQ(r.terminal->getCrossfadeCount(), 1);
  EXPECT_TRUE(r.terminal->getIsAskingCrossfade());
  asked.count = 0;
  EXPECT_TRUE(r.terminal->isOnlyPassingInputs(asked));
  EXPECT_EQ(asked.count, 1);
  const auto& entry = r.terminal->getModule(0);
  const auto& fresh = static_cast<const Module&>(*entry.current);
  const auto& old = static_cast<const Module&>(*entry.outgoing);
  const std::int32_t freshCountdown = fresh.countdown, oldCountdown = old.countdown;
  const std::int32_t crossfadeLeft = entry.crossfadeLeft;
  ASSERT_TRUE(r.terminal->isSkippingBlock(64));
  r.terminal->skipBlock(64);
  EXPECT_EQ(fresh.countdown, freshCountdown - 64);
  EXPECT_EQ(old.countdown, oldCountdown - 64);
  EXPECT_EQ(entry.crossfadeLeft, std::max(0, crossfadeLeft - 64));
  // Skipped until the crossfade's end is due: that block runs, which ends it.
  int skipped = 1;
  while (r.terminal->isSkippingBlock(64)) {
    r.terminal->skipBlock(64);
    ASSERT_LT(++skipped, 100);
  }
  EXPECT_EQ(r.terminal->getCrossfadeCount(), 1);
  EXPECT_TRUE(r.terminal->isInternalEventDue());
  while (r.terminal->getCrossfadeCount() > 0 || r.terminal->getEventsPending()) {
    r.feed->write(64, music);
    r.terminal->process();
    r.sink->process();
  }
  asked.count = 0;
  EXPECT_TRUE(r.terminal->isOnlyPassingInputs(asked));
  EXPECT_EQ(asked.count, 1);
}

TEST_F(CModKadrinTest, AChangeTakenBeforeAPassRenewsThePassOnlyWhereItStartsOrEndsACrossfade) {
  // Events taken before a sub-block that the graph passes count as a change of the graph's
  // state (the wrapper then asks anew whether the graph passes) where they start or end a
  // crossfade; a change that only marks the crossfading module for another rebuild leaves
  // the pass as it is, and the terminal still only passes its inputs.
  CSignalRig& r = rig(kadrin("kadrin", Defaults), {channel(0), channel(1)}, 44100.0);
  run(r, music);
  const auto takenBeforePass = [&](double gain) {
    change(r, "gain", gain);
    const std::uint32_t before = processEnv.stateChanges;
    EXPECT_TRUE(r.terminal->takeEventsBeforePass(64));
    return processEnv.stateChanges != before;
  };
  EXPECT_TRUE(takenBeforePass(0.5));
  ASSERT_EQ(r.terminal->getCrossfadeCount(), 1);
  const auto& entry = r.terminal->getModule(0);
  EXPECT_FALSE(entry.isRebuildAgain);
  for (double gain : {0.6, 0.7, 0.6}) {
    EXPECT_FALSE(takenBeforePass(gain)) << gain;
    EXPECT_TRUE(entry.isRebuildAgain);
    EXPECT_EQ(r.terminal->getCrossfadeCount(), 1);
    CAudioProcessBase::CAskedStages asked;
    EXPECT_TRUE(r.terminal->isOnlyPassingInputs(asked));
    EXPECT_EQ(asked.count, 1);
    EXPECT_TRUE(r.terminal->getIsAskingCrossfade());
  }
  // Where the crossfade's end is due, the change ends it and the rebuild starts the next.
  int skipped = 0;
  while (r.terminal->isSkippingBlock(64)) {
    r.terminal->skipBlock(64);
    ASSERT_LT(++skipped, 100);
  }
  ASSERT_TRUE(r.terminal->isInternalEventDue());
  EXPECT_TRUE(takenBeforePass(0.8));
  EXPECT_EQ(r.terminal->getCrossfadeCount(), 1);
  EXPECT_FALSE(entry.isRebuildAgain);
}

}  // namespace
}  // namespace qen::test
