// The multiband process: the band count from its count and crossover parameters, the chains
// of every band with and without high-pass and pre definitions, rebuilds when the count
// changes or input ports appear, init failures, and blocks that allocate nothing and leave no
// sample block out. The crossover and band processes are stand-ins that scale port 0 and add
// port 1: low-pass 2, high-pass 3, pre 5, band 7.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioProcessMB.h"
#include "ContainerTestSupport.h"

namespace qen::test {
namespace {

using CChain = CInitArray<CPtrKeeper<CAudioProcessBase*>, 32>;
/// A downlink or route: target process and its input port.
using Link = std::pair<const CAudioProcessBase*, int>;
using Links = std::vector<Link>;

/// The process in entry port of a chain array, or null.
CAudioProcessBase* at(const CChain& chain, int port = 0) { return port < chain.getItemCount() ? chain[port].get() : nullptr; }

/// The downlinks of a process.
Links downlinksOf(const CAudioProcessBase* process) {
  Links links;
  // The links are kept in downlink order, so the comparisons below also check the order.
  for (int d = 0; d < process->getDownlinkCount(); ++d)
    links.emplace_back(process->getDownlink(d).process, process->getDownlink(d).port);
  return links;
}

// Fixture that builds a multiband process "plugin.mb" from the leaf definitions and runs blocks
// through it. The accessors read each band's chains by port, and lifeOf() reads the per-kind made
// and deleted counters.
class CAudioProcessMBTest : public ContainerFixture {
 protected:
  /// The crossover definitions (the low-pass with "stack-index-shift" 1) and the multiband
  /// definition "mb" (band gain 7, shift 2) with the high-pass and pre definitions when asked,
  /// its count and crossover parameters defined with these defaults, made as "plugin.mb" and
  /// fed two channels at 48000 Hz.
  CAudioProcessMB* make(bool withHighPass, bool withPre, const char* count, const char* frequencies) {
    // The parameters are defined under the process name "plugin.mb" and match the "count" and
    // "freqs" attribute values. The default texts set the initial band count and crossover list.
    countParam = defineWide("plugin.mb.count", count);
    freqParam = defineWide("plugin.mb.freqs", frequencies);
    MarkupAttrs attrs{{"is-multiband", "true"},       {"multiband-count-param", "count"},
                      {"multiband-freq-param", "freqs"}, {"multiband-lp", "^lp"},
                      {"stack-index-shift", "2"}};
    if (withHighPass) attrs.emplace_back("multiband-hp", "^hp");
    if (withPre) attrs.emplace_back("multiband-pre", "^pre");
    // "lp" carries shift 1 and "mb" carries shift 2. "hp" and "pre" have no shift, which shows up
    // in the elementIndex checks below.
    build({leafDef("lp", 2, {{"stack-index-shift", "1"}}), leafDef("hp", 3), leafDef("pre", 5), leafDef("mb", 7, attrs)});
    // The cast is null if the built graph is not a multiband process, so the feed is configured
    // only after that check.
    mb = dynamic_cast<CAudioProcessMB*>(makeGraph("mb", "plugin.mb"));
    EXPECT_TRUE(mb);
    // Two channels at 48000 Hz put the crossover limit at half the rate, 24000 Hz.
    if (mb) feed->configure(48000.0, {channel(0), channel(1)});
    return mb;
  }
  /// Expects both output channels of the last block to be a x input + b x side.
  void expectMix(double a, double b, const char* what) {
    ASSERT_EQ(out.size(), 2u) << what;
    for (int id = 0; id < 2; ++id) {
      ASSERT_EQ(out[std::size_t(id)].size(), 64u) << what;
      for (int t = 0; t < 64; ++t) {
        // The last block covers the 64 samples ending at now. Without a side feed the side term is
        // 0.
        const double sideValue = sideFeed ? side(id, sideFeed->now - 64 + t) : 0.0;
        ASSERT_NEAR(out[std::size_t(id)][std::size_t(t)], a * input(id, feed->now - 64 + t) + b * sideValue, 1e-12)
            << what << ", channel " << id << ", sample " << t;
      }
    }
  }

