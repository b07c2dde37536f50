/*
 * Tests the pool of DSP blocks, whose allocations are sorted into 512-byte size classes plus an
 * overflow class above 32768 bytes. Each block's data is preceded by a header holding its raw
 * allocation, its owning manager, its class, its capacity and a reference count; the static
 * release() goes through that header, so a block always returns to the free list of the manager
 * that made it. Free lists are last-in first-out, reserve() and reserveCovering() make blocks
 * ahead of time, and CAllocationCounter counts the trips to the pool allocator to show which
 * blocks come back without one. CDSPBlockRef holds one reference and releases it when destroyed.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioBlock.h"
#include "Audio/CDSPBlockManager.h"
#include "Audio/CDSPBlockRef.h"

using qen::CAudioBlock;
using qen::CDSPBlockManager;
using qen::CDSPBlockRef;
using qen::dspblk;
using qen::test::CAllocationCounter;

namespace {

template <class T>
T readAt(dspblk block, int offset) {
  // memcpy reads a header field at a negative offset without assuming its alignment or type.
  T value;
  std::memcpy(&value, reinterpret_cast<const unsigned char*>(block) + offset, sizeof value);
  return value;
}

struct CSizeCase {
  int bytes;
  int sizeClass;
  int capacity;
};

// Each case pairs a request size with the size class and capacity it is expected to get.
class CDSPBlockManagerSizes : public testing::TestWithParam<CSizeCase> {};

}  // namespace

TEST_P(CDSPBlockManagerSizes, GivesTheClassAndCapacityOfARequest) {
  const CSizeCase c = GetParam();
  CDSPBlockManager manager;
  const dspblk block = manager.alloc(c.bytes);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(CDSPBlockManager::getSizeClass(block), c.sizeClass);
  EXPECT_EQ(CDSPBlockManager::getCapacity(block), c.capacity);
  EXPECT_EQ(CDSPBlockManager::getRefCount(block), 1);
  // The whole capacity is writable.
  std::memset(block, 0x5a, std::size_t(c.capacity));
  CDSPBlockManager::release(block);
  // Once its single reference is released, the block becomes the head of its class's free list.
  EXPECT_EQ(manager.peekFree(c.sizeClass), block);
}

INSTANTIATE_TEST_SUITE_P(Requests, CDSPBlockManagerSizes,
                         testing::Values(CSizeCase{1, 0, 512}, CSizeCase{512, 0, 512},
                                         CSizeCase{513, 1, 1024}, CSizeCase{1800, 3, 2048},
                                         CSizeCase{32768, 63, 32768}, CSizeCase{32769, 64, 32769},
                                         // Below one byte: served as one byte, never a class
                                         // before the first list.
                                         CSizeCase{0, 0, 512}, CSizeCase{-7, 0, 512}));

TEST(CDSPBlockManager, WritesTheHeaderBeforeAlignedData) {
  CDSPBlockManager manager;
  for (int bytes : {8, 4096, 40000}) {
    const dspblk block = manager.alloc(bytes);
    ASSERT_NE(block, nullptr);
    const auto data = reinterpret_cast<std::uintptr_t>(block);
    EXPECT_EQ(data % 16, 0u);
    // Header layout below the data: reference count at -8, capacity at -12, class at -16, manager
    // at -24 and raw allocation pointer at -32.
    EXPECT_EQ(readAt<std::int32_t>(block, -8), 1) << "reference count";
    EXPECT_EQ(readAt<std::int32_t>(block, -12), CDSPBlockManager::getCapacity(block)) << "capacity";
    EXPECT_EQ(readAt<std::int32_t>(block, -16), CDSPBlockManager::getSizeClass(block)) << "class";
    EXPECT_EQ(readAt<CDSPBlockManager*>(block, -24), &manager);
    const auto raw = reinterpret_cast<std::uintptr_t>(readAt<void*>(block, -32));
    // Data is the raw pointer rounded down to 16 plus 48, so it lands at least 33 bytes past the
    // raw pointer, leaving room for the 32-byte header. For example, raw 0x1008 gives data 0x1030.
    EXPECT_EQ(data, (raw & ~std::uintptr_t(15)) + 48);
    CDSPBlockManager::release(block);
  }
}

TEST(CDSPBlockManager, HandsOutTheBlockReleasedLastFirst) {
  CDSPBlockManager manager;
  const dspblk first = manager.alloc(1800);
  const dspblk second = manager.alloc(1700);
  CDSPBlockManager::release(first);
  CDSPBlockManager::release(second);
  CAllocationCounter counter;
  EXPECT_EQ(manager.alloc(1800), second);
  EXPECT_EQ(CDSPBlockManager::getRefCount(second), 1);
  // 1537 is also class 3, since ceil(3.002) - 1 = 3, so it takes the block that was released
  // first, now at the head of the list.
  EXPECT_EQ(manager.alloc(1537), first);
  EXPECT_EQ(counter.poolRequests(), 0) << "listed blocks come back without the allocator";
  EXPECT_EQ(manager.peekFree(3), nullptr);
  CDSPBlockManager::release(first);
  CDSPBlockManager::release(second);
}

TEST(CDSPBlockManager, ReserveTopsUpTheFreeListOfARequestSize) {
  CDSPBlockManager manager;
  const dspblk out = manager.alloc(1800);  // class 3, out: not counted
  CDSPBlockManager::release(manager.alloc(1700));
  ASSERT_EQ(manager.countFree(3), 1);
  // 1537 maps to class 3, which already lists one block, so only two are made to reach three.
  EXPECT_TRUE(manager.reserve(1537, 3));
  EXPECT_EQ(manager.countFree(3), 3) << "two made beside the listed one";
  // 2048 is class 3 too, and it already has three listed, so nothing is made; class 2 stays empty.
  EXPECT_TRUE(manager.reserve(2048, 2));
  EXPECT_EQ(manager.countFree(3), 3) << "enough listed: nothing made";
  EXPECT_EQ(manager.countFree(2), 0);
  EXPECT_FALSE(manager.reserve(32769, 1)) << "the overflow list has no size of its own";
  EXPECT_EQ(manager.countFree(CDSPBlockManager::OverflowClass), 0);

  CAllocationCounter counter;
  dspblk taken[3];
  for (dspblk& block : taken) block = manager.alloc(1600);
  EXPECT_EQ(counter.poolRequests(), 0) << "reserved blocks come without the allocator";
  for (dspblk block : taken) {
    EXPECT_EQ(CDSPBlockManager::getCapacity(block), 2048);
    CDSPBlockManager::release(block);
  }
  CDSPBlockManager::release(out);
}

namespace {

// Pages of [start, end) that are in memory.
int residentPages(const void* start, const void* end) {
  // Start is rounded up and end rounded down to page boundaries, so only whole pages inside the
  // range are counted: with 4096-byte pages, start 0x1001 begins at 0x2000.
  const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (last <= first) return 0;
  std::vector<unsigned char> states((last - first) / page);
  if (mincore(reinterpret_cast<void*>(first), last - first, states.data()) != 0) return -1;
  int resident = 0;
  // Bit 0 of each mincore() state byte marks the page as resident; the function returns -1 when
  // mincore() fails.
  for (unsigned char state : states) resident += state & 1;
  return resident;
}

}  // namespace

TEST(CDSPBlockManager, AReservationIsOneAreaWhoseBlocksAreWrittenOnlyWhenTaken) {
  // Blocks of the largest class, an area above the most the C library's heap serves from memory
  // it had before (32 MB): fresh from the system, untouched.
  constexpr int Bytes = 32768, SizeClass = 63, Count = 1100;
  // Blocks in one area sit one block plus its header apart.
  constexpr std::ptrdiff_t Stride = Bytes + CDSPBlockManager::ExtraBytes;
  CDSPBlockManager manager;
  CAllocationCounter counter;
  ASSERT_TRUE(manager.reserveCovering(Bytes, Count));
  EXPECT_EQ(counter.poolRequests(), 1) << "one area for the whole reservation";
  EXPECT_EQ(manager.countFree(SizeClass), Count);

  const dspblk first = manager.alloc(Bytes);
  ASSERT_NE(first, nullptr);
  // A block carved from the area has no raw allocation of its own, because the whole area is freed
  // as one.
  EXPECT_EQ(CDSPBlockManager::header(first)->rawAllocation, nullptr) << "it goes with its area";
  const auto* area = reinterpret_cast<const unsigned char*>(first);
  // Blocks 0 and 1 are skipped because the first block's writes, plus the rounding to whole pages,
  // may touch them.
  EXPECT_EQ(residentPages(area + 2 * Stride, area + (Count - 1) * Stride), 0)
      << "the blocks nobody took stay out of memory";

  std::set<dspblk> taken{first};
  for (int i = 1; i < Count; ++i) {
    // Requests from 1 to 31501 bytes are all at most 32768, so the covering class 63 serves every
    // one of them from the area, in address order.
    const dspblk block = manager.alloc(1 + i % 64 * 500);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CDSPBlockManager::getCapacity(block), Bytes);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(block) - area, i * Stride) << "smaller requests take them in turn";
    taken.insert(block);
  }
  EXPECT_EQ(counter.poolRequests(), 1) << "every reserved block comes without the allocator";
  EXPECT_EQ(manager.countFree(SizeClass), 0);
  for (dspblk block : taken) CDSPBlockManager::release(block);
  // Every block goes back to the class 63 list; none returns to the pool allocator.
  EXPECT_EQ(manager.countFree(SizeClass), Count);
}

TEST(CDSPBlockManager, ALargerReservationTakesThePlaceOfWhatIsLeftOfTheLastOne) {
  constexpr int Bytes = 4096, SizeClass = 7;
  CDSPBlockManager manager;
  // 4096 is class 4096 / 512 - 1 = 7.
  ASSERT_TRUE(manager.reserve(Bytes, 8));
  const dspblk used[2] = {manager.alloc(Bytes), manager.alloc(Bytes)};
  for (dspblk block : used) CDSPBlockManager::release(block);
  ASSERT_EQ(manager.countFree(SizeClass), 8) << "two listed, six reserved";

  CAllocationCounter counter;
  // Twenty are needed with two listed, so a single new area of eighteen replaces the six left over
  // from the first reservation rather than adding to them.
  ASSERT_TRUE(manager.reserve(Bytes, 20));
  EXPECT_EQ(counter.poolRequests(), 1);
  EXPECT_EQ(manager.countFree(SizeClass), 20) << "two listed, eighteen in the new area";
  EXPECT_TRUE(manager.reserve(Bytes, 20));
  EXPECT_EQ(counter.poolRequests(), 1) << "enough reserved: nothing made";

  std::set<dspblk> taken;
  for (int i = 0; i < 20; ++i) taken.insert(manager.alloc(Bytes));
  EXPECT_EQ(taken.size(), 20u);
  EXPECT_EQ(taken.count(nullptr), 0u);
  EXPECT_EQ(counter.poolRequests(), 1);
  for (dspblk block : taken) CDSPBlockManager::release(block);
  EXPECT_EQ(manager.countFree(SizeClass), 20);
}

TEST(CDSPBlockManager, ACoveringReservationServesEverySmallerRequest) {
  CDSPBlockManager manager;
  // 1000 is class 1 and 9000 is class 17 (ceil(17.6) - 1); releasing each leaves one block listed
  // in its own class.
  CDSPBlockManager::release(manager.alloc(1000));  // class 1 keeps a block of its own
  CDSPBlockManager::release(manager.alloc(9000));  // class 17 never lends
  ASSERT_TRUE(manager.reserveCovering(4096, 3));
  EXPECT_EQ(manager.countFree(7), 3);

  CAllocationCounter counter;
  const dspblk own = manager.alloc(600);
  // A class that already lists a block uses its own before borrowing from the covering class.
  EXPECT_EQ(CDSPBlockManager::getSizeClass(own), 1) << "a class with a listed block uses its own";
  dspblk covered[3];
  const int sizes[3] = {8, 1800, 4096};
  for (int i = 0; i < 3; ++i) {
    covered[i] = manager.alloc(sizes[i]);
    ASSERT_NE(covered[i], nullptr);
    // 8, 1800 and 4096 bytes all fit in class 7, so each takes a 4096-byte covering block.
    EXPECT_EQ(CDSPBlockManager::getSizeClass(covered[i]), 7) << sizes[i];
    EXPECT_EQ(CDSPBlockManager::getCapacity(covered[i]), 4096);
  }
  EXPECT_EQ(counter.poolRequests(), 0) << "the covering blocks come without the allocator";
  EXPECT_EQ(manager.countFree(7), 0);
  // Class 17 is above the covering class, so its block is not used for these requests.
  EXPECT_EQ(manager.countFree(17), 1);

  // With the covering class empty, a smaller request is made anew in its own class.
  const dspblk made = manager.alloc(100);
  EXPECT_EQ(CDSPBlockManager::getSizeClass(made), 0);
  EXPECT_EQ(counter.poolRequests(), 1);
  CDSPBlockManager::release(made);
  CDSPBlockManager::release(own);
  for (dspblk block : covered) CDSPBlockManager::release(block);
  // Borrowed blocks carry class 7 in their header, so release puts them back on the covering list.
  EXPECT_EQ(manager.countFree(7), 3) << "borrowed blocks go back to the covering list";
  EXPECT_EQ(manager.countFree(0), 1);
  EXPECT_EQ(manager.countFree(1), 1);

  // A request above the covering class never takes its blocks.
  const dspblk above = manager.alloc(4097);
  // 4097 bytes is class 8, above the covering class 7, so a new block is made and class 7 keeps
  // all three.
  EXPECT_EQ(CDSPBlockManager::getSizeClass(above), 8);
  EXPECT_EQ(manager.countFree(7), 3);
  CDSPBlockManager::release(above);
}

TEST(CDSPBlockManager, ReusesTheOverflowHeadOnlyWhenItIsLargeEnough) {
  CDSPBlockManager manager;
  const dspblk big = manager.alloc(40000);
  CDSPBlockManager::release(big);
  const dspblk reused = manager.alloc(35000);
  EXPECT_EQ(reused, big);
  // The reused block keeps its 40000-byte capacity even though only 35000 bytes were asked for.
  EXPECT_EQ(CDSPBlockManager::getCapacity(reused), 40000);
  CDSPBlockManager::release(reused);

  CAllocationCounter counter;
  const dspblk larger = manager.alloc(50000);
  EXPECT_EQ(counter.poolRequests(), 1) << "one new block; the smaller head was freed";
  EXPECT_EQ(CDSPBlockManager::getCapacity(larger), 50000);
  EXPECT_EQ(CDSPBlockManager::getSizeClass(larger), CDSPBlockManager::OverflowClass);
  // The smaller overflow head was freed rather than kept, leaving the overflow list empty.
  EXPECT_EQ(manager.peekFree(CDSPBlockManager::OverflowClass), nullptr);
  CDSPBlockManager::release(larger);
}

TEST(CDSPBlockManager, ListsABlockOnlyWhenItsLastReferenceGoes) {
  CDSPBlockManager manager;
  const dspblk block = manager.alloc(100);
  // Adding two references to the first gives three holders, each of which must release it once.
  CDSPBlockManager::addReferences(block, 2);  // three consumers
  EXPECT_EQ(CDSPBlockManager::getRefCount(block), 3);
  CDSPBlockManager::release(block);
  CDSPBlockManager::release(block);
  EXPECT_EQ(CDSPBlockManager::getRefCount(block), 1);
  EXPECT_EQ(manager.peekFree(0), nullptr) << "still out";
  CDSPBlockManager::release(block);
  EXPECT_EQ(manager.peekFree(0), block);
  // Listing does not reset the count to 0; a listed block reads 1, just as a fresh one does.
  EXPECT_EQ(CDSPBlockManager::getRefCount(block), 1) << "a listed block keeps count 1";
}

TEST(CDSPBlockManager, ReleaseReturnsABlockToTheManagerThatMadeIt) {
  CDSPBlockManager maker;
  CDSPBlockManager other;
  const dspblk block = maker.alloc(600);
  // release() is static; it finds its manager through the header, not through a caller-supplied
  // manager.
  CDSPBlockManager::release(block);
  EXPECT_EQ(maker.peekFree(1), block);
  EXPECT_EQ(other.peekFree(1), nullptr);
}

TEST(CDSPBlockRef, ReleasesItsBlockWhenDestroyedAndNothingWhenEmpty) {
  CDSPBlockManager manager;
  { CDSPBlockRef empty; }
  { CDSPBlockRef empty(nullptr); }
  const dspblk block = manager.alloc(64);
  // The extra reference lets one holder go without listing the block.
  CDSPBlockManager::addReferences(block, 1);
  {
    CDSPBlockRef first(block);
    CDSPBlockRef moved(std::move(first));
    // Moving hands the reference over and leaves the source empty, so only one release happens.
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(moved.get(), block);
  }
  // The moved holder's destruction released one reference, from 2 to 1.
  EXPECT_EQ(CDSPBlockManager::getRefCount(block), 1);
  EXPECT_EQ(manager.peekFree(0), nullptr);
  { CDSPBlockRef last(block); }
  EXPECT_EQ(manager.peekFree(0), block);
}

TEST(CDSPBlockRef, ResetReleasesTheOldBlockAndDetachKeepsTheReference) {
  CDSPBlockManager manager;
  const dspblk a = manager.alloc(64);
  const dspblk b = manager.alloc(64);
  CDSPBlockRef holder(a);
  holder.reset(b);
  // reset() released a's only reference, so a is listed at the head of class 0.
  EXPECT_EQ(manager.peekFree(0), a);
  EXPECT_EQ(holder.detach(), b);
  EXPECT_EQ(holder.get(), nullptr);
  // detach() hands b's reference back to the caller without releasing it, so the caller must
  // release it.
  EXPECT_EQ(CDSPBlockManager::getRefCount(b), 1);
  CDSPBlockManager::release(b);
}

TEST(CAudioBlock, StartsWithoutDataOrLink) {
  const CAudioBlock record;
  EXPECT_EQ(record.data, nullptr);
  EXPECT_EQ(record.link, nullptr);
  // The bits above the low four of channelId are expected to be zero in a fresh record.
  EXPECT_EQ(record.channelId >> 4, 0) << "page 0";
}
