/*
 * Checks the stored form of a parameter change record and its loader. `stored` writes a change,
 * and each test compares those bytes with a head of eight 32-bit integers built by `head`. For
 * float records the head is followed by doubles; for string records it is followed by integers and
 * item texts. The bytes are then read back through `CLoader` with a `CMemoryReader`. The loader
 * fills the record's fields, but takes `source` from the pointer passed to `load` rather than from
 * the bytes. Damaged input must fail and leave `values` and `data` null.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Audio/CAudioParamChangeData.h"
#include "AudioTestSupport.h"

namespace qen::test {
namespace {

// Builds the head in the order the stored form keeps it: group, first, count, truncating flag,
// element size, data type, single-group flag and single-element flag. The last two default to
// zero, so most cases pass only six numbers.
ByteBuilder head(int group, int first, int count, int truncating, int esize, int dtype, int singleGroup = 0,
                 int singleElement = 0) {
  ByteBuilder b;
  b.i32(group).i32(first).i32(count).i32(truncating).i32(esize).i32(dtype).i32(singleGroup).i32(singleElement);
  return b;
}

// A float record carries count times esize doubles after the head: here 2 × 3 = 6, written in
// order. The truncating flag and dtype were left unset and store as 0.
TEST(CAudioParamChangeData, FloatRecordIsEightIntegersAndItsDoubles) {
  const double values[] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
  CAudioParamChangeData change;
  change.group = 1;
  change.first = 2;
  change.count = 2;
  change.storageInfo.esize = 3;
  change.values = values;
  const Bytes form = stored(change);
  ByteBuilder expected = head(1, 2, 2, 0, 3, 0);
  for (double v : values) expected.f64(v);
  EXPECT_EQ(form, expected.bytes);

  int tag = 0;
  CAudioParamChangeData loaded;
  CAudioParamChangeData::CLoader loader;
  CMemoryReader reader = readerOf(form);
  // The third argument becomes the loaded record's source, which the check on `loaded.source`
  // below confirms.
  CErrorCode err = loader.load(reader, loaded, &tag);
  ASSERT_FALSE(err) << linesOf(std::move(err));
  EXPECT_EQ(loaded.group, 1);
  EXPECT_EQ(loaded.first, 2);
  EXPECT_EQ(loaded.count, 2);
  EXPECT_FALSE(loaded.isTruncating);
  EXPECT_EQ(loaded.storageInfo, change.storageInfo);
  EXPECT_EQ(loaded.source, &tag);
  ASSERT_TRUE(loaded.values);
  EXPECT_EQ(std::vector<double>(loaded.values, loaded.values + 6), std::vector<double>(values, values + 6));
  // The loaded record gets a data table even though the float record stored none.
  ASSERT_TRUE(loaded.data);
}

// With count 0, neither type stores values, and the head shows the default element size of 1. A
// string record (dtype 1) adds one trailing integer 0 after the head. Loading it leaves `values`
// null and gives an empty table.
TEST(CAudioParamChangeData, EmptyRecordsCarryNoValues) {
  for (int dtype : {0, 1}) {
    CAudioParamChangeData change;
    change.group = 4;
    change.storageInfo.dtype = dtype;
    const Bytes form = stored(change);
    Bytes expected = head(4, 0, 0, 0, 1, dtype).bytes;
    if (dtype) expected = ByteBuilder().raw(expected).i32(0).bytes;
    EXPECT_EQ(form, expected) << dtype;
    CAudioParamChangeData loaded;
    CAudioParamChangeData::CLoader loader;
    CMemoryReader reader = readerOf(form);
    ASSERT_FALSE(loader.load(reader, loaded, nullptr));
    EXPECT_EQ(loaded.values, nullptr);
    EXPECT_EQ(loaded.data->getItemCount(), 0);
  }
}

// Each value of a string record is an item id into `change.data`; the second value here is id 1.
// The stored form repeats the item text once per value. The loaded values are renumbered 1 and 2
// in value order, and item 2 still reads "same".
TEST(CAudioParamChangeData, StringRecordCopiesOneItemPerValue) {
  CAudioParamData table;
  const double ids[] = {double(table.addString("same")), 1.0};
  CAudioParamChangeData change;
  change.count = 2;
  change.storageInfo.dtype = CAudioParamStorageInfo::String;
  change.values = ids;
  change.data = &table;
  const Bytes form = stored(change);
  EXPECT_EQ(form, head(0, 0, 2, 0, 1, 1).i32(1).i32(2).i32(2).i32(1).i32(1).str("same").i32(2).i32(1).str("same").bytes);
  CAudioParamChangeData loaded;
  CAudioParamChangeData::CLoader loader;
  CMemoryReader reader = readerOf(form);
  ASSERT_FALSE(loader.load(reader, loaded, nullptr));
  ASSERT_TRUE(loaded.values);
  EXPECT_EQ(loaded.values[0], 1.0);
  EXPECT_EQ(loaded.values[1], 2.0);
  EXPECT_EQ(narrow(loaded.data->getString(2)), "same");
}

// The layout group and all three flags survive a store and load. The source pointer is not stored:
// the loaded record points at `other`, the pointer given to `load`.
TEST(CAudioParamChangeData, LayoutGroupAndFlagsSurviveButNotTheSource) {
  const double value = 3.0;
  int tag = 0, other = 0;
  CAudioParamChangeData change;
  change.group = CAudioParamStorage::NewLayoutGroup;
  change.count = 1;
  change.isTruncating = true;
  change.source = &tag;
  change.storageInfo.isSingleGroup = true;
  change.storageInfo.isSingleElement = true;
  change.values = &value;
  const Bytes form = stored(change);
  CAudioParamChangeData loaded;
  CAudioParamChangeData::CLoader loader;
  CMemoryReader reader = readerOf(form);
  ASSERT_FALSE(loader.load(reader, loaded, &other));
  EXPECT_EQ(loaded.group, CAudioParamStorage::NewLayoutGroup);
  EXPECT_TRUE(loaded.isTruncating);
  EXPECT_EQ(loaded.storageInfo, change.storageInfo);
  EXPECT_EQ(loaded.source, &other);
  // Any non-zero flag reads as true.
  const Bytes flags = head(0, 0, 0, 7, 1, 0, -1, 2).bytes;
  CMemoryReader flagReader = readerOf(flags);
  // The same loader and record are reused for a second load, which overwrites the flags read
  // before.
  ASSERT_FALSE(loader.load(flagReader, loaded, nullptr));
  EXPECT_TRUE(loaded.isTruncating && loaded.storageInfo.isSingleGroup && loaded.storageInfo.isSingleElement);
}

// Each damaged record must fail, either with the exact message or, where the message is null, in
// any way. The last three cases give too few bytes: 0x7FFFFFFF × 0x7FFFFFFF values, or 0x10000000
// doubles (2 GiB), against one stored double, and a head whose one value is missing.
TEST(CAudioParamChangeData, DamagedRecordsFail) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;  // null: any failure
  } cases[] = {
      {"negative count", head(0, 0, -1, 0, 1, 0).bytes, "Stored count -1 is negative."},
      {"no element size", head(0, 0, 1, 0, 0, 0).bytes, "Invalid value layout (esize=0, dtype=0)."},
      {"unknown type", head(0, 0, 1, 0, 1, 5).bytes, "Invalid value layout (esize=1, dtype=5)."},
      {"wide strings", head(0, 0, 1, 0, 2, 1).bytes, "Invalid value layout (esize=2, dtype=1)."},
      {"unknown id", head(0, 0, 1, 0, 1, 1).i32(3).i32(1).i32(1).i32(1).str("x").bytes,
       "Stored data item id 3 names no item of the stored table."},
      {"huge count, few bytes", head(0, 0, 0x7FFFFFFF, 0, 0x7FFFFFFF, 0).f64(1).bytes, nullptr},
      {"huge float count", head(0, 0, 0x10000000, 0, 1, 0).f64(1).bytes, nullptr},
      {"cut head", head(0, 0, 1, 0, 1, 0).bytes, nullptr},
  };
  for (const Case& c : cases) {
    CAudioParamChangeData loaded;
    CAudioParamChangeData::CLoader loader;
    CMemoryReader reader = readerOf(c.bytes);
    expectFailure(loader.load(reader, loaded, nullptr), c.message, c.what);
    // A failed load must not leave a half-built values array or table behind.
    EXPECT_EQ(loaded.values, nullptr) << c.what;
    EXPECT_EQ(loaded.data, nullptr) << c.what;
  }
}

}  // namespace
}  // namespace qen::test
