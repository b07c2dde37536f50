/*
 * Tests CBenchmarkSlot, which sums calls and ticks and prints them as one console line, captured
 * here by CConsoleCapture. echoTotals prints on demand, the destructor prints at scope end, and a
 * slot with no calls prints nothing. The global BenchmarkSlots table and CBenchmarkScope, which
 * adds one call to the slot it indexes, are checked as well.
 */
#include "Core/CBenchmarkSlot.h"

#include <gtest/gtest.h>

#include "Core/CConsoleCapture.h"
#include "ScratchFiles.h"

namespace qen {
namespace {

using testfiles::toUTF8;

TEST(CBenchmarkSlot, PrintsItsTotalsInTheFormatsWidths) {
  CConsoleCapture log;
  CBenchmarkSlot slot;
  // Four calls of a quarter of BenchmarkPerfFrequency each sum to one frequency's worth of ticks,
  // printed as 1000.0 msec and 250 ms per call. The 250000000 ticks per call put the frequency at
  // 1000000000 ticks per second.
  for (int i = 0; i < 4; ++i) slot.addCall(std::uint64_t(BenchmarkPerfFrequency / 4));
  slot.echoTotals(2);
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_EQ(toUTF8(log.getLine(0)), "BENCH 2: 1000.0 msec,       4 calls, 250.00000000 ms/call, 250000000 tk/call");
}

TEST(CBenchmarkSlot, SlotsWithoutCallsPrintNothing) {
  CConsoleCapture log;
  {
    CBenchmarkSlot slot;
    slot.echoTotals(0);
  }
  EXPECT_EQ(log.getLineCount(), 0);
}

TEST(CBenchmarkSlot, DestructorPrintsTheTotals) {
  CConsoleCapture log;
  {
    CBenchmarkSlot slot;
    // At that frequency, 2000000 ticks print as 2.0 msec.
    slot.addCall(2000000);
  }
  ASSERT_EQ(log.getLineCount(), 1);
  EXPECT_NE(toUTF8(log.getLine(0)).find("    2.0 msec,       1 calls, 2.00000000 ms/call, 2000000 tk/call"),
            std::string::npos)
      << toUTF8(log.getLine(0));
}

TEST(CBenchmarkSlot, TheTableHoldsFiveSlotsThatStartAtZero) {
  EXPECT_EQ(BenchmarkSlotCount, 5);
  for (const CBenchmarkSlot& slot : BenchmarkSlots) {
    EXPECT_EQ(slot.getCalls(), 0u);
    EXPECT_EQ(slot.getTicks(), 0u);
  }
}

TEST(CBenchmarkSlot, ScopeAddsOneCall) {
  // Slot 4 is global state shared with other tests, so its counts are checked and then reset here.
  CBenchmarkSlot& slot = BenchmarkSlots[4];
  { CBenchmarkScope scope(4); }
  EXPECT_EQ(slot.getCalls(), 1u);
  slot.clear();
  EXPECT_EQ(slot.getCalls(), 0u) << "the table prints nothing at unload";
  EXPECT_EQ(slot.getTicks(), 0u);
}

}  // namespace
}  // namespace qen
