// The host's event list of one block: copies of events in the order added, fixed capacity.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "kadrin-host/CHostEventList.h"

using namespace Steinberg;
using qen::CHostEventList;

namespace {

// Value-initialised first, so fields a test doesn't set compare as zero.
Vst::Event noteOn(int32 offset, int16 pitch, float velocity) {
  Vst::Event event{};
  event.type = Vst::Event::kNoteOnEvent;
  event.sampleOffset = offset;
  event.noteOn.pitch = pitch;
  event.noteOn.velocity = velocity;
  return event;
}

}  // namespace

TEST(CHostEventList, GivesBackCopiesInTheOrderAdded) {
  CHostEventList list(4);
  Vst::Event first = noteOn(3, 60, 0.5f);
  Vst::Event second = noteOn(9, 64, 0.25f);
  ASSERT_EQ(list.addEvent(first), kResultOk);
  ASSERT_EQ(list.addEvent(second), kResultOk);
  first.noteOn.pitch = 0;  // the list holds its own copy
  ASSERT_EQ(list.getEventCount(), 2);
  Vst::Event event{};
  ASSERT_EQ(list.getEvent(0, event), kResultOk);
  EXPECT_EQ(event.sampleOffset, 3);
  EXPECT_EQ(event.noteOn.pitch, 60);
  ASSERT_EQ(list.getEvent(1, event), kResultOk);
  EXPECT_EQ(event.sampleOffset, 9);
  EXPECT_EQ(event.noteOn.velocity, 0.25f);
  // -1 and 2 (one past the last of two events) both lie outside.
  for (const int32 outside : {-1, 2})
    EXPECT_EQ(list.getEvent(outside, event), kInvalidArgument) << outside;
}

TEST(CHostEventList, RefusesEventsBeyondItsCapacityAndClearsWithoutAllocating) {
  CHostEventList list(2);
  qen::test::CAllocationCounter counter;
  // Each round refills the list after clear; the third add exceeds the capacity of two and returns
  // kResultFalse without changing the count.
  for (int block = 0; block < 3; ++block) {
    list.clear();
    Vst::Event event = noteOn(block, 60, 1.0f);
    EXPECT_EQ(list.addEvent(event), kResultOk);
    EXPECT_EQ(list.addEvent(event), kResultOk);
    EXPECT_EQ(list.addEvent(event), kResultFalse);
    EXPECT_EQ(list.getEventCount(), 2);
  }
  // The counter starts after construction, so this covers only clear, addEvent and getEventCount:
  // they must make no allocation at all.
  EXPECT_EQ(counter.total(), 0);
  EXPECT_EQ(list.getCapacity(), 2);
}
