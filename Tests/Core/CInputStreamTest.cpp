/*
 * Checks the value and field readers of the input stream, mostly through a memory reader over
 * fixed bytes and through the test support's recording input, which also lists the size of each
 * read asked of it and the position reached. Integers are read little-endian; strings and data
 * fields start with a 4-byte little-endian count. Some tests limit memory, capping the address
 * space or refusing the scratch buffer of the default skip, and skip themselves or drop the limit
 * where it is not supported.
 */
#include "Core/CInputStream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AddressSpaceLimit.h"
#include "Core/CBoundedRead.h"
#include "AllocationCounter.h"
#include "Core/CMemoryReader.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

using test::Bytes;
using test::messageOf;

struct IntCase {
  const char* what;
  Bytes bytes;
  int expected;
};

TEST(CInputStream, ReadsLittleEndianIntegers) {
  const IntCase cases[] = {
      {"byte", {0xFF}, 255},
      {"int16 -1", {0xFF, 0xFF}, -1},
      {"int16 0x1234", {0x34, 0x12}, 0x1234},
      {"int16 -32768", {0x00, 0x80}, -32768},
      {"word16 65535", {0xFF, 0xFF}, 65535},
      {"int32", {0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {"int32 -2", {0xFE, 0xFF, 0xFF, 0xFF}, -2},
  };
  for (const auto& c : cases) {
    CMemoryReader reader(c.bytes.data(), int(c.bytes.size()));
    int value = 0;
    const std::string what = c.what;
    // The case name picks the reader: 'byte', then the 'int16' and 'word16' prefixes (rfind at 0
    // is a prefix test), and 32 bits otherwise; so FF FF gives -1 through readInt16 but 65535
    // through readWord16LE.
    CErrorCode err = what == "byte"                  ? reader.readByte(value)
                     : what.rfind("int16", 0) == 0   ? reader.readInt16(value)
                     : what.rfind("word16", 0) == 0  ? reader.readWord16LE(value)
                                                     : reader.readInt32(value);
    EXPECT_FALSE(err) << c.what;
    EXPECT_EQ(value, c.expected) << c.what;
  }
}

TEST(CInputStream, ReadsUnsigned32AndDoubles) {
  const Bytes dword = {0xFF, 0xFF, 0xFF, 0xFF};
  CMemoryReader reader(dword.data(), 4);
  long long value = 0;
  // readDWord32LE fills a long long, so FF FF FF FF stays 4294967295 instead of -1.
  EXPECT_FALSE(reader.readDWord32LE(value));
  EXPECT_EQ(value, 4294967295LL);

  const Bytes one = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};  // 1.0
  CMemoryReader doubles(one.data(), 8);
  double d = 0;
  EXPECT_FALSE(doubles.readDouble(d));
  EXPECT_EQ(d, 1.0);
}

TEST(CInputStream, FailedValueReadsLeaveTheTargetAndAddALocation) {
  const Bytes one = {0x01};
  CMemoryReader reader(one.data(), 1);
  int value = 77;
  // Two bytes are asked for and one is there, so the read fails and value keeps 77.
  CErrorCode err = reader.readInt16(value);
  EXPECT_EQ(value, 77);
  const std::string lines = test::linesOf(std::move(err));
  EXPECT_NE(lines.find("Premature end of memory resource while reading (pos 0, count 2, size 1)."), std::string::npos);
  // The error carries lines from both the memory reader and the input stream, each adding its
  // source location.
  EXPECT_NE(lines.find("Sources/Core/CMemoryReader( "), std::string::npos);
  EXPECT_NE(lines.find("Sources/Core/CInputStream( "), std::string::npos);
  long long dword = 5;
  EXPECT_TRUE(isError(reader.readDWord32LE(dword)));
  EXPECT_EQ(dword, 5);
}

struct StringCase {
  const char* what;
  Bytes bytes;
  std::u32string expected;
  bool wide;
  std::size_t consumed;
};

TEST(CInputStream, ReadStringDecodesUTF8) {
  // Each case is a 4-byte little-endian count and then UTF-8 bytes; consumed is 4 plus the count,
  // since cut or stopped text still uses up all counted bytes, and 4 alone for a count of 0 or -1.
  // The text stays narrow for e acute and widens for the euro sign and beyond.
  const StringCase cases[] = {
      {"zero count", {0, 0, 0, 0, 'x'}, U"", false, 4},
      {"negative count", {0xFF, 0xFF, 0xFF, 0xFF, 'x'}, U"", false, 4},
      {"e acute stays narrow", {2, 0, 0, 0, 0xC3, 0xA9}, U"\u00E9", false, 6},
      {"euro widens", {3, 0, 0, 0, 0xE2, 0x82, 0xAC}, U"\u20AC", true, 7},
      {"four bytes", {4, 0, 0, 0, 0xF0, 0x9F, 0x8E, 0xB5}, U"\U0001F3B5", true, 8},
      {"stray continuation skipped", {2, 0, 0, 0, 0x80, 'A'}, U"A", false, 6},
      {"zero ends the text", {3, 0, 0, 0, 'A', 0, 'B'}, U"A", false, 7},
      {"cut sequence ends the text", {2, 0, 0, 0, 'A', 0xC3}, U"A", false, 6},
      {"lead F8 skipped", {2, 0, 0, 0, 0xF8, 'z'}, U"z", false, 6},
      {"long plain text",
       {40, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't',
        'u', 'v', 'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '+', '.', '!'},
       U"abcdefghijklmnopqrstuvwxyz0123456789-+.!", false, 44},
      {"euro after a plain text longer than the inline room",
       {29, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't',
        'u', 'v', 'w', 'x', 'y', 'z', 0xE2, 0x82, 0xAC},
       U"abcdefghijklmnopqrstuvwxyz\u20AC", true, 33},
  };
  for (const auto& c : cases) {
    test::CRecordingInput input(c.bytes);
    // text starts non-empty so each case shows that readString replaces it.
    CString text("previous");
    EXPECT_FALSE(input.readString(text)) << c.what;
    ASSERT_EQ(text.getLength(), int(c.expected.size())) << c.what;
    for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(text[int(i)], std::uint32_t(c.expected[i])) << c.what;
    EXPECT_EQ(text.isWideChar(), c.wide) << c.what;
    EXPECT_EQ(input.position, c.consumed) << c.what;
  }
}

// Short texts and long ones are read alike, whatever room the reader keeps for them: plain
// and wide texts on both sides of 256 bytes, and a sequence that crosses that mark.
TEST(CInputStream, ReadStringReadsShortAndLongTextsAlike) {
  struct LengthCase {
    int plainBytes;
    bool euroAtEnd;
  };
  const LengthCase cases[] = {{255, false}, {256, false}, {257, false}, {1000, false},
                              {253, true},  {254, true},  {255, true},  {300, true}};
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.plainBytes) + (c.euroAtEnd ? " and a euro" : ""));
    // n goes into the two low count bytes; with the euro sign, 254 plain bytes give n = 257, and
    // the euro's three bytes at 254 to 256 straddle 256.
    const int n = c.plainBytes + (c.euroAtEnd ? 3 : 0);
    Bytes bytes = {std::uint8_t(n), std::uint8_t(n >> 8), 0, 0};
    std::u32string expected;
    for (int i = 0; i < c.plainBytes; ++i) {
      bytes.push_back(std::uint8_t('a' + i % 26));
      expected += char32_t('a' + i % 26);
    }
    if (c.euroAtEnd) {
      bytes.insert(bytes.end(), {0xE2, 0x82, 0xAC});
      expected += U'\u20AC';
    }
    // The extra 'x' after the counted bytes shows, through the position, that no byte beyond the
    // count is read.
    bytes.push_back('x');
    test::CRecordingInput input(bytes);
    CString text("previous");
    EXPECT_FALSE(input.readString(text));
    ASSERT_EQ(text.getLength(), int(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(text[int(i)], std::uint32_t(expected[i])) << i;
    EXPECT_EQ(text.isWideChar(), c.euroAtEnd);
    EXPECT_EQ(input.position, std::size_t(4 + n));
  }
}

TEST(CInputStream, ReadStringAcceptsTheLimitAndRejectsOneMore) {
  // Count 00 F0 00 00 is 0xF000 = 61440, the largest accepted; the next case's 61441 is refused.
  Bytes limit = {0x00, 0xF0, 0, 0};
  limit.resize(4 + 61440, 'a');
  test::CRecordingInput atLimit(limit);
  CString text;
  EXPECT_FALSE(atLimit.readString(text));
  EXPECT_EQ(text.getLength(), 61440);

  Bytes tooLong = {0x01, 0xF0, 0, 0};
  tooLong.resize(4 + 61441, 'a');
  test::CRecordingInput input(tooLong);
  text = CString("previous");
  EXPECT_EQ(messageOf(input.readString(text)), "String length 61441 too long in readString().");
  EXPECT_TRUE(text.isEmpty());
  EXPECT_EQ(input.position, 4u) << "the string's bytes stay unread";
}

TEST(CInputStream, ReadStringLeavesTheTextEmptyWhenTheBytesAreMissing) {
  test::CRecordingInput input({5, 0, 0, 0, 'a', 'b'});
  CString text("previous");
  EXPECT_TRUE(isError(input.readString(text)));
  EXPECT_TRUE(text.isEmpty());
}

TEST(CInputStream, ReadStringFieldCutsAtTheFirstZero) {
  const Bytes withZero = {0x41, 0x42, 0x00, 0x43, 0x44, 0x45, 0x46, 0x47};
  CMemoryReader reader(withZero.data(), 8);
  CString text;
  // The field is 8 bytes whatever its content: the text stops at the first zero, yet the position
  // moves past all 8.
  EXPECT_FALSE(reader.readStringField(8, text));
  EXPECT_EQ(test::narrow(text), "AB");
  long long position = 0;
  EXPECT_FALSE(reader.getPosition(position));
  EXPECT_EQ(position, 8);

  const Bytes full = {'a', 'b', 'c', 'd', 0xE9, 'f', 'g', 'h'};
  CMemoryReader fullReader(full.data(), 8);
  EXPECT_FALSE(fullReader.readStringField(8, text));
  EXPECT_EQ(text.getLength(), 8);
  EXPECT_EQ(text[4], 0xE9u) << "bytes are characters, not UTF-8";
  EXPECT_FALSE(text.isWideChar());
}

TEST(CInputStream, ReadStringFieldRejectsANegativeSize) {
  const Bytes data = {1, 2, 3};
  CMemoryReader reader(data.data(), 3);
  CString text("x");
  // A negative size fails and empties the text.
  EXPECT_EQ(messageOf(reader.readStringField(-1, text)), "String field size -1 is negative.");
  EXPECT_TRUE(text.isEmpty());
}

TEST(CInputStream, ReadDataFieldGivesTheBufferExactlyTheCount) {
  const Bytes data = {3, 0, 0, 0, 7, 8, 9, 10};
  CMemoryReader reader(data.data(), int(data.size()));
  CByteBuffer buffer;
  buffer.allocinit(100);
  // The stored count 3 sets the buffer's capacity to exactly 3, replacing the 100 it had.
  EXPECT_FALSE(reader.readDataField(buffer));
  ASSERT_EQ(buffer.getCapacity(), 3);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[2], 9);
}

