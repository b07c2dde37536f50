/*
 * Unit tests for CAudioParamStorage: parsing default text into groups, elements and positions;
 * applying change records that grow groups, fill gaps, truncate them or replace the layout; the
 * item tables of string and raw storages; cutting; reading with fallbacks; clamping; copying a
 * description's defaults; and writing and loading the stored form. The helpers build layouts and
 * change records over a Values vector and read groups, default elements and texts back. Tests that
 * need the converter and describe use AudioFixture; the rest use the storage alone. The last two
 * tests count allocations during in-place changes and refuse heap memory partway through a change.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Audio/CAudioParamChangeData.h"
#include "Audio/CAudioParamStorage.h"
#include "AllocationCounter.h"
#include "AudioTestSupport.h"

namespace qen::test {
namespace {

using Values = std::vector<double>;

// Only esize is set; the other fields keep their defaults, which these tests use as the float
// layout.
CAudioParamStorageInfo floatLayout(int esize = 1) {
  CAudioParamStorageInfo layout;
  layout.esize = esize;
  return layout;
}

CAudioParamStorageInfo layoutOf(int dtype) {
  CAudioParamStorageInfo layout;
  layout.dtype = dtype;
  return layout;
}

CAudioParamChangeData changeOf(int group, int first, const Values& values, bool truncating,
                               const CAudioParamStorageInfo& layout, const CAudioParamData* data = nullptr) {
  CAudioParamChangeData change;
  change.group = group;
  change.first = first;
  // count is in elements, not values: four values at esize 2 make two elements.
  change.count = int(values.size()) / layout.esize;
  change.isTruncating = truncating;
  change.storageInfo = layout;
  // An empty change passes a null pointer instead of data() of an empty vector.
  change.values = values.empty() ? nullptr : values.data();
  change.data = data;
  return change;
}

Values groupOf(const CAudioParamStorage& storage, int g) {
  const double* values = storage.getGroupValues(g);
  const int n = storage.getElementCount(g) * storage.getInfo().esize;
  // A group without values reads as empty.
  return values ? Values(values, values + n) : Values();
}

Values defaultsOf(const CAudioParamStorage& storage) {
  const int n = storage.getDefElementCount() * storage.getInfo().esize;
  // With no default elements, getDefElements is not read at all.
  return n ? Values(storage.getDefElements(), storage.getDefElements() + n) : Values();
}

std::vector<std::string> textsOf(const CAudioParamStorage& storage, int g) {
  std::vector<std::string> texts;
  // In string storages each element's double is an item id, which toId turns into a key of the
  // storage's own table.
  for (double id : groupOf(storage, g)) texts.push_back(narrow(storage.getData().getString(CAudioParamData::toId(id))));
  return texts;
}

/// A float storage of esize 1 with the given groups and default elements.
void fill(CAudioParamStorage& storage, const std::vector<Values>& groups, const Values& defaults = {}) {
  storage.setInfo(floatLayout());
  // Defaults are set before the groups; an empty list is passed as null with count 0.
  storage.setDefElements(defaults.empty() ? nullptr : defaults.data(), int(defaults.size()), nullptr);
  for (int g = 0; g < int(groups.size()); ++g) storage.setElements(changeOf(g, 0, groups[g], true, floatLayout()));
}

class CAudioParamStorageTest : public AudioFixture {};

TEST_F(CAudioParamStorageTest, ParseValuesReadsGroupsElementsAndPositions) {
  CAudioParamInfo info;
  // In "0 1,2 3;4 5", ';' separates groups, ',' separates elements and blanks separate the two
  // positions of an element, so group 0 holds (0 1) and (2 3) and group 1 holds (4 5); group 0
  // also becomes the default elements.
  describe(info, 2, "-100 -100", "100 100");
  CAudioParamStorage storage;
  CErrorCode err = storage.parseValues("0 1,2 3;4 5", info);
  ASSERT_FALSE(err) << lines(err);
  EXPECT_EQ(storage.getGroupCount(), 2);
  EXPECT_EQ(groupOf(storage, 0), (Values{0, 1, 2, 3}));
  EXPECT_EQ(groupOf(storage, 1), (Values{4, 5}));
  EXPECT_EQ(defaultsOf(storage), (Values{0, 1, 2, 3}));
  EXPECT_TRUE(storage.getIsDefined());
}

TEST_F(CAudioParamStorageTest, ParseValuesFailures) {
  struct Case {
    int esize;
    const char* text;
    const char* message;
  } cases[] = {
      {2, "0 1, 2 3;4 5", "Default values parsing error."},
      {2, "0 1,2", "Not enough default elements at pos 5."},
      {2, "0 1 2", "Default values parsing error."},
      {2, "0;1 2", "Not enough default elements at pos 1."},
      {1, "", "Default values parsing error."},
      {1, "1,,2", "Default values parsing error."},
      {1, "1;", "Default values parsing error."},
      {1, "x", "Default values parsing error."},
  };
  for (const Case& c : cases) {
    CAudioParamInfo info;
    // The ranges match esize so that only the text decides each case.
    describe(info, c.esize, c.esize == 1 ? "0" : "0 0", c.esize == 1 ? "10" : "10 10");
    CAudioParamStorage storage;
    EXPECT_EQ(messageOf(storage.parseValues(c.text, info)), c.message) << c.text;
  }
}

TEST_F(CAudioParamStorageTest, ParseValuesHandsABlankedTokenWholeWhenElementsHaveOnePosition) {
  CAudioParamInfo info;
  describe(info, 1, "0", "10");
  // converter is the fixture's recording converter; clearing it leaves only this parse's tokens.
  converter->tokens.clear();
  CAudioParamStorage storage;
  EXPECT_EQ(messageOf(storage.parseValues("1 2", info)), "Default values parsing error.");
  // With one position an element is not split on blanks, so "1 2" reaches the converter whole and
  // is rejected.
  EXPECT_EQ(converter->tokens, (std::vector<std::string>{"1 2"}));
}

TEST_F(CAudioParamStorageTest, ParseValuesHandsEachTokenToTheConverter) {
  struct Case {
    int esize;
    const char* text;
    std::vector<std::string> tokens;
    std::vector<Values> groups;
  } cases[] = {
      {1, "7", {"7"}, {{7}}},
      {1, " 7 ", {" 7 "}, {}},
      {1, "1,2;3", {"1", "2", "3"}, {{1, 2}, {3}}},
      {1, ";", {}, {}},
      {2, "1 2", {"1", "2"}, {{1, 2}}},
      {2, "1 2;3 4,5 6", {"1", "2", "3", "4", "5", "6"}, {{1, 2}, {3, 4, 5, 6}}},
  };
  for (const Case& c : cases) {
    CAudioParamInfo info;
    describe(info, c.esize, c.esize == 1 ? "0" : "0 0", c.esize == 1 ? "10" : "10 10");
    converter->tokens.clear();
    CAudioParamStorage storage;
    const std::string message = messageOf(storage.parseValues(c.text, info));
    // An empty groups list marks a case that must fail: " 7 " reaches the converter with its
    // blanks and is rejected, and ";" gives no tokens at all.
    EXPECT_EQ(message, c.groups.empty() ? "Default values parsing error." : "<success>") << c.text;
    EXPECT_EQ(converter->tokens, c.tokens) << c.text;
    for (int g = 0; g < int(c.groups.size()); ++g) EXPECT_EQ(groupOf(storage, g), c.groups[g]) << c.text;
  }
}

TEST_F(CAudioParamStorageTest, ParseValuesOfStringsKeepsBlanksAndMakesItems) {
  CAudioParamInfo info;
  // A string layout stores text items, not numbers, and keeps a lone blank as a text.
  info.storageInfo = layoutOf(CAudioParamStorageInfo::String);
  CAudioParamStorage storage;
  ASSERT_FALSE(storage.parseValues(" ,b;c", info));
  EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{" ", "b"}));
  EXPECT_EQ(textsOf(storage, 1), (std::vector<std::string>{"c"}));
  // The default elements have items of their own.
  ASSERT_EQ(storage.getDefElementCount(), 2);
  // The default elements get item ids of their own, even where their text matches group 0's.
  EXPECT_NE(storage.getDefElements()[0], groupOf(storage, 0)[0]);
  EXPECT_EQ(narrow(storage.getData().getString(CAudioParamData::toId(storage.getDefElements()[1]))), "b");
}

TEST(CAudioParamStorage, ChangesGrowFillAndCutGroups) {
  struct Case {
    const char* what;
    std::vector<Values> groups;
    Values defaults;
    int group, first;
    Values values;
    bool truncating;
    std::vector<Values> expected;
  } cases[] = {
      {"a later group adds empty ones between", {{1}}, {9}, 3, 0, {7, 8}, false, {{1}, {}, {}, {7, 8}}},
      {"a gap takes the defaults of its indices", {{1, 2}}, {10, 11, 12, 13, 14}, 0, 4, {5}, false, {{1, 2, 12, 13, 5}}},
      {"a gap beyond the defaults takes default 0", {{1, 2}}, {10}, 0, 4, {5}, false, {{1, 2, 10, 10, 5}}},
      {"a gap without defaults takes zeros", {{1}}, {}, 0, 3, {5}, false, {{1, 0, 0, 5}}},
      {"truncating nothing at 0 empties", {{1, 2, 3}}, {4}, 0, 0, {}, true, {{}}},
      {"inside, not truncating, keeps the rest", {{1, 2, 3, 4, 5}}, {}, 0, 1, {8, 9}, false, {{1, 8, 9, 4, 5}}},
      {"inside, truncating, cuts after", {{1, 2, 3, 4, 5}}, {}, 0, 1, {8, 9}, true, {{1, 8, 9}}},
      {"past the end grows", {{1, 2}}, {}, 0, 1, {8, 9, 10}, false, {{1, 8, 9, 10}}},
      {"one value inside, not truncating, keeps the rest", {{1, 2, 3}}, {}, 0, 1, {8}, false, {{1, 8, 3}}},
      {"one value inside, truncating, cuts after", {{1, 2, 3}}, {}, 0, 1, {8}, true, {{1, 8}}},
      {"one value on the last, truncating, keeps the count", {{1, 2, 3}}, {}, 0, 2, {8}, true, {{1, 2, 8}}},
      {"one value just past the end grows", {{1, 2}}, {}, 0, 2, {8}, false, {{1, 2, 8}}},
      {"one value into an empty group", {{1}, {}}, {}, 1, 0, {8}, false, {{1}, {8}}},
      {"one value into a group not there yet", {{1}}, {}, 1, 0, {8}, false, {{1}, {8}}},
  };
  for (const Case& c : cases) {
    CAudioParamStorage storage;
    fill(storage, c.groups, c.defaults);
    storage.setElements(changeOf(c.group, c.first, c.values, c.truncating, floatLayout()));
    ASSERT_EQ(storage.getGroupCount(), int(c.expected.size())) << c.what;
    for (int g = 0; g < int(c.expected.size()); ++g) EXPECT_EQ(groupOf(storage, g), c.expected[g]) << c.what;
  }
}

TEST(CAudioParamStorage, ChangesOfAnotherLayoutOrUndefinedStoragesAreDropped) {
  CAudioParamStorageInfo single = floatLayout();
  single.isSingleGroup = true;
  CAudioParamStorageInfo singleElement = floatLayout();
  singleElement.isSingleElement = true;
  // Each of these differs from the storage's layout in esize, dtype, the single-group flag or the
  // single-element flag.
  const CAudioParamStorageInfo others[] = {floatLayout(2), layoutOf(CAudioParamStorageInfo::String), single, singleElement};
  const Values values{5, 6};
  for (const CAudioParamStorageInfo& layout : others) {
    CAudioParamStorage storage;
    fill(storage, {{1}});
    // The values are cut to one element of the layout's esize, so each change writes exactly one
    // element.
    storage.setElements(changeOf(0, 0, Values(values.begin(), values.begin() + layout.esize), true, layout));
    EXPECT_EQ(groupOf(storage, 0), (Values{1}));
  }
  CAudioParamStorage undefined;
  // A storage with no layout drops every change and stays without groups.
  undefined.setElements(changeOf(0, 0, values, true, floatLayout()));
  EXPECT_EQ(undefined.getGroupCount(), 0);
  CAudioParamStorage storage;
  fill(storage, {{1}});
  const Values five{5};
  // A negative group, first element or count leaves group 0 as it was.
  for (const auto& [group, first, count] : {std::tuple{-1, 0, 1}, std::tuple{0, -1, 1}, std::tuple{0, 0, -1}}) {
    CAudioParamChangeData change = changeOf(group, first, five, true, floatLayout());
    change.count = count;
    storage.setElements(change);
    EXPECT_EQ(groupOf(storage, 0), (Values{1}));
  }
}

TEST(CAudioParamStorage, NewLayoutChangeTakesTheLayoutAndMakesDefaults) {
  CAudioParamStorage storage;
  fill(storage, {{1}, {2}}, {3});
  const Values values{7, 8, 9, 10};
  // A new-layout change replaces the layout and all groups with one group, here two elements of
  // esize 2, and the same values become the default elements.
  storage.setElements(changeOf(CAudioParamStorage::NewLayoutGroup, 0, values, true, floatLayout(2)));
  EXPECT_EQ(storage.getInfo(), floatLayout(2));
  EXPECT_EQ(storage.getGroupCount(), 1);
  EXPECT_EQ(groupOf(storage, 0), values);
  EXPECT_EQ(defaultsOf(storage), values);
  // Even from the storage's own defaults and table.
  CAudioParamStorage strings;
  strings.setInfo(layoutOf(CAudioParamStorageInfo::String));
  CAudioParamData table;
  const Values ids{double(table.addString("x")), double(table.addString("y"))};
  strings.setDefElements(ids.data(), 2, &table);
  // The change is read from the storage's own defaults and table; the items are copied anew, so
  // the two default items and the two group items make four.
  strings.setElements(changeOf(CAudioParamStorage::NewLayoutGroup, 0,
                               Values(strings.getDefElements(), strings.getDefElements() + 2), true,
                               layoutOf(CAudioParamStorageInfo::String), &strings.getData()));
  EXPECT_EQ(textsOf(strings, 0), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(strings.getData().getItemCount(), 4);
}

TEST(CAudioParamStorage, StringChangesCopyItemsAndDeleteReplacedOnes) {
  CAudioParamStorage storage;
  storage.setInfo(layoutOf(CAudioParamStorageInfo::String));
  CAudioParamData source;
  const Values first{double(source.addString("a")), double(source.addString("b")), double(source.addString("c"))};
  storage.setElements(changeOf(0, 0, first, true, layoutOf(CAudioParamStorageInfo::String), &source));
  EXPECT_EQ(storage.getData().getItemCount(), 3);
  const Values second{double(source.addString("B"))};
  // Element 1 is replaced and the change truncates, so "b" and "c" lose their items: three become
  // two.
  storage.setElements(changeOf(0, 1, second, true, layoutOf(CAudioParamStorageInfo::String), &source));
  EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a", "B"}));
  EXPECT_EQ(storage.getData().getItemCount(), 2);  // "b" replaced, "c" cut away
  storage.setGroupCount(0);
  // Dropping every group deletes every group item; this storage has no default items.
  EXPECT_EQ(storage.getData().getItemCount(), 0);
}

TEST(CAudioParamStorage, CutElementsShortensLongerGroupsOnly) {
  struct Case {
    const char* what;
    int n;
    std::vector<Values> expected;
  } cases[] = {
      {"to one", 1, {{1}, {4}, {}, {6}}},
      {"to two", 2, {{1, 2}, {4, 5}, {}, {6}}},
      {"to more than any group holds", 9, {{1, 2, 3}, {4, 5}, {}, {6}}},
      {"below zero empties", -1, {{}, {}, {}, {}}},
  };
  for (const Case& c : cases) {
    CAudioParamStorage storage;
    // Only groups longer than n are cut, a negative n empties every group, and the default
    // elements are never touched.
    fill(storage, {{1, 2, 3}, {4, 5}, {}, {6}}, {7});
    storage.cutElements(c.n);
    ASSERT_EQ(storage.getGroupCount(), 4) << c.what;
    for (int g = 0; g < 4; ++g) EXPECT_EQ(groupOf(storage, g), c.expected[g]) << c.what;
    EXPECT_EQ(defaultsOf(storage), (Values{7})) << c.what;
  }
}

TEST(CAudioParamStorage, CutGroupShortensThatGroupOnly) {
  struct Case {
    const char* what;
    int group, n;
    std::vector<Values> expected;
  } cases[] = {
      {"group 0 to one", 0, 1, {{1}, {4, 5}, {}}},
      {"group 1 to none", 1, 0, {{1, 2, 3}, {}, {}}},
      {"group 0 to more than it holds", 0, 5, {{1, 2, 3}, {4, 5}, {}}},
      {"a group that does not exist", 3, 0, {{1, 2, 3}, {4, 5}, {}}},
      {"a negative group", -1, 0, {{1, 2, 3}, {4, 5}, {}}},
  };
  for (const Case& c : cases) {
    CAudioParamStorage storage;
    fill(storage, {{1, 2, 3}, {4, 5}, {}}, {7});
    // Only the named group is cut; a group that does not exist or a negative group changes
    // nothing.
    storage.cutGroup(c.group, c.n);
    ASSERT_EQ(storage.getGroupCount(), 3) << c.what;
    for (int g = 0; g < 3; ++g) EXPECT_EQ(groupOf(storage, g), c.expected[g]) << c.what;
  }
}

TEST(CAudioParamStorage, CutElementsDeletesTheItemsOfTheElementsCut) {
  CAudioParamStorage storage;
  storage.setInfo(layoutOf(CAudioParamStorageInfo::String));
  CAudioParamData source;
  const Values texts{double(source.addString("a")), double(source.addString("b")), double(source.addString("c"))};
  storage.setElements(changeOf(0, 0, texts, true, layoutOf(CAudioParamStorageInfo::String), &source));
  // The items of the cut elements are deleted from the table with them.
  storage.cutElements(1);
  EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"a"}));
  EXPECT_EQ(storage.getData().getItemCount(), 1);
}

TEST(CAudioParamStorage, ElementValueFallsBackThroughDefaults) {
  CAudioParamStorage storage;
  // Without a layout the fallback argument is returned.
  EXPECT_EQ(storage.getElementValue(0, 0, 42.0), 42.0);  // undefined
  storage.setInfo(floatLayout());
  EXPECT_EQ(storage.getElementValue(0, 0, 42.0), 42.0);  // neither element nor defaults
  fill(storage, {{1, 2}}, {7, 8});
  EXPECT_EQ(storage.getElementValue(0, 1, 0.0), 2.0);
  EXPECT_EQ(storage.getElementValue(0, 1, 0.0), 2.0);
  // A missing group reads default element 1 (8); an element past the defaults, or -1 and -1, reads
  // default element 0 (7).
  EXPECT_EQ(storage.getElementValue(5, 1, 0.0), 8.0);
  EXPECT_EQ(storage.getElementValue(0, 9, 0.0), 7.0);
  EXPECT_EQ(storage.getElementValue(-1, -1, 0.0), 7.0);
  storage.setElements(changeOf(0, 0, {}, true, floatLayout()));
  // An emptied group reads the defaults again, here 7.
  EXPECT_EQ(storage.getElementValue(0, 0, 0.0), 7.0);
}

TEST(CAudioParamStorage, ClampValuesKeepsEveryValueInItsRange) {
  struct Case {
    double lo, hi, value, expected;
  } cases[] = {
      {10, 0, 15, 10}, {10, 0, -5, 0}, {10, 0, 5, 5}, {0, 1, -1, 0}, {0, 1, 2, 1}, {0, 1, 0.5, 0.5},
      {10, 0, std::numeric_limits<double>::quiet_NaN(), 10}, {-3, 1, std::numeric_limits<double>::quiet_NaN(), -3},
  };
  for (const Case& c : cases) {
    CAudioParamInfo info;
    info.minValues.add(c.lo);
    info.maxValues.add(c.hi);
    CAudioParamStorage storage;
    fill(storage, {{c.value}});
    storage.clampValues(info);
    EXPECT_EQ(groupOf(storage, 0)[0], c.expected) << c.lo << " " << c.hi << " " << c.value;
  }
}

TEST_F(CAudioParamStorageTest, CopyParamInfoTakesTheDescriptionsDefaults) {
  CAudioParamInfo info;
  describe(info, 1, "0", "100", "1,2,3;4;5,6");
  CAudioParamStorage all;
  // Arguments -1 and -1 copy every group, and the first group's values become the defaults.
  all.copyParamInfo(info, -1, -1);
  EXPECT_EQ(all.getGroupCount(), 3);
  EXPECT_EQ(groupOf(all, 2), (Values{5, 6}));
  EXPECT_EQ(defaultsOf(all), (Values{1, 2, 3}));
  CAudioParamStorage cut;
  // Group 0 and element 1 keep group 0 up to element 1 only.
  cut.copyParamInfo(info, 0, 1);
  EXPECT_EQ(cut.getGroupCount(), 1);
  EXPECT_EQ(groupOf(cut, 0), (Values{1, 2}));
  CAudioParamStorage second;
  // Copying group 2 keeps three groups, leaving groups 0 and 1 empty.
  second.copyParamInfo(info, 2, -1);
  EXPECT_EQ(second.getGroupCount(), 3);
  EXPECT_EQ(groupOf(second, 0), Values{});
  EXPECT_EQ(groupOf(second, 2), (Values{5, 6}));
  CAudioParamInfo bare;
  describe(bare, 1, "0", "1");
  CAudioParamStorage empty;
  fill(empty, {{1}});
  // A description without defaults still defines the storage but clears its groups and default
  // elements.
  empty.copyParamInfo(bare, -1, -1);
  EXPECT_TRUE(empty.getIsDefined());
  EXPECT_EQ(empty.getGroupCount(), 0);
  EXPECT_EQ(empty.getDefElementCount(), 0);
}

TEST(CAudioParamStorage, StoredRowLoadsAsGroupZero) {
  CAudioParamStorage storage;
  fill(storage, {{1}, {2, 3}, {4, 5, 6}});
  const Bytes row = stored(storage, 2);
  EXPECT_EQ(row, ByteBuilder().i32(1).i32(1).i32(0).i32(1).i32(3).f64(4).f64(5).f64(6).bytes);
  // A row past the last group still gives a valid form, one with nothing in it.
  EXPECT_EQ(stored(storage, 7), ByteBuilder().i32(1).i32(1).i32(0).i32(1).i32(0).bytes);
  CAudioParamStorage loaded;
  fill(loaded, {{9}, {9}}, {8});
  CMemoryReader reader = readerOf(row);
  // Loading the stored row replaces both groups with the row's values as group 0, while the
  // default elements {8} remain.
  CErrorCode err = loaded.load(reader);
  ASSERT_FALSE(err) << linesOf(std::move(err));
  EXPECT_EQ(loaded.getGroupCount(), 1);
  EXPECT_EQ(groupOf(loaded, 0), (Values{4, 5, 6}));
  EXPECT_EQ(defaultsOf(loaded), (Values{8}));
}

TEST(CAudioParamStorage, StringStorageRenumbersItsItems) {
  CAudioParamStorage storage;
  storage.setInfo(layoutOf(CAudioParamStorageInfo::String));
  CAudioParamData source;
  for (int i = 1; i <= 7; ++i) source.addString(CString::itos(i * 100));
  const Values ids{7, 3, 7};
  // Id 7 is used twice; the stored table writes one entry for each element, in element order.
  storage.setElements(changeOf(0, 0, ids, true, layoutOf(CAudioParamStorageInfo::String), &source));
  const Bytes form = stored(storage);
  EXPECT_EQ(form, ByteBuilder()
                      .i32(1).i32(1).i32(1).i32(1)  // version, esize, dtype, groups
                      .i32(3).i32(1).i32(1).str("700").i32(2).i32(1).str("300").i32(3).i32(1).str("700")
                      .i32(3).i32(1).i32(2).i32(3)
                      .bytes);
  CAudioParamStorage loaded;
  loaded.setInfo(layoutOf(CAudioParamStorageInfo::String));
  CMemoryReader reader = readerOf(form);
  ASSERT_FALSE(loaded.load(reader));
  EXPECT_EQ(textsOf(loaded, 0), (std::vector<std::string>{"700", "300", "700"}));
  EXPECT_EQ(loaded.getData().getItemCount(), 3);
  const Values loadedIds = groupOf(loaded, 0);
  // The two uses of "700" load as separate items, so there are three items and their ids differ.
  EXPECT_NE(loadedIds[0], loadedIds[2]);
}

TEST(CAudioParamStorage, LoadFailuresCarryTheirTextAndChangeNothing) {
  struct Case {
    const char* what;
    int dtype;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"version", 0, ByteBuilder().i32(2).i32(1).i32(0).i32(0).bytes, "Unsupported data set version 2."},
      {"format", 0, ByteBuilder().i32(1).i32(2).i32(0).i32(1).i32(1).f64(1).f64(2).bytes,
       "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
      {"negative groups", 0, ByteBuilder().i32(1).i32(1).i32(0).i32(-1).bytes, "Stored count -1 is out of range (0 to 2147483647)."},
      {"negative elements", 0, ByteBuilder().i32(1).i32(1).i32(0).i32(1).i32(-3).bytes, "Stored count -3 is out of range (0 to 2147483647)."},
      {"cut values", 0, ByteBuilder().i32(1).i32(1).i32(0).i32(1).i32(2).f64(1).bytes, nullptr},
      {"forged group count", 0, ByteBuilder().i32(1).i32(1).i32(0).i32(0x7FFFFFFF).i32(0).bytes, nullptr},
      {"unknown id", 1, ByteBuilder().i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).i32(1).str("a").i32(1).i32(4).bytes,
       "Stored data item id 4 names no item of the stored table."},
      {"string version", 1, ByteBuilder().i32(3).bytes, "Unsupported data set version 3."},
  };
  for (const Case& c : cases) {
    CAudioParamStorage storage;
    CAudioParamData source;
    const Values ids{double(source.addString("kept")), double(source.addString("too"))};
    if (c.dtype == 0) {
      fill(storage, {{1, 2}, {3}}, {4});
    } else {
      storage.setInfo(layoutOf(c.dtype));
      storage.setDefElements(ids.data(), 1, &source);
      storage.setElements(changeOf(0, 0, ids, true, layoutOf(c.dtype), &source));
    }
    const Bytes before = stored(storage);
    const Values defaultsBefore = defaultsOf(storage);
    CMemoryReader reader = readerOf(c.bytes);
    // A null message means the load must fail without any fixed text being checked.
    expectFailure(storage.load(reader), c.message, c.what);
    EXPECT_EQ(stored(storage), before) << c.what;
    EXPECT_EQ(defaultsOf(storage), defaultsBefore) << c.what;
    if (c.dtype != 0) {
      EXPECT_EQ(textsOf(storage, 0), (std::vector<std::string>{"kept", "too"})) << c.what;
      // Three items: the one default item and the two group items, all kept after the failure.
      EXPECT_EQ(storage.getData().getItemCount(), 3) << c.what;
    }
  }
}

TEST(CAudioParamStorage, LoadKeepsTheDefaultItemsOfStrings) {
  CAudioParamStorage storage;
  storage.setInfo(layoutOf(CAudioParamStorageInfo::Raw));
  CAudioParamData source;
  CByteBuffer bytes;
  bytes.allocinit(1);
  bytes[0] = 0x5A;
  const Values ids{double(source.addRawData(bytes))};
  storage.setDefElements(ids.data(), 1, &source);
  // The form's item id is 4, which the load renumbers; the storage's default item, the single byte
  // 0x5A, survives the load.
  const Bytes form = ByteBuilder().i32(1).i32(1).i32(2).i32(1).i32(1).i32(4).i32(2).i32(2).raw({1, 2}).i32(1).i32(4).bytes;
  CMemoryReader reader = readerOf(form);
  CErrorCode err = storage.load(reader);
  ASSERT_FALSE(err) << linesOf(std::move(err));
  EXPECT_EQ(storage.getData().getRawData(CAudioParamData::toId(storage.getDefElements()[0]))[0], 0x5A);
  EXPECT_EQ(storage.getData().getRawData(CAudioParamData::toId(groupOf(storage, 0)[0])).getCapacity(), 2);
  // Stored again, the item is renumbered from 1.
  EXPECT_EQ(stored(storage), ByteBuilder().i32(1).i32(1).i32(2).i32(1).i32(1).i32(1).i32(2).i32(2).raw({1, 2}).i32(1).i32(1).bytes);
}

TEST(CAudioParamStorage, UndefinedStorageRefusesToLoad) {
  CAudioParamStorage storage;
  const Bytes form = ByteBuilder().i32(1).i32(1).i32(0).i32(0).bytes;
  CMemoryReader reader = readerOf(form);
  // A storage with no layout refuses to load even an empty form.
  EXPECT_EQ(messageOf(storage.load(reader)), "Values cannot be loaded into a storage without a layout.");
}

TEST(CAudioParamStorage, FloatChangeThatFitsAllocatesNothing) {
  CAudioParamStorage storage;
  storage.setInfo(floatLayout());
  const Values eight{1, 2, 3, 4, 5, 6, 7, 8};
  // This first change allocates room for eight elements.
  storage.setElements(changeOf(0, 0, eight, true, floatLayout()));
  const Values nine{9}, two{1, 2};
  const CAudioParamChangeData one = changeOf(0, 3, nine, false, floatLayout());
  const CAudioParamChangeData all = changeOf(0, 0, eight, true, floatLayout());
  const CAudioParamChangeData shorter = changeOf(0, 0, two, true, floatLayout());
  // The counter counts allocations from here to the end of the scope: a change inside the group, a
  // truncation to two elements and growth back to eight must all reuse the room already held.
  CAllocationCounter counter;
  storage.setElements(one);
  storage.setElements(shorter);
  storage.setElements(all);
  EXPECT_EQ(counter.total(), 0);
  EXPECT_EQ(groupOf(storage, 0), eight);
}

TEST(CAudioParamStorage, RefusedMemoryLeavesTheGroupAsItWas) {
  // The test is skipped where heap refusal cannot be simulated.
  if (!CSystemHeapFailure::supported()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  CAudioParamStorage storage;
  fill(storage, {{1, 2}});
  const Values many(2000, 3.0);  // larger than any pool block: the request reaches the system heap
  {
    // Memory is refused only while refuse lives; the change fails and group 0 stays {1, 2}.
    CSystemHeapFailure refuse;
    storage.setElements(changeOf(0, 1, many, true, floatLayout()));
  }
  EXPECT_EQ(groupOf(storage, 0), (Values{1, 2}));
}

}  // namespace
}  // namespace qen::test
