/*
 * Checks CRefCountVariable, a value shared by its copies. Copying joins the same value and count,
 * and a set through one copy is seen through the others. A copy that is written and deleted on
 * another thread leaves the new value and a count back at 1.
 */
#include "Core/CRefCountVariable.h"

#include <gtest/gtest.h>

#include <thread>

#include "Core/CPtrKeeper.h"

namespace qen {
namespace {

TEST(CRefCountVariable, HoldersShareOneValue) {
  CPtrKeeper<CRefCountVariable<bool>*> first(new CRefCountVariable<bool>());
  EXPECT_FALSE(first->get());
  CPtrKeeper<CRefCountVariable<bool>*> second(new CRefCountVariable<bool>(*first));
  EXPECT_EQ(first->getRefCount(), 2);
  second->set(true);
  EXPECT_TRUE(first->get());
  second.reset();
  EXPECT_EQ(first->getRefCount(), 1);
  EXPECT_TRUE(first->get());
}

TEST(CRefCountVariable, WritesFromAnotherThreadAreSeen) {
  CRefCountVariable<bool> flag;
  // holder is made before the thread starts (count 2) and deleted inside it, so by join the count
  // is back to 1.
  std::thread writer([holder = new CRefCountVariable<bool>(flag)] {
    holder->lock();
    holder->value() = true;
    holder->unlock();
    delete holder;
  });
  writer.join();
  EXPECT_TRUE(flag.get());
  EXPECT_EQ(flag.getRefCount(), 1);
}

}  // namespace
}  // namespace qen
