// The bypass and group-solo terminal: what each channel forwards for every switch, solo list
// and second input, near-silence from its seed, channels of one group, the second-input
// look-up, the crossfade of a switch, and the filter definition that drives the bypass state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/Processes/CModBypass.h"
#include "SignalModuleTestSupport.h"

namespace qen::test {
namespace {

using Module = CModBypassModule;

// Depends on channel id and repeats every 17 samples; every value is at least 0.25, so the negated
// input and near-silence of 1e-11 never match it.
double music(int id, int t) { return 0.25 + 0.01 * (t % 17) + 0.1 * id; }

/// What a channel forwards.
enum class Forward { Main, Second, Silence };

// Builds rigs of a modBypass terminal with SignalModuleFixture helpers, changes its global
// parameters and checks what each channel received.
class CModBypassTest : public SignalModuleFixture {
 protected:
  /// Parameters a test can change (the plug-in remaps its modules' ones to global parameters).
  inline static const MarkupAttrs Global{{"is-global", "true"}};
  /// A bypass definition with its two parameters and slots, smooth or updated in place.
  const CAudioProcessDefBase* bypass(const std::string& name, bool smooth = false) {
    MarkupAttrs attrs{{"bypass-state-id", "-1"}};
    // Smooth mode crossfades a switch over 0.015 s: 661.5 samples at 44.1 kHz, which the terminal
    // reports as 662.
    if (smooth) {
      attrs.push_back({"is-smooth-update", "true"});
      attrs.push_back({"xfade-length", "0.015"});
    }
    // enable is on slot 0 and group-solo on slot 1 across all groups; both range 0 to 1, default
    // 0.
    return define("audio:modBypass", name, attrs,
                  {rangedParam("enable", 0, 1, "0", Global), rangedParam("group-solo", 0, 1, "0", Global),
                   slotDef("alloc-enable", "enable", 0),
                   slotDef("alloc-group-solo", "group-solo", 1, {{"use-all-groups", "true"}})});
  }
  /// Checks the last block of channel id: the main input, the second (the negated input) or
  /// near-silence.
  static void expectForward(CSignalRig& r, int id, Forward what, const std::string& context, int length = 64) {
    const std::vector<double>& out = r.received(id);
    ASSERT_GE(int(out.size()), length) << context;
    const int now = r.feed->now;
    for (int t = now - length; t < now; ++t) {
      const double x = out[std::size_t(t)];
      // Near-silence is compared by magnitude, since its sign follows the dither seed.
      const double expected = what == Forward::Main ? music(id, t) : what == Forward::Second ? -music(id, t) : 1e-11;
      ASSERT_EQ(what == Forward::Silence ? std::fabs(x) : x, expected) << context << ", sample " << t;
    }
  }
};

TEST_F(CModBypassTest, EachChannelForwardsMainSecondOrNearSilence) {
  // Rows show both switches flip at 0.5 (0.49 does not), a soloed other group silences, the own
  // group's solo forwards main, and an enabled switch with no second input gives silence.
  struct Row {
    double enable;
    bool second;
    int soloGroup;  // -1: no solo
    double solo;
    Forward expected;
  } rows[] = {
      {0.0, true, -1, 0, Forward::Main},     {0.0, false, -1, 0, Forward::Main},    {0.0, true, 0, 1, Forward::Main},
      {0.0, true, 1, 1, Forward::Silence},   {0.0, true, 1, 0.5, Forward::Silence}, {0.49, true, -1, 0, Forward::Main},
      {0.5, true, -1, 0, Forward::Second},   {1.0, true, 0, 0.5, Forward::Second},  {1.0, true, 1, 1, Forward::Silence},
      {1.0, false, -1, 0, Forward::Silence}, {1.0, false, 0, 1, Forward::Silence},  {0.0, true, 1, 0.49, Forward::Main},
  };
  int n = 0;
  for (const Row& row : rows) {
    const std::string context = "row " + std::to_string(n);
    // Each row gets its own rig and process name; channel(0, 0) is the main input and, when wired,
    // also the second.
    CSignalRig& r = rig(bypass("bypass" + std::to_string(n++)), {channel(0, 0)}, 44100.0,
                        row.second ? std::vector<CAudioBlock>{channel(0, 0)} : std::vector<CAudioBlock>{});
    run(r, music);
    change(r, "enable", row.enable, 0);
    if (row.soloGroup >= 0) change(r, "group-solo", row.solo, row.soloGroup);
    // The first run builds the module; the changes take effect on this second run.
    run(r, music);
    expectForward(r, 0, row.expected, context);
    const Module& m = moduleOf<Module>(r);
    // secondInput is set exactly when a second channel was given.
    EXPECT_EQ(m.secondInput != nullptr, row.second) << context;
  }
}

TEST_F(CModBypassTest, ForwardsPassTheBlocksThemselves) {
  CSignalRig& r = rig(bypass("forward"), {channel(0)}, 44100.0, {channel(0)});
  run(r, music);
  r.sink->recording = false;
  for (double enable : {0.0, 1.0}) {
    change(r, "enable", enable, 0);
    run(r, music);  // applies the switch
    // One block is written on each feed by hand, so the blocks the terminal receives are known.
    r.feed->write(64, music, 1);
    r.second->write(64, music, 1);
    r.terminal->process();
    // Below 0.5 the main block itself is forwarded, otherwise the second input's block, with no
    // copy.
    const dspblk expected = enable < 0.5 ? r.feed->written[0] : r.second->written[0];
    EXPECT_EQ(r.sink->getPort0()->portData[0].byId[0]->data, expected) << enable;
    r.sink->process();
    for (dspblk block : {r.feed->written[0], r.second->written[0]}) {
      // After the sink has processed, only the test's own reference is left on each block.
      EXPECT_EQ(CDSPBlockManager::getRefCount(block), 1);
      CDSPBlockManager::release(block);
    }
  }
}

TEST_F(CModBypassTest, ATerminalThatOnlyForwardsHandsItsInputBlocksOnWithTheirReferences) {
  // Each step's switch and solo list, and what the pair of channels then forwards: only the
  // main input is handed on without running the modules.
  const struct {
    double enable;
    double soloOfGroup1;
    Forward expected;
  } steps[] = {{0.0, 0.0, Forward::Main},   {1.0, 0.0, Forward::Second}, {0.0, 0.0, Forward::Main},
               {0.0, 1.0, Forward::Silence}, {1.0, 1.0, Forward::Silence}, {0.0, 0.0, Forward::Main}};
  CSignalRig& r = rig(bypass("pass"), {channel(0), channel(1)}, 44100.0, {channel(0), channel(1)});
  run(r, music);
  // With the switch off and no solo, the terminal hands its inputs on.
  EXPECT_TRUE(r.terminal->getIsPassingInputs());
  int n = 0;
  for (const auto& step : steps) {
    const std::string context = "step " + std::to_string(n++);
    change(r, "enable", step.enable, 0);
    change(r, "group-solo", step.soloOfGroup1, 1);
    run(r, music);  // applies the changes
    // Passing inputs is reported only while the main input is forwarded.
    EXPECT_EQ(r.terminal->getIsPassingInputs(), step.expected == Forward::Main) << context;
    expectForward(r, 0, step.expected, context);
    expectForward(r, 1, step.expected, context);
    // The blocks handed on keep their count: the test's reference and the consumer's.
    r.feed->write(64, music, 1);
    // The second feed writes the negated music, which is what Forward::Second expects.
    r.second->write(64, [](int id, int t) { return -music(id, t); }, 1);
    r.terminal->process();
    for (int c = 0; c < 2; ++c) {
      const dspblk forwarded = r.sink->getPort0()->portData[0].byId[c]->data;
      const dspblk main = r.feed->written[std::size_t(c)];
      if (step.expected == Forward::Main) {
        EXPECT_EQ(forwarded, main) << context;
      }
      // A main block handed on holds two references, the test's and the consumer's; otherwise only
      // the test's.
      EXPECT_EQ(CDSPBlockManager::getRefCount(main), step.expected == Forward::Main ? 2 : 1) << context;
    }
    r.sink->process();
    for (const auto* feed : {r.feed.get(), r.second.get()})
      for (dspblk block : feed->written) {
        EXPECT_EQ(CDSPBlockManager::getRefCount(block), 1) << context;
        CDSPBlockManager::release(block);
      }
  }
}

TEST_F(CModBypassTest, NearSilenceFollowsItsSeedRecurrenceAcrossBlocks) {
  for (std::int32_t seed : {12345, -3}) {
    // rndinit seeds the next module made and is then raised by one, as checked below.
    CAudioEnv::rndinit = seed;
    CSignalRig& r = rig(bypass("silent" + std::to_string(seed < 0)), {channel(0)}, 44100.0);
    run(r, music);  // the module is made and seeded here
    EXPECT_EQ(CAudioEnv::rndinit, seed + 1);
    change(r, "enable", 1.0, 0);
    const int from = r.feed->now;
    // Two blocks of 50 samples, so the recurrence must carry across a block end.
    run(r, music, 2, 50);
    // Replays the recurrence in uint32 arithmetic; seed -3 converts to 2^32 - 3.
    std::uint32_t state = std::uint32_t(seed);
    for (int t = from; t < from + 100; ++t) {
      state = state * 30013u + 30011u;
      // One bit of each state picks the sign of 1e-11.
      const double expected = (state & 0x800000u) ? 1e-11 : -1e-11;
      ASSERT_DOUBLE_EQ(r.received(0)[std::size_t(t)], expected) << "seed " << seed << ", sample " << t;
    }
    // The module's seed is the state after the 100 samples.
    EXPECT_EQ(moduleOf<Module>(r).ditherSeed, state);
  }
}

TEST_F(CModBypassTest, ChannelsOfOneGroupFollowOneDecisionWithModulesOfTheirOwn) {
  CAudioEnv::rndinit = 100;
  CSignalRig& r = rig(bypass("pair"), {channel(0), channel(1)}, 44100.0, {channel(0), channel(1)});
  run(r, music);
  // One module per channel, each with its own seed and second input.
  ASSERT_EQ(r.terminal->getModuleCount(), 2);
  const Module& left = moduleOf<Module>(r, 0);
  const Module& right = moduleOf<Module>(r, 1);
  EXPECT_NE(left.ditherSeed, right.ditherSeed);
  // Each of the two modules took one seed: 100 rises to 102.
  EXPECT_EQ(CAudioEnv::rndinit, 102);
  ASSERT_TRUE(left.secondInput && right.secondInput);
  EXPECT_NE(left.secondInput, right.secondInput);
  EXPECT_EQ((*left.secondInput)->channelId, 0);
  // Each module's second input is the channel with its own id.
  EXPECT_EQ((*right.secondInput)->channelId, 1);

  change(r, "enable", 1.0, 0);
  run(r, music);
  expectForward(r, 0, Forward::Second, "left, bypassed");
  expectForward(r, 1, Forward::Second, "right, bypassed");
  // Soloing group 3 silences both channels together.
  change(r, "group-solo", 1.0, 3);
  run(r, music);
  expectForward(r, 0, Forward::Silence, "left, another group soloed");
  expectForward(r, 1, Forward::Silence, "right, another group soloed");
}

TEST_F(CModBypassTest, TheSecondInputFallsBackToTheLastSlotOfTheGroup) {
  const struct {
    std::vector<CAudioBlock> second;
    int expectedId;  // -1: none
  } rows[] = {
      {{channel(3, 1), channel(5, 1), channel(2, 2)}, 5},
      {{channel(3, 2), channel(6, 1)}, 6},
      {{channel(4, 1), channel(2, 1)}, 4},  // the same channel id and group win
      {{channel(2, 2)}, -1},
  };
  int n = 0;
  // The main input is channel 4 in group 1. Without channel 4 the last group-1 slot wins (5, then
  // 6), channel 4 in group 1 beats a later 2, and with no group-1 slot there is none.
  for (const auto& row : rows) {
    CSignalRig& r = rig(bypass("lookup" + std::to_string(n++)), {channel(4, 1)}, 44100.0, row.second);
    run(r, music);
    const Module& m = moduleOf<Module>(r);
    if (row.expectedId < 0) {
      EXPECT_EQ(m.secondInput, nullptr);
    } else {
      ASSERT_TRUE(m.secondInput) << n;
      EXPECT_EQ((*m.secondInput)->channelId, row.expectedId) << n;
      // The module records the main input's group, 1.
      EXPECT_EQ(m.groupIndex, 1);
    }
  }
}

TEST_F(CModBypassTest, ASwitchCrossfadesToTheOtherInputOverFifteenMilliseconds) {
  CSignalRig& r = rig(bypass("smooth", true), {channel(0)}, 44100.0, {channel(0)});
  run(r, music);
  const Module* before = &moduleOf<Module>(r);
  const int at = r.feed->now;
  change(r, "enable", 1.0, 0);
  run(r, music, 12);
  EXPECT_EQ(r.terminal->getCrossfadeSamples(), 662);
  // The switch builds a new module.
  EXPECT_NE(&moduleOf<Module>(r), before);
  const std::vector<double>& out = r.received(0);
  // The first sample after the switch is still the main input.
  EXPECT_EQ(out[std::size_t(at)], music(0, at));
  for (int i = 1; i < 662; ++i) {
    const double x = 0.5 * std::cos(i * 3.14159265358979323846 / 662);
    const double in = music(0, at + i);
    // The weight moves from the input to its negation; at i = 331, x = 0 and the output is 0.
    ASSERT_NEAR(out[std::size_t(at + i)], (0.5 - x) * -in + (0.5 + x) * in, 1e-12) << i;
  }
  // After 662 samples the output is exactly the negated input.
  for (int t = at + 662; t < r.feed->now; ++t) ASSERT_EQ(out[std::size_t(t)], -music(0, t)) << t;
}

TEST_F(CModBypassTest, SoloListsCountOnlyGroupsWithAnElement) {
  CAudioParamStorage solo;
  solo.setInfo(layoutOf());
  // Group 0 gets no element, group 1 gets 0.5 then 0.0, group 2 gets 0.49.
  for (const auto& [group, values] : std::vector<std::pair<int, Values>>{{0, {}}, {1, {0.5, 0.0}}, {2, {0.49}}}) {
    Change change(group, 0, values, true);
    solo.setElements(change);
  }
  EXPECT_FALSE(CAudioParamFilterBypassGroupSolo::isGroupSoloed(solo, 0));
  // Group 1 counts as soloed through its 0.5 element.
  EXPECT_TRUE(CAudioParamFilterBypassGroupSolo::isGroupSoloed(solo, 1));
  EXPECT_FALSE(CAudioParamFilterBypassGroupSolo::isGroupSoloed(solo, 2));
  EXPECT_FALSE(CAudioParamFilterBypassGroupSolo::isGroupSoloed(solo, 3));
  // Group 2 at 0.49 is not soloed, and group 3, which has no list, and -1 are not soloed either.
  EXPECT_FALSE(CAudioParamFilterBypassGroupSolo::isGroupSoloed(solo, -1));
  EXPECT_TRUE(CAudioParamFilterBypassGroupSolo::isAnyGroupSoloed(solo));
  CAudioParamStorage undefined;
  // Storage with no layout set has no soloed group.
  EXPECT_FALSE(CAudioParamFilterBypassGroupSolo::isAnyGroupSoloed(undefined));
}

TEST_F(CModBypassTest, TheFilterDefinitionWritesOneWhileNoGroupIsSoloed) {
  build({processDef(
      "main", {},
      {paramDef("solo", "0;0", {{"is-global", "true"}}),
       paramDef("group-solo-bypass", "0",
                {{"is-global", "true"}, {"is-single-group", "true"}, {"is-single-element", "true"}}),
       object("audio:param-filter-bypass-group-solo", "filter", {{"src", "solo"}, {"dst", "group-solo-bypass"}})})});
  const auto* filterDef =
      dynamic_cast<const CAudioParamFilterBypassGroupSoloDef*>(CObject::SharedObject->findObject("main.filter"));
  ASSERT_TRUE(filterDef);
  ASSERT_EQ(narrow(filterDef->getSourceNames()[0]), "solo");
  CParamTestProcess* process = makeProcess(definition("main"), "plugin.main");
  ASSERT_TRUE(process);
  ASSERT_EQ(process->filters.getItemCount(), 1);
  EXPECT_TRUE(dynamic_cast<CAudioParamFilterBypassGroupSolo*>(process->filters[0].get()));
  CAudioParam* solo = collector->findParam("plugin.main.solo");
  CAudioParam* bypassSwitch = collector->findParam("plugin.main.group-solo-bypass");
  ASSERT_TRUE(solo && bypassSwitch);
  // No group is soloed at first, so the bypass switch reads 1.
  EXPECT_EQ(current(bypassSwitch, 0), (Values{1.0}));
  const struct {
    int group;
    double value;
    double bypass;
  } steps[] = {{1, 1.0, 0.0}, {0, 0.5, 0.0}, {1, 0.0, 0.0}, {0, 0.0, 1.0}};
  // After group 1 returns to 0, group 0 still holds 0.5, so the switch stays 0 until group 0 is
  // also cleared.
  for (const auto& step : steps) {
    apply(solo, Change(step.group, 0, {step.value}, false));
    EXPECT_EQ(current(bypassSwitch, 0), (Values{step.bypass})) << step.group << " " << step.value;
  }
}

}  // namespace
}  // namespace qen::test
