// When an edit the editor wrote into a control port gives way to the port: the runs after the
// write, as a host with a given block length runs them, and what the host does with the port
// meanwhile.
#include <gtest/gtest.h>

#include <cstdint>

#include "Formats/LV2/CAudioWrapperLV2PortWrites.h"

namespace qen::test {
namespace {

constexpr double Rate = 48000.0;
constexpr float Lane = -30.0f, Written = -20.0f, Moved = -25.0f;
constexpr int Never = -1;

/// One host: its block length, and the run (counted from the first after the write) before
/// which it puts the write into the port, moves the port elsewhere, writes again from the
/// editor, or restores a state; Never for what it does not do.
struct CHostCase {
  const char* host;
  std::uint32_t frames;
  int takesAt = Never;
  int movesAt = Never;
  int writesAgainAt = Never;
  int restoresAt = Never;
  float written = Written;
  int givesWayAt = Never;  // the run that gives way
};

class AudioWrapperLV2PortWrites : public ::testing::TestWithParam<CHostCase> {};

TEST_P(AudioWrapperLV2PortWrites, AWriteGivesWayOnlyOnceThePortStayedForItsRunsAndSamples) {
  const CHostCase& row = GetParam();
  CAudioWrapperLV2PortWrites writes;
  writes.setPortCount(3);
  float port = Lane, seen = Lane;
  writes.noteWrite(1, row.written);
  int gaveWayAt = Never, gaveWay = 0;
  for (int run = 0; run < 4000; ++run) {
    if (run == row.takesAt) port = row.written;
    if (run == row.movesAt) port = Moved;
    if (run == row.writesAgainAt) writes.noteWrite(1, Written + 1.0f);
    if (run == row.restoresAt) writes.settleAll();
    const bool changed = port != seen;
    seen = port;
    if (writes.givesWay(1, changed, port, row.frames, Rate)) {
      if (gaveWayAt == Never) gaveWayAt = run;
      ++gaveWay;
    }
    EXPECT_FALSE(writes.givesWay(0, false, Lane, row.frames, Rate)) << "a port nobody wrote";
  }
  EXPECT_EQ(gaveWayAt, row.givesWayAt);
  EXPECT_EQ(gaveWay, row.givesWayAt == Never ? 0 : 1) << "a write gives way once";
  EXPECT_EQ(writes.getGiveWayCount(), std::uint64_t(gaveWay));
}

// 0.25 s at 48 kHz are 12,000 samples: 47 runs of 256, 375 of 32; 8 runs of 8,192 are the
// fewest runs.
INSTANTIATE_TEST_SUITE_P(
    Hosts, AudioWrapperLV2PortWrites,
    ::testing::Values(CHostCase{"keeps its port, 256 frames", 256, Never, Never, Never, Never, Written, 47},
                      CHostCase{"keeps its port, 8192 frames: the fewest runs", 8192, Never, Never, Never, Never, Written, 8},
                      CHostCase{"keeps its port, 32 frames: the samples", 32, Never, Never, Never, Never, Written, 375},
                      CHostCase{"takes the write before the next run", 256, 0, Never, Never, Never, Written, Never},
                      CHostCase{"takes it at the next cycle (jalv)", 256, 1, Never, Never, Never, Written, Never},
                      CHostCase{"takes it seven runs later, 8192 frames", 8192, 7, Never, Never, Never, Written, Never},
                      CHostCase{"takes it 300 runs later, 32 frames", 32, 300, Never, Never, Never, Written, Never},
                      CHostCase{"moves its port after the write", 256, Never, 10, Never, Never, Written, Never},
                      CHostCase{"keeps a port that holds the written value", 256, Never, Never, Never, Never, Lane, Never},
                      CHostCase{"keeps its port, the editor writes again", 256, Never, Never, 40, Never, Written, 87},
                      CHostCase{"keeps its port, restores a state", 256, Never, Never, Never, 20, Written, Never}),
    [](const ::testing::TestParamInfo<CHostCase>& info) { return "Host" + std::to_string(info.index); });

}  // namespace
}  // namespace qen::test