// A stream that never ends: every read delivers zeros.
class CEndlessZeros : public CInputStream {
 public:
  explicit CEndlessZeros(int count) : count(count) {}
  CErrorCode read(void* data, int n) override {
    // The data field's count first, then zeros for ever.
    unsigned char* out = static_cast<unsigned char*>(data);
    // Bytes 0 to 3 give count in little-endian order, lowest byte first; position counts every
    // byte delivered, which the test uses to see where reading stopped.
    for (int i = 0; i < n; ++i, ++position) out[i] = position < 4 ? static_cast<unsigned char>(count >> (8 * position)) : 0;
    return {};
  }
  int count;
  long long position = 0;
};

TEST(CInputStream, DataFieldTooLargeForMemoryFails) {
  if (!test::CAddressSpaceLimit::supported()) GTEST_SKIP() << "sanitizers take every request themselves";
  // The bytes keep coming, so the buffer keeps growing until the limit refuses it.
  CEndlessZeros endless(0x7FFFFFF0);
  CByteBuffer buffer;
  CErrorCode err;
  {
    // The limit lives only inside this block, so messageOf and the checks below run with memory
    // unlimited again.
    test::CAddressSpaceLimit limit(64 << 20);
    ASSERT_TRUE(limit.active());
    err = endless.readDataField(buffer);
  }
  EXPECT_EQ(messageOf(std::move(err)), "Unable to allocate 2147483632 bytes for stored data.");
  EXPECT_EQ(buffer.getCapacity(), 0) << "no size is left without storage behind it";
  EXPECT_LT(endless.position, 4 + (64 << 20)) << "the read stopped when memory did";
}

