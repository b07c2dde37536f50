#include "Core/CBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace qen {
namespace {

struct Rec24 {
  char bytes[24];
};
struct Rec56 {
  char bytes[56];
};

TEST(CBuffer, InlineCounts) {
  EXPECT_EQ((CBuffer<unsigned char, 48>::InlineCount), 48);
  EXPECT_EQ((CBuffer<void*, 32>::InlineCount), 4);
  EXPECT_EQ((CBuffer<Rec24, 32>::InlineCount), 2);
  EXPECT_EQ((CBuffer<Rec56, 32>::InlineCount), 1);
  EXPECT_EQ((CBuffer<double, 64>::InlineCount), 8);
}

TEST(CBuffer, AllocinitUsesInlineStorageWhileItFits) {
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
  buffer.increaseCapacity(49);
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
  buffer.increaseCapacity(2);
  EXPECT_FALSE(buffer.isInline());
  EXPECT_NE(buffer.getData(), before) << "the heap block moves";
  EXPECT_EQ(buffer.getCapacity(), 2);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[1], 8);
}

TEST(CBuffer, UpdateCapacityGrowsByHalfPlusOne) {
  CBuffer<int, 4> buffer;  // one inline item
  buffer.updateCapacity(5);
  EXPECT_EQ(buffer.getCapacity(), 7);  // 0 -> 1 -> 2 -> 4 -> 7
  buffer.updateCapacity(7);
  EXPECT_EQ(buffer.getCapacity(), 7);
  buffer.updateCapacity(8);
  EXPECT_EQ(buffer.getCapacity(), 11);
}

// Hands out blocks of the framework's allocator until told to fail; counts live blocks and
// remembers the last size asked for.
struct CTestAllocator {
  static inline bool fail = false;
  static inline int live = 0;
  static inline std::uint64_t lastRequest = 0;
  static void* allocmem(std::uint64_t n) noexcept {
    lastRequest = n;
    if (fail) return nullptr;
    ++live;
    return CQenMemAllocator::allocmem(n);
  }
  static void freemem(void* p) noexcept {
    if (p) --live;
    CQenMemAllocator::freemem(p);
  }
  static void* reallocmem(void* p, std::uint64_t n) noexcept {
    lastRequest = n;
    return fail ? nullptr : CQenMemAllocator::reallocmem(p, n);
  }
};

TEST(CBuffer, FailedGrowthEndsWithNoStorageAndLeaksNothing) {
  struct Case {
    const char* from;
    int initial;
  } cases[] = {{"inline", 10}, {"heap", 100}};
  for (const Case& c : cases) {
    CTestAllocator::live = 0;
    {
      CBuffer<unsigned char, 48, CTestAllocator> buffer;
      buffer.allocinit(c.initial);
      std::memset(buffer.getData(), 1, std::size_t(c.initial));
      CTestAllocator::fail = true;
      buffer.increaseCapacity(1000);
      CTestAllocator::fail = false;
      EXPECT_EQ(buffer.getData(), nullptr) << c.from << ": the failure shows as null data";
      EXPECT_EQ(CTestAllocator::live, 0) << c.from << ": the old block is released";
      buffer.increaseCapacity(60);  // a later growth starts afresh
      ASSERT_NE(buffer.getData(), nullptr) << c.from;
      EXPECT_EQ(buffer.getCapacity(), 60) << c.from;
    }
    EXPECT_EQ(CTestAllocator::live, 0) << c.from;
  }
}

TEST(CBuffer, FailedCopyEndsWithNoStorage) {
  CBuffer<unsigned char, 48, CTestAllocator> source, target;
  source.allocinit(500);
  std::memset(source.getData(), 1, 500);
  CTestAllocator::fail = true;
  target.copy(source);
  CTestAllocator::fail = false;
  EXPECT_EQ(target.getData(), nullptr);
  source.freeData();
  source.allocinit(0);
  target.copy(source);  // a copy of an empty buffer works again
  EXPECT_NE(target.getData(), nullptr);
  EXPECT_EQ(target.getCapacity(), 0);
}

TEST(CBuffer, UpdateCapacityNearTheLargestIntAsksForExactlyThat) {
  struct Case {
    int capacity;
    int request;
  } cases[] = {{0, INT32_MAX}, {1000, INT32_MAX - 7}, {1500000000, 1500000001}};
  for (const Case& c : cases) {
    CBuffer<unsigned char, 48, CTestAllocator> buffer;
    buffer.allocinit(0);
    CTestAllocator::fail = true;  // only the size asked for matters here
    buffer.increaseCapacity(c.capacity);
    buffer.updateCapacity(c.request);
    CTestAllocator::fail = false;
    EXPECT_EQ(CTestAllocator::lastRequest, std::uint64_t(c.request)) << c.capacity << " -> " << c.request;
    EXPECT_EQ(buffer.getCapacity(), c.request);
  }
}

TEST(CBuffer, MoveFromCopiesInlineAndTakesHeapBlocks) {
  CByteBuffer small, large, target;
  small.allocinit(3);
  small[0] = 1, small[1] = 2, small[2] = 3;
  target.moveFrom(small);
  EXPECT_TRUE(target.isInline());
  EXPECT_EQ(target.getCapacity(), 3);
  EXPECT_EQ(target[2], 3);
  EXPECT_EQ(small.getData(), nullptr);
  EXPECT_EQ(small.getCapacity(), 0);

  large.allocinit(1000);
  unsigned char* block = large.getData();
  target.moveFrom(large);
  EXPECT_EQ(target.getData(), block);
  EXPECT_EQ(target.getCapacity(), 1000);
  EXPECT_EQ(large.getData(), nullptr);
}

TEST(CBuffer, CopyTakesTheOthersCapacity) {
  CBuffer<unsigned short, 24> a, b;
  a.allocinit(20);
  for (int i = 0; i < 20; ++i) a[i] = static_cast<unsigned short>(i * 1000);
  b.copy(a);
  EXPECT_EQ(b.getCapacity(), 20);
  EXPECT_FALSE(b.isInline());
  EXPECT_EQ(b[19], 19000);
}

TEST(CBuffer, BitOccupancy) {
  struct Case {
    std::uint32_t value;
    int bits;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {255, 8}, {256, 9}, {65535, 16}, {1u << 24, 25}, {0xFFFFFFFFu, 32}};
  for (const auto& c : cases) EXPECT_EQ(getBitOccupancy(c.value), c.bits) << c.value;
}

TEST(CPyramidalBuffer, BlocksDoubleAndItemsAreLocated) {
  CPyramidalBuffer<int> buffer;
  const int expected[] = {1, 3, 7, 15};
  for (int capacity : expected) {
    ASSERT_TRUE(buffer.grow());
    EXPECT_EQ(buffer.getCapacity(), capacity);
  }
  int block, position;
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
  ASSERT_TRUE(buffer.resize(17));
  EXPECT_EQ(buffer.getBlockCount(), 2);
  EXPECT_EQ(buffer.getCapacity(), 32);
  buffer[16] = 42;
  EXPECT_EQ(buffer[16], 42);
  EXPECT_FALSE(buffer.resize(257)) << "beyond the block table";
  ASSERT_TRUE(buffer.resize(3));
  EXPECT_EQ(buffer.getBlockCount(), 1);
}

struct FreeItem {
  FreeItem* next;
  int payload;
};

TEST(CFreeItemList, TakesHighestIndexOfTheNewBlockFirst) {
  CFreeItemList<FreeItem, &FreeItem::next> list;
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
