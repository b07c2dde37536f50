// The host's parameter changes of one block: one queue per parameter, fixed capacities.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "kadrin-host/CHostParameterChanges.h"

using namespace Steinberg;
using qen::CHostParameterChanges;

TEST(CHostParameterChanges, GivesEachParameterOneQueueInTheOrderAdded) {
  // Four queues of eight points each.
  CHostParameterChanges changes(4, 8);
  int32 index = -1;
  Vst::IParamValueQueue* const seven = changes.addParameterData(7, index);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(seven->getParameterId(), 7u);
  Vst::IParamValueQueue* const two = changes.addParameterData(2, index);
  EXPECT_EQ(index, 1);
  // A parameter already present gets its existing queue and index 0 back, so the count stays 2.
  EXPECT_EQ(changes.addParameterData(7, index), seven);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(changes.getParameterCount(), 2);
  EXPECT_EQ(changes.getParameterData(0), seven);
  EXPECT_EQ(changes.getParameterData(1), two);
  // Indexes past the count, or negative, give null.
  EXPECT_EQ(changes.getParameterData(2), nullptr);
  EXPECT_EQ(changes.getParameterData(-1), nullptr);
  // findQueue looks a queue up by parameter id, not by index.
  EXPECT_EQ(changes.findQueue(2), two);
  EXPECT_EQ(changes.findQueue(3), nullptr);
}

TEST(CHostParameterChanges, RefusesAParameterBeyondItsQueuesAndAPointBeyondAQueue) {
  // Two parameters of two points each.
  CHostParameterChanges changes(2, 2);
  EXPECT_TRUE(changes.addPoint(1, 0, 0.5));
  EXPECT_TRUE(changes.addPoint(2, 0, 0.5));
  int32 index = 5;
  // A third parameter finds no free queue: null, and the index is overwritten with -1.
  EXPECT_EQ(changes.addParameterData(3, index), nullptr);
  EXPECT_EQ(index, -1);
  // addPoint by id reports false when no queue is left for the parameter.
  EXPECT_FALSE(changes.addPoint(3, 0, 0.5));
  EXPECT_TRUE(changes.addPoint(1, 4, 0.25));
  // Offset 8 would be a third point in a queue of two, so it fails even though it would go last.
  EXPECT_FALSE(changes.addPoint(1, 8, 0.75)) << "the queue of parameter 1 is full";
  EXPECT_FALSE(changes.addPoint(1, -1, 0.75)) << "a negative offset";
  EXPECT_EQ(changes.getParameterCount(), 2);
  EXPECT_EQ(changes.findQueue(1)->getPointCount(), 2);
}

TEST(CHostParameterChanges, ClearStartsAnEmptyBlockAndRefillingAllocatesNothing) {
  CHostParameterChanges changes(3, 32);
  qen::test::CAllocationCounter counter;
  for (int block = 0; block < 4; ++block) {
    // clear empties the block but keeps the queues, so refilling reuses them.
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    for (Vst::ParamID id = 0; id < 3; ++id)
      for (int32 offset = 0; offset < 32; ++offset) EXPECT_TRUE(changes.addPoint(id + block, offset, 0.5));
    EXPECT_EQ(changes.getParameterCount(), 3);
    EXPECT_EQ(changes.getParameterData(0)->getParameterId(), static_cast<Vst::ParamID>(block));
    EXPECT_EQ(changes.getParameterData(0)->getPointCount(), 32) << "a reused queue starts empty";
  }
  EXPECT_EQ(counter.total(), 0);
}
