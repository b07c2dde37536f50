/*
 * Checks CArray's storage policy and item operations by looking at capacity, inline state, element
 * addresses and contents. Appending grows a full array to twice its count plus one. setItemCount,
 * sized construction and assignment follow a separate capacity table, and copies take exactly the
 * count. The last test fills an array until its next growth needs a large block, then runs each
 * growing call inside a CSystemHeapFailure scope and checks that a refused growth changes neither
 * the items nor their storage.
 */
#include "Core/CArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AllocationCounter.h"
#include "Core/CPair.h"
#include "Core/CPtrKeeper.h"
#include "Core/cptr.h"

namespace qen {
namespace {

// Fixed-size byte payload that gives CArray a slot of exactly Size bytes for the inline-count
// table.
template <int Size>
struct CBytes {
  unsigned char bytes[Size];
};

// Growth happens only when the array is full: the fourth add finds count 3 equal to capacity 3 and
// grows to 2 * 3 + 1 = 7, which no longer fits inline for 8-byte items.
TEST(CArray, AppendingGrowsToTwiceCountPlusOne) {
  CArray<std::int64_t, 32> array;
  const struct {
    int capacity;
    bool isInline;
  } after[] = {{1, true}, {3, true}, {3, true}, {7, false}, {7, false}};
  for (int i = 0; i < 5; ++i) {
    array.add(std::int64_t(100 + i));
    EXPECT_EQ(array.getCapacity(), after[i].capacity) << i;
    EXPECT_EQ(array.isInline(), after[i].isInline) << i;
  }
  for (int i = 0; i < 5; ++i) EXPECT_EQ(array[i], 100 + i);

  CArray<int, 32> ints;
  std::vector<int> capacities;
  // 63 adds give capacities 1, 3, 7, ..., 63; a capacity is recorded only when it differs from the
  // last one, so each growth appears once.
  for (int i = 0; i < 63; ++i) {
    ints.add(i);
    if (capacities.empty() || capacities.back() != ints.getCapacity())
      capacities.push_back(ints.getCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{1, 3, 7, 15, 31, 63}));
}

// Every case uses a fresh array, so the capacity depends only on the requested count, e.g. 10 gets
// 11 and 100 gets 139; the sized constructor must agree with setItemCount.
TEST(CArray, ResizingGrowsInHalfSteps) {
  const struct {
    int count;
    int capacity;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 7}, {8, 11}, {10, 11}, {12, 17}, {20, 26},
               {30, 40}, {50, 61}, {80, 92}, {100, 139}};
  for (const auto& c : cases) {
    CArray<int, 32> array;
    array.setItemCount(c.count);
    EXPECT_EQ(array.getItemCount(), c.count);
    EXPECT_EQ(array.getCapacity(), c.capacity) << c.count;
    const CArray<int, 32> sized(c.count);
    EXPECT_EQ(sized.getCapacity(), c.capacity) << c.count;
  }
}

// A later, smaller count only lowers the item count; the 11 slots taken for 10 items stay
// allocated.
TEST(CArray, ShrinkingKeepsCapacity) {
  CArray<int, 32> array;
  array.setItemCount(10);
  array.setItemCount(3);
  EXPECT_EQ(array.getItemCount(), 3);
  EXPECT_EQ(array.getCapacity(), 11);
}

// Five adds leave capacity 7, yet the copy holds exactly 5 slots; copying an empty array allocates
// nothing and stays inline.
TEST(CArray, CopyTakesExactlyTheCount) {
  CArray<int, 32> source;
  for (int i = 0; i < 5; ++i) source.add(i);
  const CArray<int, 32> copy(source);
  EXPECT_EQ(copy.getCapacity(), 5);
  EXPECT_EQ(copy.getItemCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(copy[i], i);

  const CArray<int, 32> empty;
  const CArray<int, 32> emptyCopy(empty);
  EXPECT_EQ(emptyCopy.getCapacity(), 0);
  EXPECT_TRUE(emptyCopy.isInline());
}

// The target starts with one item and capacity 1; taking ten items gives 11, the value
// setItemCount(10) gives on a fresh array, not the exact count a copy takes.
TEST(CArray, AssignmentGrowsInHalfSteps) {
  CArray<int, 32> source;
  for (int i = 0; i < 10; ++i) source.add(i);
  CArray<int, 32> target;
  target.add(-1);
  target = source;
  EXPECT_EQ(target.getCapacity(), 11);
  ASSERT_EQ(target.getItemCount(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(target[i], i);
}

// Assigning an array to itself through a reference must leave the six items intact.
TEST(CArray, SelfAssignmentKeepsContent) {
  CArray<int, 32> array;
  for (int i = 0; i < 6; ++i) array.add(i);
  const CArray<int, 32>& alias = array;
  array = alias;
  ASSERT_EQ(array.getItemCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(array[i], i);
}

// A copy has exactly its source's count as capacity: inline while that many slots fit.
template <class T>
bool copyOfCountIsInline(int count) {
  CArray<T, 32> source;
  source.setItemCount(count);
  // The source is sized by setItemCount, so only the copy's exact capacity decides whether it is
  // inline.
  return CArray<T, 32>(source).isInline();
}

// Each row gives the largest count whose copy still fits inline for that slot size, and one more
// slot must leave inline storage. The 24- and 56-byte rows show that the count is not simply 32
// divided by the slot size.
TEST(CArray, InlineSlotCountFollowsSlotSize) {
  const struct {
    int slotSize;
    int inlineSlots;
    bool (*copyIsInline)(int);
  } cases[] = {
      {1, 32, copyOfCountIsInline<CBytes<1>>},   {4, 8, copyOfCountIsInline<int>},
      {8, 4, copyOfCountIsInline<void*>},        {16, 2, copyOfCountIsInline<CBytes<16>>},
      {24, 2, copyOfCountIsInline<CBytes<24>>},  {56, 1, copyOfCountIsInline<CBytes<56>>},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.copyIsInline(c.inlineSlots)) << c.slotSize;
    EXPECT_FALSE(c.copyIsInline(c.inlineSlots + 1)) << c.slotSize;
  }
}

// Erasing the last index removes only that item; erasing index 0 shifts 11 and 12 down one slot.
TEST(CArray, EraseShiftsFollowingItemsDown) {
  CArray<int, 32> array;
  for (int v : {10, 11, 12}) array.add(v);
  array.erase(2);
  EXPECT_EQ(array.getItemCount(), 2);
  EXPECT_EQ(array[1], 11);
  array.add(12);
  array.erase(0);
  ASSERT_EQ(array.getItemCount(), 2);
  EXPECT_EQ(array[0], 11);
  EXPECT_EQ(array[1], 12);
}

// insert returns a reference to the new slot for the caller to fill, and an index equal to the
// count appends. Two adds leave capacity 3, the first insert fills it and the second grows to 2 *
// 3 + 1 = 7.
TEST(CArray, InsertMovesItemsUp) {
  CArray<int, 32> array;
  for (int v : {1, 3}) array.add(v);
  array.insert(1) = 2;
  array.insert(0) = 0;
  array.insert(array.getItemCount()) = 4;
  ASSERT_EQ(array.getItemCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(array[i], i);
  EXPECT_EQ(array.getCapacity(), 7);
}

// find gives the index of the first equal item or -1, also on an empty array. remove drops only
// the first match and ignores absent values. addUnique returns the matching item when there is one
// and appends otherwise.
TEST(CArray, FindRemoveAndAddUniqueUseFirstMatch) {
  CArray<int, 32> array;
  EXPECT_EQ(array.find(1), -1);
  for (int v : {5, 7, 5, 9}) array.add(v);
  EXPECT_EQ(array.find(5), 0);
  EXPECT_EQ(array.find(9), 3);
  array.remove(5);
  ASSERT_EQ(array.getItemCount(), 3);
  EXPECT_EQ(array[0], 7);
  EXPECT_EQ(array[1], 5);
  array.remove(42);
  EXPECT_EQ(array.getItemCount(), 3);
  int& found = array.addUnique(9);
  EXPECT_EQ(&found, &array[2]);
  EXPECT_EQ(array.getItemCount(), 3);
  array.addUnique(11);
  EXPECT_EQ(array.getItemCount(), 4);
  EXPECT_EQ(array[3], 11);
}

// Pointer items accept cptr and CPtrKeeper holders through their conversion to the raw pointer,
// and find compares addresses, so another int with the same value is not found.
TEST(CArray, PointersCompareByAddressAndConvertFromHolders) {
  int a = 0, b = 0;
  CArray<int*, 32> array;
  array.add(cptr<int*>(&a));
  CPtrKeeper<int*> keeper(new int(3));
  array.add(keeper);
  EXPECT_EQ(array[1], keeper.get());  // the keeper still owns it
  EXPECT_EQ(array.find(cptr<int*>(&a)), 0);
  EXPECT_EQ(array.find(&b), -1);
}

// Twenty adds leave 31 slots. After clear the count is zero but that block stays, so the next add
// lands at the same address with the same capacity.
TEST(CArray, ClearKeepsStorageForReuse) {
  CArray<int, 32> array;
  for (int i = 0; i < 20; ++i) array.add(i);
  const int* data = &array[0];
  const int capacity = array.getCapacity();
  array.clear();
  EXPECT_EQ(array.getItemCount(), 0);
  array.add(7);
  EXPECT_EQ(&array[0], data);
  EXPECT_EQ(array.getCapacity(), capacity);
}

// Each add passes a reference into the array's own storage at the moment it grows, so the value
// has to be read before the old slots are left; three int64 items fill the inline capacity of 3.
TEST(CArray, AddingOwnItemWhileGrowingCopiesItFirst) {
  CArray<std::int64_t, 32> array;
  for (int i = 0; i < 3; ++i) array.add(std::int64_t(1000 + i));
  ASSERT_EQ(array.getCapacity(), 3);
  array.add(array[1]);  // the inline slots are left behind by this growth
  EXPECT_EQ(array[3], 1001);
  // Three more adds bring the count to 7, filling capacity 7, so the next add grows to 15 while
  // its argument still points into the old block.
  for (int i = 0; i < 3; ++i) array.add(array[0]);
  array.add(array[6]);  // the pool block moves with this one
  EXPECT_EQ(array[7], 1000);
}

// Pairs are found by comparing both members; a pair that differs only in the second does not
// match.
TEST(CArray, PairItems) {
  CArray<CPair<int, int>, 32> array;
  array.add(CPair<int, int>{1, 2});
  array.add(CPair<int, int>{3, 4});
  EXPECT_EQ(array.find(CPair<int, int>{3, 4}), 1);
  EXPECT_EQ(array.find(CPair<int, int>{3, 5}), -1);
}

// A full array whose next growth needs a large block, which comes from the system heap.
void fillUntilTheNextGrowthIsLarge(CArray<int, 32>& items) {
  // Each add appends i, which equals the count before the add, so the items read 0, 1, 2, ....
  // Capacities run 1, 3, 7, ..., 1023, and the loop stops at 1023 items in 1023 slots, where the
  // next growth would ask for 2047.
  for (int i = 0; items.getCapacity() < 1000 || items.getItemCount() < items.getCapacity(); ++i) items.add(i);
}

// ASSERT returns from this helper at the first mismatch, so one bad slot gives one failure rather
// than one per following item.
void expectCounting(const CArray<int, 32>& items, int count) {
  ASSERT_EQ(items.getItemCount(), count);
  for (int i = 0; i < count; ++i) ASSERT_EQ(items[i], i) << i;
}

// Each growing call runs while the system heap refuses. The reference it returns must point
// outside the array, the storage must not move, and the items 0 to count-1 must remain.
TEST(CArray, RefusedGrowthAddsNothingAndKeepsTheItems) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  CArray<int, 32> items;
  fillUntilTheNextGrowthIsLarge(items);
  const int count = items.getItemCount();
  // Address of the first slot before any refused growth; each case compares against it to show
  // that the storage stayed in place.
  const int* const slots = &items[0];
  struct Case {
    const char* what;
    int* (*grow)(CArray<int, 32>&);
  } const cases[] = {
      {"add()", [](CArray<int, 32>& a) { return &a.add(); }},
      {"add(value)", [](CArray<int, 32>& a) { return &a.add(-1); }},
      {"add(own item)", [](CArray<int, 32>& a) { return &a.add(a[3]); }},
      {"insert", [](CArray<int, 32>& a) { return &a.insert(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int* result;
    {
      // The refusal lasts only for this scope, so the returned reference is written after the heap
      // is back.
      test::CSystemHeapFailure refuse;
      result = c.grow(items);
    }
    *result = 77;  // the spare takes the write
    EXPECT_TRUE(result < slots || result >= slots + items.getCapacity()) << "the result is no slot of the array";
    EXPECT_EQ(&items[0], slots);
    expectCounting(items, count);
  }
  {
    test::CSystemHeapFailure refuse;
    // setItemCount reports the refused growth by returning false, and the count stays as it was.
    EXPECT_FALSE(items.setItemCount(count + 1));
  }
  expectCounting(items, count);
  {
    test::CSystemHeapFailure refuse;
    const CArray<int, 32> copy(items);
    EXPECT_EQ(copy.getItemCount(), 0) << "a copy the heap refuses is empty";
  }
  CArray<int, 32> assigned;
  assigned.add(5);
  {
    test::CSystemHeapFailure refuse;
    // The target starts with one item, so a refused assignment can be told apart from one that
    // cleared it.
    assigned = items;
  }
  ASSERT_EQ(assigned.getItemCount(), 1) << "an assignment the heap refuses keeps the old items";
  EXPECT_EQ(assigned[0], 5);
  items.add(count);  // with the heap back, growth works again
  expectCounting(items, count + 1);
}

}  // namespace
}  // namespace qen
