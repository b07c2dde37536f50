/*
 * Checks CTextReaderLine, which reads text line by line from a file or a stream in one of several
 * encodings and gives each line as a CString together with a terminator code: 10 after a line feed
 * and 0 on the last line. collectLines calls readLine until terminator 0 arrives, and Line records
 * each result as UTF-8 text plus whether the CString went wide. The cases cover per-encoding
 * decoding, multi-byte sequences split at a buffer fill or a short stream read, long runs of bytes
 * that cannot be decoded, reopening a reader on another file, and the error messages for misuse.
 */
#include "Core/CTextReaderLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/CBuffer.h"
#include "Core/CInputStream.h"
#include "ScratchFiles.h"
#include "StreamTestSupport.h"

namespace qen {
namespace {

using testfiles::ScratchFolder;
using testfiles::toUTF8;

// terminator is 10 after a line feed and 0 on the last line; wide tells whether the CString holds
// wide characters.
struct Line {
  std::string text;  // UTF-8
  int terminator;
  bool wide;
};

// Every line a reader gives, up to the one with terminator 0.
template <class Reader>
std::vector<Line> collectLines(Reader& reader) {
  // The guard of 100 stops a reader that never returns terminator 0. The line is preset to "stale"
  // and the terminator to -1, so a readLine that fails to set them shows up as a mismatch.
  std::vector<Line> lines;
  for (int guard = 0; guard < 100; ++guard) {
    CString line("stale");
    int terminator = -1;
    CString message;
    // On an error the message is reported as a test failure and collection stops, keeping the
    // lines read so far.
    if (isError(reader.readLine(line, terminator), message, false)) {
      ADD_FAILURE() << toUTF8(message);
      break;
    }
    lines.push_back({toUTF8(line), terminator, line.isWideChar()});
    if (terminator == 0) break;
  }
  return lines;
}

// Every line of the file up to the one with terminator 0.
std::vector<Line> readLines(const std::string& path, int encoding) {
  CTextReaderLine reader;
  // A failed open is recorded but does not stop the test; the read loop then reports the reader's
  // own error.
  EXPECT_FALSE(isError(reader.open(path.c_str(), encoding)));
  return collectLines(reader);
}

// Appends the raw bytes of each unit in host byte order, the order in which the 16- and 32-bit
// readers take their input in these tests.
template <class Unit>
std::string units(std::initializer_list<Unit> list) {
  std::string bytes;
  for (Unit u : list) bytes.append(reinterpret_cast<const char*>(&u), sizeof u);
  return bytes;
}

struct EncodingCase {
  const char* name;
  int encoding;
  std::string bytes;
  std::vector<Line> expected;
};

TEST(CTextReaderLine, ReadsEachEncoding) {
  // Carriage returns are dropped wherever they appear, so "a\rb\r\r\n" gives "ab" and then an
  // empty last line. A zero byte is skipped in UTF-8 but ends the text for 16-bit input.
  // Incomplete trailing units are ignored, and a byte-order mark is kept as text and widens the
  // line.
  const EncodingCase cases[] = {
      {"utf8 lines", TextEncodingUTF8, "a\r\nb", {{"a", 10, false}, {"b", 0, false}}},
      {"utf8 empty file", TextEncodingUTF8, "", {{"", 0, false}}},
      {"utf8 final line feed", TextEncodingUTF8, "x\n", {{"x", 10, false}, {"", 0, false}}},
      {"utf8 carriage returns anywhere", TextEncodingUTF8, "a\rb\r\r\n", {{"ab", 10, false}, {"", 0, false}}},
      {"utf8 latin1 stays narrow", TextEncodingUTF8, "caf\xC3\xA9", {{"caf\xC3\xA9", 0, false}}},
      {"utf8 euro widens", TextEncodingUTF8, "\xE2\x82\xAC", {{"\xE2\x82\xAC", 0, true}}},
      {"utf8 byte-order mark kept", TextEncodingUTF8, "\xEF\xBB\xBFhi", {{"\xEF\xBB\xBFhi", 0, true}}},
      {"utf8 zero byte skipped", TextEncodingUTF8, std::string("a\0b", 3), {{"ab", 0, false}}},
      {"utf8 run of zero bytes skipped", TextEncodingUTF8, std::string("a\0\0\0b\nc", 7), {{"ab", 10, false}, {"c", 0, false}}},
      {"utf8 stray bytes repaired", TextEncodingUTF8, "a\x80z", {{"az", 0, false}}},
      {"16-bit", TextEncoding16, units<std::uint16_t>({'a', 0xE9, '\n', 'b'}), {{"a\xC3\xA9", 10, false}, {"b", 0, false}}},
      {"16-bit wide", TextEncoding16, units<std::uint16_t>({0x20AC, '\r', '\n'}), {{"\xE2\x82\xAC", 10, true}, {"", 0, false}}},
      {"16-bit odd last byte ignored", TextEncoding16, units<std::uint16_t>({'a'}) + "b", {{"a", 0, false}}},
      {"16-bit zero unit ends a line", TextEncoding16, units<std::uint16_t>({'a', 0, 'b'}), {{"a", 0, false}}},
      {"16-bit byte-order mark kept", TextEncoding16, units<std::uint16_t>({0xFEFF, 'a'}), {{"\xEF\xBB\xBF" "a", 0, true}}},
      {"32-bit", TextEncoding32, units<std::uint32_t>({0x1F600, '\n', 'z'}), {{"\xF0\x9F\x98\x80", 10, true}, {"z", 0, false}}},
      {"32-bit incomplete unit ignored", TextEncoding32, units<std::uint32_t>({'q'}) + "ab", {{"q", 0, false}}},
      {"8-bit", TextEncoding8, "\xE9\n\xFF", {{"\xC3\xA9", 10, false}, {"\xC3\xBF", 0, false}}},
  };
  ScratchFolder folder;
  for (const EncodingCase& c : cases) {
    // Every case writes its bytes to the same f.txt and opens a new reader on it.
    const std::string path = folder.file("f.txt");
    testfiles::writeBytes(path, c.bytes);
    const std::vector<Line> lines = readLines(path, c.encoding);
    ASSERT_EQ(lines.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.expected[i].text) << c.name << " line " << i;
      EXPECT_EQ(lines[i].terminator, c.expected[i].terminator) << c.name << " line " << i;
      EXPECT_EQ(lines[i].wide, c.expected[i].wide) << c.name << " line " << i;
    }
  }
}

TEST(CTextReaderLine, LongLineOfLatin1StaysNarrowUntilOneWideCharacter) {
  ScratchFolder folder;
  const std::string path = folder.file("long.txt");
  std::string latin;
  for (int i = 0; i < 200; ++i) latin += "\xC3\xA9";
  // 200 two-byte characters make a 400-byte line that stays narrow. The second line goes wide only
  // because of the trailing euro, and it still keeps all its earlier characters.
  testfiles::writeBytes(path, latin + "\n" + latin + "\xE2\x82\xAC");
  const std::vector<Line> lines = readLines(path, TextEncodingUTF8);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].wide);
  EXPECT_EQ(lines[0].text, latin);
  EXPECT_TRUE(lines[1].wide);
  EXPECT_EQ(lines[1].text, latin + "\xE2\x82\xAC");
}

