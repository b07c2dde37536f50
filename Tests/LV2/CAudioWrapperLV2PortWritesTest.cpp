// When an edit the editor wrote into a control port gives way to the port: the runs after the
// write, as a host with a given block length runs them, the idle calls of its GUI loop, and what
// the host does with the port meanwhile.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "Formats/LV2/CAudioWrapperLV2PortWrites.h"

namespace qen::test {
namespace {

constexpr double Rate = 48000.0;
constexpr float Lane = -30.0f, Written = -20.0f, Moved = -25.0f;
constexpr int Never = -1;
constexpr int BeforeWrite = -2;

/// One host: its block length, and the run (counted from the first after the write) before
/// which it puts the write into the port, moves the port elsewhere, writes again from the
/// editor, or restores a state; Never for what it does not do. A host with a GUI tick calls the
/// UI's idle interface every tickEvery runs (the write made in the call before the first run),
/// until it stops calling it (the UI hidden) or closes the UI (which lets go of a control the
/// editor holds). The editor grabs the control before run grabsAt and lets it go before run
/// releasesAt: both before the same run make a touch no run saw.
struct CHostCase {
  const char* host;
  std::uint32_t frames;
  int takesAt = Never;
  int movesAt = Never;
  int writesAgainAt = Never;
  int restoresAt = Never;
  float written = Written;
  int givesWayAt = Never;  // the run that gives way
  int tickEvery = Never;
  int ticksStopAt = Never;
  int closesAt = Never;
  int releasesAt = Never;  // the editor holds the control until this run (from before the write unless grabsAt says)
  int grabsAt = Never;     // BeforeWrite: held from before the write also without releasesAt
};

void PrintTo(const CHostCase& row, std::ostream* out) { *out << row.host; }

class AudioWrapperLV2PortWrites : public ::testing::TestWithParam<CHostCase> {};

TEST_P(AudioWrapperLV2PortWrites, AWriteGivesWayOnlyOnceThePortStayedForItsRunsSamplesAndTheHostsTurns) {
  const CHostCase& row = GetParam();
  CAudioWrapperLV2PortWrites writes;
  writes.setPortCount(3);
  float port = Lane, seen = Lane;
  if (row.tickEvery != Never) writes.noteTurn();
  if (row.grabsAt == BeforeWrite || (row.grabsAt == Never && row.releasesAt != Never)) writes.noteTouch(1, true);
  writes.noteWrite(1, row.written);
  int gaveWayAt = Never, gaveWay = 0;
  for (int run = 0; run < 4000; ++run) {
    const bool open = row.closesAt == Never || run < row.closesAt;
    const bool ticking = row.ticksStopAt == Never || run < row.ticksStopAt;
    if (run == row.closesAt) {
      writes.endTurns();
      writes.releaseTouches();
    }
    if (run == row.grabsAt) writes.noteTouch(1, true);
    if (run == row.releasesAt) writes.noteTouch(1, false);
    // A host with a GUI tick puts what it took into the port there, before it calls idle.
    if (run == row.takesAt) port = row.written;
    if (row.tickEvery != Never && run > 0 && run % row.tickEvery == 0 && open && ticking) writes.noteTurn();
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

// 0.25 s at 48 kHz are 12,000 samples: 47 runs of 256, 375 of 32, 12 of 1,024; 8 runs of 8,192
// are the fewest runs. A GUI tick every 0.5 s comes every 94 runs of 256, every 0.3 s every 14
// runs of 1,024, every 1 s every 188 runs of 256; 30 Hz every 6 runs of 256. 3 s are 563 runs of
// 256. A control held 2 s is 375 runs of 256; 0.6 s after its release 113 runs, 0.55 s 103. A
// touch that ends before the first run, or begins and ends between two, is one no run saw: the
// 0.6 s count from its end all the same.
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
                      CHostCase{"keeps its port, restores a state", 256, Never, Never, Never, 20, Written, Never},
                      CHostCase{"keeps its port, idle at 30 Hz (Ardour in Play)", 256, Never, Never, Never, Never, Written, 47, 6},
                      CHostCase{"keeps its port, a GUI tick every 0.5 s", 256, Never, Never, Never, Never, Written, 188, 94},
                      CHostCase{"keeps its port, a GUI tick every 0.3 s, 1024 frames", 1024, Never, Never, Never, Never, Written, 28, 14},
                      CHostCase{"takes it at its GUI tick every 0.5 s (Qtractor)", 256, 94, Never, Never, Never, Written, Never, 94},
                      CHostCase{"takes it at its GUI tick every 1 s", 256, 188, Never, Never, Never, Written, Never, 188},
                      CHostCase{"takes it at its GUI tick every 0.3 s, 1024 frames", 1024, 14, Never, Never, Never, Written, Never, 14},
                      CHostCase{"keeps its port, its UI closes after a tick", 256, Never, Never, Never, Never, Written, 100, 94, Never, 100},
                      CHostCase{"keeps its port, its UI closes at once", 256, Never, Never, Never, Never, Written, 47, 94, Never, 1},
                      CHostCase{"keeps its port, its idle calls stop after a tick", 256, Never, Never, Never, Never, Written, 563, 94, 150},
                      CHostCase{"keeps its port, the control held 2 s, idle at 30 Hz (Ardour in Play)", 256, Never, Never,
                                Never, Never, Written, 375 + 113, 6, Never, Never, 375},
                      CHostCase{"takes it 0.55 s after the release, idle at 30 Hz (Qtractor)", 256, 100 + 103, Never, Never,
                                Never, Written, Never, 6, Never, Never, 100},
                      CHostCase{"takes it 0.55 s after the release, a GUI tick every 0.5 s", 256, 100 + 103, Never, Never,
                                Never, Written, Never, 94, Never, Never, 100},
                      CHostCase{"keeps its port, the touch ends before any run saw it, idle at 30 Hz", 256, Never, Never,
                                Never, Never, Written, 113, 6, Never, Never, 0},
                      CHostCase{"keeps its port, a touch after the write begins and ends between two runs", 256, Never,
                                Never, Never, Never, Written, 20 + 113, 6, Never, Never, 20, 20},
                      CHostCase{"keeps its port, its UI closes holding the control before any run saw it", 256, Never,
                                Never, Never, Never, Written, 113, 94, Never, 0, Never, BeforeWrite},
                      CHostCase{"takes it 0.55 s after a touch no run saw (Qtractor)", 256, 103, Never, Never, Never,
                                Written, Never, 6, Never, Never, 0}),
    [](const ::testing::TestParamInfo<CHostCase>& info) { return "Host" + std::to_string(info.index); });

}  // namespace
}  // namespace qen::test
