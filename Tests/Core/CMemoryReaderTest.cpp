/*
 * Pins down the bounds behaviour of CMemoryReader over a fixed ten-byte array. Reads and skips
 * that would pass the end fail with a message naming position, count and size, and they leave the
 * position where it was. readStreamed instead hands back whatever bytes are left. Throughout, a
 * false return means success, and messageOf turns an error code into its text, which the case
 * tables compare with "<success>" when no error is expected. Further tests cover a reader over a
 * CByteBuffer and a default-constructed reader, and check that only CMemoryReaderStatic hands out
 * data pointers.
 */
#include "Core/CMemoryReader.h"

#include <gtest/gtest.h>

#include "StreamTestSupport.h"

namespace qen {
namespace {

using test::messageOf;

// Each byte equals its own index, so a byte read back shows which position it came from.
const unsigned char Ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

long long positionOf(CMemoryReader& reader) {
  // Starts at -7 so that a getPosition that never writes its output shows up as a wrong position,
  // besides failing the EXPECT_FALSE.
  long long p = -7;
  EXPECT_FALSE(reader.getPosition(p));
  return p;
}

TEST(CMemoryReader, ReadsUpToTheEndAndNotBeyond) {
  CMemoryReader reader(Ten, 10);
  unsigned char target[10];
  EXPECT_FALSE(reader.read(target, 10));
  EXPECT_EQ(target[9], 9);
  EXPECT_EQ(positionOf(reader), 10);
  EXPECT_FALSE(reader.read(target, 0)) << "reading nothing at the end succeeds";
  // At position 10 of size 10, a count of 1 asks for byte 10, one past the end, so the read must
  // fail.
  EXPECT_EQ(messageOf(reader.read(target, 1)),
            "Premature end of memory resource while reading (pos 10, count 1, size 10).");
  // The failed read must not move the reader.
  EXPECT_EQ(positionOf(reader), 10);
  // readStreamed takes count in and out; at the end it succeeds and lowers count to 0 instead of
  // reporting an error.
  int count = 4;
  EXPECT_FALSE(reader.readStreamed(target, count));
  EXPECT_EQ(count, 0);
}

TEST(CMemoryReader, ReadStreamedDeliversWhatIsLeft) {
  CMemoryReader reader(Ten, 10);
  // From position 8 only bytes 8 and 9 remain, so a request for 4 yields count 2 and leaves the
  // reader at the end.
  EXPECT_FALSE(reader.setPosition(8));
  unsigned char target[4] = {};
  int count = 4;
  EXPECT_FALSE(reader.readStreamed(target, count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(target[0], 8);
  EXPECT_EQ(target[1], 9);
  EXPECT_EQ(positionOf(reader), 10);
}

// One skip or read case: start is the position set first, message is the expected error text, and
// after is the position expected once the call returns.
struct BoundsCase {
  const char* what;
  int start;
  int count;
  const char* message;  // null: succeeds
  long long after;
};

TEST(CMemoryReader, SkipAndReadBounds) {
  // 8 + 2 lands exactly on the end and succeeds, while 8 + 3 and the largest int count both fail
  // and keep position 8. A negative count gets its own message.
  const BoundsCase skips[] = {
      {"skip to the end", 8, 2, nullptr, 10},
      {"skip beyond", 8, 3, "Premature end of memory resource while skipping (pos 8, count 3, size 10).", 8},
      {"skip huge", 8, 0x7FFFFFFF, "Premature end of memory resource while skipping (pos 8, count 2147483647, size 10).", 8},
      {"skip negative", 8, -3, "Negative count -3 while skipping memory resource.", 8},
  };
  for (const auto& c : skips) {
    CMemoryReader reader(Ten, 10);
    ASSERT_FALSE(reader.setPosition(c.start));
    const std::string message = messageOf(reader.skip(c.count));
    EXPECT_EQ(message, c.message ? c.message : "<success>") << c.what;
    EXPECT_EQ(positionOf(reader), c.after) << c.what;
  }
  // 3 + 7 reaches the end exactly, so that read succeeds and moves the reader to 10. The failing
  // reads keep it at 3.
  const BoundsCase reads[] = {
      {"read all that is left", 3, 7, nullptr, 10},
      {"read huge", 3, 0x7FFFFFFF, "Premature end of memory resource while reading (pos 3, count 2147483647, size 10).", 3},
      {"read negative", 3, -1, "Negative count -1 while reading memory resource.", 3},
  };
  for (const auto& c : reads) {
    CMemoryReader reader(Ten, 10);
    ASSERT_FALSE(reader.setPosition(c.start));
    // Ten bytes is enough for the only successful read, which writes 7.
    unsigned char target[10];
    EXPECT_EQ(messageOf(reader.read(target, c.count)), c.message ? c.message : "<success>") << c.what;
    EXPECT_EQ(positionOf(reader), c.after) << c.what;
  }
}

// A negative count is refused before anything is read, so the position stays 0.
TEST(CMemoryReader, ReadStreamedRefusesANegativeCount) {
  CMemoryReader reader(Ten, 10);
  unsigned char target[1];
  int count = -2;
  EXPECT_EQ(messageOf(reader.readStreamed(target, count)), "Negative count -2 while reading memory resource.");
  EXPECT_EQ(positionOf(reader), 0);
}

struct SeekCase {
  long long position;
  const char* message;
};

TEST(CMemoryReader, SetPositionBounds) {
  // Each case starts from 4. Both 0 and the end itself (10) are valid targets. (1LL << 32) + 5 is
  // 4294967301, whose low 32 bits would be the in-range 5, so this case shows the whole 64-bit
  // position is compared.
  const SeekCase cases[] = {
      {0, nullptr},
      {10, nullptr},
      {11, "Positioning beyond memory resource end (newpos 11, size 10)."},
      {(1LL << 32) + 5, "Positioning beyond memory resource end (newpos 4294967301, size 10)."},
      {-1, "Positioning before memory resource start (newpos -1)."},
  };
  for (const auto& c : cases) {
    CMemoryReader reader(Ten, 10);
    ASSERT_FALSE(reader.setPosition(4));
    EXPECT_EQ(messageOf(reader.setPosition(c.position)), c.message ? c.message : "<success>") << c.position;
    // On failure the reader must still be at 4; on success it is at the requested position.
    EXPECT_EQ(positionOf(reader), c.message ? 4 : c.position) << c.position;
  }
}

TEST(CMemoryReader, ReadsAByteBufferInPlace) {
  // An empty buffer gives a reader of size 0, on which any one-byte read is an error.
  CByteBuffer empty;
  CMemoryReader none(empty);
  long long size = -1;
  EXPECT_FALSE(none.getSize(size));
  EXPECT_EQ(size, 0);
  unsigned char target[1];
  EXPECT_TRUE(isError(none.read(target, 1)));

  CByteBuffer buffer;
  // allocinit(3) gives the reader a size of 3, and the byte written at index 0 is the first one
  // read.
  buffer.allocinit(3);
  buffer[0] = 'x';
  CMemoryReader reader(buffer);
  EXPECT_FALSE(reader.getSize(size));
  EXPECT_EQ(size, 3);
  EXPECT_FALSE(reader.read(target, 1));
  EXPECT_EQ(target[0], 'x');
}

TEST(CMemoryReader, OnlyTheStaticReaderHandsOutPointers) {
  CMemoryReader plain(Ten, 10);
  // A plain reader returns null. The static one returns Ten plus the current position, and null
  // once the position reaches the end.
  EXPECT_EQ(plain.getDataPtr(), nullptr);
  CMemoryReaderStatic reader(Ten, 10);
  EXPECT_EQ(reader.getDataPtr(), Ten);
  EXPECT_FALSE(reader.setPosition(3));
  EXPECT_EQ(reader.getDataPtr(), Ten + 3);
  EXPECT_FALSE(reader.setPosition(10));
  EXPECT_EQ(reader.getDataPtr(), nullptr);
}

TEST(CMemoryReader, EmptyReaderHasNothing) {
  // A default-constructed reader has size 0: a zero-count read succeeds, while a one-byte read
  // fails.
  CMemoryReader reader;
  long long size = -1;
  EXPECT_FALSE(reader.getSize(size));
  EXPECT_EQ(size, 0);
  unsigned char target[1];
  EXPECT_FALSE(reader.read(target, 0));
  EXPECT_TRUE(isError(reader.read(target, 1)));
}

}  // namespace
}  // namespace qen
