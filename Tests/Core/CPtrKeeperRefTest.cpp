/*
 * Checks the counting keeper on CPool. The keeper raises and lowers the pool's refCount field, and
 * the pool's destructor bumps an int that the test owns, so each test can see both the count and
 * the moment of deletion. The tests cover the last keeper freeing the pool, reassignment releasing
 * the old pool, assigning the held pointer again, and copies and moves sharing one pool.
 */
#include "Core/CPtrKeeperRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qen {
namespace {

// A shared pool of strings, carrying its count as its first field.
struct CPool {
  explicit CPool(int* deaths) : deaths(deaths) {}
  ~CPool() { ++*deaths; }
  // Starts at 0 because a fresh pool has no keeper; the first keeper brings it to 1.
  std::int32_t refCount = 0;
  int* deaths;
  std::vector<std::string> strings{"a", "b"};
};

TEST(CPtrKeeperRef, LastKeeperFreesTheObject) {
  int deaths = 0;
  auto* pool = new CPool(&deaths);
  EXPECT_EQ(pool->refCount, 0);
  {
    CPtrKeeperRef<CPool*> first(pool);
    EXPECT_EQ(pool->refCount, 1);
    {
      CPtrKeeperRef<CPool*> second;
      // Assigning a raw pointer counts like construction, so the count goes from 1 to 2.
      second = pool;
      EXPECT_EQ(pool->refCount, 2);
    }
    EXPECT_EQ(pool->refCount, 1);
    EXPECT_EQ(deaths, 0);
  }
  EXPECT_EQ(deaths, 1);
}

TEST(CPtrKeeperRef, ReassignmentDropsTheOldReference) {
  int deaths = 0;
  auto* a = new CPool(&deaths);
  auto* b = new CPool(&deaths);
  CPtrKeeperRef<CPool*> keeper(a);
  CPtrKeeperRef<CPool*> other(a);
  // After this, a is held only by other (count 1), so moving other to b must free it.
  keeper = b;
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(b->refCount, 1);
  other = b;
  EXPECT_EQ(deaths, 1);  // a went with its last keeper
  EXPECT_EQ(b->refCount, 2);
  keeper = nullptr;
  EXPECT_EQ(b->refCount, 1);
  other.reset();
  EXPECT_EQ(deaths, 2);
}

TEST(CPtrKeeperRef, AssigningHeldPointerKeepsObjectAlive) {
  int deaths = 0;
  auto* pool = new CPool(&deaths);
  CPtrKeeperRef<CPool*> keeper(pool);
  keeper = pool;
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(pool->refCount, 1);
  EXPECT_EQ(keeper->strings[1], "b");
  CPtrKeeperRef<CPool*>& alias = keeper;
  // Self-assignment through a reference must neither drop the count to 0 and delete the pool nor
  // raise it.
  keeper = alias;
  EXPECT_EQ(pool->refCount, 1);
}

TEST(CPtrKeeperRef, CopiesShareTheObject) {
  int deaths = 0;
  CPtrKeeperRef<CPool*> first(new CPool(&deaths));
  CPtrKeeperRef<CPool*> copy(first);
  EXPECT_EQ(first->refCount, 2);
  // A move hands over the reference without touching the count, which stays 2, and leaves copy
  // empty.
  CPtrKeeperRef<CPool*> moved(std::move(copy));
  EXPECT_EQ(moved->refCount, 2);
  EXPECT_EQ(copy.get(), nullptr);
  first.reset();
  moved.reset();
  EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace qen