TEST(CTextReaderLine, Utf8SequenceAcrossTheBufferBoundaryIsDecodedWhole) {
  ScratchFolder folder;
  const std::string path = folder.file("boundary.txt");
  // BufferSize - 1 single bytes put the first byte of the two-byte é at the end of the first
  // buffer fill and the second byte in the next fill. The 40000-byte second line needs many more
  // fills.
  const std::string head(CTextReaderLine::BufferSize - 1, 'a');
  testfiles::writeBytes(path, head + "\xC3\xA9" + "\n" + std::string(40000, 'b') + "\xE2\x82\xAC");
  const std::vector<Line> lines = readLines(path, TextEncodingUTF8);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, head + "\xC3\xA9");
  EXPECT_EQ(lines[1].text, std::string(40000, 'b') + "\xE2\x82\xAC");
}

// Every line the reader gives over a stream, up to the one with terminator 0.
std::vector<Line> readStreamLines(CTextReaderLine::CLineReaderBase& reader, CInputStream& stream) {
  // The buffer gets BufferSize capacity and, like the stream, is owned by the caller; both stay
  // alive until collectLines returns.
  CByteBuffer buffer;
  EXPECT_TRUE(buffer.increaseCapacity(CTextReaderLine::BufferSize));
  reader.setStream(&stream, &buffer);
  return collectLines(reader);
}

