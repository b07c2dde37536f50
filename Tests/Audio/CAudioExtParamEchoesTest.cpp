// The values told to a host that sends them back: each is answered once, within the host's blocks
// after its telling; anything else the host sends is its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Audio/CAudioExtParamEchoes.h"

namespace qen::test {
namespace {

constexpr std::uint64_t Wait = CAudioExtParamEchoes::WaitBlocks;

// One step of a row: the host is told value, or sends value back (echo: expected to be taken for
// one sent back), as blocks host blocks have begun.
struct Step {
  enum Kind { Tell, Host } kind;
  double value;
  std::uint64_t blocks;
  bool echo = false;
};
Step tell(double value, std::uint64_t blocks = 0) { return {Step::Tell, value, blocks}; }
Step echo(double value, std::uint64_t blocks = 1) { return {Step::Host, value, blocks, true}; }
Step own(double value, std::uint64_t blocks = 1) { return {Step::Host, value, blocks, false}; }

TEST(CAudioExtParamEchoes, EachValueToldIsAnsweredOnceWithinTheHostsBlocksAndAnythingElseIsTheHostsOwn) {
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
      {"sent back at the last of the host's blocks waited", {tell(0.3, 100), echo(0.3, 100 + Wait)}, true},
      {"not sent back within the host's blocks: the host's own", {tell(0.3, 100), tell(0.4, 100), own(0.3, 101 + Wait)}, true},
      {"the wait for each counted from its telling: the older one over", {tell(0.3, 100), tell(0.4, 110), own(0.3, 110 + Wait)}, true},
      {"the wait for each counted from its telling: the newer one not", {tell(0.3, 100), tell(0.4, 110), echo(0.4, 110 + Wait)}, true},
      {"the oldest of more than can be kept is forgotten",
       {tell(0.1), tell(0.2), tell(0.3), tell(0.4), tell(0.5), tell(0.6), tell(0.7), tell(0.8), tell(0.9), own(0.1)},
       true},
      {"the newest of as many as can be kept is answered",
       {tell(0.1), tell(0.2), tell(0.3), tell(0.4), tell(0.5), tell(0.6), tell(0.7), tell(0.8), tell(0.9), echo(0.9)},
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    CAudioExtParamEchoes echoes;
    int i = 0;
    for (const Step& step : row.steps) {
      if (step.kind == Step::Tell)
        echoes.add(step.value, step.blocks);
      else
        EXPECT_EQ(echoes.isEcho(step.value, step.blocks), step.echo) << "step " << i << ": " << step.value;
      ++i;
    }
    EXPECT_EQ(echoes.isEmpty(), row.emptyAfter);
  }
}

TEST(CAudioExtParamEchoes, ClearForgetsEveryValue) {
  CAudioExtParamEchoes echoes;
  EXPECT_TRUE(echoes.isEmpty());
  echoes.add(0.3, 0);
  echoes.add(0.4, 0);
  EXPECT_FALSE(echoes.isEmpty());
  echoes.clear();
  EXPECT_TRUE(echoes.isEmpty());
  EXPECT_FALSE(echoes.isEcho(0.3, 1));
}

}  // namespace
}  // namespace qen::test
