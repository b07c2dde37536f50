/*
 * takeBlock hands a stored block back in one of two ways: as a pointer into the stream's own bytes
 * (inPlace), or as a filled CByteBuffer. Either way it sets inPlace to null whenever it does not
 * use it. One test stream cannot report its size or position, and another counts reads. With them
 * the tests can see whether a count is checked against the remaining data before any read, and how
 * large each read from an unsized stream grows. readScaleChoice reads stored scale values and
 * picks the index of the one nearest the current interface scale.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CSetStream.h"
#include "ResourceSetTestSupport.h"

namespace qen::test {
namespace {

/// Reads bytes but cannot tell its size or position, like a pipe.
class CPlainStream : public CInputStream {
 public:
  // Only a reference is held, so content must outlive the stream.
  explicit CPlainStream(const Bytes& content) : bytes(content) {}
  CErrorCode read(void* data, int count) override {
    // The size of every request is recorded, including requests that then fail.
    largestRead = std::max(largestRead, count);
    // A negative count, or one beyond the bytes left, fails without moving the position. Position
    // only grows by counts that fitted, so bytes.size() − position cannot wrap.
    if (count < 0 || std::size_t(count) > bytes.size() - position)
      return QEN_ERR({}, getFullName(), "@qenstr_Test_read_Short Short read.");
    if (count > 0) std::memcpy(data, bytes.data() + position, std::size_t(count));
    position += std::size_t(count);
    return {};
  }

 private:
  const Bytes& bytes;
  std::size_t position = 0;

 public:
  /// The most bytes one read asked for.
  int largestRead = 0;
};

/// A memory reader that counts the reads it is asked for.
class CCountingReader : public CMemoryReader {
 public:
  using CMemoryReader::CMemoryReader;
  CErrorCode read(void* data, int count) override {
    // Every call is counted, whether or not it succeeds.
    ++reads;
    return CMemoryReader::read(data, count);
  }
  int reads = 0;
};

Bytes sequence(std::size_t n) {
  Bytes bytes(n);
  // 31 is odd, so the pattern i × 31 + 7 runs through all 256 byte values before it repeats. A
  // shifted or misplaced copy therefore shows up.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = std::uint8_t(i * 31 + 7);
  return bytes;
}

TEST(SetStream, BlocksAreReadWholeFromEveryKindOfStream) {
  const Bytes bytes = sequence(200000);
  CMemoryReader positioned(bytes.data(), int(bytes.size()));
  CPlainStream plain(bytes);
  for (CInputStream* stream : {static_cast<CInputStream*>(&positioned), static_cast<CInputStream*>(&plain)}) {
    // inPlace starts as a non-null address so that the test sees takeBlock set it to null when the
    // block is copied.
    const unsigned char* inPlace = reinterpret_cast<const unsigned char*>(1);
    CByteBuffer block;
    CErrorCode err = CSetStream::takeBlock(*stream, int(bytes.size()), inPlace, block);
    ASSERT_FALSE(err) << lines(err);
    EXPECT_EQ(inPlace, nullptr);
    EXPECT_EQ(toBytes(block), bytes);
  }
}

TEST(SetStream, ACountBeyondThePositionedDataFailsBeforeReading) {
  const Bytes bytes = sequence(100);
  CCountingReader reader(bytes.data(), int(bytes.size()));
  const unsigned char* inPlace = nullptr;
  CByteBuffer block;
  // 0x7FFFFFF0 is 2147483632 bytes, far beyond the 100 a positioned reader can report. The call
  // fails with no read and no allocation.
  CErrorCode err = CSetStream::takeBlock(reader, 0x7FFFFFF0, inPlace, block);
  ASSERT_TRUE(err);
  EXPECT_EQ(lines(err).substr(0, lines(err).find('\n')),
            "Stored block of 2147483632 bytes runs past the end of the data (100 bytes left).");
  EXPECT_EQ(reader.reads, 0);
  EXPECT_EQ(block.getCapacity(), 0);
}

TEST(SetStream, FromAPlainStreamTheBlockGrowsWithTheBytesThatArrive) {
  const Bytes bytes = sequence(100);
  CPlainStream plain(bytes);
  const unsigned char* inPlace = nullptr;
  CByteBuffer block;
  EXPECT_TRUE(CSetStream::takeBlock(plain, 0x7FFFFFF0, inPlace, block));
  // With no known size, reading starts with a step of 65536 bytes and the buffer grows only as
  // bytes arrive. The 100-byte stream fails on that first step, and the block is left empty.
  EXPECT_EQ(plain.largestRead, 65536) << "the first step, and the block is no larger";
  EXPECT_EQ(block.getCapacity(), 0);
  EXPECT_EQ(block.getData(), nullptr);

  const Bytes large = sequence(300000);
  CPlainStream whole(large);
  ASSERT_FALSE(CSetStream::takeBlock(whole, int(large.size()), inPlace, block));
  EXPECT_EQ(toBytes(block), large);
  // The 300000 bytes come in growing steps, none larger than 150001.
  EXPECT_LE(whole.largestRead, 300000 / 2 + 1) << "read in growing steps";
}

TEST(SetStream, NegativeCountsFail) {
  const Bytes bytes = sequence(10);
  CScopedResource resource("test/block.bin", bytes);
  CResourceReader inPlaceReader;
  ASSERT_FALSE(inPlaceReader.open("test/block.bin"));
  CMemoryReader memory(bytes.data(), int(bytes.size()));
  for (CInputStream* stream : {static_cast<CInputStream*>(&inPlaceReader), static_cast<CInputStream*>(&memory)}) {
    const unsigned char* inPlace = nullptr;
    CByteBuffer block;
    // A count of −1 is refused both by a reader that could hand bytes over in place and by a plain
    // memory reader, and inPlace is left null.
    CErrorCode err = CSetStream::takeBlock(*stream, -1, inPlace, block);
    ASSERT_TRUE(err);
    EXPECT_EQ(lines(err).substr(0, lines(err).find('\n')), "Stored block size -1 is negative.");
    EXPECT_EQ(inPlace, nullptr);
  }
}

TEST(SetStream, EmbeddedBlocksAreTakenInPlaceOnlyWhenWhole) {
  const Bytes bytes = sequence(10);
  CScopedResource resource("test/block.bin", bytes);
  CResourceReader reader;
  ASSERT_FALSE(reader.open("test/block.bin"));
  // The block starts two bytes into the resource, so inPlace must point at bytes[2] inside it.
  ASSERT_FALSE(reader.skip(2));
  const unsigned char* inPlace = nullptr;
  CByteBuffer block;
  ASSERT_FALSE(CSetStream::takeBlock(reader, 5, inPlace, block));
  EXPECT_TRUE(resource.holds(inPlace, 5));
  EXPECT_EQ(inPlace[0], bytes[2]);
  EXPECT_EQ(block.getCapacity(), 0);
  // Only three bytes follow the five taken, so asking for four fails: nothing is handed over in
  // place and inPlace goes back to null.
  EXPECT_TRUE(CSetStream::takeBlock(reader, 4, inPlace, block)) << "three bytes are left";
  EXPECT_EQ(inPlace, nullptr);
}

TEST(SetStream, ScaleChoiceTakesTheNearestFirstOfEquals) {
  struct Case {
    std::vector<double> scales;
    double interfaceScale;
    int chosen;
  };
  // 1.125 lies exactly between 1.0 and 1.25, and the first of the two, index 1, is chosen.
  // Likewise 0.9 lies between 0.8 and 1.0 and gives index 0. A NaN entry is passed over. No
  // entries, or only a NaN or 200000.0, leave −1.
  const Case cases[] = {
      {{0.8, 1.0, 1.25}, 0.9, 0},    {{0.8, 1.0, 1.25}, 1.125, 1}, {{0.8, 1.0, 1.25}, 1.2, 2}, {{}, 1.0, -1},
      {{std::nan(""), 1.0}, 1.0, 1}, {{std::nan("")}, 1.0, -1},    {{200000.0}, 1.0, -1},
  };
  for (const Case& c : cases) {
    CScopedInterfaceScale scale(c.interfaceScale);
    CWriteSeqBuffer out(64);
    for (double value : c.scales) ASSERT_FALSE(CSetStream::writeDouble(out, value));
    CByteBuffer buffer;
    ASSERT_FALSE(out.moveToBuffer(buffer));
    CMemoryReader reader(buffer);
    // chosen starts at −2 so that a call which writes nothing cannot look like a result.
    int chosen = -2;
    ASSERT_FALSE(CSetStream::readScaleChoice(reader, int(c.scales.size()), chosen));
    EXPECT_EQ(chosen, c.chosen) << c.interfaceScale;
  }
}

}  // namespace
}  // namespace qen::test
