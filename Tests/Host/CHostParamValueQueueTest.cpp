// The host's automation queue of one parameter: ordered points, fixed capacity.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "kadrin-host/CHostParamValueQueue.h"

using namespace Steinberg;
using qen::CHostParamValueQueue;

namespace {

// Reads the queue back through getPoint, index by index up to getPointCount, as (offset, value)
// pairs so a whole queue can be compared at once; every one of those reads must succeed.
std::vector<std::pair<int32, double>> pointsOf(CHostParamValueQueue& queue) {
  std::vector<std::pair<int32, double>> points;
  for (int32 index = 0; index < queue.getPointCount(); ++index) {
    int32 offset = -1;
    Vst::ParamValue value = -1.0;
    EXPECT_EQ(queue.getPoint(index, offset, value), kResultOk);
    points.emplace_back(offset, value);
  }
  return points;
}

}  // namespace

TEST(CHostParamValueQueue, KeepsPointsInOffsetOrderAndReportsTheirPlace) {
  // Capacity 8 and parameter id 5, and getParameterId reports that id.
  CHostParamValueQueue queue(8, 5);
  EXPECT_EQ(queue.getParameterId(), 5u);
  struct Case {
    int32 offset;
    double value;
    int32 index;
  };
  // Each case gives the index the point is expected to land at. 15 goes between 10 and 20 at index
  // 1, pushing 20 to 2. 0 then goes first, pushing 20 to 3. So adding 20 again reports 3 and takes
  // the value 0.5 without adding a fifth point.
  const Case cases[] = {
      {10, 0.1, 0},  // first
      {20, 0.2, 1},  // after the last
      {15, 0.3, 1},  // before the last: inserted in order
      {0, 0.4, 0},   // before all
      {20, 0.5, 3},  // same offset: the value is replaced
  };
  for (const Case& c : cases) {
    int32 index = -1;
    EXPECT_EQ(queue.addPoint(c.offset, c.value, index), kResultOk) << c.offset;
    EXPECT_EQ(index, c.index) << c.offset;
  }
  const std::vector<std::pair<int32, double>> expected{{0, 0.4}, {10, 0.1}, {15, 0.3}, {20, 0.5}};
  EXPECT_EQ(pointsOf(queue), expected);
}

TEST(CHostParamValueQueue, RefusesPointsBeyondItsCapacityAndNegativeOffsets) {
  // Room for two points only.
  CHostParamValueQueue queue(2);
  int32 index = -1;
  EXPECT_EQ(queue.addPoint(-1, 0.5, index), kInvalidArgument);
  EXPECT_EQ(queue.addPoint(0, 0.1, index), kResultOk);
  EXPECT_EQ(queue.addPoint(5, 0.2, index), kResultOk);
  // With both places taken, a new offset fails with kResultFalse whether it falls between (3) or
  // after (9). A negative offset was kInvalidArgument even on the empty queue.
  EXPECT_EQ(queue.addPoint(3, 0.3, index), kResultFalse);
  EXPECT_EQ(queue.addPoint(9, 0.3, index), kResultFalse);
  EXPECT_EQ(queue.addPoint(5, 0.9, index), kResultOk) << "replacing needs no room";
  const std::vector<std::pair<int32, double>> expected{{0, 0.1}, {5, 0.9}};
  EXPECT_EQ(pointsOf(queue), expected);
}

TEST(CHostParamValueQueue, GetPointOutsideTheQueueFailsAndLeavesItsOutputs) {
  CHostParamValueQueue queue(4);
  int32 index = 0;
  ASSERT_EQ(queue.addPoint(7, 0.25, index), kResultOk);
  // The point count, not the capacity, bounds the index: with one point, 1 is already outside, as
  // are -1 and the capacity 4.
  for (const int32 outside : {-1, 1, 4}) {
    // Sentinel outputs show that a failing getPoint writes nothing.
    int32 offset = 99;
    Vst::ParamValue value = 9.0;
    EXPECT_EQ(queue.getPoint(outside, offset, value), kInvalidArgument) << outside;
    EXPECT_EQ(offset, 99);
    EXPECT_EQ(value, 9.0);
  }
}

TEST(CHostParamValueQueue, ResetEmptiesItForAnotherParameterWithoutAllocating) {
  CHostParamValueQueue queue(16, 1);
  // Counting starts after construction, so only reset and addPoint are measured.
  qen::test::CAllocationCounter counter;
  for (int round = 0; round < 3; ++round) {
    queue.reset(static_cast<Vst::ParamID>(round + 10));
    int32 index = 0;
    // Offsets go from 15 down to 0, so each point is inserted before all the others. 16 points
    // fill the capacity exactly, and no insertion may allocate.
    for (int32 offset = 15; offset >= 0; --offset) EXPECT_EQ(queue.addPoint(offset, offset / 16.0, index), kResultOk);
    EXPECT_EQ(queue.getPointCount(), 16);
    EXPECT_EQ(queue.getParameterId(), static_cast<Vst::ParamID>(round + 10));
  }
  EXPECT_EQ(counter.total(), 0);
  // Reset to another id keeps the capacity of 16 but holds no points.
  queue.reset(3);
  EXPECT_EQ(queue.getPointCount(), 0);
  EXPECT_EQ(queue.getCapacity(), 16);
}