  const CAudioProcessMB::CBand& band(int k) const { return mb->getBand(k); }
  CAudioProcessBase* bandProcess(int k) const { return band(k).process.get(); }
  // at() returns null past a chain's end, so these accessors are null when a band has no chain for
  // that port.
  CAudioProcessBase* lp(int k, int port = 0) const { return at(band(k).lpProcesses, port); }
  CAudioProcessBase* hp(int k, int port = 0) const { return at(band(k).hpProcesses, port); }
  CAudioProcessBase* pre(int k, int port = 0) const { return at(band(k).preProcesses, port); }
  /// The routes of the multiband process's input port.
  Links routesOf(int port) const {
    Links links;
    // findInputPort() may return null. The loop condition then yields an empty list.
    CAudioProcessBase::CInputPort* input = mb->findInputPort(port);
    for (int i = 0; input && i < input->routes.getItemCount(); ++i)
      links.emplace_back(input->routes[i].target, input->routes[i].port);
    return links;
  }
  /// The run order of the sub-processes.
  std::vector<const CAudioProcessBase*> processSeq() const {
    std::vector<const CAudioProcessBase*> seq;
    // The process sequence is a null-terminated array.
    for (CAudioProcessBase* const* p = mb->getProcessSeq(); *p; ++p) seq.push_back(*p);
    return seq;
  }
  /// The made and deleted counts of the sub-processes of a kind ("mod", "lp", "hp", "pre").
  static std::pair<int, int> lifeOf(const std::string& kind) {
    // The counters are keyed by full process names. The band processes count under "mod", as the
    // band counts in the tests show.
    return {CLeafProcess::made()["plugin.mb." + kind], CLeafProcess::deleted()["plugin.mb." + kind]};
  }
  CAudioProcessMB* mb = nullptr;
  CAudioParam* countParam = nullptr;
  CAudioParam* freqParam = nullptr;
};

// With a high-pass, the crossovers form a cascade. The input splits into lp0 and hp0, hp0 splits
// into lp1 and hp1, and each low-pass feeds its band. The last band takes hp1's output and has no
// crossover of its own.
TEST_F(CAudioProcessMBTest, ThreeBandsWithAHighPassFormACascade) {
  ASSERT_TRUE(make(true, false, "3", "200,2000"));
  // Bands are built only when a block runs.
  EXPECT_EQ(mb->getBandCount(), 0) << "no band before the first block";
  // The gains are: band 0 is 7x2 = 14, band 1 is 7x2x3 = 42, band 2 is 7x3x3 = 63, for a sum of
  // 119.
  expectScaled(7 * 2 + 7 * 2 * 3 + 7 * 3 * 3, "three bands summed by the consumer");
  ASSERT_EQ(mb->getBandCount(), 3);

  EXPECT_EQ(routesOf(0), (Links{{lp(0), 0}, {hp(0), 0}}));
  EXPECT_EQ(downlinksOf(lp(0)), (Links{{bandProcess(0), 0}}));
  EXPECT_EQ(downlinksOf(hp(0)), (Links{{lp(1), 0}, {hp(1), 0}}));
  EXPECT_EQ(downlinksOf(lp(1)), (Links{{bandProcess(1), 0}}));
  EXPECT_EQ(downlinksOf(hp(1)), (Links{{bandProcess(2), 0}}));
  EXPECT_FALSE(lp(2) || hp(2)) << "the last band takes what band 1 passes up";
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(band(k).index, k);
    EXPECT_EQ(band(k).isLast, k == 2);
    EXPECT_EQ(downlinksOf(bandProcess(k)), (Links{{output.get(), 0}})) << "band " << k;
  }
  EXPECT_EQ(mb->getChildOutputCount(), 3);
  // Each band's crossovers run before the band process, and the last band runs last.
  EXPECT_EQ(processSeq(), (std::vector<const CAudioProcessBase*>{lp(0), hp(0), bandProcess(0), lp(1), hp(1),
                                                                 bandProcess(1), bandProcess(2)}));

  // Band or crossover number plus the shift of the definition each process is made from.
  EXPECT_EQ(lp(0)->elementIndex, 1);
  // Worked through: lp(0) is 0 + 1 and lp(1) is 1 + 1, hp(k) is k + 0, and band k is k + 2.
  EXPECT_EQ(lp(1)->elementIndex, 2);
  EXPECT_EQ(hp(0)->elementIndex, 0);
  EXPECT_EQ(hp(1)->elementIndex, 1);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(bandProcess(k)->elementIndex, k + 2);
  // Band processes share the multiband process's group.
  EXPECT_EQ(bandProcess(1)->groupIndex, mb->groupIndex);

