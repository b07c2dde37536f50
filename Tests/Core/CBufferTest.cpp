/*
 * Tests for the buffer templates: inline storage whose item count comes from a byte size, exact
 * growth with increaseCapacity, growth by half plus one with updateCapacity, moves and copies, and
 * the pyramidal, incremental and free-list variants. A counting allocator passed as the third
 * template argument makes the heap refuse on demand and counts live blocks. With it the tests
 * check that a refused allocation leaves the items and the capacity as they were, and that no
 * block is lost. Its switches are static and shared by every test, so each test that sets fail or
 * pretend resets it before it checks anything.
 */
#include "Core/CBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace qen {
namespace {

// Sized so that a 32-byte inline area holds two of these records.
struct Rec24 {
  char bytes[24];
};
// Larger than the whole 32-byte inline area.
struct Rec56 {
  char bytes[56];
};

TEST(CBuffer, InlineCounts) {
  // The inline count is the byte size divided by the item size. With 8-byte pointers, 32 / 8 = 4.
  // The last two cases show it never drops below one: 32 bytes cannot hold a 56-byte record, yet
  // the count is 1.
  EXPECT_EQ((CBuffer<unsigned char, 48>::InlineCount), 48);
  EXPECT_EQ((CBuffer<void*, 32>::InlineCount), 4);
  EXPECT_EQ((CBuffer<Rec24, 32>::InlineCount), 2);
  EXPECT_EQ((CBuffer<Rec56, 32>::InlineCount), 1);
  EXPECT_EQ((CBuffer<double, 64>::InlineCount), 8);
}

TEST(CBuffer, AllocinitUsesInlineStorageWhileItFits) {
  // A CByteBuffer holds 48 bytes inline. One byte more goes to the heap with exactly the size
  // asked for.
  CByteBuffer a, b;
  a.allocinit(48);
  EXPECT_TRUE(a.isInline());
  b.allocinit(49);
  EXPECT_FALSE(b.isInline());
  EXPECT_EQ(b.getCapacity(), 49);
}

TEST(CBuffer, IncreaseCapacityLeavesInlineStorageWithItsItems) {
  CByteBuffer buffer;
  buffer.allocinit(10);
  for (int i = 0; i < 10; ++i) buffer[i] = static_cast<unsigned char>(i + 1);
  // Growing out of inline storage copies the ten items into the new heap block.
  ASSERT_TRUE(buffer.increaseCapacity(49));
  EXPECT_FALSE(buffer.isInline());
  EXPECT_EQ(buffer.getCapacity(), 49);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], i + 1);
}

TEST(CBuffer, IncreaseCapacityIsExactAndNeverReturnsInline) {
  CByteBuffer buffer;
  buffer.allocinit(100);
  buffer[0] = 7;
  buffer[1] = 8;
  unsigned char* before = buffer.getData();
  // Going from 100 down to 2 still takes a fresh heap block, although 2 bytes would fit inline.
  ASSERT_TRUE(buffer.increaseCapacity(2));
  EXPECT_FALSE(buffer.isInline());
  EXPECT_NE(buffer.getData(), before) << "the heap block moves";
  EXPECT_EQ(buffer.getCapacity(), 2);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[1], 8);
}

TEST(CBuffer, UpdateCapacityGrowsByHalfPlusOne) {
  CBuffer<int, 4> buffer;  // one inline item
  // Each step adds half the current capacity plus one until the request is met. From 4 that gives
  // 4 + 2 + 1 = 7, which is at least 5.
  ASSERT_TRUE(buffer.updateCapacity(5));
  EXPECT_EQ(buffer.getCapacity(), 7);  // 0 -> 1 -> 2 -> 4 -> 7
  // A request within the current capacity changes nothing. Asking for 8 then takes one step: 7 + 3
  // + 1 = 11.
  ASSERT_TRUE(buffer.updateCapacity(7));
  EXPECT_EQ(buffer.getCapacity(), 7);
  ASSERT_TRUE(buffer.updateCapacity(8));
  EXPECT_EQ(buffer.getCapacity(), 11);
}