TEST(CInputStream, DataFieldBeyondTheStreamCostsOnlyAFirstStep) {
  // The count bytes F0 FF FF 7F again say 2147483632, but only 4 data bytes follow.
  test::CRecordingInput input({0xF0, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4});
  CByteBuffer buffer;
  buffer.allocinit(2);
  CErrorCode err;
  {
    // Under the sanitizers the limit is left out; the reads asked for show the same.
    std::optional<test::CAddressSpaceLimit> limit;
    if (test::CAddressSpaceLimit::supported()) limit.emplace(16 << 20);
    // The recording input fails past its data with 'End of test data.'; the reader asked for the 4
    // count bytes, then one first step of FirstStepBytes, never the whole count, and left the
    // buffer empty.
    err = input.readDataField(buffer);
  }
  EXPECT_EQ(messageOf(std::move(err)), "End of test data.");
  EXPECT_EQ(input.reads, (std::vector<int>{4, CBoundedRead::FirstStepBytes})) << "no read asks for the stored count";
  EXPECT_EQ(buffer.getCapacity(), 0);
}

TEST(CInputStream, NegativeDataFieldCountsFail) {
  const Bytes data = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
  CMemoryReader reader(data.data(), int(data.size()));
  CByteBuffer buffer;
  buffer.allocinit(2);
  // FF FF FF FF reads as -1, and the field is refused before the buffer is touched.
  EXPECT_EQ(messageOf(reader.readDataField(buffer)), "Data field size -1 is negative.");
  EXPECT_EQ(buffer.getCapacity(), 2) << "the buffer is unchanged";

  CMemoryReader skipper(data.data(), int(data.size()));
  EXPECT_EQ(messageOf(skipper.skipData()), "Data field size -1 is negative.");
}

