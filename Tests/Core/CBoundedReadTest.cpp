/*
 * Tests CBoundedRead, which reads sized data from an input stream into buffers. Sizes are checked
 * before any byte is read, and storage grows in steps as the bytes arrive. A count larger than the
 * stream therefore fails at the stream's end instead of allocating the whole size at once.
 * CRecordingInput serves fixed bytes and records each read's length, and messageOf gives the
 * returned error as text, with "<success>" meaning no error.
 */
#include "Core/CBoundedRead.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

using test::Bytes;
using test::CRecordingInput;
using test::messageOf;

// Bytes run 0, 7, 14, ... wrapping at 256, so a misplaced byte shows up in the compared contents.
Bytes counting(int n) {
  Bytes bytes(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) bytes[std::size_t(i)] = static_cast<unsigned char>(i * 7);
  return bytes;
}

TEST(CBoundedRead, StorageGrowsInStepsAsBytesArrive) {
  const Bytes data = counting(20000);
  CRecordingInput input(data);
  CByteBuffer buffer;
  ASSERT_EQ(messageOf(CBoundedRead::readBytes(input, 20000, buffer)), "<success>");
  ASSERT_EQ(buffer.getCapacity(), 20000) << "exactly the count";
  EXPECT_EQ(Bytes(buffer.getData(), buffer.getData() + 20000), data);
  // Each step at most doubles what has come: 4096, then 8192, 16384, and the rest.
  EXPECT_EQ(input.reads, (std::vector<int>{4096, 4096, 8192, 3616}));
}

// The count passes the size checks, but the stream's 10 bytes run out during the first step, and
// the buffer that held 3 bytes ends with capacity 0.
TEST(CBoundedRead, CountBeyondTheStreamFailsAfterTheFirstStep) {
  CRecordingInput input(counting(10));
  CByteBuffer buffer;
  buffer.allocinit(3);
  EXPECT_EQ(messageOf(CBoundedRead::readBytes(input, INT_MAX - 15, buffer)), "End of test data.");
  EXPECT_EQ(input.reads, (std::vector<int>{CBoundedRead::FirstStepBytes}));
  EXPECT_EQ(buffer.getCapacity(), 0) << "no size is left without storage behind it";
}

// A size is refused when the count or item size is negative, or when their product exceeds int
// range: 2^30 x 2 and 65536 x 32768 both equal 2^31. INT_MAX x 1 is allowed and fails only at the
// end of the data, and a zero in either factor succeeds.
TEST(CBoundedRead, SizesAreCheckedBeforeAnythingIsRead) {
  struct Case {
    int count;
    int itemSize;
    const char* message;
  } const cases[] = {
      {-1, 1, "Stored size -1 x 1 is negative."},
      {1, -1, "Stored size 1 x -1 is negative."},
      {0x40000000, 2, "Stored size 1073741824 x 2 bytes is too large."},
      {0x10000, 0x8000, "Stored size 65536 x 32768 bytes is too large."},
      {INT_MAX, 1, "End of test data."},  // the largest int itself is a size
      {0, 1000, "<success>"},
      {1000, 0, "<success>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    CRecordingInput input(counting(2));
    CByteBuffer buffer;
    buffer.allocinit(2);
    buffer[1] = 9;
    EXPECT_EQ(messageOf(CBoundedRead::readItems(input, c.count, c.itemSize, buffer)), c.message);
    // A refused size must leave the input unread and the two-byte buffer with its capacity and
    // contents.
    if (std::strstr(c.message, "Stored size")) {
      EXPECT_TRUE(input.reads.empty());
      ASSERT_EQ(buffer.getCapacity(), 2) << "a refused size leaves the buffer as it was";
      EXPECT_EQ(buffer[1], 9);
    }
  }
}

// readArray fills a typed buffer from the raw bytes of the values. Its size check uses the item
// size, 8 bytes for a double, so 0x10000000 x 8 = 2^31 is refused.
TEST(CBoundedRead, ArraysOfValuesReadTheirBytes) {
  const double values[] = {1.5, -2.25, 1e300};
  Bytes bytes(sizeof values);
  std::memcpy(bytes.data(), values, sizeof values);
  CRecordingInput input(bytes);
  CBuffer<double, 48> items;
  ASSERT_EQ(messageOf(CBoundedRead::readArray(input, 3, items)), "<success>");
  ASSERT_EQ(items.getCapacity(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(items[i], values[i]);

  CRecordingInput overflow(bytes);
  EXPECT_EQ(messageOf(CBoundedRead::readArray(overflow, 0x10000000, items)),
            "Stored size 268435456 x 8 bytes is too large.");
}

// The count is read as four bytes, least significant first, so 0xFF x 4 is -1 and {101, 0, 0, 0}
// is 101. Out-of-range or short data leaves the caller's count at 5.
TEST(CBoundedRead, CountsOutsideTheirRangeFail) {
  struct Case {
    Bytes bytes;
    const char* message;
    int expected;
  } const cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, "Stored count -1 is out of range (0 to 100).", 5},
      {{101, 0, 0, 0}, "Stored count 101 is out of range (0 to 100).", 5},
      {{100, 0, 0, 0}, "<success>", 100},
      {{0, 0, 0, 0}, "<success>", 0},
      {{1, 0}, "End of test data.", 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    CRecordingInput input(c.bytes);
    int count = 5;
    EXPECT_EQ(messageOf(CBoundedRead::readCount(input, 100, count)), c.message);
    EXPECT_EQ(count, c.expected);
  }
}

// With the first system-heap request refused, the error names the full requested size, and the
// buffer is left without storage.
TEST(CBoundedRead, RefusedStorageFailsAndLeavesNoStorage) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  CRecordingInput input(counting(100000));
  CByteBuffer buffer;
  CErrorCode err;
  {
    test::CSystemHeapFailure refuse(1);  // the first step is a large block of the system heap
    err = CBoundedRead::readBytes(input, 100000, buffer);
  }
  EXPECT_EQ(messageOf(std::move(err)), "Unable to allocate 100000 bytes for stored data.");
  EXPECT_EQ(buffer.getCapacity(), 0);
}

}  // namespace
}  // namespace qen
