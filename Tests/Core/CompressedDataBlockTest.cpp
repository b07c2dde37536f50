/*
 * Tests the compressed data block read by readCompressedData and written by writeCompressedData. A
 * block holds a 4-byte tag, a 4-byte little-endian size, the size's Adler-32 checksum, and then
 * the zlib stream. The tests check the exact header bytes, round trips, and errors for a wrong
 * tag, a damaged or negative size, a short or cut stream, and damaged bytes. They also show that
 * forged sizes and streams inflating past a ceiling fail without allocating the claimed amount,
 * and that sink errors keep their source location. A failed read generally leaves the target with
 * capacity 0, except for failures found before inflation starts.
 */
#include "Core/CompressedDataBlock.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "AddressSpaceLimit.h"
#include "InflatingBlock.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "ZipTestStreams.h"

namespace qen {
namespace {

using test::CByteSink;
using test::errorText;
using test::firstLine;

// Copies the payload into a CByteBuffer, writes it as one block through a CByteSink, and returns
// the sink's bytes, which form the whole block.
std::vector<unsigned char> writeBlock(const std::vector<unsigned char>& payload, int tag) {
  CByteBuffer data;
  data.allocinit(int(payload.size()));
  if (!payload.empty()) std::memcpy(data.getData(), payload.data(), payload.size());
  CByteSink sink;
  EXPECT_FALSE(sink.writeCompressedData(data, tag));
  return sink.bytes;
}

// Reads only the first length bytes of the block, so tests can cut a block short.
CErrorCode readBlock(const std::vector<unsigned char>& bytes, std::size_t length, CByteBuffer& out, int tag) {
  CMemoryReader reader(bytes.data(), int(length));
  return reader.readCompressedData(out, tag);
}

CErrorCode readBlock(const std::vector<unsigned char>& bytes, CByteBuffer& out, int tag) {
  return readBlock(bytes, bytes.size(), out, tag);
}

// Uses the buffer's capacity as the payload length.
std::vector<unsigned char> asVector(const CByteBuffer& buffer) {
  return std::vector<unsigned char>(buffer.getData(), buffer.getData() + buffer.getCapacity());
}

// Rewrites the size field and its checksum, as a writer with a wrong size would have.
void setSizeField(std::vector<unsigned char>& block, int size) {
  // Writes the size little-endian into bytes 4..7, then its Adler-32 little-endian into bytes
  // 8..11. adler32(0, nullptr, 0) is zlib's initial checksum value.
  for (int i = 0; i < 4; ++i) block[std::size_t(4 + i)] = static_cast<unsigned char>(unsigned(size) >> (8 * i));
  const uLong check = adler32(adler32(0, nullptr, 0), block.data() + 4, 4);
  for (int i = 0; i < 4; ++i) block[std::size_t(8 + i)] = static_cast<unsigned char>(check >> (8 * i));
}

TEST(CompressedDataBlock, TagsReadAsTheirIntegers) {
  struct Case {
    int tag;
    int expected;
  } const cases[] = {
      {CompressedDataTag::Preset, 1936879713},        {CompressedDataTag::Bank, 1802396257},
      {CompressedDataTag::AppDataList, 1953721441},   {CompressedDataTag::AppDataRaw, 1952539745},
      {CompressedDataTag::AppDataString, 1920234340}, {CompressedDataTag::Spectrum, 1668313953},
  };
  // Pins each tag constant to its integer value, so changing a constant fails here.
  for (const auto& c : cases) EXPECT_EQ(c.tag, c.expected);
}

// Even an empty payload gets a full header with size 0 and its checksum, followed by the stream.
// Reading it back yields capacity 0.
TEST(CompressedDataBlock, EmptyPayloadHasTheGoldenHeader) {
  const auto block = writeBlock({}, CompressedDataTag::Preset);
  ASSERT_GE(block.size(), 14u);
  const std::vector<unsigned char> head(block.begin(), block.begin() + 14);
  const std::vector<unsigned char> expected = {0x61, 0x70, 0x72, 0x73, 0x00, 0x00, 0x00,
                                               0x00, 0x01, 0x00, 0x04, 0x00, 0x78, 0x9C};
  EXPECT_EQ(head, expected);

  CByteBuffer out;
  ASSERT_EQ(errorText(readBlock(block, out, CompressedDataTag::Preset)), "");
  EXPECT_EQ(out.getCapacity(), 0);
}

// The checksum bytes, read little-endian, are the stored value 0x00240009 that the damaged-size
// test expects.
TEST(CompressedDataBlock, EightBytePayloadHasTheGoldenSizeAndChecksum) {
  const auto block = writeBlock({1, 2, 3, 4, 5, 6, 7, 8}, CompressedDataTag::Bank);
  const std::vector<unsigned char> head(block.begin(), block.begin() + 12);
  const std::vector<unsigned char> expected = {0x61, 0x62, 0x6E, 0x6B, 0x08, 0x00,
                                               0x00, 0x00, 0x09, 0x00, 0x24, 0x00};
  EXPECT_EQ(head, expected);
}

TEST(CompressedDataBlock, RoundTripsPayloadsOfEverySize) {
  for (const int size : {0, 1, 100000}) {
    SCOPED_TRACE(size);
    const auto payload = test::noiseBytes(size);
    const auto block = writeBlock(payload, CompressedDataTag::AppDataRaw);
    CByteBuffer out;
    ASSERT_EQ(errorText(readBlock(block, out, CompressedDataTag::AppDataRaw)), "");
    EXPECT_EQ(asVector(out), payload);
  }
}

TEST(CompressedDataBlock, WrongTagFailsWithBothTags) {
  const auto block = writeBlock({1, 2, 3}, CompressedDataTag::Bank);
  CByteBuffer out;
  out.allocinit(3);
  const std::string text = errorText(readBlock(block, out, CompressedDataTag::Preset));
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "Invalid ID encountered when reading compressed data (expected 1936879713, read 1802396257).");
  EXPECT_NE(text.find("Sources/Core/CompressedDataBlock( "), std::string::npos);
  EXPECT_EQ(out.getCapacity(), 3) << "the target is untouched";
}

TEST(CompressedDataBlock, DamagedSizeFieldFailsWithStoredAndComputedChecksums) {
  const auto valid = writeBlock({1, 2, 3, 4, 5, 6, 7, 8}, CompressedDataTag::Preset);
  // Flipping one bit in each size byte makes the reader report the stored checksum as "expected"
  // and the one computed from the damaged size as "read".
  for (int i = 4; i < 8; ++i) {
    SCOPED_TRACE(i);
    auto block = valid;
    block[std::size_t(i)] ^= 0x10;
    const uLong computed = adler32(adler32(0, nullptr, 0), block.data() + 4, 4);
    const std::string expected = "Invalid CRC encountered when reading compressed data (expected " +
                                 std::to_string(0x00240009) + ", read " + std::to_string(int(computed)) + ").";
    CByteBuffer out;
    EXPECT_EQ(firstLine(readBlock(block, out, CompressedDataTag::Preset)), expected);
  }
}

TEST(CompressedDataBlock, ChecksumsPrintAsSignedIntegers) {
  auto block = writeBlock({1}, CompressedDataTag::Preset);
  // Setting the top byte pushes the stored checksum past INT_MAX, and the message prints it as a
  // signed int with a minus sign.
  block[11] = 0xFF;  // stored checksum 0xFF....: negative as a signed integer
  CByteBuffer out;
  const std::string line = firstLine(readBlock(block, out, CompressedDataTag::Preset));
  EXPECT_NE(line.find("(expected -"), std::string::npos) << line;
}

// The size -1 has a valid checksum and is still refused before any allocation. The target keeps
// its storage pointer, its capacity of 100 and its first byte.
TEST(CompressedDataBlock, NegativeSizeIsRejectedBeforeAllocation) {
  auto block = writeBlock({1, 2, 3}, CompressedDataTag::Preset);
  setSizeField(block, -1);
  CByteBuffer out;
  out.allocinit(100);
  out[0] = 42;
  const unsigned char* const storage = out.getData();
  const std::string line = firstLine(readBlock(block, out, CompressedDataTag::Preset));
  EXPECT_EQ(line, "Invalid size -1 encountered when reading compressed data.");
  EXPECT_EQ(out.getCapacity(), 100);
  EXPECT_EQ(out.getData(), storage);
  EXPECT_EQ(out[0], 42);
}

// A claim of 9 bytes on an 8-byte stream fails when the stream ends.
TEST(CompressedDataBlock, SizeLargerThanPayloadFails) {
  auto block = writeBlock({1, 2, 3, 4, 5, 6, 7, 8}, CompressedDataTag::Preset);
  setSizeField(block, 9);
  CByteBuffer out;
  EXPECT_EQ(firstLine(readBlock(block, out, CompressedDataTag::Preset)), "Premature end of file.");

  // Bytes after the block must not make the reader wait for more data that never comes.
  block.insert(block.end(), 100, 0xAB);
  // The result is the same with 100 further bytes after the block.
  EXPECT_EQ(firstLine(readBlock(block, out, CompressedDataTag::Preset)), "Premature end of file.");
}

// A block header of tag and size with the size's valid checksum, followed by tail: what anyone
// can forge.
std::vector<unsigned char> forgedBlock(int tag, std::uint32_t size, const std::vector<unsigned char>& tail) {
  // Puts the tag little-endian into bytes 0..3, adds the size and its checksum through
  // setSizeField, then appends the tail.
  std::vector<unsigned char> block(12);
  for (int i = 0; i < 4; ++i) block[std::size_t(i)] = static_cast<unsigned char>(std::uint32_t(tag) >> (8 * i));
  setSizeField(block, int(size));
  block.insert(block.end(), tail.begin(), tail.end());
  return block;
}

std::vector<unsigned char> zlibOf(const char* text) {
  // 64 bytes are enough for the short texts compressed here, at zlib's default level.
  uLongf size = 64;
  std::vector<unsigned char> out(size);
  EXPECT_EQ(compress(out.data(), &size, reinterpret_cast<const Bytef*>(text), uLong(std::strlen(text))), Z_OK);
  out.resize(size);
  return out;
}

// Both headers claim far more than follows them: 12 bytes with no stream, and the 11-byte stream
// of "abc" claiming INT_MAX. Reading with INT_MAX as the ceiling means no ceiling rejects them
// first.
TEST(CompressedDataBlock, ForgedSizeFailsWithoutAllocatingIt) {
  const int adyt = makeCompressedDataTag("adyt");
  struct Case {
    const char* what;
    std::vector<unsigned char> block;
    int tag;
    std::size_t length;
  } const cases[] = {
      {"header alone claiming 1.4 GB", forgedBlock(adyt, 0x54D10EB8, {}), adyt, 12},
      {"three bytes claiming 2 GB", forgedBlock(CompressedDataTag::Preset, 0x7FFFFFFF, zlibOf("abc")),
       CompressedDataTag::Preset, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.block.size(), c.length);
    CByteBuffer out;
    out.allocinit(2);
    CErrorCode err;
    {
      // The zip stream's buffers, zlib's state and a first step fit many times over in the
      // limit; the claimed size does not, so asking for it would fail with another error. No
      // ceiling: below any, a claim is still no allocation request.
      std::optional<test::CAddressSpaceLimit> limit;
      // Where supported, the read runs with the address space limited to 8 MiB.
      if (test::CAddressSpaceLimit::supported()) limit.emplace(8 << 20);
      CMemoryReader reader(c.block.data(), int(c.block.size()));
      err = reader.readCompressedData(out, c.tag, INT_MAX);
    }
    EXPECT_EQ(firstLine(std::move(err)), "Premature end of file.");
    // The target is released even on this failure, so its 2 bytes are gone.
    EXPECT_EQ(out.getCapacity(), 0);
  }
}

TEST(CompressedDataBlock, APayloadBeyondTheCeilingIsRefusedAtOnceWithBoundedMemory) {
  // About a megabyte whose stream inflates to a gigabyte: refused before inflating when the
  // claim is beyond the ceiling, else as soon as the inflated bytes pass it.
  constexpr int Ceiling = 1 << 20;
  struct Case {
    const char* what;
    std::uint32_t claim;
    int maxSize;  // 0: the default ceiling
    const char* error;
    int capacityAfter;
  } const cases[] = {
      {"claiming the gigabyte", 1u << 30, Ceiling,
       "Compressed data of 1073741824 bytes is larger than the 1048576 bytes allowed here.", 2},
      {"claiming the gigabyte, default ceiling", 1u << 30, 0,
       "Compressed data of 1073741824 bytes is larger than the 67108864 bytes allowed here.", 2},
      {"claiming a kilobyte", 1024, Ceiling, "The compressed data goes on beyond 1047552 bytes.", 0},
      {"claiming the ceiling", Ceiling, Ceiling, "The compressed data goes on beyond 0 bytes.", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string block = test::zeroInflatingBlock(CompressedDataTag::Bank, c.claim, 1024);
    ASSERT_LT(block.size(), 1100000u);
    CMemoryReader reader(reinterpret_cast<const unsigned char*>(block.data()), int(block.size()));
    CByteBuffer out;
    out.allocinit(2);
    CErrorCode err;
    {
      // The ceiling's megabyte and the zip stream's buffers fit; the gigabyte does not.
      std::optional<test::CAddressSpaceLimit> limit;
      // Where supported, the read runs with the address space limited to 16 MiB.
      if (test::CAddressSpaceLimit::supported()) limit.emplace(16 << 20);
      err = c.maxSize ? reader.readCompressedData(out, CompressedDataTag::Bank, c.maxSize)
                      : reader.readCompressedData(out, CompressedDataTag::Bank);
    }
    EXPECT_EQ(firstLine(std::move(err)), c.error);
    EXPECT_EQ(out.getCapacity(), c.capacityAfter);
  }
}

TEST(CompressedDataBlock, APayloadOfExactlyTheCeilingReads) {
  const auto payload = test::textBytes(5000);
  const auto block = writeBlock(payload, CompressedDataTag::Preset);
  CMemoryReader reader(block.data(), int(block.size()));
  CByteBuffer out;
  // A payload of exactly maxSize (5000 of 5000) reads, so the ceiling is inclusive.
  ASSERT_EQ(errorText(reader.readCompressedData(out, CompressedDataTag::Preset, 5000)), "");
  EXPECT_EQ(asVector(out), payload);
}

TEST(CompressedDataBlock, LargeBlockStillReads) {
  // A 5 MiB payload, below the default ceiling, reads whole.
  const auto payload = test::textBytes(5 << 20);
  const auto block = writeBlock(payload, CompressedDataTag::Bank);
  CByteBuffer out;
  ASSERT_EQ(errorText(readBlock(block, out, CompressedDataTag::Bank)), "");
  EXPECT_EQ(asVector(out), payload);
}

TEST(CompressedDataBlock, SizeSmallerThanPayloadYieldsItsFirstBytes) {
  auto block = writeBlock({1, 2, 3, 4, 5, 6, 7, 8}, CompressedDataTag::Preset);
  // A size of 4 on an 8-byte stream yields the first 4 bytes without error.
  setSizeField(block, 4);
  CByteBuffer out;
  ASSERT_EQ(errorText(readBlock(block, out, CompressedDataTag::Preset)), "");
  EXPECT_EQ(asVector(out), (std::vector<unsigned char>{1, 2, 3, 4}));
}

TEST(CompressedDataBlock, BlockFollowedByOtherBytesReads) {
  const auto payload = test::textBytes(1000);
  auto block = writeBlock(payload, CompressedDataTag::AppDataList);
  // The 50000 bytes after a valid block are left alone, and the payload reads intact.
  block.insert(block.end(), 50000, 0x5A);
  CByteBuffer out;
  ASSERT_EQ(errorText(readBlock(block, out, CompressedDataTag::AppDataList)), "");
  EXPECT_EQ(asVector(out), payload);
}

TEST(CompressedDataBlock, EveryCutBlockFails) {
  for (const auto& payload : {test::textBytes(600), test::noiseBytes(200)}) {
    const auto block = writeBlock(payload, CompressedDataTag::Preset);
    // Every prefix shorter than the whole block, down to 0 bytes, must fail.
    for (std::size_t length = 0; length < block.size(); ++length) {
      SCOPED_TRACE(length);
      CByteBuffer out;
      EXPECT_NE(errorText(readBlock(block, length, out, CompressedDataTag::Preset)), "");
    }
  }
}

TEST(CompressedDataBlock, EveryDamagedByteFailsOrReadsTheSamePayload) {
  // Deflate pads to byte boundaries with bits that inflation ignores; a flip there leaves the
  // payload as it was. Every other flip must fail, and none may yield other bytes.
  for (const auto& payload : {test::textBytes(600), test::noiseBytes(200), std::vector<unsigned char>{}}) {
    const auto valid = writeBlock(payload, CompressedDataTag::Preset);
    for (std::size_t i = 0; i < valid.size(); ++i) {
      // The first 14 bytes and the last 4 bytes, which are zlib's Adler-32 trailer, lie outside
      // the deflate data, so any flip there must fail.
      const bool outsideDeflateData = i < 14 || i + 4 >= valid.size();
      // The masks flip the lowest bit, a middle bit, the top bit and the whole byte.
      for (const unsigned char mask : {0x01, 0x10, 0x80, 0xFF}) {
        SCOPED_TRACE(testing::Message() << "byte " << i << " mask " << int(mask));
        auto block = valid;
        block[i] ^= mask;
        CByteBuffer out;
        const std::string text = errorText(readBlock(block, out, CompressedDataTag::Preset));
        if (outsideDeflateData) {
          EXPECT_NE(text, "");
        }
        if (text.empty()) {
          EXPECT_EQ(asVector(out), payload);
        } else {
          EXPECT_EQ(out.getCapacity(), 0) << "a damaged block hands out nothing";
        }
      }
    }
  }
}

TEST(CompressedDataBlock, SinkErrorIsPassedUpWithLocation) {
  CByteBuffer data;
  data.allocinit(10);
  std::memset(data.getData(), 7, 10);
  // With each amount of room, the sink fails at a different point in the header or stream. Each
  // time, the sink's own message comes first and the block's source location follows.
  for (const int room : {0, 4, 8, 12}) {
    SCOPED_TRACE(room);
    test::CFailingSink sink(room);
    const std::string text = errorText(sink.writeCompressedData(data, CompressedDataTag::Preset));
    EXPECT_EQ(text.substr(0, text.find('\n')), "sink full");
    EXPECT_NE(text.find("Sources/Core/CompressedDataBlock( "), std::string::npos);
  }
}

}  // namespace
}  // namespace qen