TEST(CTextReaderLine, ShortReadsOfTheStreamAreNoEnd) {
  const std::vector<Line> expected = {{"caf\xC3\xA9", 10, false}, {"\xE2\x82\xAC!", 0, true}};
  // Reads of 1 to 3 bytes split the multi-byte sequences across reads. The expected lines show
  // that a short read is not taken as the end of the input.
  for (int chunk : {1, 2, 3}) {
    CTextReaderLine::CLineReaderUTF8 utf8;
    test::CTrickleSource input("caf\xC3\xA9\n\xE2\x82\xAC!", chunk);
    const std::vector<Line> lines = readStreamLines(utf8, input);
    ASSERT_EQ(lines.size(), expected.size()) << "chunk " << chunk;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, expected[i].text) << "chunk " << chunk << ", line " << i;
      EXPECT_EQ(lines[i].terminator, expected[i].terminator) << "chunk " << chunk << ", line " << i;
    }
  }
  CTextReaderLine::CLineReader16 sixteen;
  // Single-byte reads split every 16-bit unit, and three-byte reads split every 32-bit unit.
  test::CTrickleSource units16(units<std::uint16_t>({'a', 0x20AC, '\n', 'b'}), 1);
  const std::vector<Line> lines16 = readStreamLines(sixteen, units16);
  ASSERT_EQ(lines16.size(), 2u);
  EXPECT_EQ(lines16[0].text, "a\xE2\x82\xAC");
  EXPECT_EQ(lines16[1].text, "b");
  CTextReaderLine::CLineReader32 thirtyTwo;
  test::CTrickleSource units32(units<std::uint32_t>({'x', 0x1F600}), 3);
  const std::vector<Line> lines32 = readStreamLines(thirtyTwo, units32);
  ASSERT_EQ(lines32.size(), 1u);
  EXPECT_EQ(lines32[0].text, "x\xF0\x9F\x98\x80");
}

TEST(CTextReaderLine, LongRunOfMalformedUtf8IsSkippedWithoutEndingTheFile) {
  ScratchFolder folder;
  const std::string path = folder.file("garbage.txt");
  // Three buffers' worth of bytes that cannot be decoded are dropped without ending the input, so
  // "tail" still arrives with terminator 10 and "end" follows with 0.
  testfiles::writeBytes(path, "head\n" + std::string(3 * CTextReaderLine::BufferSize, '\xFF') + "tail\nend");
  const std::vector<Line> lines = readLines(path, TextEncodingUTF8);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "head");
  EXPECT_EQ(lines[1].text, "tail");
  EXPECT_EQ(lines[1].terminator, 10);
  EXPECT_EQ(lines[2].text, "end");
  EXPECT_EQ(lines[2].terminator, 0);
}

TEST(CTextReaderLine, ReopeningReadsTheNewFile) {
  ScratchFolder folder;
  testfiles::writeBytes(folder.file("one.txt"), "first\nrest");
  testfiles::writeBytes(folder.file("two.txt"), "second");
  CTextReaderLine reader;
  CString line;
  int terminator = 0;
  // The unread "rest" of the first file is dropped when open is called again; the next line comes
  // from two.txt.
  ASSERT_FALSE(isError(reader.open(folder.file("one.txt").c_str(), TextEncodingUTF8)));
  ASSERT_FALSE(isError(reader.readLine(line, terminator)));
  EXPECT_EQ(toUTF8(line), "first");
  ASSERT_FALSE(isError(reader.open(folder.file("two.txt").c_str(), TextEncodingUTF8)));
  ASSERT_FALSE(isError(reader.readLine(line, terminator)));
  EXPECT_EQ(toUTF8(line), "second");
  EXPECT_EQ(terminator, 0);
}

TEST(CTextReaderLine, ReportsMissingFilesUnknownEncodingsAndReadsBeforeOpen) {
  ScratchFolder folder;
  CTextReaderLine reader;
  CString line;
  int terminator = 5;
  CString message;
  // Reading before open fails with "No file is open" and still sets the terminator to 0,
  // overwriting the 5 set above.
  ASSERT_TRUE(isError(reader.readLine(line, terminator), message, true));
  EXPECT_NE(toUTF8(message).find("No file is open"), std::string::npos);
  EXPECT_EQ(terminator, 0);

  ASSERT_TRUE(isError(reader.open(folder.file("missing.txt").c_str(), TextEncodingUTF8), message, true));
  EXPECT_NE(toUTF8(message).find("Unable to open file"), std::string::npos) << toUTF8(message);
  EXPECT_NE(toUTF8(message).find("Sources/Core/CTextReaderLine( "), std::string::npos) << toUTF8(message);

  testfiles::writeBytes(folder.file("a.txt"), "a");
  // Encoding 9 is rejected with the exact message shown; the file itself exists, so the error
  // comes from the encoding value alone.
  ASSERT_TRUE(isError(reader.open(folder.file("a.txt").c_str(), 9), message, false));
  EXPECT_EQ(toUTF8(message), "Unknown text encoding 9.\n");
}

}  // namespace
}  // namespace qen
