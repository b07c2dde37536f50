/*
 * Checks that CInitArray constructs items in place, starts holder types as null, destroys items
 * from the top when shrinking, clearing, assigning or going out of scope, destroys only an erased
 * item, and lets keeper items delete their objects. CProbe records each destroyed id in
 * g_destroyed, and its copy constructor adds 1000 to the id so a copy shows in the numbers.
 */
#include "Core/CInitArray.h"

#include <gtest/gtest.h>

#include <vector>

#include "Core/CPtrKeeper.h"
#include "Core/cptr.h"

namespace qen {
namespace {

std::vector<int> g_destroyed;

struct CProbe {
  CProbe() = default;
  explicit CProbe(int id) : id(id) {}
  // Adding 1000 marks copies: add(CProbe(8)) yields 1008 because the temporary is copied into
  // place, as no move constructor is declared.
  CProbe(const CProbe& other) : id(other.id + 1000) {}
  ~CProbe() { g_destroyed.push_back(id); }
  int id = -1;
};

TEST(CInitArray, ItemsAreConstructedInPlace) {
  CInitArray<CProbe, 32> array;
  EXPECT_EQ(array.add().id, -1);
  EXPECT_EQ(array.add(7).id, 7);
  EXPECT_EQ(array.add(CProbe(8)).id, 1008);
  EXPECT_EQ(array.insert(0).id, -1);
}

TEST(CInitArray, HoldersStartNull) {
  CInitArray<cptr<int*>, 32> refs;
  CInitArray<CPtrKeeper<int*>, 32> keepers;
  refs.setItemCount(3);
  keepers.setItemCount(3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(refs[i], nullptr);
    EXPECT_EQ(keepers[i], nullptr);
  }
}

TEST(CInitArray, ShrinkingDestroysFromTheTop) {
  g_destroyed.clear();
  CInitArray<CProbe, 32> array;
  array.setItemCount(10);
  for (int i = 0; i < 10; ++i) array[i].id = i;
  // Ten items give a capacity of 11, and shrinking to 3 keeps that capacity while destroying ids 9
  // down to 3.
  EXPECT_EQ(array.getCapacity(), 11);
  array.setItemCount(3);
  EXPECT_EQ(array.getCapacity(), 11);
  EXPECT_EQ(g_destroyed, (std::vector<int>{9, 8, 7, 6, 5, 4, 3}));
  g_destroyed.clear();
  array.clear();
  EXPECT_EQ(g_destroyed, (std::vector<int>{2, 1, 0}));
}

TEST(CInitArray, DestructionAndAssignmentGoFromTheTop) {
  g_destroyed.clear();
  {
    CInitArray<CProbe, 32> array;
    for (int i = 0; i < 4; ++i) array.add(i);
    CInitArray<CProbe, 32> other;
    other.add(50);
    // Assignment destroys the four old items from the top, then copies 50 in as 1050.
    array = other;
    EXPECT_EQ(g_destroyed, (std::vector<int>{3, 2, 1, 0}));
    ASSERT_EQ(array.getItemCount(), 1);
    EXPECT_EQ(array[0].id, 1050);
    g_destroyed.clear();
  }
  // At scope end other, declared later, goes first, so 50 is destroyed before 1050.
  EXPECT_EQ(g_destroyed, (std::vector<int>{50, 1050}));
}

TEST(CInitArray, EraseDestroysOnlyThatItem) {
  g_destroyed.clear();
  CInitArray<CProbe, 32> array;
  for (int i = 0; i < 3; ++i) array.add(i);
  array.erase(1);
  EXPECT_EQ(g_destroyed, (std::vector<int>{1}));
  EXPECT_EQ(array[0].id, 0);
  EXPECT_EQ(array[1].id, 2);
}

struct CCounted {
  explicit CCounted(int* deaths) : deaths(deaths) {}
  ~CCounted() { ++*deaths; }
  int* deaths;
};

TEST(CInitArray, KeeperItemsOwnTheirObjects) {
  int deaths = 0;
  {
    CInitArray<CPtrKeeper<CCounted*>, 32> array;
    for (int i = 0; i < 10; ++i) array.add(new CCounted(&deaths));  // grows past the inline slots
    EXPECT_EQ(deaths, 0);
    array.erase(4);
    EXPECT_EQ(deaths, 1);
    array.remove(array[0].get());
    EXPECT_EQ(deaths, 2);
    // 8 items remain after erase and remove; shrinking to 5 deletes 3 more objects, 5 in all, and
    // the last 5 go with the array.
    array.setItemCount(5);
    EXPECT_EQ(deaths, 5);
  }
  EXPECT_EQ(deaths, 10);
}

struct CPoint56 {
  double values[7] = {1, 2, 3, 4, 5, 6, 7};
};

TEST(CInitArray, LargeRecordKeepsOneItemInline) {
  CInitArray<CPoint56, 32> array;
  array.add();
  EXPECT_TRUE(array.isInline());
  // The second 56-byte record no longer fits inline, so storage moves out and the first record is
  // carried along with its values.
  array.add().values[6] = 70;
  EXPECT_FALSE(array.isInline());
  EXPECT_EQ(array[0].values[6], 7);
  EXPECT_EQ(array[1].values[6], 70);
}

}  // namespace
}  // namespace qen
