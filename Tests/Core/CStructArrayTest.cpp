/*
 * Tests for CStructArray, whose items each live in their own allocation. The checks cover
 * addresses that survive growth and insertion, the order of destruction, deep copies, lookup
 * through an item's compare(), class-specific operator new and delete, and what happens when the
 * heap refuses memory. CProbe writes its destructions to g_destroyed, and CPooled counts its live
 * objects in g_poolItems. Both are globals shared by the tests, so each test clears them or checks
 * only net counts.
 */
#include "Core/CStructArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPair.h"
#include "Core/CString.h"

namespace qen {
namespace {

// Ids of destroyed CProbe objects, in the order their destructors ran.
std::vector<int> g_destroyed;

struct CProbe {
  CProbe() = default;
  explicit CProbe(int id) : id(id) {}
  ~CProbe() { g_destroyed.push_back(id); }
  int id = -1;
};

TEST(CStructArray, ItemsKeepTheirAddresses) {
  CStructArray<CProbe, 32> array;
  std::vector<const CProbe*> addresses;
  // Keeps the addresses of the items with ids 0 to 4; every later add and insert must leave these
  // items where they are.
  for (int i = 0; i < 5; ++i) addresses.push_back(&array.add(i));
  for (int i = 0; i < 100; ++i) {
    array.add(100 + i);
    // insert() adds a default CProbe with id -1, so the filter below skips these items.
    array.insert(i % 3);
  }
  std::vector<const CProbe*> now;
  for (int i = 0; i < array.getItemCount(); ++i)
    if (array[i].id >= 0 && array[i].id < 5) now.push_back(&array[i]);
  EXPECT_EQ(now, addresses);
}

TEST(CStructArray, DestroysFromTheTop) {
  g_destroyed.clear();
  {
    CStructArray<CProbe, 32> array;
    for (int i = 0; i < 5; ++i) array.add(i);
    array.erase(1);
    EXPECT_EQ(g_destroyed, (std::vector<int>{1}));
    g_destroyed.clear();
  }
  // erase(1) destroyed only item 1; at scope end the remaining items go from the last index down,
  // giving 4, 3, 2, 0.
  EXPECT_EQ(g_destroyed, (std::vector<int>{4, 3, 2, 0}));
}

TEST(CStructArray, CopyHoldsNewEqualItems) {
  CStructArray<CPair<std::string, std::string>, 32> source;
  source.add(CPair<std::string, std::string>{"key", std::string(100, 'x')});
  source.add(CPair<std::string, std::string>{"other", "short"});
  CStructArray<CPair<std::string, std::string>, 32> copy(source);
  ASSERT_EQ(copy.getItemCount(), 2);
  for (int i = 0; i < 2; ++i) {
    // Different addresses show the copy made new items, and changing the source below shows the
    // 100-character string is not shared.
    EXPECT_NE(&copy[i], &source[i]);
    EXPECT_EQ(copy[i].first, source[i].first);
    EXPECT_EQ(copy[i].second, source[i].second);
  }
  source[0].second = "changed";
  EXPECT_EQ(copy[0].second, std::string(100, 'x'));
}

// An item with a three-way compare(), the way strings compare.
struct CName {
  CName() = default;
  CName(const char* text) : text(text) {}
  int compare(const char* other) const { return std::strcmp(text.c_str(), other); }
  int compare(const CName& other) const { return compare(other.text.c_str()); }
  std::string text;
};

TEST(CStructArray, ItemsWithCompareAreEqualWhenItGivesZero) {
  CStructArray<CName, 32> names;
  for (const char* n : {"b", "a", "b"}) names.add(n);
  // find() gives the first index whose compare() returns zero, so "b" is at 0, and it gives -1
  // when nothing matches.
  EXPECT_EQ(names.find("b"), 0);
  EXPECT_EQ(names.find(CName("a")), 1);
  EXPECT_EQ(names.find("c"), -1);
  // remove() drops only the first "b", leaving "a" at 0 and the second "b" at 1.
  names.remove("b");
  EXPECT_EQ(names.getItemCount(), 2);
  EXPECT_EQ(names[1].text, "b");
  names.addUnique("a");
  EXPECT_EQ(names.getItemCount(), 2);
}

// Net count of live CPooled objects, raised in operator new and lowered in operator delete.
int g_poolItems = 0;

struct CPooled : CCheckedObject {
  static void* operator new(std::size_t size) {
    ++g_poolItems;
    return CCheckedObject::operator new(size);
  }
  static void operator delete(void* p) noexcept {
    --g_poolItems;
    CCheckedObject::operator delete(p);
  }
  int value = 5;
};

TEST(CStructArray, ItemsComeFromTheirOwnAllocation) {
  {
    CStructArray<CPooled, 32> array;
    // Each of the three default items comes from CPooled::operator new, so the count is 3 and
    // every value is 5.
    array.setItemCount(3);
    EXPECT_EQ(g_poolItems, 3);
    EXPECT_EQ(array[2].value, 5);
    array.erase(0);
    EXPECT_EQ(g_poolItems, 2);
  }
  EXPECT_EQ(g_poolItems, 0);
}

TEST(CStructArray, NestedArraysCopyDeeply) {
  CStructArray<CStructArray<std::string, 32>, 32> table;
  table.add().add("a");
  table.add().add("b");
  auto copy = table;
  table[1][0] = "changed";
  EXPECT_EQ(copy[1][0], "b");
  EXPECT_EQ(copy.getItemCount(), 2);
}

TEST(CStructArray, RefusedItemsAreNotAddedAndTheOrderStays) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  // Strings are allocated from the general heap one by one, so each new item is a request.
  CStructArray<CString, 32> items;
  items.add(CString("a"));
  items.add(CString("b"));
  auto expectAB = [&] {
    ASSERT_EQ(items.getItemCount(), 2);
    EXPECT_EQ(items[0].compare(CString("a")), 0);
    EXPECT_EQ(items[1].compare(CString("b")), 0);
  };
  struct Case {
    const char* what;
    CString& (*grow)(CStructArray<CString, 32>&);
  } const cases[] = {
      {"add()", [](CStructArray<CString, 32>& a) -> CString& { return a.add(); }},
      {"add(value)", [](CStructArray<CString, 32>& a) -> CString& { return a.add(CString("c")); }},
      {"insert", [](CStructArray<CString, 32>& a) -> CString& { return a.insert(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CString* spare;
    {
      test::CSystemHeapFailure refuse;
      // Growing while the heap refuses still returns a usable default item; expectAB then shows
      // the array kept only "a" and "b" in order.
      spare = &c.grow(items);
    }
    EXPECT_TRUE(spare->isEmpty()) << "the spare is a fresh default item";
    *spare = "written";
    expectAB();
  }
  {
    test::CSystemHeapFailure refuse;
    EXPECT_FALSE(items.setItemCount(5));
  }
  expectAB();
}

}  // namespace
}  // namespace qen
