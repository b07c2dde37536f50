// How the VST3 component maps host values without an instance: which points of a host
// automation queue reach the wrapper, and the "Program" parameter's scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Formats/VST3/CAudioWrapperVST3.h"
#include "Formats/VST3/CAudioWrapperVST3ProgramParameter.h"

using namespace Steinberg;

namespace qen::test {
namespace {

TEST(AudioWrapperVST3Automation, TakesThirtyTwoSpreadPointsAndTheLastOfALongQueue) {
  // With 100 points, each index j below 31 takes point j * 100 / 32 rounded down: j = 1 gives 3, j
  // = 30 gives 93.
  for (int32 j = 0; j < 31; ++j) EXPECT_EQ(CAudioWrapperVST3::automationPointIndex(j, 100), j * 100 / 32) << j;
  // The thirty-second index takes the queue's last point, 99, rather than 31 * 100 / 32 = 96.
  EXPECT_EQ(CAudioWrapperVST3::automationPointIndex(31, 100), 99);
  // With exactly 32 points the spread and the last point meet at 31.
  EXPECT_EQ(CAudioWrapperVST3::automationPointIndex(31, 32), 31);
}

TEST(AudioWrapperVST3Automation, TakesEveryPointOfAShortQueue) {
  // Five points, fewer than 32, map each index to itself, so none is skipped.
  for (int32 j = 0; j < 5; ++j) EXPECT_EQ(CAudioWrapperVST3::automationPointIndex(j, 5), j);
  EXPECT_EQ(CAudioWrapperVST3::automationPointIndex(0, 1), 0);
}

TEST(AudioWrapperVST3ProgramParameter, MapsEveryValueToProgramZeroWithOneProgram) {
  auto* single = new CAudioWrapperVST3ProgramParameter(nullptr, nullptr, 1);
  // With one program the only plain value is 0, whatever the normalised input.
  for (const double normalised : {0.0, 0.5, 1.0}) EXPECT_EQ(single->toPlain(normalised), 0.0) << normalised;
  EXPECT_EQ(single->toNormalized(0.0), 0.0);
  EXPECT_EQ(single->programOf(1.0), 0);
  single->release();

  auto* seven = new CAudioWrapperVST3ProgramParameter(nullptr, nullptr, 7);
  // With seven programs the plain range is 0 to 6, so normalised = program / 6: 1.0 gives 6 and 3
  // gives 0.5.
  EXPECT_DOUBLE_EQ(seven->toPlain(1.0), 6.0);
  EXPECT_DOUBLE_EQ(seven->toNormalized(3.0), 0.5);
  // A program survives the round trip through its normalised value, 4 / 6 back to 4.
  EXPECT_EQ(seven->programOf(seven->toNormalized(4.0)), 4);
  seven->release();
}

TEST(AudioWrapperVST3ProgramParameter, ClampsValuesOutsideTheRangeAndTakesProgramZeroForNaN) {
  auto* seven = new CAudioWrapperVST3ProgramParameter(nullptr, nullptr, 7);
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double normalised;
    int program;
  } cases[] = {{-1.0, 0},  {2.0, 6},  {-inf, 0}, {inf, 6}, {std::nan(""), 0}, {-std::nan(""), 0},
               {1e300, 6}, {-1e300, 0}, {-0.0, 0}, {1.0, 6}};
  // Finite and infinite values beyond the range clamp to program 0 or 6, and NaN of either sign
  // falls to program 0.
  for (const auto& c : cases) EXPECT_EQ(seven->programOf(c.normalised), c.program) << c.normalised;
  seven->release();
}

}  // namespace
}  // namespace qen::test