// Hands out blocks of the framework's allocator until told to fail; counts live blocks and
// remembers the last size asked for. With pretend set it hands out one shared dummy address
// that is never written, so capacities near the largest int can be reached.
struct CTestAllocator {
  // Static, so one switch serves every buffer and test in the process.
  static inline bool fail = false;
  static inline bool pretend = false;
  static inline int live = 0;
  // Records the byte count of the last allocmem or reallocmem call, even when that call is
  // refused.
  static inline std::uint64_t lastRequest = 0;
  static inline unsigned char dummy[16];
  static void* allocmem(std::uint64_t n) noexcept {
    lastRequest = n;
    if (fail) return nullptr;
    if (pretend) return dummy;
    // Only real blocks are counted, so blocks under pretend never show in live.
    ++live;
    return CQenMemAllocator::allocmem(n);
  }
  static void freemem(void* p) noexcept {
    // The dummy address never reaches the real allocator.
    if (p == dummy) return;
    if (p) --live;
    CQenMemAllocator::freemem(p);
  }
  static void* reallocmem(void* p, std::uint64_t n) noexcept {
    lastRequest = n;
    if (fail) return nullptr;
    // A reallocation swaps one block for another, so live stays the same.
    return pretend ? dummy : CQenMemAllocator::reallocmem(p, n);
  }
};

using CTestBuffer = CBuffer<unsigned char, 48, CTestAllocator>;

// A buffer of initial bytes counting 1, 2, 3, ...
void fillCounting(CTestBuffer& buffer, int initial) {
  // An ASSERT inside a helper returns from the helper only. The calling test goes on.
  ASSERT_TRUE(buffer.allocinit(initial));
  for (int i = 0; i < initial; ++i) buffer[i] = static_cast<unsigned char>(i + 1);
}