  // Later blocks give the same 119, and the counts below show that nothing is rebuilt: 3 made, 0
  // deleted.
  for (int block = 0; block < 3; ++block) expectScaled(119, "later block");
  EXPECT_EQ(lifeOf("mod"), std::make_pair(3, 0));
}

// This case uses both optional definitions and two bands, so lp, hp, pre and band processes are
// all in the checked sequence.
TEST_F(CAudioProcessMBTest, PeakBlocksAndReservationsTakeInEverySubProcess) {
  ASSERT_TRUE(make(true, true, "2", "200"));
  runBlock();
  ASSERT_EQ(mb->getBandCount(), 2);
  expectPeakBlocksAndReservationsTakeIn(*mb, mb->getProcessSeq(), int(processSeq().size()));
}

struct CCountCase {
  double count;
  std::vector<double> frequencies;
  int bands;
  const char* what;
};

// The count is rounded half up and clamped to at least 1. It is then limited to the usable
// crossovers plus one. A crossover is usable only if it is ascending or equal to the one before,
// positive, and below half the rate. Count 4 with {200, 2000} gives 3. {200, 30000} gives 2, since
// 30000 is at or above 24000. {-5, 200} gives 1.
TEST_F(CAudioProcessMBTest, TheBandCountFollowsTheCountAndTheUsableCrossovers) {
  const CCountCase cases[] = {
      {3, {200, 2000}, 3, "count 3, two crossovers"},
      {4, {200, 2000}, 3, "count 4, two crossovers"},
      {4, {200, 30000}, 2, "30000 at or above half the rate"},
      {3, {2000, 200}, 2, "a descending crossover ends the list"},
      {3, {200, 200}, 3, "equal crossovers count"},
      {3, {-5, 200}, 1, "a negative first crossover"},
      {1, {200, 2000}, 1, "count 1"},
      {-2, {200, 2000}, 1, "count below 1"},
      {2.5, {200, 2000, 5000}, 3, "count 2.5 rounds up"},
      {2.49, {200, 2000, 5000}, 2, "count 2.49 rounds down"},
      {4, {}, 4, "no crossovers of its own: the defaults"},
  };
  // The defaults "200,2000,5000" are what an empty crossover list falls back to, which gives the
  // last case 4 bands.
  ASSERT_TRUE(make(true, false, "1", "200,2000,5000"));
  runBlock();
  for (const CCountCase& c : cases) {
    setValues(countParam, {c.count});
    setValues(freqParam, c.frequencies);
    runBlock();
    EXPECT_EQ(mb->getBandCount(), c.bands) << c.what;
    EXPECT_EQ(mb->getChildOutputCount(), c.bands) << c.what;
    // Whatever the count, the last band is the one marked last.
    EXPECT_TRUE(mb->getBandCount() > 0 && band(mb->getBandCount() - 1).isLast) << c.what;
  }
}

TEST_F(CAudioProcessMBTest, ACrossoverAtHalfTheInputRateEndsTheListWhenTheRateDrops) {
  // 23000 Hz is below 24000 at 48000 Hz but not below 22050 at 44100 Hz, so the rate change drops
  // the second crossover.
  ASSERT_TRUE(make(true, false, "3", "200,23000"));
  runBlock();
  EXPECT_EQ(mb->getBandCount(), 3);
  feed->configure(44100.0, {channel(0), channel(1)});
  runBlock();
  EXPECT_EQ(mb->getBandCount(), 2);
}

TEST_F(CAudioProcessMBTest, ASingleBandTakesTheInputDirectlyOnTheSamePortNumbers) {
  ASSERT_TRUE(make(true, false, "1", "200"));
  addSide(48000.0, {channel(0), channel(1)});
  runWithSide();
  ASSERT_EQ(mb->getBandCount(), 1);
  // With one band there are no crossovers, so each input port routes straight to the same port of
  // the band process.
  EXPECT_EQ(routesOf(0), (Links{{bandProcess(0), 0}}));
  EXPECT_EQ(routesOf(1), (Links{{bandProcess(0), 1}}));
  EXPECT_FALSE(lp(0) || hp(0));
  // Band gain 7 on the main input, and the side input on port 1 is added unscaled.
  expectMix(7, 1, "the band process scales port 0 and adds port 1");
}

TEST_F(CAudioProcessMBTest, WithoutAHighPassEveryBandFiltersTheWholeInput) {
  ASSERT_TRUE(make(false, false, "3", "200,2000"));
  // Each band gets lp then band: 3 x 7 x 2 = 42.
  expectScaled(3 * 7 * 2, "three low-passed bands");
  ASSERT_EQ(mb->getBandCount(), 3);
  EXPECT_EQ(routesOf(0), (Links{{lp(0), 0}, {lp(1), 0}, {lp(2), 0}}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(downlinksOf(lp(k)), (Links{{bandProcess(k), 0}})) << "band " << k;
  const CAudioProcessBase* kept[] = {bandProcess(0), bandProcess(1), lp(0), lp(1)};

  // Without a high-pass no band depends on the band after it, so going from 3 to 2 deletes only
  // band 2 and its low-pass.
  setValues(countParam, {2});
  expectScaled(2 * 7 * 2, "two bands");
  ASSERT_EQ(mb->getBandCount(), 2);
  EXPECT_TRUE(bandProcess(0) == kept[0] && bandProcess(1) == kept[1] && lp(0) == kept[2] && lp(1) == kept[3])
      << "only band 2 goes";
  // 3 made and 1 deleted for both band processes and low-passes.
  EXPECT_EQ(lifeOf("mod"), std::make_pair(3, 1));
  EXPECT_EQ(lifeOf("lp"), std::make_pair(3, 1));
}

// With a high-pass, band 1 must become the last band and take hp0's output without its own
// crossovers. So band 1 with lp1 and hp1 and band 2 are deleted, and a new band 1 is made.
TEST_F(CAudioProcessMBTest, ThreeToTwoBandsWithAHighPassRebuildsBandOneAsTheLast) {
  ASSERT_TRUE(make(true, false, "3", "200,2000"));
  runBlock();
  const CAudioProcessBase* band0 = bandProcess(0);
  const CAudioProcessBase* lp0 = lp(0);
  const CAudioProcessBase* hp0 = hp(0);

  setValues(countParam, {2});
  // 7x2 for band 0 plus 7x3 through hp0 into the new last band gives 35.
  expectScaled(7 * 2 + 7 * 3, "band 1 takes what band 0 passes up");
  ASSERT_EQ(mb->getBandCount(), 2);
  EXPECT_TRUE(bandProcess(0) == band0 && lp(0) == lp0 && hp(0) == hp0) << "band 0 stays";
  EXPECT_TRUE(band(1).isLast);
  EXPECT_FALSE(lp(1) || hp(1));
  EXPECT_EQ(downlinksOf(hp(0)), (Links{{bandProcess(1), 0}}));
  // Band processes: 3 + 1 made, 2 deleted. lp and hp: 2 made and 1 deleted each (lp1, hp1).
  EXPECT_EQ(lifeOf("mod"), std::make_pair(4, 2));
  EXPECT_EQ(lifeOf("lp"), std::make_pair(2, 1));
  EXPECT_EQ(lifeOf("hp"), std::make_pair(2, 1));
}

// A single band has no crossovers, so going to two bands replaces it rather than extending it.
TEST_F(CAudioProcessMBTest, OneToTwoBandsBuildsBothAnew) {
  ASSERT_TRUE(make(true, false, "1", "200"));
  expectScaled(7, "one band");

  setValues(countParam, {2});
  expectScaled(7 * 2 + 7 * 3, "two bands");
  ASSERT_EQ(mb->getBandCount(), 2);
  // 1 + 2 band processes made, 1 deleted.
  EXPECT_EQ(lifeOf("mod"), std::make_pair(3, 1)) << "the single band went, both bands are new";
  EXPECT_EQ(routesOf(0), (Links{{lp(0), 0}, {hp(0), 0}}));
}

TEST_F(CAudioProcessMBTest, PreProcessesSitBetweenTheLowPassAndTheBand) {
  ASSERT_TRUE(make(true, true, "2", "200"));
  // Only a band with its own low-pass gets a pre process: 7x5x2 = 70, plus 7x3 = 21 for the last
  // band, which gives 91.
  expectScaled(7 * 5 * 2 + 7 * 3, "pre only in the split band");
  EXPECT_EQ(downlinksOf(lp(0)), (Links{{pre(0), 0}}));
  EXPECT_EQ(downlinksOf(pre(0)), (Links{{bandProcess(0), 0}}));
  // "pre" has no shift, so its element index is the band number.
  EXPECT_EQ(pre(0)->elementIndex, 0);
  EXPECT_FALSE(pre(1));
  EXPECT_EQ(processSeq(), (std::vector<const CAudioProcessBase*>{lp(0), pre(0), hp(0), bandProcess(0), bandProcess(1)}));
}

// A port that appears after the bands exist gets its own crossover chain per band, built from band
// 0 up and feeding the band processes on the same port.
TEST_F(CAudioProcessMBTest, PortsThatAppearWhileBandsExistAreChainedFromBandZeroUp) {
  ASSERT_TRUE(make(true, false, "3", "200,2000"));
  runBlock();
  addSide(48000.0, {channel(0), channel(1)});
  runWithSide();
  // Port 1 has its own lp and hp processes at chain index 1, separate from port 0's.
  EXPECT_EQ(routesOf(1), (Links{{lp(0, 1), 0}, {hp(0, 1), 0}}));
  EXPECT_EQ(downlinksOf(lp(0, 1)), (Links{{bandProcess(0), 1}}));
  EXPECT_EQ(downlinksOf(hp(0, 1)), (Links{{lp(1, 1), 0}, {hp(1, 1), 0}}));
  EXPECT_EQ(downlinksOf(hp(1, 1)), (Links{{bandProcess(2), 1}}));
  EXPECT_EQ(lp(1, 1)->elementIndex, 2);
  // The side input is added unscaled after the filters: 2 + 2x3 + 3x3 = 17. The main input gives
  // 119 as before.
  expectMix(119, 2 + 2 * 3 + 3 * 3, "the side input split like the main input, added unscaled");

  setValues(countParam, {2});
  runWithSide();
  EXPECT_EQ(downlinksOf(hp(0, 1)), (Links{{bandProcess(1), 1}}));
  // Two bands: main 14 + 21 = 35, side 2 + 3 = 5. hp0 on port 1 now feeds band 1 directly.
  expectMix(7 * 2 + 7 * 3, 2 + 3, "two bands");
}

struct CInitCase {
  MarkupAttrs attrs;
  const char* message;
};

// Each definition lacks one required attribute or names a definition of the wrong type.
// createProcess() must fail with that message.
TEST_F(CAudioProcessMBTest, InitNeedsBothParametersAndALowPassDefinition) {
  const CInitCase cases[] = {
      {{{"multiband-count-param", "count"}, {"multiband-lp", "^lp"}}, "No 'multiband-freq-param' attribute defined."},
      {{{"multiband-freq-param", "freqs"}, {"multiband-lp", "^lp"}}, "No 'multiband-count-param' attribute defined."},
      {{{"multiband-freq-param", "freqs"}, {"multiband-count-param", "count"}},
       "Object name attribute 'multiband-lp' cannot be empty."},
      {{{"multiband-freq-param", "freqs"}, {"multiband-count-param", "count"}, {"multiband-lp", "^cvt"}},
       "Name attribute 'multiband-lp' refers to object '^cvt' ('cvt') of incompatible type."},
  };
  // All definitions are built in one call. Each case gets "is-multiband" added and its own name
  // "mbN".
  std::vector<MarkupNode> defs{leafDef("lp", 2)};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    MarkupAttrs attrs = cases[i].attrs;
    attrs.emplace_back("is-multiband", "true");
    defs.push_back(leafDef("mb" + std::to_string(i), 7, attrs));
  }
  build(defs);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string processName = "plugin.mb" + std::to_string(i);
    // names and keepers are fixture containers, so the process name and the failed process outlive
    // this iteration.
    names.emplace_back(processName.c_str());
    keepers.emplace_back();
    const auto* def = dynamic_cast<const CAudioProcessDefBase*>(CObject::SharedObject->findObject(CString(("mb" + std::to_string(i)).c_str())));
    ASSERT_TRUE(def);
    // The failed process is left in keepers.back(). The error text must name the multiband source
    // and end its frame with " // " and the process name.
    CErrorCode err = def->createProcess(keepers.back(), &names.back(), &processEnv, 0, 0, manager, false, false);
    ASSERT_TRUE(err) << processName;
    const std::string all = lines(err);
    EXPECT_EQ(messageOf(std::move(err)), cases[i].message);
    EXPECT_NE(all.find("Sources/Audio/CAudioProcessMB( "), std::string::npos) << all;
    EXPECT_NE(all.find(" // " + processName), std::string::npos) << all;
    EXPECT_TRUE(dynamic_cast<CAudioProcessMB*>(keepers.back().get())) << "the failed process stays with its owner";
  }
}

TEST_F(CAudioProcessMBTest, SteadyBlocksAllocateNothingAndNoBlockStaysOut) {
  // The sample blocks are prewarmed before the graph is made, so that the later check can tell
  // whether any block stayed out.
  const std::set<dspblk> prewarmed = prewarm(*manager, 0, 64);
  ASSERT_TRUE(make(true, true, "3", "200,2000"));
  addSide(48000.0, {channel(0), channel(1)});
  expectSteadyBlocksAllocateNothing();
  // Main: 70 + 7x5x2x3 = 210 + 7x3x3 = 63, for 343. Side: 5x2 = 10 + 5x2x3 = 30 + 3x3 = 9, for 49.
  // pre sits in bands 0 and 1 only.
  expectMix(7 * 5 * 2 + 7 * 5 * 2 * 3 + 7 * 3 * 3, 5 * 2 + 5 * 2 * 3 + 3 * 3, "steady");

  // Every prewarmed sample block must be back once the blocks have run.
  expectEverythingReturned(prewarmed);
}

}  // namespace
}  // namespace qen::test