TEST(CInputStream, SkipDataSkipsCountAndBytes) {
  const Bytes data = {2, 0, 0, 0, 9, 9, 42};
  CMemoryReader reader(data.data(), int(data.size()));
  // skipData reads count 2 and passes over the two 9s, so the next byte is 42.
  EXPECT_FALSE(reader.skipData());
  int value = 0;
  EXPECT_FALSE(reader.readByte(value));
  EXPECT_EQ(value, 42);
}

TEST(CInputStream, DefaultSkipReadsInChunksOfAtMost32768) {
  test::CRecordingInput input(Bytes(70000, 1));
  EXPECT_FALSE(input.skip(0));
  EXPECT_FALSE(input.skip(-5));
  EXPECT_TRUE(input.reads.empty());
  EXPECT_FALSE(input.skip(70000));
  // 70000 is skipped as 32768 + 32768 + 4464; the zero and negative skips above read nothing.
  EXPECT_EQ(input.reads, (std::vector<int>{32768, 32768, 4464}));
}

TEST(CInputStream, DefaultSkipFailsWhenItGetsNoScratchBuffer) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  test::CRecordingInput input(Bytes(70000, 1));
  CErrorCode err;
  {
    // While refuse lives the scratch buffer cannot be allocated, so skip fails before any read.
    test::CSystemHeapFailure refuse(1);
    err = input.skip(70000);
  }
  EXPECT_EQ(test::messageOf(std::move(err)), "Unable to allocate 32768 bytes of scratch.");
  EXPECT_TRUE(input.reads.empty());
}

TEST(CInputStream, DefaultReadStreamedDeliversAllOrFails) {
  test::CRecordingInput input({1, 2, 3});
  unsigned char target[4];
  int count = 2;
  // The default readStreamed delivers the full count or fails: 2 of 3 bytes succeed, then 4 of the
  // 1 left fail.
  EXPECT_FALSE(input.readStreamed(target, count));
  EXPECT_EQ(count, 2);
  count = 4;
  EXPECT_TRUE(isError(input.readStreamed(target, count)));
  // The recording input offers no direct data pointer.
  EXPECT_EQ(input.getDataPtr(), nullptr);
}

}  // namespace
}  // namespace qen
