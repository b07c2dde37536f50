// The block pool as a standard allocator: a shared object's single block and a container's
// storage come from the pool, and an exhausted heap is the standard allocator's std::bad_alloc.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

#include "AllocationCounter.h"
#include "Core/CQenStdAllocator.h"

namespace qen::test {
namespace {

struct CCounted {
  explicit CCounted(int& alive) : alive(alive) { ++alive; }
  ~CCounted() { --alive; }
  int& alive;
  double payload[8]{};
};

TEST(CQenStdAllocator, ASharedObjectAndItsCountsAreOneBlockOfThePool) {
  int alive = 0;
  CAllocationCounter counter;
  std::shared_ptr<CCounted> shared = std::allocate_shared<CCounted>(CQenStdAllocator<CCounted>(), alive);
  EXPECT_EQ(counter.poolRequests(), 1) << "the object with its counts";
  EXPECT_EQ(alive, 1);
  std::weak_ptr<CCounted> watch = shared;
  shared.reset();
  EXPECT_EQ(alive, 0) << "destroyed with its last owner";
  EXPECT_TRUE(watch.expired());
}

TEST(CQenStdAllocator, AContainerGrowsInThePoolAndAnExhaustedHeapThrowsBadAlloc) {
  std::vector<int, CQenStdAllocator<int>> values;
  for (int i = 0; i < 100; ++i) values.push_back(i);
  EXPECT_EQ(values[99], 99);

  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  CSystemHeapFailure refuse;  // a block above the pool's sizes comes from the system heap
  EXPECT_THROW(values.reserve(4096), std::bad_alloc);
  EXPECT_EQ(values.size(), 100u) << "the container keeps what it held";
  EXPECT_EQ(values[99], 99);
}

}  // namespace
}  // namespace qen::test
