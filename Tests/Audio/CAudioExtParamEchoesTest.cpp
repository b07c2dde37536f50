// The values told to a host that sends them back: each is answered once, within the host's blocks
// after its telling while the host runs; anything else the host sends is its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Audio/CAudioExtParamEchoes.h"

namespace qen::test {
namespace {

// The rows are built on the tracker's own limits. A value sent back exactly Wait blocks after its
// telling still counts as an echo, and one block later does not. The time limit works the same way
// with WaitSeconds added to the clock.
constexpr std::uint64_t Wait = CAudioExtParamEchoes::WaitBlocks;
constexpr double WaitSeconds = CAudioExtParamEchoes::WaitSeconds;
using CHostMark = CAudioExtParamEchoes::CHostMark;

// Where the host stands: blocks of its blocks begun, the clock at seconds, stops of processing.
CHostMark at(std::uint64_t blocks, double seconds = 0.0, std::uint64_t stops = 0) {
  // CHostMark::of takes the stops before the seconds, the reverse of at's order, which lets most
  // rows give only blocks.
  return CHostMark::of(blocks, stops, seconds);
}

// One step of a row: the host is told value, or sends value back (echo: expected to be taken for
// one sent back), where it stands at the mark.
struct Step {
  // A Tell step feeds the tracker. A Host step asks it about a value the host sent and carries the
  // expected answer.
  enum Kind { Tell, Host } kind;
  double value;
  CHostMark mark;
  bool echo = false;
};
// By default a value is told at block 0 and sent back at block 1, one block later and well within
// the wait.
Step tell(double value, CHostMark mark = at(0)) { return {Step::Tell, value, mark}; }
Step echo(double value, CHostMark mark = at(1)) { return {Step::Host, value, mark, true}; }
Step own(double value, CHostMark mark = at(1)) { return {Step::Host, value, mark, false}; }

TEST(CAudioExtParamEchoes, EachValueToldIsAnsweredOnceWithinTheHostsBlocksAndAnythingElseIsTheHostsOwn) {
  // Notable rows: a value told twice must be answered twice. A value rounded to float still
  // matches. Nine tellings are more than the tracker keeps, so the oldest becomes the host's own
  // while the newest still answers. Block counts crossing 0x100000000 and clock readings whose
  // milliseconds pass 32 bits must still measure the wait correctly. A stop of processing since
  // the telling makes a returning value the host's own.
  const struct {
    const char* what;
    std::vector<Step> steps;
    bool emptyAfter;
  } rows[] = {
      {"each step sent back in order, the newest too", {tell(0.3), tell(0.4), tell(0.5), echo(0.3), echo(0.4), echo(0.5)}, true},
      {"each step sent back before the next is told", {tell(0.3), echo(0.3), tell(0.4), echo(0.4), tell(0.5), echo(0.5)}, true},
      {"a step sent back twice: the second is the host's own", {tell(0.3), tell(0.4), echo(0.3), own(0.3)}, true},
      {"the newest sent back, then the host's own change to an earlier step",
       {tell(0.3), tell(0.4), tell(0.5), echo(0.3), echo(0.4), echo(0.5), own(0.4)},
       true},
      {"a value never told is the host's own and forgets the rest", {tell(0.3), tell(0.4), own(0.35), own(0.4)}, true},
      {"a host that sends only a block's last value: the steps told before it are answered with it",
       {tell(0.3), tell(0.4), tell(0.5), echo(0.4), echo(0.5), own(0.3)},
       true},
      {"values still waited for after one sent back", {tell(0.3), tell(0.4), tell(0.5), echo(0.3)}, false},
      {"a value told twice is answered twice", {tell(0.3), tell(0.4), tell(0.3), echo(0.3), echo(0.4), echo(0.3), own(0.3)}, true},
      {"as a float", {tell(0.3), echo(double(float(0.3)))}, true},
      {"sent back at the last of the host's blocks waited", {tell(0.3, at(100)), echo(0.3, at(100 + Wait))}, true},
      {"not sent back within the host's blocks: the host's own", {tell(0.3, at(100)), tell(0.4, at(100)), own(0.3, at(101 + Wait))}, true},
      {"the wait for each counted from its telling: the older one over", {tell(0.3, at(100)), tell(0.4, at(110)), own(0.3, at(110 + Wait))}, true},
      {"the wait for each counted from its telling: the newer one not", {tell(0.3, at(100)), tell(0.4, at(110)), echo(0.4, at(110 + Wait))}, true},
      {"the oldest of more than can be kept is forgotten",
       {tell(0.1), tell(0.2), tell(0.3), tell(0.4), tell(0.5), tell(0.6), tell(0.7), tell(0.8), tell(0.9), own(0.1)},
       true},
      {"sent back in a block begun within the wait's time", {tell(0.3, at(100, 5.0)), echo(0.3, at(101, 5.0 + WaitSeconds))}, true},
      {"no block for longer than the wait's time (a transport stopped with processing on): the host's own",
       {tell(0.3, at(100, 5.0)), tell(0.4, at(100, 5.0)), own(0.3, at(100, 5.001 + WaitSeconds))},
       true},
      {"the host's blocks last longer than the wait's time: the value in the second after the telling is its own",
       {tell(0.3, at(100, 5.0)), tell(0.4, at(100, 5.0)), own(0.3, at(102, 5.001 + WaitSeconds))},
       true},
      {"processing stopped since the telling: the host's own in the first block after",
       {tell(0.3, at(100, 5.0)), tell(0.4, at(100, 5.0)), own(0.3, at(100, 5.0, 1))},
       true},
      {"processing stopped and started again since the telling, blocks run: the host's own",
       {tell(0.3, at(100, 5.0)), own(0.3, at(103, 5.01, 1))},
       true},
      {"told while processing was off, sent back in the first block after it started",
       {tell(0.3, at(100, 5.0, 1)), echo(0.3, at(101, 5.01, 1))},
       true},
      {"the time counted from each telling: the older one's over",
       {tell(0.3, at(100, 5.0)), tell(0.4, at(100, 5.1)), own(0.3, at(101, 5.001 + WaitSeconds))},
       true},
      {"the time counted from each telling: the newer one's not",
       {tell(0.3, at(100, 5.0)), tell(0.4, at(100, 5.1)), echo(0.4, at(101, 5.001 + WaitSeconds))},
       true},
      {"the host's count of blocks past 32 bits: waited for across it",
       {tell(0.3, at(0xfffffff8u)), echo(0.3, at(0x100000000u + Wait - 8)), tell(0.4, at(0xfffffff8u)),
        own(0.4, at(0x100000000u + Wait - 7))},
       true},
      {"the clock's milliseconds past 32 bits: waited for across them",
       {tell(0.3, at(100, 4294967.2)), echo(0.3, at(101, 4294967.2 + WaitSeconds)), tell(0.4, at(100, 4294967.2)),
        own(0.4, at(101, 4294967.201 + WaitSeconds))},
       true},
      {"the newest of as many as can be kept is answered",
       {tell(0.1), tell(0.2), tell(0.3), tell(0.4), tell(0.5), tell(0.6), tell(0.7), tell(0.8), tell(0.9), echo(0.9)},
       true},
      {"told and sent back past the end of the values kept, in order",
       {tell(0.1), tell(0.2), tell(0.3), tell(0.4), tell(0.5), tell(0.6), echo(0.1), echo(0.2), echo(0.3), tell(0.7),
        tell(0.8), tell(0.9), tell(0.95), echo(0.4), echo(0.5), echo(0.6), echo(0.7), echo(0.8), echo(0.9), echo(0.95)},
       true},
      {"a value told twice past the end of the values kept: the older one answered first",
       {tell(0.1), tell(0.2), tell(0.3), tell(0.4), tell(0.5), tell(0.6), echo(0.4), tell(0.3), tell(0.5), tell(0.7),
        echo(0.5), echo(0.6), echo(0.3), echo(0.5), echo(0.7), own(0.5)},
       true},
      {"more than can be kept, the oldest forgotten, then the host's own",
       {tell(0.1), tell(0.2), tell(0.3), tell(0.4), tell(0.5), tell(0.6), tell(0.7), tell(0.8), tell(0.9), tell(0.95),
        echo(0.5), own(0.2), own(0.9)},
       true},
  };
  // Each row gets a fresh tracker, so no values told in one row carry into the next.
  for (const auto& row : rows) {
    // Labels every failure inside the row with the row's description.
    SCOPED_TRACE(row.what);
    CAudioExtParamEchoes echoes;
    int i = 0;
    for (const Step& step : row.steps) {
      // Tellings go to add. Values the host sends go to isEcho, whose answer is compared with the
      // step's expectation, and each answered value is taken out of what is waited for.
      if (step.kind == Step::Tell)
        echoes.add(step.value, step.mark);
      else
        EXPECT_EQ(echoes.isEcho(step.value, step.mark), step.echo) << "step " << i << ": " << step.value;
      // Step index for the failure message, counted over tellings too.
      ++i;
    }
    // emptyAfter tells whether any told value is still waited for once the row ends. For example,
    // one row leaves 0.4 and 0.5 unanswered.
    EXPECT_EQ(echoes.isEmpty(), row.emptyAfter);
  }
}

TEST(CAudioExtParamEchoes, ClearForgetsEveryValue) {
  CAudioExtParamEchoes echoes;
  EXPECT_TRUE(echoes.isEmpty());
  echoes.add(0.3, at(0));
  echoes.add(0.4, at(0));
  EXPECT_FALSE(echoes.isEmpty());
  echoes.clear();
  EXPECT_TRUE(echoes.isEmpty());
  // After clear, 0.3 is no longer waited for, so a host sending it one block later sends its own
  // value.
  EXPECT_FALSE(echoes.isEcho(0.3, at(1)));
}

}  // namespace
}  // namespace qen::test
