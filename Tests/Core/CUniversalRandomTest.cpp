// The universal random number generator: its published check values and seeding, the seed
// pair, the fall-back seed, the range of its draws, and its runs of draws with and without the
// checks of the table's wraps.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "Core/CUniversalRandom.h"
#include "DirectlySeededRandom.h"

namespace qen {
namespace {

constexpr double TwoPow24 = 16777216.0;

// The seed whose pair is (ij, kl).
std::int32_t seedOf(std::int32_t ij, std::int32_t kl) { return kl * 31329 + ij; }

void expectSameState(const CUniversalRandom& g, const CUniversalRandom& expected, std::int32_t seed) {
  for (int n = 1; n <= 97; ++n) ASSERT_EQ(g.u[n], expected.u[n]) << "seed " << seed << ", u[" << n << "]";
  EXPECT_EQ(g.c, expected.c) << "seed " << seed;
  EXPECT_EQ(g.cd, expected.cd) << "seed " << seed;
  EXPECT_EQ(g.cm, expected.cm) << "seed " << seed;
  EXPECT_EQ(g.i97, expected.i97) << "seed " << seed;
  EXPECT_EQ(g.j97, expected.j97) << "seed " << seed;
}

TEST(CUniversalRandom, InitGivesTheStateOfTheStepByStepSeeding) {
  // Every corner of both halves of the pair, the fall-back, and seeds spread over the range.
  std::vector<std::int32_t> seeds = {0,          1,          2,         176,       177,       178,
                                     31328,      31329,      31330,     169 * 31329, 170 * 31329 - 1,
                                     seedOf(31328, 30081), seedOf(0, 30082), -1,    -31329,    INT32_MIN,
                                     INT32_MAX,  12345,      seedOf(1802, 9373)};
  for (std::int64_t seed = 0; seed <= INT32_MAX; seed += 104729) seeds.push_back(std::int32_t(seed));
  for (std::int32_t seed : seeds) {
    CUniversalRandom g, expected;
    g.init(seed);
    test::seedDirectly(expected, seed);
    expectSameState(g, expected, seed);
    if (HasFatalFailure()) return;
  }
}

TEST(CUniversalRandom, SeedingOnDemandDrawsAndEndsAsTheWholeSeeding) {
  // Over the seeds of the step-by-step check: the draws made one by one while values are still
  // owed, then a run of draws, which makes the rest; or the rest made at once at any point.
  std::vector<std::int32_t> seeds = {0, 1, 177, 31329, seedOf(31328, 30081), -1, INT32_MIN, INT32_MAX, 12345};
  for (std::int64_t seed = 0; seed <= INT32_MAX; seed += 1047291) seeds.push_back(std::int32_t(seed));
  for (std::int32_t seed : seeds) {
    for (int drawn : {0, 1, 2, 33, 34, 64, 96, 97, 98, 200}) {
      CUniversalRandom g, expected;
      g.initOnDemand(seed);
      expected.init(seed);
      for (int i = 0; i < drawn; ++i) ASSERT_EQ(g.next(), expected.next()) << "seed " << seed << ", draw " << i;
      CUniversalRandom whole = g;
      whole.seedAll();
      expectSameState(whole, expected, seed);
      double ran[16], expectedRun[16];
      CUniversalRandom::CDraws draws(g);
      draws.run(16, [&ran](int n, double x) { ran[n] = x; });
      draws.finish();
      for (double& x : expectedRun) x = expected.next();
      for (int i = 0; i < 16; ++i) ASSERT_EQ(ran[i], expectedRun[i]) << "seed " << seed << " after " << drawn;
      if (HasFatalFailure()) return;
    }
  }
}

TEST(CUniversalRandom, FallbackPairGivesThePublishedCheckValues) {
  CUniversalRandom g;
  g.init(seedOf(CUniversalRandom::FallbackIJ, CUniversalRandom::FallbackKL));
  for (int i = 0; i < 20000; ++i) g.next();
  const double expected[] = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
  for (double e : expected) EXPECT_EQ(g.next() * TwoPow24, e);
}

TEST(CUniversalRandom, NegativeSeedsFallBackToThePublishedPair) {
  CUniversalRandom reference;
  reference.init(seedOf(1802, 9373));
  for (std::int32_t seed : {-1, -31329, INT32_MIN}) {
    CUniversalRandom g;
    g.init(seed);
    CUniversalRandom copy = reference;
    for (int i = 0; i < 200; ++i) ASSERT_EQ(g.next(), copy.next()) << "seed " << seed << ", draw " << i;
  }
}

TEST(CUniversalRandom, SeedsSplitIntoTheirPair) {
  const struct {
    std::int32_t seed, ij, kl;
  } rows[] = {
      {0, 0, 0},
      {31328, 31328, 0},
      {31329, 0, 1},
      {seedOf(5, 30081), 5, 30081},
      {seedOf(5, 30082), 5, 0},  // kl wraps modulo 30082
      {INT32_MAX, INT32_MAX % 31329, (INT32_MAX / 31329) % 30082},
  };
  for (const auto& row : rows) {
    CUniversalRandom g, expected;
    g.init(row.seed);
    expected.init(seedOf(row.ij, row.kl));
    for (int i = 0; i < 50; ++i) ASSERT_EQ(g.next(), expected.next()) << "seed " << row.seed << ", draw " << i;
  }
}

TEST(CUniversalRandom, DrawsAreMultiplesOfTwoToTheMinus24InTheUnitInterval) {
  CUniversalRandom g;
  g.init(12345);
  for (int i = 0; i < 100000; ++i) {
    const double x = g.next();
    ASSERT_GE(x, 0.0);
    ASSERT_LT(x, 1.0);
    const double scaled = x * TwoPow24;
    ASSERT_EQ(scaled, double(std::int64_t(scaled))) << "draw " << i;
  }
}

TEST(CUniversalRandom, EqualTableEntriesWrapToOne) {
  CUniversalRandom g;
  g.init(7);
  g.u[97] = 0.25;
  g.u[33] = 0.25;
  g.c = 0.5;
  g.cd = 0.125;
  g.next();
  EXPECT_EQ(g.u[97], 1.0);  // a difference of exactly 0 wraps like a negative one
  EXPECT_EQ(g.i97, 96);
  EXPECT_EQ(g.j97, 32);
  EXPECT_EQ(g.c, 0.375);
}

// count draws of a run into out.
void fill(CUniversalRandom& random, double* out, int count) {
  random.run(count, [out](int n, double x) { out[n] = x; });
}

TEST(CUniversalRandom, ARunEqualsTheDrawsOneByOne) {
  // Runs that start and end at every point of the table's wrap, several seeds, and a state set
  // by hand that is no multiple of 2^-24.
  for (std::int32_t seed : {0, 7, 12345, 31329 * 77 + 5}) {
    CUniversalRandom filled, single;
    filled.init(seed);
    single.init(seed);
    double run[300];
    for (int count : {0, 1, 2, 33, 96, 97, 98, 128, 300}) {
      fill(filled, run, count);
      for (int i = 0; i < count; ++i) ASSERT_EQ(run[i], single.next()) << "seed " << seed << ", run " << count;
      ASSERT_EQ(filled.c, single.c);
      ASSERT_EQ(filled.i97, single.i97);
      ASSERT_EQ(filled.j97, single.j97);
    }
  }
  CUniversalRandom filled, single;
  filled.init(3);
  filled.c = 0.1;
  filled.cd = 0.3;
  single = filled;
  double run[200];
  fill(filled, run, 200);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(run[i], single.next()) << "draw " << i;
}

TEST(CUniversalRandom, RunsFromEveryPositionEqualTheDrawsOneByOne) {
  // From every position of the table's wrap, runs of several lengths, odd and even, shorter and
  // longer than the stretches between the wraps of the two indices, two after one another: the
  // draws in their order, the position and the table they leave are those of next().
  for (std::int32_t seed : {1, 4242, 31329 * 30081 + 31328}) {
    CUniversalRandom walker;
    walker.init(seed);
    for (int position = 0; position < 2 * 97; ++position, walker.next()) {
      for (int count : {1, 2, 3, 16, 33, 40, 64, 65, 97, 200}) {
        CUniversalRandom drawn = walker, single = walker;
        CUniversalRandom::CDraws draws(drawn);
        ASSERT_TRUE(draws.isExact());
        double run[2 * 200];
        int expected = 0;
        bool inOrder = true;
        const auto use = [&](int n, double x) {
          inOrder = inOrder && n == expected % count;
          run[expected++] = x;
        };
        draws.run(count, use);
        draws.run(count, use);
        draws.finish();
        ASSERT_TRUE(inOrder) << "position " << position << ", run " << count;
        ASSERT_EQ(expected, 2 * count);
        for (int n = 0; n < 2 * count; ++n)
          ASSERT_EQ(run[n], single.next()) << "seed " << seed << ", position " << position << ", run " << count << ", draw " << n;
        ASSERT_EQ(drawn.i97, single.i97) << "position " << position << ", run " << count;
        ASSERT_EQ(drawn.j97, single.j97) << "position " << position << ", run " << count;
        ASSERT_EQ(drawn.c, single.c);
        for (int n = 1; n <= 97; ++n) ASSERT_EQ(drawn.u[n], single.u[n]);
      }
    }
  }
}

TEST(CUniversalRandom, RunsOfExactStatesThatInitNeverLeavesEqualTheDrawsOneByOne) {
  // Whole multiples of 2^-24: c at the top of its range, steps of exactly half the modulus, the
  // most that two steps at once can take, and steps of more than that or of 0.
  struct CState {
    std::int32_t c, cd;
  };
  constexpr std::int32_t Modulus = 16777213;
  for (const CState& state : {CState{Modulus - 1, 7654321}, CState{3, Modulus / 2}, CState{0, Modulus / 2 + 1},
                              CState{100, 9000000}, CState{5, 0}}) {
    CUniversalRandom drawn;
    drawn.init(99);
    drawn.c = state.c / TwoPow24;
    drawn.cd = state.cd / TwoPow24;
    CUniversalRandom single = drawn;
    CUniversalRandom::CDraws draws(drawn);
    ASSERT_TRUE(draws.isExact());
    // Runs of a strip's length, most of them free of wraps.
    for (int strip = 0; strip < 20; ++strip) {
      double run[16];
      draws.run(16, [&run](int n, double x) { run[n] = x; });
      for (int n = 0; n < 16; ++n) ASSERT_EQ(run[n], single.next()) << "cd " << state.cd << ", strip " << strip << ", draw " << n;
    }
    draws.finish();
    ASSERT_EQ(drawn.c, single.c) << "cd " << state.cd;
  }
}

}  // namespace
}  // namespace qen
