/*
 * Tests a singly linked list that keeps head and tail pointers and takes its items from a block
 * buffer, either one whose blocks double or one whose blocks hold 32 items each. Each new item is
 * appended at the tail. Removed and cleared items become spare and are handed out again before the
 * storage grows.
 */
#include "Core/CLinkedListTail.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/CBuffer.h"

namespace qen {
namespace {

// The list links items through next; payload only records the order of allocation.
struct CItem {
  int payload;
  CItem* next;
};

using CPyramidList = CLinkedListTail<CItem, CPyramidalBuffer<CItem>>;
using CIncrementalList = CLinkedListTail<CItem, CIncrementalBuffer<CItem, 5, 32>>;

template <class List>
std::vector<int> payloads(const List& list) {
  std::vector<int> result;
  // Walks from the head by next until null, giving the payloads in list order.
  for (CItem* item = list.getHead(); item; item = item->next) result.push_back(item->payload);
  return result;
}

TEST(CLinkedListTail, PyramidalStorageGrowsOneDoublingBlockAtATime) {
  CPyramidList list;
  std::vector<CItem*> items;
  const struct {
    int capacity;
    int blocks;
  } after[] = {{1, 1}, {3, 2}, {3, 2}, {7, 3}};
  for (int i = 0; i < 4; ++i) {
    items.push_back(list.allocateItem());
    items.back()->payload = i;
    EXPECT_EQ(list.getStorage().getCapacity(), after[i].capacity) << i;
    EXPECT_EQ(list.getStorage().getBlockCount(), after[i].blocks) << i;
  }
  // The last item of a new block is handed out first.
  auto& storage = const_cast<CPyramidalBuffer<CItem>&>(list.getStorage());
  // So item 1 takes index 2 of block 1..2, item 2 the spare index 1, and item 3 index 6, the last
  // of block 3..6.
  EXPECT_EQ(items[0], &storage[0]);
  EXPECT_EQ(items[1], &storage[2]);
  EXPECT_EQ(items[2], &storage[1]);
  EXPECT_EQ(items[3], &storage[6]);
  EXPECT_EQ(payloads(list), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(list.getTail(), items[3]);
}

TEST(CLinkedListTail, IncrementalStorageGrowsBy32) {
  CIncrementalList list;
  list.allocateItem();
  EXPECT_EQ(list.getStorage().getCapacity(), 32);
  for (int i = 1; i < 32; ++i) list.allocateItem();
  EXPECT_EQ(list.getStorage().getBlockCount(), 1);
  list.allocateItem();
  EXPECT_EQ(list.getStorage().getCapacity(), 64);
  EXPECT_EQ(list.getStorage().getBlockCount(), 2);
}

TEST(CLinkedListTail, ReserveGrowsAheadSoAppendingTakesNothingNew) {
  CIncrementalList list;
  // Reserve rounds up to whole blocks: 33 items need two blocks of 32, so 64.
  EXPECT_TRUE(list.reserve(33));
  EXPECT_EQ(list.getStorage().getCapacity(), 64);
  EXPECT_TRUE(list.isEmpty());
  EXPECT_TRUE(list.reserve(10)) << "enough room: nothing made";
  EXPECT_EQ(list.getStorage().getBlockCount(), 2);
  for (int i = 0; i < 64; ++i) list.allocateItem()->payload = i;
  EXPECT_EQ(list.getStorage().getCapacity(), 64);
  EXPECT_EQ(int(payloads(list).size()), 64);
  // 1025 items exceed the 32 blocks the table holds: reserve fails yet keeps the blocks it made up
  // to that limit.
  EXPECT_FALSE(list.reserve(32 * 32 + 1)) << "beyond the block table";
  EXPECT_EQ(list.getStorage().getCapacity(), 32 * 32) << "the blocks made stay";
}

TEST(CLinkedListTail, ClearMakesEveryItemSpareAtOnce) {
  CPyramidList list;
  for (int i = 0; i < 1000; ++i) list.allocateItem()->payload = i;
  const int capacity = list.getStorage().getCapacity();
  // With 1000 items the doubling blocks reach 1+2+…+512 = 1023, and the same 1000 fit again after
  // clear.
  list.clear();
  EXPECT_TRUE(list.isEmpty());
  for (int i = 0; i < 1000; ++i) list.allocateItem();
  EXPECT_EQ(list.getStorage().getCapacity(), capacity);
  EXPECT_EQ(int(payloads(list).size()), 1000);
}

TEST(CLinkedListTail, RemovingItemsRelinksHeadAndTail) {
  CPyramidList only;
  CItem* single = only.allocateItem();
  // removeItem takes the item and its predecessor, null for the head.
  only.removeItem(single, nullptr);
  EXPECT_EQ(only.getHead(), nullptr);
  EXPECT_EQ(only.getTail(), nullptr);

  CPyramidList list;
  CItem* items[4];
  for (int i = 0; i < 4; ++i) (items[i] = list.allocateItem())->payload = i;
  list.removeItem(items[3], items[2]);
  EXPECT_EQ(list.getTail(), items[2]);
  list.removeItem(items[1], items[0]);
  EXPECT_EQ(payloads(list), (std::vector<int>{0, 2}));
  list.removeItem(items[0], nullptr);
  EXPECT_EQ(list.getHead(), items[2]);
  // Removed items are reused before the storage grows again.
  const int capacity = list.getStorage().getCapacity();
  CItem* reused = list.allocateItem();
  // items[0] was removed last and comes back first, appended after items[2].
  EXPECT_EQ(reused, items[0]);
  EXPECT_EQ(list.getStorage().getCapacity(), capacity);
  EXPECT_EQ(list.getTail(), reused);
}

TEST(CLinkedListTail, EmptyingFromTheHeadLeavesTailNull) {
  CIncrementalList list;
  for (int i = 0; i < 5; ++i) list.allocateItem();
  while (CItem* head = list.getHead()) list.removeItem(head, nullptr);
  // Removing the last item through the head must also reset the tail.
  EXPECT_EQ(list.getTail(), nullptr);
}

}  // namespace
}  // namespace qen
