/*
 * Tests the OSAtomicEnqueue and OSAtomicDequeue stack, which links items through a pointer field
 * at a caller-given offset inside each item. Items come back last-in first-out, and an empty queue
 * yields nullptr. Bytes outside the link field stay untouched. A stress test cycles 64 items
 * through 8 threads and checks that no item is ever held by two threads at once.
 */
#include "Platform/AtomicQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qen {
namespace {

struct Item {
  // With offset 0 the queue keeps its next pointer in this field, so it must come first.
  void* link = nullptr;
  int value = 0;
};

TEST(AtomicQueue, IsLastInFirstOut) {
  OSQueueHead queue;
  Item a, b, c;
  EXPECT_EQ(OSAtomicDequeue(&queue, 0), nullptr);
  OSAtomicEnqueue(&queue, &a, 0);
  OSAtomicEnqueue(&queue, &b, 0);
  OSAtomicEnqueue(&queue, &c, 0);
  EXPECT_EQ(OSAtomicDequeue(&queue, 0), &c);
  EXPECT_EQ(OSAtomicDequeue(&queue, 0), &b);
  EXPECT_EQ(OSAtomicDequeue(&queue, 0), &a);
  EXPECT_EQ(OSAtomicDequeue(&queue, 0), nullptr);
}

TEST(AtomicQueue, LinkAtOffset) {
  struct Offset {
    long payload;
    void* link;
  } a{1, nullptr}, b{2, nullptr};
  OSQueueHead queue;
  OSAtomicEnqueue(&queue, &a, offsetof(Offset, link));
  OSAtomicEnqueue(&queue, &b, offsetof(Offset, link));
  EXPECT_EQ(a.payload, 1);  // the payload is never touched
  EXPECT_EQ(OSAtomicDequeue(&queue, offsetof(Offset, link)), &b);
  EXPECT_EQ(OSAtomicDequeue(&queue, offsetof(Offset, link)), &a);
}

// Threads pop items, write into them as owners and push them back: no item may ever be
// owned by two threads at once, which a lost compare-and-swap race (ABA) would cause.
TEST(AtomicQueue, ConcurrentPopWritePushKeepsOwnershipExclusive) {
  constexpr int kItems = 64, kThreads = 8, kRounds = 20000;
  std::vector<Item> items(kItems);
  std::vector<std::atomic<int>> owners(kItems);
  OSQueueHead queue;
  for (auto& item : items) OSAtomicEnqueue(&queue, &item, 0);
  std::atomic<int> violations{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        auto* item = static_cast<Item*>(OSAtomicDequeue(&queue, 0));
        if (!item) continue;
        const auto index = item - items.data();
        // A nonzero result from fetch_add means another thread holds this item at the same moment.
        if (owners[index].fetch_add(1) != 0) violations++;
        item->value = t;
        owners[index].fetch_sub(1);
        OSAtomicEnqueue(&queue, item, 0);
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(violations.load(), 0);
  int count = 0;
  while (OSAtomicDequeue(&queue, 0)) ++count;
  // All 64 items must be back in the queue at the end, none lost.
  EXPECT_EQ(count, kItems);
}

}  // namespace
}  // namespace qen
