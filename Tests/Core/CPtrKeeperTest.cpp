/*
 * Checks CPtrKeeper, which owns one object. It deletes the object through the pointer type it
 * holds, replaces it on assignment, empties itself before deleting on reset, gives the object up
 * on detach, and is no wider than a raw pointer. CWatched counts its deaths through an int the
 * test owns. When it is given its keeper, it also records what that keeper holds while its
 * destructor runs.
 */
#include "Core/CPtrKeeper.h"

#include <gtest/gtest.h>

namespace qen {
namespace {

struct CWatched;
// Starts as a non-null marker, so a later nullptr can only come from the destructor reading an
// empty keeper.
CWatched* g_seenDuringDestruction = reinterpret_cast<CWatched*>(1);

struct CWatched {
  CWatched(int* deaths, CPtrKeeper<CWatched*>* keeper = nullptr) : deaths(deaths), keeper(keeper) {}
  virtual ~CWatched() {
    ++*deaths;
    if (keeper) g_seenDuringDestruction = keeper->get();
  }
  int* deaths;
  CPtrKeeper<CWatched*>* keeper;
};

struct CDerived : CWatched {
  CDerived(int* deaths, int* derivedDeaths) : CWatched(deaths), derivedDeaths(derivedDeaths) {}
  ~CDerived() override { ++*derivedDeaths; }
  int* derivedDeaths;
};

TEST(CPtrKeeper, DeletesItsObject) {
  int deaths = 0, derivedDeaths = 0;
  {
    // The keeper's type is CWatched*, so the derived part is destroyed only because ~CWatched is
    // virtual.
    CPtrKeeper<CWatched*> keeper(new CDerived(&deaths, &derivedDeaths));
    CPtrKeeper<CWatched*> empty;
    EXPECT_EQ(empty, nullptr);
  }
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(derivedDeaths, 1);  // through the virtual destructor
}

TEST(CPtrKeeper, ResetEmptiesBeforeDeleting) {
  int deaths = 0;
  CPtrKeeper<CWatched*> keeper;
  keeper.reset();
  EXPECT_EQ(deaths, 0);
  // The object gets the keeper's address, so its destructor reads keeper.get(); the nullptr
  // expected after reset shows the keeper was emptied before the delete.
  keeper = new CWatched(&deaths, &keeper);
  keeper.reset();
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(g_seenDuringDestruction, nullptr);
  EXPECT_EQ(keeper.get(), nullptr);
}

TEST(CPtrKeeper, AssignmentReplacesTheObject) {
  int deaths = 0;
  CPtrKeeper<CWatched*> keeper(new CWatched(&deaths));
  auto* second = new CWatched(&deaths);
  keeper = second;
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(keeper.get(), second);
  EXPECT_EQ(keeper->deaths, &deaths);
}

TEST(CPtrKeeper, AssigningHeldPointerKeepsObjectAlive) {
  int deaths = 0;
  auto* object = new CWatched(&deaths);
  CPtrKeeper<CWatched*> keeper(object);
  // Assigning the pointer already held must not delete it; deaths stays 0 and the keeper still
  // points at it.
  keeper = object;
  EXPECT_EQ(deaths, 0);
  EXPECT_EQ(keeper.get(), object);
  keeper.reset();
  EXPECT_EQ(deaths, 1);
}

TEST(CPtrKeeper, DetachHandsOverWithoutDeleting) {
  int deaths = 0;
  CPtrKeeper<CWatched*> keeper(new CWatched(&deaths));
  // After detach the keeper no longer owns the object, so its later deletion depends on another
  // keeper taking it.
  CWatched* object = keeper.detach();
  EXPECT_EQ(keeper.get(), nullptr);
  EXPECT_EQ(deaths, 0);
  CPtrKeeper<CWatched*> other;
  other = object;
  CPtrKeeper<CWatched*> moved(std::move(other));
  EXPECT_EQ(other.get(), nullptr);
  EXPECT_EQ(moved.get(), object);
  moved.reset();
  EXPECT_EQ(deaths, 1);
}

TEST(CPtrKeeper, IsOnePointerWide) {
  // A compile-time check: the keeper carries the pointer and nothing else, such as a count or a
  // deleter.
  static_assert(sizeof(CPtrKeeper<CWatched*>) == sizeof(void*));
}

}  // namespace
}  // namespace qen