TEST(CBuffer, FailedGrowthKeepsTheItemsAndLeaksNothing) {
  struct Case {
    const char* from;
    int initial;
  } cases[] = {{"inline", 10}, {"heap", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    // Reset per case, so the final check at the end of the scope sees only this buffer's blocks.
    CTestAllocator::live = 0;
    {
      CTestBuffer buffer;
      fillCounting(buffer, c.initial);
      const unsigned char* before = buffer.getData();
      const int liveBefore = CTestAllocator::live;
      CTestAllocator::fail = true;
      // 1000 bytes is more than both the inline area and the current block, so both calls must
      // reach the refusing allocator.
      EXPECT_FALSE(buffer.increaseCapacity(1000));
      EXPECT_FALSE(buffer.updateCapacity(1000));
      CTestAllocator::fail = false;
      EXPECT_EQ(buffer.getData(), before) << "the storage stays";
      EXPECT_EQ(buffer.getCapacity(), c.initial);
      for (int i = 0; i < c.initial; ++i) ASSERT_EQ(buffer[i], i + 1) << i;
      // A refused growth must not leave a half-made block behind.
      EXPECT_EQ(CTestAllocator::live, liveBefore);
      ASSERT_TRUE(buffer.increaseCapacity(160));  // a later growth works and keeps the items
      EXPECT_EQ(buffer.getCapacity(), 160);
      for (int i = 0; i < c.initial; ++i) ASSERT_EQ(buffer[i], i + 1) << i;
    }
    // When the buffer is destroyed its block is freed, bringing the count back to zero.
    EXPECT_EQ(CTestAllocator::live, 0);
  }
}

TEST(CBuffer, ShrinkingNeverFails) {
  CTestBuffer buffer;
  fillCounting(buffer, 100);
  CTestAllocator::fail = true;
  EXPECT_TRUE(buffer.increaseCapacity(2)) << "the old block is kept, larger than needed";
  CTestAllocator::fail = false;
  // The reported capacity is the size asked for, not the size of the block that was kept.
  EXPECT_EQ(buffer.getCapacity(), 2);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(buffer[1], 2);
}

TEST(CBuffer, RefusedFirstStorageLeavesNoCapacity) {
  CTestBuffer buffer;
  CTestAllocator::fail = true;
  // 500 bytes is over the 48 inline bytes, so only the heap could serve it.
  EXPECT_FALSE(buffer.allocinit(500));
  CTestAllocator::fail = false;
  EXPECT_EQ(buffer.getData(), nullptr);
  EXPECT_EQ(buffer.getCapacity(), 0) << "no size without storage behind it";
  EXPECT_TRUE(buffer.allocinit(48)) << "the inline storage needs no heap";
}

TEST(CBuffer, FailedCopyKeepsTheOldContent) {
  CTestBuffer source, target;
  fillCounting(source, 500);
  fillCounting(target, 3);
  CTestAllocator::fail = true;
  // The 500-byte source needs the heap, so the copy fails and the target keeps its three items.
  EXPECT_FALSE(target.copy(source));
  EXPECT_TRUE(target.copy(target)) << "a copy of itself changes nothing";
  CTestAllocator::fail = false;
  ASSERT_EQ(target.getCapacity(), 3);
  EXPECT_EQ(target[2], 3);
  CTestBuffer empty;
  // allocinit(0) makes a buffer with zero capacity.
  empty.allocinit(0);
  EXPECT_TRUE(target.copy(empty));  // a copy of an empty buffer needs no heap
  // After the copy the target has zero capacity but still a non-null data pointer.
  EXPECT_NE(target.getData(), nullptr);
  EXPECT_EQ(target.getCapacity(), 0);
}

// pretend lets increaseCapacity reach capacities near the int limit without memory. fail then
// stops updateCapacity after it has recorded the byte count it asked for. In the last case one
// growth step would give 1500000000 + 750000000 + 1, which is above INT32_MAX, so the request is
// capped at exactly 1500000001.
TEST(CBuffer, UpdateCapacityNearTheLargestIntAsksForExactlyThat) {
  struct Case {
    int capacity;
    int request;
  } cases[] = {{0, INT32_MAX}, {1000, INT32_MAX - 7}, {1500000000, 1500000001}};
  for (const Case& c : cases) {
    CTestBuffer buffer;
    buffer.allocinit(0);
    CTestAllocator::pretend = true;
    ASSERT_TRUE(buffer.increaseCapacity(c.capacity));
    CTestAllocator::pretend = false;
    CTestAllocator::fail = true;  // only the size asked for matters here
    EXPECT_FALSE(buffer.updateCapacity(c.request));
    CTestAllocator::fail = false;
    EXPECT_EQ(CTestAllocator::lastRequest, std::uint64_t(c.request)) << c.capacity << " -> " << c.request;
    // The refused request leaves the capacity set by the earlier pretend growth.
    EXPECT_EQ(buffer.getCapacity(), c.capacity);
  }
}

TEST(CBuffer, FixedBufferKeepsItsBlockWhenTheHeapRefuses) {
  // The fixed buffer is checked in the same way: a refused allocate keeps the old block and its
  // contents.
  CFixedBuffer<int, CTestAllocator> buffer;
  ASSERT_TRUE(buffer.allocate(4));
  buffer[3] = 42;
  int* const before = buffer.getData();
  CTestAllocator::fail = true;
  EXPECT_FALSE(buffer.allocate(1000));
  CTestAllocator::fail = false;
  EXPECT_EQ(buffer.getData(), before);
  EXPECT_EQ(buffer[3], 42);
}

TEST(CBuffer, MoveFromCopiesInlineAndTakesHeapBlocks) {
  CByteBuffer small, large, target;
  small.allocinit(3);
  small[0] = 1, small[1] = 2, small[2] = 3;
  // An inline source is copied into the target's own inline area. The source is left with no data
  // and zero capacity.
  target.moveFrom(small);
  EXPECT_TRUE(target.isInline());
  EXPECT_EQ(target.getCapacity(), 3);
  EXPECT_EQ(target[2], 3);
  EXPECT_EQ(small.getData(), nullptr);
  EXPECT_EQ(small.getCapacity(), 0);

  large.allocinit(1000);
  unsigned char* block = large.getData();
  // A heap source hands over its block pointer unchanged, with no copy.
  target.moveFrom(large);
  EXPECT_EQ(target.getData(), block);
  EXPECT_EQ(target.getCapacity(), 1000);
  EXPECT_EQ(large.getData(), nullptr);
}

TEST(CBuffer, CopyTakesTheOthersCapacity) {
  // 24 bytes hold 12 unsigned shorts inline. Copying 20 items therefore needs the heap, and the
  // target takes exactly 20.
  CBuffer<unsigned short, 24> a, b;
  a.allocinit(20);
  for (int i = 0; i < 20; ++i) a[i] = static_cast<unsigned short>(i * 1000);
  ASSERT_TRUE(b.copy(a));
  EXPECT_EQ(b.getCapacity(), 20);
  EXPECT_FALSE(b.isInline());
  EXPECT_EQ(b[19], 19000);
}

TEST(CBuffer, BitOccupancy) {
  struct Case {
    std::uint32_t value;
    int bits;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {255, 8}, {256, 9}, {65535, 16}, {1u << 24, 25}, {0xFFFFFFFFu, 32}};
  // The result is the number of bits needed to write the value. Zero counts as one bit. For
  // example 256 = 2^8 needs 9 bits.
  for (const auto& c : cases) EXPECT_EQ(getBitOccupancy(c.value), c.bits) << c.value;
}

TEST(CPyramidalBuffer, BlocksDoubleAndItemsAreLocated) {
  // Each grow adds a block twice the size of the one before: 1, 2, 4, 8, which gives the running
  // totals listed.
  CPyramidalBuffer<int> buffer;
  const int expected[] = {1, 3, 7, 15};
  for (int capacity : expected) {
    ASSERT_TRUE(buffer.grow());
    EXPECT_EQ(buffer.getCapacity(), capacity);
  }
  int block, position;
  // Index i lies in the block whose number is floor(log2(i + 1)), at position i + 1 − 2^block. For
  // index 3 that is 4 = 2^2, so block 2, position 0.
  CPyramidalBuffer<int>::locate(0, block, position);
  EXPECT_EQ(block, 0);
  CPyramidalBuffer<int>::locate(2, block, position);
  EXPECT_EQ(block, 1);
  EXPECT_EQ(position, 1);
  CPyramidalBuffer<int>::locate(3, block, position);
  EXPECT_EQ(block, 2);
  EXPECT_EQ(position, 0);
  for (int i = 0; i < 15; ++i) buffer[i] = i;
  for (int i = 0; i < 15; ++i) EXPECT_EQ(buffer[i], i);
}

TEST(CIncrementalBuffer, GrowsBlockByBlock) {
  CIncrementalBuffer<int, 4, 16> buffer;
  // Blocks hold 16 items, so 17 items need two of them.
  ASSERT_TRUE(buffer.resize(17));
  EXPECT_EQ(buffer.getBlockCount(), 2);
  EXPECT_EQ(buffer.getCapacity(), 32);
  buffer[16] = 42;
  EXPECT_EQ(buffer[16], 42);
  // 257 items would need 17 blocks of 16 and are refused.
  EXPECT_FALSE(buffer.resize(257)) << "beyond the block table";
  // Shrinking drops the blocks that are no longer needed.
  ASSERT_TRUE(buffer.resize(3));
  EXPECT_EQ(buffer.getBlockCount(), 1);
}

// The list threads free items through this field, named by the member pointer in the template
// arguments.
struct FreeItem {
  FreeItem* next;
  int payload;
};

TEST(CFreeItemList, TakesHighestIndexOfTheNewBlockFirst) {
  CFreeItemList<FreeItem, &FreeItem::next> list;
  // The first take sets up the storage and hands out slot 0. Later takes run down from the highest
  // slot, and a given item is the next one taken.
  FreeItem* first = list.take();
  EXPECT_EQ(first, &list.getStorage()[0]);
  FreeItem* second = list.take();
  EXPECT_EQ(second, &list.getStorage()[2]);
  EXPECT_EQ(list.take(), &list.getStorage()[1]);
  list.give(first);
  EXPECT_EQ(list.take(), first);
}

}  // namespace
}  // namespace qen
