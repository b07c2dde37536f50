/*
 * Tests for CAudioParamData, a table that hands out positive integer ids for string and raw-byte
 * items, and for CAudioBoundedRead, which reads stored sizes and runs. The table tests cover its
 * id counter, copying, getters for missing items, its stored binary form and its load errors.
 * ByteBuilder writes the expected bytes and stored() serializes a table. The bounded-read tests
 * check read sizes through CRecordingInput, which records the size of every read.
 */
#include <gtest/gtest.h>

#include "Audio/CAudioBoundedRead.h"
#include "Audio/CAudioParamData.h"
#include "AudioTestSupport.h"

namespace qen::test {
namespace {

TEST(CAudioParamData, IdsStartAtOneAndNeverComeBack) {
  CAudioParamData table;
  EXPECT_EQ(table.addString("a"), 1);
  EXPECT_EQ(table.addString("b"), 2);
  table.removeItem(2);
  // Removing id 2 does not rewind the counter, so the next id is 3 and not 2 again.
  EXPECT_EQ(table.addString("c"), 3);
  EXPECT_EQ(table.getItemCount(), 2);
  // An id that is not in the table is ignored and raises no error.
  table.removeItem(42);  // nothing there: nothing happens
  EXPECT_EQ(table.getItemCount(), 2);
}

TEST(CAudioParamData, LoadSetsTheCounterToTheHighestId) {
  // The stored form is a count word, then for each item its id, its kind (1 string, 2 raw) and its
  // payload; here ids 5 and 2 appear in that order.
  const Bytes bytes = ByteBuilder().i32(2).i32(5).i32(1).str("five").i32(2).i32(1).str("two").bytes;
  CAudioParamData table;
  CMemoryReader reader = readerOf(bytes);
  CErrorCode err = table.load(reader);
  ASSERT_FALSE(err) << linesOf(std::move(err));
  EXPECT_EQ(table.getItemCount(), 2);
  // The counter is the highest id loaded (5), not the id of the last item (2).
  EXPECT_EQ(table.getIdCounter(), 5);
  EXPECT_EQ(narrow(table.getString(5)), "five");
  EXPECT_EQ(narrow(table.getString(2)), "two");
  EXPECT_EQ(table.addString("six"), 6);
}

TEST(CAudioParamData, CopyWithinOneTableGivesAnIndependentItem) {
  CAudioParamData table;
  const int first = table.addString("same");
  // Copying within one table yields id 2 with its own content, so removing the first item leaves
  // the copy intact.
  const int second = table.copyItem(first, &table);
  EXPECT_EQ(second, 2);
  table.removeItem(first);
  EXPECT_EQ(narrow(table.getString(second)), "same");
}

TEST(CAudioParamData, CopyOfAnIdTheSourceLacksAddsNothing) {
  CAudioParamData source, target;
  target.addString("x");
  // An id the source lacks, or a null source, returns 0, adds no item and leaves the counter at 1.
  EXPECT_EQ(target.copyItem(7, &source), 0);
  EXPECT_EQ(target.copyItem(1, nullptr), 0);
  EXPECT_EQ(target.getItemCount(), 1);
  EXPECT_EQ(target.getIdCounter(), 1);
  EXPECT_FALSE(target.hasItem(0));
}

TEST(CAudioParamData, GettersAnswerEmptyForMissingOrOtherKinds) {
  CAudioParamData table;
  CByteBuffer bytes;
  bytes.allocinit(3);
  bytes[0] = 1, bytes[1] = 2, bytes[2] = 3;
  const int raw = table.addRawData(bytes);
  const int text = table.addString("t");
  EXPECT_TRUE(table.getString(raw).isEmpty());
  EXPECT_TRUE(table.getString(99).isEmpty());
  // Missing items and items of the other kind both return a reference to the shared static
  // EmptyRawData, which is why addresses are compared.
  EXPECT_EQ(&table.getRawData(text), &CAudioParamData::EmptyRawData);
  EXPECT_EQ(&table.getRawData(99), &CAudioParamData::EmptyRawData);
  EXPECT_EQ(table.getRawData(raw).getCapacity(), 3);
  EXPECT_EQ(table.getRawData(raw)[2], 3);
}

TEST(CAudioParamData, MoveRawDataTakesTheCallersBytes) {
  CAudioParamData table;
  CByteBuffer bytes;
  bytes.allocinit(100);
  bytes[99] = 7;
  const unsigned char* memory = bytes.getData();
  // The buffer's memory moves into the table: the stored pointer equals the old one and the
  // caller's buffer is left with capacity 0.
  const int id = table.moveRawData(bytes);
  EXPECT_EQ(bytes.getCapacity(), 0);
  EXPECT_EQ(table.getRawData(id).getData(), memory);
  EXPECT_EQ(table.getRawData(id)[99], 7);
  EXPECT_EQ(table.getRawData(table.addEmptyRawData()).getCapacity(), 0);
}

TEST(CAudioParamData, EmptyTableIsOneZeroWord) {
  CAudioParamData table;
  // A table with no items stores as one zero count word.
  EXPECT_EQ(stored(table), (Bytes{0, 0, 0, 0}));
  CAudioParamData loaded;
  loaded.addString("old");
  const Bytes bytes = stored(table);
  CMemoryReader reader = readerOf(bytes);
  // Loading replaces earlier content: the "old" item is gone and the counter drops back to 0.
  ASSERT_FALSE(loaded.load(reader));
  EXPECT_EQ(loaded.getItemCount(), 0);
  EXPECT_EQ(loaded.getIdCounter(), 0);
}

TEST(CAudioParamData, RoundTripKeepsIdsKindsAndContent) {
  CAudioParamData table;
  table.addString("first");
  CByteBuffer bytes;
  bytes.allocinit(2);
  bytes[0] = 0xAB, bytes[1] = 0xCD;
  table.addRawData(bytes);
  CString wide("smile ");
  wide += int(0x263A);
  table.addString(wide);
  // Removing id 1 leaves ids 2 and 3, and both keep their numbers in the stored form.
  table.removeItem(1);
  const Bytes form = stored(table);
  // Raw items store a size word before their bytes, and the appended wide character is written as
  // its UTF-8 bytes.
  EXPECT_EQ(form, ByteBuilder().i32(2).i32(2).i32(2).i32(2).raw({0xAB, 0xCD}).i32(3).i32(1).str("smile \xE2\x98\xBA").bytes);
  CAudioParamData loaded;
  CMemoryReader reader = readerOf(form);
  ASSERT_FALSE(loaded.load(reader));
  EXPECT_EQ(loaded.getIdCounter(), 3);
  EXPECT_EQ(loaded.getRawData(2)[1], 0xCD);
  EXPECT_EQ(loaded.getString(3), wide);
  CAudioParamData copy;
  // assign reproduces ids, kinds and content, so the copy stores byte for byte the same.
  copy.assign(loaded);
  EXPECT_EQ(stored(copy), form);
}

TEST(CAudioParamData, DamagedTablesFailWithTheirReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;  // null: any failure
  } cases[] = {
      {"unknown type", ByteBuilder().i32(1).i32(1).i32(3).bytes, "Unknown data type 3 encountered"},
      {"negative type", ByteBuilder().i32(1).i32(1).i32(-2).bytes, "Unknown data type -2 encountered"},
      {"negative count", ByteBuilder().i32(-1).bytes, "Stored count -1 is negative."},
      {"id zero", ByteBuilder().i32(1).i32(0).i32(1).str("x").bytes, "Invalid data item id 0 encountered"},
      {"negative raw size", ByteBuilder().i32(1).i32(1).i32(2).i32(-4).bytes, "Stored count -4 is negative."},
      {"cut item", ByteBuilder().i32(1).i32(1).i32(1).i32(10).raw({'a'}).bytes, nullptr},
      {"fewer items than counted", ByteBuilder().i32(3).i32(1).i32(1).str("x").bytes, nullptr},
  };
  // The failures are an unknown or negative kind, a negative count, id 0, a negative raw size
  // (reported with the count message), a raw item cut short, and fewer items than counted.
  for (const Case& c : cases) {
    CAudioParamData table;
    CMemoryReader reader = readerOf(c.bytes);
    expectFailure(table.load(reader), c.message, c.what);
  }
}

TEST(CAudioBoundedRead, HugeStoredSizeCostsOnlyWhatArrives) {
  // A raw item claiming almost 2 GB, followed by ten bytes.
  CRecordingInput input(ByteBuilder().i32(0x7FFFFFF0).raw(Bytes(10, 1)).bytes);
  CByteBuffer data;
  EXPECT_NE(messageOf(CAudioBoundedRead::readDataField(input, data)), "<success>");
  ASSERT_EQ(input.reads.size(), 2u);
  EXPECT_LE(input.reads[1], CAudioBoundedRead::StepBytes);
  // After the failure the output buffer is still empty.
  EXPECT_EQ(data.getCapacity(), 0);
}

TEST(CAudioBoundedRead, LongRunsGrowStepByStep) {
  // Five full steps plus 17 bytes, so the last read is a partial one.
  const int total = 5 * CAudioBoundedRead::StepBytes + 17;
  CRecordingInput input(Bytes(std::size_t(total), 9));
  void* block = nullptr;
  ASSERT_FALSE(CAudioBoundedRead::readBlock(input, total, 1, block));
  ASSERT_TRUE(block);
  EXPECT_EQ(static_cast<unsigned char*>(block)[total - 1], 9);
  CMemoryBlockPoolAllocator::freemem(block);
  int done = 0;
  // Each read may be no larger than StepBytes or than everything read so far, whichever is bigger,
  // so each step can at most double the total.
  for (int step : input.reads) {
    EXPECT_LE(step, std::max(int(CAudioBoundedRead::StepBytes), done));
    done += step;
  }
  EXPECT_EQ(done, total);
  // With a run of 2^40 items of 8 bytes each, the call fails at once with this message and leaves
  // the block null.
  EXPECT_EQ(messageOf(CAudioBoundedRead::readBlock(input, std::int64_t(1) << 40, 8, block)),
            "Stored run of 1099511627776 items is too large.");
  EXPECT_EQ(block, nullptr);
}

}  // namespace
}  // namespace qen::test
