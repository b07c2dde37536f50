/*
 * Runs CTextReader over small scratch files and compares what it yields with expected strings.
 * readAll renders every character readChar gives, optionally with the line and position read right
 * after it, and ends the list with the first line of any error. parseId and parseStr are checked
 * for their result, their anchor and the character they leave unread. A derived reader collects
 * '//$' lines through processSpecialBlock, and a heap-refusal guard checks the message and the
 * reader's state when open cannot allocate.
 */
#include "Core/CTextReader.h"

#include <gtest/gtest.h>

#include <string>

#include "AllocationCounter.h"
#include "Core/CFileReader.h"
#include "ScratchFiles.h"

namespace qen {
namespace {

using testfiles::ScratchFolder;
using testfiles::toUTF8;

// A reader over a file holding the given bytes, named "t.txt" in messages.
class TextFile {
 public:
  explicit TextFile(const std::string& bytes) {
    const std::string path = folder.file("t.txt");
    testfiles::writeBytes(path, bytes);
    EXPECT_FALSE(isError(file.open(path.c_str(), false)));
    EXPECT_FALSE(isError(reader.open(file, "t.txt")));
  }
  // Declared first, so it is built before file and reader and destroyed after both of them.
  ScratchFolder folder;
  CFileReader file;
  CTextReader reader;
};

// Renders one character code for the expected strings: tab, line feed and zero as backslash
// escapes, codes 32 to 126 as themselves, and any other code as '#' and its decimal value, so 233
// gives "#233".
std::string show(int c) {
  switch (c) {
    case 9: return "\\t";
    case 10: return "\\n";
    case 0: return "\\0";
    default: break;
  }
  if (c >= 32 && c < 127) return std::string(1, char(c));
  return "#" + std::to_string(c);
}

// Every character readChar gives, as "c@line:pos" separated by blanks; an error ends the list
// with "!" and the error's first line.
std::string readAll(CTextReader& reader, bool withPositions) {
  std::string out;
  // The guard stops a reader that never gives zero after 1000 characters, ending the result with "
  // (no end)" instead of hanging the test.
  for (int guard = 0; guard < 1000; ++guard) {
    int c = 0;
    CErrorCode err = reader.readChar(c);
    CString message;
    // With false the message holds only the error's text lines, without the source location that
    // true adds; trim drops the closing line feed.
    if (isError(std::move(err), message, false)) return out + "!" + toUTF8(message.trim());
    if (c == 0) return out;
    if (!out.empty()) out += ' ';
    out += show(c);
    // Line and position are read after readChar, so they locate the character just given; a tab
    // moves the position to the next multiple of four, so after 'a' at 1 a tab reports 4.
    if (withPositions) out += "@" + std::to_string(reader.getLine()) + ":" + std::to_string(reader.getPosition());
  }
  return out + " (no end)";
}

struct CharCase {
  const char* text;
  const char* expected;
};

TEST(CTextReader, CharactersAndPositions) {
  // Blanks at a line start are skipped but still counted, carriage returns vanish and by default
  // no line feed is returned; a comment between characters leaves one blank, a lone slash stays a
  // slash, and a backslash before a line feed joins the lines.
  const CharCase cases[] = {
      {"", ""},
      {"a\tb", "a@1:1 \\t@1:4 b@1:5"},
      {"  a\n\t b", "a@1:3 b@2:6"},
      {"a\r\nb\r", "a@1:1 b@2:1"},
      {"ab\n\ncd", "a@1:1 b@1:2 c@3:1 d@3:2"},
      {"/*x*/y", "y@1:6"},
      {"a /* c */ b", "a@1:1  @1:2 b@1:11"},
      {"/* a\n ** b ***/c", "c@2:11"},
      {"a/b", "a@1:1 /@1:2 b@1:3"},
      {"a/", "a@1:1 /@1:2"},
      {"//c\nz", "z@2:1"},
      {"x//c\n  z", "x@1:1 z@2:3"},
      {"//", ""},
      {"//$special\nq", "q@2:1"},
      {"a\\\n  b", "a@1:1 b@2:3"},
  };
  for (const CharCase& c : cases) {
    TextFile file(c.text);
    EXPECT_EQ(readAll(file.reader, true), c.expected) << "text: " << c.text;
  }
}

TEST(CTextReader, EscapesAndErrors) {
  const CharCase cases[] = {
      {"\\x41;", "A ;"},
      {"\\x;", "!Empty hexadecimal value (file 't.txt', line 1, pos 1)."},
      {"\\x:", "!Empty hexadecimal value (file 't.txt', line 1, pos 1)."},
      {"\\x", "!Empty hexadecimal value (file 't.txt', line 1, pos 1)."},
      {"\\u00e9", "#233"},
      {"\\U0001F600x", "#128512 x"},
      {"\\u00g", "!Invalid hexadecimal value (file 't.txt', line 1, pos 1)."},
      {"\\u00", "!Invalid hexadecimal value (file 't.txt', line 1, pos 1)."},
      {"\\x123456789", "#591751049"},
      {"\\b\\n\\r\\t", "#8 \\n #13 \\t"},
      {"\\\\\\\"\\q", "\\ \" q"},
      {"\\//x", "/ / x"},
      {"a\\", "a!Premature end of file (file 't.txt', line 1, pos 2)."},
      {"/*x", "!Unfinished comment (file 't.txt', line 1, pos 1)."},
      {"ab\n /* x\n", "a b!Unfinished comment (file 't.txt', line 2, pos 2)."},
      {"/*x*", "!Unfinished comment (file 't.txt', line 1, pos 1)."},
      {"/* x */ /*", "!Unfinished comment (file 't.txt', line 1, pos 9)."},
  };
  for (const CharCase& c : cases) {
    TextFile file(c.text);
    EXPECT_EQ(readAll(file.reader, false), c.expected) << "text: " << c.text;
  }
}

TEST(CTextReader, LineFeedsComeBackWhenTheyAreNoBlanks) {
  // With line feeds not taken as blanks, each line feed comes back once, also after a carriage
  // return or a lone slash, but a line comment still takes its own line feed.
  const CharCase cases[] = {
      {"a\nb", "a@1:1 \\n@1:2 b@2:1"},
      {"a\r\n\n  b", "a@1:1 \\n@1:3 \\n@2:1 b@3:3"},
      {"a//c\nb", "a@1:1 b@2:1"},
      {"a/\nb", "a@1:1 /@1:2 \\n@1:3 b@2:1"},
  };
  for (const CharCase& c : cases) {
    TextFile file(c.text);
    file.reader.setLineFeedsAreBlanks(false);
    EXPECT_EQ(readAll(file.reader, true), c.expected) << "text: " << c.text;
  }
}

TEST(CTextReader, ZeroCharacterEndsTheText) {
  // The length argument keeps the zero byte in the file; readChar stops at it and later calls keep
  // giving zero.
  TextFile file(std::string("ab\0cd", 5));
  EXPECT_EQ(readAll(file.reader, false), "a b");
  EXPECT_EQ(file.reader.readNextChar(), 0) << "the end stays";
}

TEST(CTextReader, ReadsSixteenAndThirtyTwoBitUnits) {
  const std::uint16_t units[] = {0xFFFF, 'a'};
  // The units are written in the host's byte order, and the trailing 'z' makes the length odd.
  TextFile file16(std::string(reinterpret_cast<const char*>(units), sizeof units) + "z");
  file16.reader.setEncoding(TextEncoding16);
  EXPECT_EQ(readAll(file16.reader, false), "#65535 a") << "a last odd byte is ignored";

  const std::uint32_t wide[] = {0x20AC, 'b'};
  TextFile file32(std::string(reinterpret_cast<const char*>(wide), sizeof wide));
  file32.reader.setEncoding(TextEncoding32);
  EXPECT_EQ(readAll(file32.reader, false), "#8364 b");

  TextFile file8("\xE9\xFF");
  file8.reader.setEncoding(TextEncoding8);
  EXPECT_EQ(readAll(file8.reader, false), "#233 #255");

  TextFile fileUTF8("\xC3\xA9\xE2\x82\xAC\xC3");
  // With no setEncoding call the bytes are read as UTF-8.
  EXPECT_EQ(readAll(fileUTF8.reader, false), "#233 #8364") << "a cut sequence at the end is the end";
}

struct IdCase {
  const char* text;
  // Passed as parseId's third argument; '-' lets a hyphen stay inside the identifier, zero adds
  // nothing.
  int extra1;
  const char* expected;  // the identifier, or "!" and the error's first line
  const char* next;      // what readChar gives after it
};

TEST(CTextReader, ParseId) {
  // Blanks and comments are skipped before and inside the identifier, escapes count as their
  // characters, and a line feed or a character not allowed ends it; a leading digit is refused
  // with its code, 57.
  const IdCase cases[] = {
      {"abc9_d x", 0, "abc9_d", " "},
      {"  \t _x1;", 0, "_x1", ";"},
      {"ab/*c*/d e", 0, "abd", " "},
      {"a\\x62_c", 0, "ab_c", ""},
      {"ab\ncd", 0, "ab", "c"},
      {"a-b c", '-', "a-b", " "},
      {"a-b", 0, "a", "-"},
      {"abc", 0, "abc", ""},
      {"9abc", 0, "!Invalid character '57' encountered (file 't.txt', line 1, pos 1).", ""},
      {"=x", 0, "!Premature end of file (file 't.txt', line 1, pos 1).", ""},
      {"", 0, "!Premature end of file (file 't.txt', line 1, pos 0).", ""},
      {"  /* open", 0, "!Unfinished comment (file 't.txt', line 1, pos 3).", ""},
  };
  for (const IdCase& c : cases) {
    TextFile file(c.text);
    CString id;
    CString message;
    if (isError(file.reader.parseId(id, nullptr, c.extra1, 0), message, false)) {
      EXPECT_EQ("!" + toUTF8(message.trim()), c.expected) << "text: " << c.text;
      continue;
    }
    EXPECT_EQ(toUTF8(id), c.expected) << "text: " << c.text;
    int next = 0;
    // The character that ended the identifier is left unread; after "ab\n" readChar gives 'c', the
    // line feed being a blank.
    ASSERT_FALSE(isError(file.reader.readChar(next)));
    EXPECT_EQ(next == 0 ? std::string() : std::string(1, char(next)), c.next) << "text: " << c.text;
  }
}

TEST(CTextReader, ParseIdAnchorsTheStart) {
  TextFile file("x\n   name");
  CString id;
  ASSERT_FALSE(isError(file.reader.parseId(id, nullptr, 0, 0)));
  CTextAnchor anchor;
  ASSERT_FALSE(isError(file.reader.parseId(id, &anchor, 0, 0)));
  EXPECT_EQ(toUTF8(id), "name");
  EXPECT_EQ(anchor.line, 2);
  EXPECT_EQ(anchor.position, 4);
  ASSERT_NE(anchor.fileName, nullptr);
  EXPECT_EQ(toUTF8(*anchor.fileName), "t.txt");
}

TEST(CTextReader, ParseIdKeepsALineFeedWhenLineFeedsAreNoBlanks) {
  TextFile file("ab\ncd");
  file.reader.setLineFeedsAreBlanks(false);
  CString id;
  ASSERT_FALSE(isError(file.reader.parseId(id, nullptr, 0, 0)));
  int next = 0;
  ASSERT_FALSE(isError(file.reader.readChar(next)));
  EXPECT_EQ(next, 10);
}

struct StrCase {
  const char* text;
  const char* expected;  // the text, or "!" and the error's first line
  const char* next;
};

TEST(CTextReader, ParseStr) {
  // Quoted pieces of the same quote kind join across blanks, line feeds and comments, while a
  // piece in the other kind is left unread; inside quotes comments and tabs are kept, escapes are
  // resolved and a line feed is an error.
  const StrCase cases[] = {
      {"\"ab\"  \"cd\" x", "abcd", "x"},
      {"\"ab\"\n  \"cd\";", "abcd", ";"},
      {"\"ab\" 'cd'", "ab", "'"},
      {"'it\"s'", "it\"s", ""},
      {"\"a\\\"b\"", "a\"b", ""},
      {"\"a/*b*/ //c\"", "a/*b*/ //c", ""},
      {"\"a\tb  \"", "a\tb  ", ""},
      {"\"a\\nb\"", "a\nb", ""},
      {"\"\"", "", ""},
      {"  \"x\" /* c */ \"y\"", "xy", ""},
      {"\"a\nb\"", "!Unfinished line when reading string (file 't.txt', line 1, pos 3).", ""},
      {"\"ab", "!Premature end of file when reading string (file 't.txt', line 1, pos 3).", ""},
      {"\"ab\\", "!Premature end of file (file 't.txt', line 1, pos 4).", ""},
      {"x", "!String's starting quote expected (file 't.txt', line 1, pos 1).", ""},
      {"", "!String's starting quote expected (file 't.txt', line 1, pos 0).", ""},
  };
  for (const StrCase& c : cases) {
    TextFile file(c.text);
    CString text;
    CString message;
    if (isError(file.reader.parseStr(text, nullptr), message, false)) {
      EXPECT_EQ("!" + toUTF8(message.trim()), c.expected) << "text: " << c.text;
      continue;
    }
    EXPECT_EQ(toUTF8(text), c.expected) << "text: " << c.text;
    int next = 0;
    ASSERT_FALSE(isError(file.reader.readChar(next)));
    EXPECT_EQ(next == 0 ? std::string() : std::string(1, char(next)), c.next) << "text: " << c.text;
  }
}

TEST(CTextReader, ParseStrAnchorsTheFirstPiece) {
  TextFile file("  'a'\n  'b'");
  CString text;
  CTextAnchor anchor;
  ASSERT_FALSE(isError(file.reader.parseStr(text, &anchor)));
  EXPECT_EQ(toUTF8(text), "ab");
  EXPECT_EQ(anchor.line, 1);
  EXPECT_EQ(anchor.position, 3);
}

TEST(CTextReader, ErrorsCarryTheLocationOfTheReader) {
  TextFile file("\"ab");
  CString text;
  CString lines;
  ASSERT_TRUE(isError(file.reader.parseStr(text, nullptr), lines, true));
  EXPECT_NE(toUTF8(lines).find("Sources/Core/CTextReader( "), std::string::npos) << toUTF8(lines);
}

// A reader that keeps the text of its special blocks.
class CBlockReader : public CTextReader {
 public:
  std::string blocks;

