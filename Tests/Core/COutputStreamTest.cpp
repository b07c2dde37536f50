/*
 * Tests the encoding helpers of COutputStream through CRecordingOutput, which logs each write's
 * size and bytes. writeString writes a 4-byte little-endian byte count and then UTF-8, with
 * surrogates and code points above U+10FFFF dropped. A CMemoryReader reads the result back. Other
 * helpers covered: writeASCIIString (one byte per character, refusing wider ones), low-bit byte
 * and 32-bit little-endian words, data fields with their length, and writeTextInner, which stages
 * UTF-8 in pieces of up to 128 bytes.
 */
#include "Core/COutputStream.h"

#include <gtest/gtest.h>

#include "Core/CMemoryReader.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

using test::Bytes;
using test::CRecordingOutput;
using test::messageOf;

// Appends each int as one character, so code points outside ASCII, including surrogates and ones
// above U+10FFFF, can be built directly.
CString wideText(std::initializer_list<int> codePoints) {
  CString s;
  for (int cp : codePoints) s += cp;
  return s;
}

struct WriteStringCase {
  const char* what;
  CString text;
  Bytes expected;
};

TEST(COutputStream, WriteStringGoldenBytes) {
  const WriteStringCase cases[] = {
      {"empty", CString(), {0, 0, 0, 0}},
      {"e acute", wideText({0xE9}), {2, 0, 0, 0, 0xC3, 0xA9}},
      {"ascii", CString("ab"), {2, 0, 0, 0, 'a', 'b'}},
      {"euro", wideText({0x20AC}), {3, 0, 0, 0, 0xE2, 0x82, 0xAC}},
      {"four bytes", wideText({0x1F3B5}), {4, 0, 0, 0, 0xF0, 0x9F, 0x8E, 0xB5}},
      {"surrogate dropped", wideText({'a', 0xD800, 'b'}), {2, 0, 0, 0, 'a', 'b'}},
      {"above U+10FFFF dropped", wideText({0x110000, 'z'}), {1, 0, 0, 0, 'z'}},
  };
  for (const auto& c : cases) {
    CRecordingOutput out;
    EXPECT_FALSE(out.writeString(c.text)) << c.what;
    EXPECT_EQ(out.bytes, c.expected) << c.what;
  }
}

TEST(COutputStream, WriteStringOfALongTextWritesItsBlocksAsTheyAre) {
  CString text;
  for (int i = 0; i < 600; ++i) text += 'x';
  CRecordingOutput out;
  EXPECT_FALSE(out.writeString(text));
  // 600 characters give a 4-byte count, then two blocks of 256 and a rest of 88, each written as
  // its own call: 4 + 600 = 604 bytes.
  EXPECT_EQ(out.writes, (std::vector<int>{4, 256, 256, 88}));
  EXPECT_EQ(out.bytes.size(), 604u);
}

TEST(COutputStream, WrittenStringsReadBack) {
  const CString texts[] = {CString(), CString("plain"), wideText({'a', 0xE9, 0x20AC, 0x1F3B5})};
  for (const auto& text : texts) {
    CRecordingOutput out;
    EXPECT_FALSE(out.writeString(text));
    CMemoryReader reader(out.bytes.data(), int(out.bytes.size()));
    CString back;
    EXPECT_FALSE(reader.readString(back));
    // compare returning 0 means the read-back text matches, including the empty string and a
    // four-byte code point.
    EXPECT_EQ(back.compare(text), 0);
  }
}

TEST(COutputStream, WriteStringPassesAFailureUp) {
  CRecordingOutput out;
  out.failAt = 0;
  EXPECT_EQ(messageOf(out.writeString(CString("abc"))), "Write refused.");
}

TEST(COutputStream, WriteASCIIStringWritesOneBytePerCharacter) {
  CRecordingOutput out;
  EXPECT_FALSE(out.writeASCIIString(wideText({0xE9})));
  EXPECT_EQ(out.bytes, (Bytes{1, 0, 0, 0, 0xE9}));

  CRecordingOutput refused;
  // U+20AC is refused. The message shows the text with each character cut to one byte (0x20AC
  // becomes 0xAC), and nothing is written.
  EXPECT_EQ(messageOf(refused.writeASCIIString(wideText({'a', 0x20AC}))),
            std::string("Not an ASCII string supplied: a") + "\xAC" + ".");
  EXPECT_TRUE(refused.bytes.empty());
}