 protected:
  // Takes the rest of a '//$' line raw through readNextChar, up to a line feed or the end, and
  // closes each block with '|'.
  CErrorCode processSpecialBlock() override {
    for (int c = readNextChar(); c != 0 && c != 10; c = readNextChar()) blocks += char(c);
    blocks += '|';
    return {};
  }
};

TEST(CTextReader, SpecialBlocksGoToTheDerivedReader) {
  ScratchFolder folder;
  const std::string path = folder.file("s.txt");
  testfiles::writeBytes(path, "a//$ x /* y\nb //$z\n");
  CFileReader file;
  ASSERT_FALSE(isError(file.open(path.c_str(), false)));
  CBlockReader reader;
  ASSERT_FALSE(isError(reader.open(file)));
  EXPECT_EQ(readAll(reader, false), "a b  ");
  EXPECT_EQ(reader.blocks, " x /* y|z|");
}

TEST(CTextReader, OpenOverAFileTakesItsName) {
  ScratchFolder folder;
  const std::string path = folder.file("named.txt");
  testfiles::writeBytes(path, "\\");
  CFileReader file;
  ASSERT_FALSE(isError(file.open(path.c_str(), false)));
  CTextReader reader;
  // Opened without a name, the reader uses the file's own name; the lone backslash forces an error
  // that shows it.
  ASSERT_FALSE(isError(reader.open(file)));
  int c = 0;
  CString message;
  ASSERT_TRUE(isError(reader.readChar(c), message, false));
  EXPECT_NE(toUTF8(message).find("named.txt"), std::string::npos);
}

TEST(CTextReader, TextTheHeapRefusesFailsToOpen) {
  if (!test::CSystemHeapFailure::supported()) GTEST_SKIP() << "sanitizers replace the system heap";
  ScratchFolder folder;
  const std::string path = folder.file("big.txt");
  testfiles::writeBytes(path, std::string(5000, 'x'));  // a large block of the system heap
  CFileReader file;
  ASSERT_FALSE(isError(file.open(path.c_str(), false)));
  CTextReader reader;
  CErrorCode err;
  {
    // The refusal lasts only for this block, so the checks after it can allocate again.
    test::CSystemHeapFailure refuse;
    err = reader.open(file, "big.txt");
  }
  CString text;
  ASSERT_TRUE(isError(std::move(err), text, false));
  EXPECT_EQ(toUTF8(text), "Unable to allocate 5000 bytes for the text of 'big.txt'.\n");
  EXPECT_EQ(reader.readNextChar(), 0) << "the reader gives the end, not bytes it never read";
}

}  // namespace
}  // namespace qen