TEST(COutputStream, WritesLowBitsOfBytesAndWords) {
  CRecordingOutput out;
  // 0x1FF is written as its low byte 0xFF. 0x100000001 keeps only its low 32 bits (1). 0xA1B2C3D4
  // is written least significant byte first.
  EXPECT_FALSE(out.writeByte(0x1FF));
  EXPECT_FALSE(out.writeDWord32LE(0x100000001LL));
  EXPECT_FALSE(out.writeDWord32LE(0xA1B2C3D4LL));
  EXPECT_EQ(out.bytes, (Bytes{0xFF, 1, 0, 0, 0, 0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(COutputStream, WriteDataFieldWritesCapacityAndBytes) {
  CByteBuffer data;
  data.allocinit(3);
  data[0] = 5, data[1] = 6, data[2] = 7;
  CRecordingOutput out;
  // The 4-byte little-endian count is 3 here, and 0 for an empty buffer, followed by the bytes
  // themselves.
  EXPECT_FALSE(out.writeDataField(data));
  EXPECT_EQ(out.bytes, (Bytes{3, 0, 0, 0, 5, 6, 7}));

  CByteBuffer empty;
  CRecordingOutput emptyOut;
  EXPECT_FALSE(emptyOut.writeDataField(empty));
  EXPECT_EQ(emptyOut.bytes, (Bytes{0, 0, 0, 0}));
}

struct TextInnerCase {
  const char* what;
  int asciiCount;
  int trailing;  // a code point after the ASCII run, or 0
  bool zero;
  std::vector<int> writes;
};

TEST(COutputStream, WriteTextInnerStagesInPiecesOf128) {
  const TextInnerCase cases[] = {
      {"200 ascii", 200, 0, false, {128, 72}},
      {"200 ascii and zero", 200, 0, true, {128, 73}},
      {"124 ascii and euro", 124, 0x20AC, false, {127}},
      {"125 ascii and euro", 125, 0x20AC, false, {125, 3}},
      {"128 ascii and zero", 128, 0, true, {128, 1}},
      {"empty", 0, 0, false, {}},
      {"empty with zero", 0, 0, true, {1}},
  };
  for (const auto& c : cases) {
    std::vector<wchar_t> text(std::size_t(c.asciiCount), L'q');
    if (c.trailing) text.push_back(wchar_t(c.trailing));
    // writeTextInner reads up to a terminating zero. The zero flag only decides whether that zero
    // is written too.
    text.push_back(0);
    CRecordingOutput out;
    EXPECT_FALSE(out.writeTextInner(text.data(), c.zero)) << c.what;
    EXPECT_EQ(out.writes, c.writes) << c.what;
    if (c.zero) {
      EXPECT_EQ(out.bytes.back(), 0) << c.what;
    }
  }
}

TEST(COutputStream, WriteTextInnerTakesBytesAsLatin1) {
  const unsigned char text[] = {'a', 0xE9, 0};
  CRecordingOutput out;
  EXPECT_FALSE(out.writeTextInner(text, false));
  // Narrow input is read as Latin-1, so byte 0xE9 becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(out.bytes, (Bytes{'a', 0xC3, 0xA9}));
}

TEST(COutputStream, WriteTextInnerPassesStagingFailuresUp) {
  std::vector<unsigned char> text(300, 'x');
  text.push_back(0);
  CRecordingOutput out;
  out.failAt = 0;
  // 300 bytes need more than one 128-byte piece, and the first write already fails. The error
  // carries the location inside COutputStream.
  const std::string lines = test::linesOf(out.writeTextInner(text.data(), false));
  EXPECT_NE(lines.find("Write refused."), std::string::npos);
  EXPECT_NE(lines.find("Sources/Core/COutputStream( "), std::string::npos);
}

}  // namespace
}  // namespace qen
