// Storage, UTF-8, comparison, concatenation and case of CString.
#include "Core/CString.h"
#include "CStringTestSupport.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qen {
namespace {

using test::codes;
using test::fromCodes;
using test::wideOf;

// The bytes are taken by copy so a terminating zero can be appended, as the one-argument
// assignUTF8 reads up to a zero byte.
CString fromUTF8(std::vector<unsigned char> bytes) {
  bytes.push_back(0);
  CString s;
  s.assignUTF8(bytes.data());
  return s;
}

// The vector holds all getCapacity() bytes, which are the encoded text plus its terminator, so
// every result ends in 0.
std::vector<unsigned char> toUTF8(CString const& s, bool path = false) {
  CByteBuffer b;
  if (path)
    s.convertToUTF8Path(b);
  else
    s.convertToUTF8(b);
  return std::vector<unsigned char>(b.getData(), b.getData() + b.getCapacity());
}

// ---- storage ----

struct StorageCase {
  // inlineStorage says whether the text is held without a heap block; storageSize is the expected
  // getStorageSize().
  bool wide;
  int length;
  bool inlineStorage;
  int storageSize;
};

// Narrow strings of up to 26 characters and wide ones of up to 5 stay inline with 27. Beyond that
// the block holds length + 9 units, one byte each when narrow and four when wide. So 27 narrow
// gives 36 and 100 gives 109, while 6 wide gives 4 × 15 = 60 and 10 wide gives 4 × 19 = 76.
TEST(CString, ExactSizeStorageFollowsTheSizeTable) {
  const StorageCase cases[] = {
      {false, 0, true, 27}, {false, 26, true, 27}, {false, 27, false, 36}, {false, 100, false, 109},
      {true, 0, true, 27},  {true, 5, true, 27},   {true, 6, false, 60},   {true, 10, false, 76},
  };
  for (auto const& c : cases) {
    CString s;
    if (c.wide)
      s.setLengthInitWideChar(c.length);
    else
      s.setLengthInitASCII(c.length);
    // Wide characters are filled from 0x100 up, so each really needs the wide form.
    for (int i = 0; i < c.length; ++i) {
      if (c.wide)
        s.wideData()[i] = 0x100 + i;
      else
        s.narrowData()[i] = static_cast<unsigned char>('a' + i % 26);
    }
    SCOPED_TRACE(testing::Message() << "wide " << c.wide << " length " << c.length);
    EXPECT_EQ(s.isInlineStorage(), c.inlineStorage);
    EXPECT_EQ(s.getStorageSize(), c.storageSize);
    // Index length must hold the terminating zero.
    EXPECT_EQ(s[c.length], 0u);
    // A copy keeps the form, inline flag and storage size of its source.
    const CString copy(s);
    EXPECT_EQ(copy.isWideChar(), c.wide);
    EXPECT_EQ(copy.isInlineStorage(), c.inlineStorage);
    EXPECT_EQ(copy.getStorageSize(), c.storageSize);
    EXPECT_EQ(codes(copy), codes(s));
  }
}

TEST(CString, CopiesAndTextsTakeTheStorageTheirLengthNeeds) {
  // Made from text, copied from a string whose block is larger than its text, and copied from
  // an inline string: inline up to 26 characters, else a block of the exact size.
  for (int length : {0, 1, 7, 8, 25, 26, 27, 28, 40}) {
    SCOPED_TRACE(testing::Message() << "length " << length);
    const std::string text(std::size_t(length), 'k');
    const CString made(text.c_str());
    EXPECT_EQ(made.getLength(), length);
    EXPECT_EQ(made.isInlineStorage(), length <= 26);
    EXPECT_EQ(made.getStorageSize(), length <= 26 ? 27 : length + 9);
    EXPECT_EQ(made[length], 0u);
    EXPECT_EQ(made.compare(text.c_str()), 0);

    // setLength(60) leaves a block larger than the text assigned after it. The copy must still be
    // sized by its text, length + 9, and not by that block.
    CString grown("x");
    grown.setLength(60, false);
    grown.assign(text.c_str(), length);
    const CString fromGrown(grown);
    EXPECT_EQ(fromGrown.isInlineStorage(), length <= 26);
    EXPECT_EQ(fromGrown.getStorageSize(), length <= 26 ? 27 : length + 9);
    EXPECT_EQ(codes(fromGrown), codes(made));
    EXPECT_EQ(fromGrown[length], 0u);
    const CString fromMade(made);
    EXPECT_EQ(codes(fromMade), codes(made));
    EXPECT_EQ(fromMade[length], 0u);
  }
  // A null pointer gives an empty, inline string.
  const CString none(static_cast<const char*>(nullptr));
  EXPECT_TRUE(none.isEmpty());
  EXPECT_TRUE(none.isInlineStorage());
}

TEST(CString, SetLengthGrowsByAFixedMarginAndKeepsOnRequest) {
  CString n("abc");
  // Growing "abc" to 30 keeps its first characters. The block is length + 1 + 8 units: 31 + 8 =
  // 39.
  n.setLength(30, true);
  EXPECT_EQ(n.getStorageSize(), 31 + 8);
  EXPECT_EQ(n.narrowData()[0], 'a');
  EXPECT_EQ(n.narrowData()[2], 'c');
  EXPECT_EQ(n[30], 0u);
  n.setLength(5, true);  // never shrinks
  EXPECT_EQ(n.getStorageSize(), 39);
  // 39 units hold 38 characters plus the terminator, so length 39 regrows to 40 + 8 = 48.
  n.setLength(39, true);
  EXPECT_EQ(n.getStorageSize(), 40 + 8);

  CString w = wideOf("xy");
  w.setLength(10, true);
  // Ten wide characters plus the terminator take 44 bytes, and the margin of 8 characters adds 32.
  EXPECT_EQ(w.getStorageSize(), 44 + 32);
  EXPECT_EQ(w[0], uint32_t('x'));
  EXPECT_EQ(w[1], uint32_t('y'));
}

// clear keeps the 52-unit block of the 43-character text, so the 44 characters appended afterwards
// fit the same memory.
TEST(CString, ClearKeepsTheHeapBlock) {
  CString s("a text that is long enough for a heap block");
  const int size = s.getStorageSize();
  void const* block = s.narrowData();
  s.clear();
  EXPECT_TRUE(s.isEmpty());
  s.append("up to the old size the block is reused......");
  EXPECT_EQ(static_cast<void const*>(s.narrowData()), block);
  EXPECT_EQ(s.getStorageSize(), size);
}

// forceWideCharNoCheck gives exactly 4 × (length + 1) bytes with no margin. Five characters (24
// bytes) still fit inline in 27, six need 28 and forty need 164.
TEST(CString, ForceWideUsesExactlyTheNeededSize) {
  CString small("abcde");
  small.forceWideCharNoCheck();
  EXPECT_TRUE(small.isInlineStorage());
  EXPECT_EQ(codes(small), U"abcde");

  CString six("abcdef");
  six.forceWideCharNoCheck();
  EXPECT_FALSE(six.isInlineStorage());
  EXPECT_EQ(six.getStorageSize(), 28);
  EXPECT_EQ(codes(six), U"abcdef");

  CString heap("0123456789012345678901234567890123456789");  // 40 characters, block of 49
  heap.forceWideCharNoCheck();
  EXPECT_EQ(heap.getStorageSize(), 164);
  EXPECT_EQ(heap.getLength(), 40);
  EXPECT_EQ(heap[39], uint32_t('9'));
  EXPECT_EQ(heap[40], 0u);
}

// The length becomes the index of the first zero byte; with no zero in the text it stays
// unchanged.
TEST(CString, FindZeroAndShrinkCutsAtTheFirstZero) {
  CString s("abcdef");
  s.narrowData()[3] = 0;
  s.findZeroAndShrink();
  EXPECT_EQ(s.getLength(), 3);
  CString t("abc");
  t.findZeroAndShrink();
  EXPECT_EQ(t.getLength(), 3);
}

// A block large enough for the new text is kept, so "short" lands in the old heap block.
TEST(CString, AssignReplacesStorageOnlyWhenTooSmall) {
  CString s("a long text that needs a heap block of its own");
  void const* block = s.narrowData();
  s.assign("short", 5);
  EXPECT_EQ(static_cast<void const*>(s.narrowData()), block);
  EXPECT_TRUE(s == "short");

  CString t;
  // From empty, 31 characters take 31 + 9 = 40 units.
  t.assign("0123456789012345678901234567890", 31);
  EXPECT_EQ(t.getStorageSize(), 40);

  CString w = wideOf("wide text");
  // Assigning bytes to a wide string makes it narrow again.
  w.assign("abc", 3);
  EXPECT_FALSE(w.isWideChar());
  EXPECT_TRUE(w == "abc");

  CString self("0123456789");
  // The source lies inside the target's own buffer at "456", and the result must be exactly those
  // three characters.
  self.assign(reinterpret_cast<char const*>(self.narrowData()) + 4, 3);
  EXPECT_TRUE(self == "456");
}

// Assignment takes over the source's form in both directions, and assigning a string to itself
// keeps its text.
TEST(CString, AssignmentCopiesTheSourceForm) {
  CString a("narrow");
  const CString w = wideOf("wide");
  a = w;
  EXPECT_TRUE(a.isWideChar());
  EXPECT_EQ(codes(a), U"wide");
  CString b = wideOf("x");
  b = CString("plain");
  EXPECT_FALSE(b.isWideChar());
  EXPECT_TRUE(b == "plain");
  b = "text";
  EXPECT_TRUE(b == "text");
  b = b;
  EXPECT_TRUE(b == "text");
}

// A heap text moves by handing over its block pointer, and the source is left empty and inline.
// Short inline texts move too, and move assignment empties its source the same way.
TEST(CString, MoveTakesTheBlockAndLeavesTheSourceEmpty) {
  CString a("a text that is long enough for a heap block");
  void const* block = a.narrowData();
  CString b(std::move(a));
  EXPECT_EQ(static_cast<void const*>(b.narrowData()), block);
  EXPECT_TRUE(a.isEmpty());
  EXPECT_TRUE(a.isInlineStorage());
  CString c("short");
  CString d(std::move(c));
  EXPECT_TRUE(d == "short");
  CString e;
  e = std::move(d);
  EXPECT_TRUE(e == "short");
  EXPECT_TRUE(d.isEmpty());
}

// EmptyString is a shared string that must be empty and narrow.
TEST(CString, EmptyStringIsEmptyAndNarrow) {
  EXPECT_TRUE(CString::EmptyString.isEmpty());
  EXPECT_FALSE(CString::EmptyString.isWideChar());
  EXPECT_TRUE(CString::EmptyString == "");
}

// ---- UTF-8 ----

struct DecodeCase {
  char const* name;
  std::vector<unsigned char> bytes;
  std::u32string expected;
  bool wide;
};

// A result is wide only if some decoded code point is above 0xFF: U+00E9 stays narrow, U+07FF does
// not. An invalid or incomplete sequence is dropped together with its lead byte, and decoding
// resumes at the next byte, so "E2 41 42" gives "AB". Overlong forms, surrogates, values above
// U+10FFFF and leads F5 to FF are dropped too.
TEST(CString, AssignUTF8DecodesValidAndRepairsInvalidText) {
  const DecodeCase cases[] = {
      {"ascii", {0x61, 0x62, 0x63}, U"abc", false},
      {"two bytes Latin-1", {0xC3, 0xA9}, U"\u00E9", false},
      {"two bytes top", {0xDF, 0xBF}, U"\u07FF", true},
      {"three bytes", {0xE2, 0x82, 0xAC}, U"\u20AC", true},
      {"three bytes top", {0xEF, 0xBF, 0xBF}, U"\uFFFF", true},
      {"four bytes", {0xF0, 0x9F, 0x98, 0x80}, U"\U0001F600", true},
      {"four bytes top", {0xF4, 0x8F, 0xBF, 0xBF}, U"\U0010FFFF", true},
      {"mixed", {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0x42}, U"A\u00E9\u20ACB", true},
      {"stray continuation", {0x80, 0x41}, U"A", false},
      {"overlong zero", {0xC0, 0x80, 0x41}, U"A", false},
      {"overlong two bytes", {0xC1, 0xBF, 0x41}, U"A", false},
      {"overlong slash in three", {0xE0, 0x80, 0xAF, 0x41}, U"A", false},
      {"overlong in four", {0xF0, 0x80, 0x80, 0xAF}, U"", false},
      {"surrogate", {0xED, 0xA0, 0x80, 0x41}, U"A", false},
      {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80, 0x41}, U"A", false},
      {"lead F5", {0xF5, 0x41}, U"A", false},
      {"lead F8", {0xF8, 0x88, 0x80, 0x80, 0x80, 0x41}, U"A", false},
      {"lead FF", {0xFF, 0x41}, U"A", false},
      {"lead without continuation", {0xE2, 0x41, 0x42}, U"AB", false},
      {"cut short by the end", {0x41, 0xE2, 0x82}, U"A", false},
      {"four bytes cut short", {0xF0, 0x9F, 0x98}, U"", false},
      {"empty", {}, U"", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    const CString s = fromUTF8(c.bytes);
    EXPECT_EQ(codes(s), c.expected);
    EXPECT_EQ(s.isWideChar(), c.wide);
  }
}

TEST(CString, AssignUTF8OfCountedTextNeverReadsPastIt) {
  // Exact-size heap arrays, so a read past the end shows under AddressSanitizer.
  std::unique_ptr<unsigned char[]> cut(new unsigned char[3]{0x41, 0xE2, 0x82});
  CString s;
  // A sequence cut off by the count is dropped: 3 bytes of "41 E2 82" give "A", and 2 bytes of the
  // € sequence give an empty string.
  s.assignUTF8(cut.get(), 3);
  EXPECT_EQ(codes(s), U"A");

  std::unique_ptr<unsigned char[]> full(new unsigned char[4]{0xE2, 0x82, 0xAC, 0x41});
  s.assignUTF8(full.get(), 4);
  EXPECT_EQ(codes(s), U"\u20ACA");
  s.assignUTF8(full.get(), 2);
  EXPECT_TRUE(s.isEmpty());
}

TEST(CString, AssignUTF8OfPlainTextKeepsItWholeAndNarrow) {
  // Exact-size heap array, so a read past the end shows under AddressSanitizer.
  std::unique_ptr<unsigned char[]> plain(new unsigned char[3]{0x41, 0x42, 0x43});
  CString s;
  s.assignUTF8(reinterpret_cast<const unsigned char*>("\xE2\x82\xAC"));
  // A wide string assigned plain text must turn narrow again.
  ASSERT_TRUE(s.isWideChar());
  s.assignUTF8(plain.get(), 3);
  EXPECT_EQ(codes(s), U"ABC");
  EXPECT_FALSE(s.isWideChar());

  const unsigned char stopped[] = {0x41, 0x00, 0x42};
  // A zero byte inside the count ends the text early.
  s.assignUTF8(stopped, 3);
  EXPECT_EQ(codes(s), U"A");

  const std::string longer(100, 'x');
  s.assignUTF8(reinterpret_cast<const unsigned char*>(longer.c_str()));
  EXPECT_EQ(s.getLength(), 100);
  EXPECT_EQ(codes(s), std::u32string(100, U'x'));
  // A count shorter than the text takes just that many bytes.
  s.assignUTF8(reinterpret_cast<const unsigned char*>(longer.c_str()), 5);
  EXPECT_EQ(codes(s), U"xxxxx");
}

TEST(CString, AssignUTF8OfCountedTextFindsTheEndOfPlainTextAtEveryOffset) {
  // A zero byte ends the text, a two-byte sequence ("\u00E9") is decoded: at every offset of
  // texts of 1 to 24 bytes, so that each falls in and between eight-byte words.
  struct Case {
    std::vector<unsigned char> inserted;
    std::u32string decoded;
    bool ends;
  } cases[] = {
      {{0x00}, U"", true},
      {{0xC3, 0xA9}, U"\u00E9", false},
      {{0x7F}, U"\u007F", false},
      {{0xE2, 0x82, 0xAC}, U"\u20AC", false},
  };
  for (const Case& c : cases) {
    // length runs from 1 to 24 and at from 0 to length, so the inserted bytes fall at the start,
    // at the end and inside each eight-byte word.
    for (int length = 1; length <= 24; ++length) {
      for (int at = 0; at <= length; ++at) {
        std::vector<unsigned char> bytes;
        std::u32string expected;
        for (int i = 0; i < length; ++i) {
          if (i == at) bytes.insert(bytes.end(), c.inserted.begin(), c.inserted.end());
          bytes.push_back(static_cast<unsigned char>('a' + i));
        }
        if (at == length) bytes.insert(bytes.end(), c.inserted.begin(), c.inserted.end());
        // When the inserted zero ends the text, only the at letters before it are expected.
        for (int i = 0; i < (c.ends ? at : length); ++i) {
          if (i == at) expected += c.decoded;
          expected += char32_t('a' + i);
        }
        // Inserted at the end, the decoded character follows all the letters.
        if (!c.ends && at == length) expected += c.decoded;
        // Exact-size heap array, so a read past the end shows under AddressSanitizer.
        std::unique_ptr<unsigned char[]> counted(new unsigned char[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), counted.get());
        CString s;
        s.assignUTF8(counted.get(), int(bytes.size()));
        EXPECT_EQ(codes(s), expected) << "length " << length << " at " << at;
        // Of the inserted characters only € (0x20AC) is above 0xFF, so only that row is wide; 0x7F
        // and é stay narrow.
        EXPECT_EQ(s.isWideChar(), !c.ends && c.decoded[0] > 0xFF) << "length " << length << " at " << at;
      }
    }
  }
}

// The counted form returns the next code point, moves the cursor and lowers remaining by the bytes
// used. With 2 bytes left the three-byte € cannot be read: it returns 0 and leaves cursor and
// remaining unchanged. With 3 it reads €, and with 0 it returns 0.
TEST(CString, ReadCharUTF8CountedStopsBeforeACutSequence) {
  const unsigned char bytes[] = {0x41, 0xE2, 0x82, 0xAC};
  unsigned char const* cursor = bytes;
  int remaining = 3;
  EXPECT_EQ(readCharUTF8(cursor, remaining), uint32_t('A'));
  EXPECT_EQ(remaining, 2);
  EXPECT_EQ(readCharUTF8(cursor, remaining), 0u);
  EXPECT_EQ(cursor, bytes + 1);
  EXPECT_EQ(remaining, 2);
  remaining = 3;
  EXPECT_EQ(readCharUTF8(cursor, remaining), 0x20ACu);
  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(readCharUTF8(cursor, remaining), 0u);
}

// The zero-terminated form reads é, then finds "E2 82" cut off by a zero. It returns 0 with the
// cursor on the terminator at bytes + 4, and further calls stay there.
TEST(CString, ReadCharUTF8ZeroTerminatedStaysOnTheTerminator) {
  const unsigned char bytes[] = {0xC3, 0xA9, 0xE2, 0x82, 0x00, 0x41};
  unsigned char const* cursor = bytes;
  EXPECT_EQ(readCharUTF8(cursor), 0xE9u);
  EXPECT_EQ(readCharUTF8(cursor), 0u);
  EXPECT_EQ(cursor, bytes + 4);
  EXPECT_EQ(readCharUTF8(cursor), 0u);
  EXPECT_EQ(cursor, bytes + 4);
}

// The count is given, so a zero byte inside it makes the text invalid, while an empty text is
// valid.
TEST(CString, IsValidUTF8AcceptsOnlyWellFormedTextWithoutZeroBytes) {
  struct Row {
    std::vector<unsigned char> bytes;
    bool valid;
  };
  const Row rows[] = {
      {{}, true},
      {{'/', 'a', '.', 'c'}, true},
      {{0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x8E, 0xB5}, true},
      {{'a', 0x00, 'b'}, false},               // zero byte
      {{0xFF, 'a'}, false},                    // no lead byte
      {{'a', 0x80}, false},                    // stray continuation byte
      {{0xC0, 0xAF}, false},                   // overlong "/"
      {{0xED, 0xA0, 0x80}, false},             // surrogate
      {{0xF4, 0x90, 0x80, 0x80}, false},       // above U+10FFFF
      {{'a', 0xE2, 0x82}, false},              // cut off
      {{0xE9, 'x', 't', '.', 'c', 'p', 'f'}, false},  // Latin-1 rather than UTF-8
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isValidUTF8(row.bytes.data(), int(row.bytes.size())), row.valid) << row.bytes.size();
  }
}

// "abc" gets a block of 32 + 9 = 41 units, and assigning it again keeps that block.
TEST(CString, AssignUTF8ReservesThirtyTwoCharactersAtATime) {
  CString s;
  const unsigned char text[] = "abc";
  s.assignUTF8(text);
  EXPECT_EQ(s.getStorageSize(), 41);
  EXPECT_EQ(s.getLength(), 3);
  EXPECT_TRUE(s == "abc");
  s.assignUTF8(text);
  EXPECT_EQ(s.getStorageSize(), 41);
}

TEST(CString, AssignUTF8OfALongTextGrowsItsBlockInFewSteps) {
  // A mebibyte of 'x' with € inserted at 1000. Three bytes decode to one character, hence length
  // 2^20 + 1.
  std::vector<unsigned char> bytes(1 << 20, 'x');
  bytes.insert(bytes.begin() + 1000, {0xE2, 0x82, 0xAC});
  test::CAllocationCounter counter;
  const CString s = fromUTF8(bytes);
  // A block grown by 32 characters at a time would be copied tens of thousands of times.
  EXPECT_LT(counter.poolRequests(), 64);
  EXPECT_EQ(s.getLength(), (1 << 20) + 1);
  EXPECT_EQ(s[1000], 0x20ACu);
}

TEST(CString, AssignUTF8SwitchesToWideInTheMiddleOfALongText) {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 100; ++i) bytes.push_back('x');
  for (unsigned char b : {0xE2, 0x82, 0xAC}) bytes.push_back(b);
  for (int i = 0; i < 50; ++i) bytes.push_back('y');
  const CString s = fromUTF8(bytes);
  // The 100 characters decoded while narrow must survive the switch to wide at €.
  EXPECT_TRUE(s.isWideChar());
  EXPECT_EQ(s.getLength(), 151);
  EXPECT_EQ(s[99], uint32_t('x'));
  EXPECT_EQ(s[100], 0x20ACu);
  EXPECT_EQ(s[150], uint32_t('y'));
  std::vector<unsigned char> back = toUTF8(s);
  // With the terminator removed, the round trip through toUTF8 must give back the very input
  // bytes.
  back.pop_back();
  EXPECT_EQ(back, bytes);
}

struct EncodeCase {
  char const* name;
  std::u32string text;
  // bytes is the expected encoding; toUTF8 adds the terminator, which is appended before
  // comparing.
  std::vector<unsigned char> bytes;  // without the terminator
};

// Each code point takes one to four bytes by range. A surrogate or a value above U+10FFFF is left
// out, and the characters after it are kept.
TEST(CString, ConvertToUTF8EncodesOneToFourBytesAndDropsWhatUTF8CannotCarry) {
  const EncodeCase cases[] = {
      {"empty", U"", {}},
      {"ascii", U"Az", {0x41, 0x7A}},
      {"Latin-1", U"\u00E9", {0xC3, 0xA9}},
      {"two bytes top", U"\u07FF", {0xDF, 0xBF}},
      {"three bytes", U"\u20AC", {0xE2, 0x82, 0xAC}},
      {"below surrogates", U"\uD7FF", {0xED, 0x9F, 0xBF}},
      {"above surrogates", U"\uE000", {0xEE, 0x80, 0x80}},
      {"four bytes", U"\U0001F600", {0xF0, 0x9F, 0x98, 0x80}},
      {"four bytes top", U"\U0010FFFF", {0xF4, 0x8F, 0xBF, 0xBF}},
      {"surrogate dropped", {0xD800, 0x41}, {0x41}},
      {"beyond U+10FFFF dropped", {0x110000, 0x42}, {0x42}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> expected = c.bytes;
    expected.push_back(0);
    EXPECT_EQ(toUTF8(fromCodes(c.text)), expected);
  }
}

// {D800, 'A'} encodes as "A" plus terminator, 2 bytes. 200 € take 3 bytes each, 600 plus 1, and
// the second conversion replaces the buffer's content.
TEST(CString, ConvertToUTF8CapacityIsTheByteCountWithTerminator) {
  CByteBuffer b;
  fromCodes({0xD800, 0x41}).convertToUTF8(b);
  EXPECT_EQ(b.getCapacity(), 2);
  CString longText;
  for (int i = 0; i < 200; ++i) longText += 0x20AC;
  longText.convertToUTF8(b);  // replaces the old content
  EXPECT_EQ(b.getCapacity(), 601);
  EXPECT_EQ(b[600], 0);
}

// Only the path form writes a backslash as a slash.
TEST(CString, ConvertToUTF8PathWritesBackslashesAsSlashes) {
  EXPECT_EQ(toUTF8(CString("a\\b"), true), (std::vector<unsigned char>{'a', '/', 'b', 0}));
  EXPECT_EQ(toUTF8(CString("a\\b"), false), (std::vector<unsigned char>{'a', '\\', 'b', 0}));
}

TEST(CString, ConvertToUTF8OfPlainAndMixedTextsGivesTheSameBytes) {
  // Plain ASCII is copied whole, anything else encoded character by character: both give the
  // bytes of the text with its terminator, backslashes of a path as slashes.
  CString embedded;
  // With a count of 3, the zero in "a\0b" is part of the text and is encoded before the
  // terminator.
  embedded.assign("a\0b", 3);
  const std::string longPlain(60, 'p');
  EXPECT_EQ(toUTF8(embedded), (std::vector<unsigned char>{'a', 0, 'b', 0}));
  std::vector<unsigned char> longBytes(longPlain.begin(), longPlain.end());
  longBytes.push_back(0);
  EXPECT_EQ(toUTF8(CString(longPlain.c_str())), longBytes);
  EXPECT_EQ(toUTF8(CString("\\x\\y\\"), true), (std::vector<unsigned char>{'/', 'x', '/', 'y', '/', 0}));
  EXPECT_EQ(toUTF8(fromCodes({'a', '\\', 0xE9}), true), (std::vector<unsigned char>{'a', '/', 0xC3, 0xA9, 0}));
  EXPECT_EQ(toUTF8(fromCodes({'a', '\\', 0xE9}), false), (std::vector<unsigned char>{'a', '\\', 0xC3, 0xA9, 0}));
  EXPECT_EQ(toUTF8(wideOf("a\\b"), true), (std::vector<unsigned char>{'a', '/', 'b', 0}));
}

// A code point keeps only its low byte, so 0x20AC becomes 0xAC, and the result is narrow.
TEST(CString, ConvertToASCIICutsCodePointsToTheirLowByte) {
  const CString a = fromCodes({0x41, 0x20AC, 0xE9}).convertToASCII();
  EXPECT_FALSE(a.isWideChar());
  EXPECT_EQ(codes(a), (std::u32string{0x41, 0xAC, 0xE9}));
}

// ---- comparison ----

struct CompareCase {
  CString a, b;
  int sign;
};

// Only the sign of compare is checked, not its size.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Code points compare as unsigned numbers whatever the forms: 0xE9 sorts after 'z', 0x100 after
// 0xFF. 'B' (0x42) sorts before 'a' (0x61), as case is not folded, and a prefix sorts before the
// longer text.
TEST(CString, CompareOrdersByUnsignedCodePointWhateverTheForm) {
  const CompareCase cases[] = {
      {"abc", "abc", 0},
      {"abc", wideOf("abc"), 0},
      {wideOf("abc"), wideOf("abc"), 0},
      {"", "", 0},
      {"", "a", -1},
      {"ab", "abc", -1},
      {wideOf("ab"), "abc", -1},
      {"abd", wideOf("abc"), 1},
      {"\xE9", "z", 1},
      {fromCodes({0x100}), "\xFF", 1},
      {fromCodes({0x20AC}), fromCodes({0x1F600}), -1},
      {"B", "a", -1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(sign(c.a.compare(c.b)), c.sign);
    // Swapping the operands must flip the sign, and == and != must follow the same result.
    EXPECT_EQ(sign(c.b.compare(c.a)), -c.sign);
    EXPECT_EQ(c.a != c.b, c.sign != 0);
    EXPECT_EQ(c.a == c.b, c.sign == 0);
  }
}

TEST(CString, CompareOrdersNarrowTextsByUnsignedBytesAtEveryPositionAndLength) {
  // Narrow strings are compared a word at a time: the first difference must decide the order
  // wherever it lies, also in the overlap of the last word and before a later difference the
  // other way round, and bytes count unsigned.
  const unsigned char pairs[][2] = {{'a', 'b'}, {0x7F, 0x80}, {0x01, 0xFF}, {0x00, 0x01}, {'z', 0xE9}};
  for (int length = 1; length <= 20; ++length) {
    for (int pos = 0; pos < length; ++pos) {
      for (const auto& pair : pairs) {
        std::string lower(std::size_t(length), 'm'), upper(std::size_t(length), 'm');
        // Unless the difference sits in the last character, the last characters differ the other
        // way ('z' against 'a'). A compare that let a later byte decide would fail here.
        if (pos + 1 < length) {
          lower[std::size_t(length - 1)] = 'z';
          upper[std::size_t(length - 1)] = 'a';
        }
        lower[std::size_t(pos)] = char(pair[0]);
        upper[std::size_t(pos)] = char(pair[1]);
        // assign with a count lets rows with a zero byte be built.
        CString a, b, same;
        a.assign(lower.data(), length);
        b.assign(upper.data(), length);
        same.assign(lower.data(), length);
        SCOPED_TRACE(testing::Message() << "length " << length << " position " << pos << " byte " << int(pair[0]));
        EXPECT_EQ(sign(a.compare(b)), -1);
        EXPECT_EQ(sign(b.compare(a)), 1);
        EXPECT_EQ(a.compare(same), 0);
        // One extra character must make the text sort after its prefix.
        CString longer(same);
        longer += 'm';
        EXPECT_EQ(sign(a.compare(longer)), -1);
        EXPECT_EQ(sign(longer.compare(a)), 1);
      }
    }
  }
}

// Comparing with count bytes must give the same sign as comparing with a string of those bytes.
// "core:shortcut" equals 13 bytes of "core:shortcuts" but is greater than 12 bytes of itself.
TEST(CString, CompareWithCountedBytesOrdersAsCompareWithTheSameString) {
  // Texts of known length: only the counted bytes count, the zero after them need not be there.
  const struct {
    const char* own;
    bool wide;
    const char* text;
    int count;
  } cases[] = {
      {"core:shortcut", false, "core:shortcut", 13}, {"core:shortcut", false, "core:shortcuts", 13},
      {"core:shortcut", false, "core:shortcut", 12}, {"core:short", false, "core:shortcut", 13},
      {"", false, "a", 0},        {"", false, "a", 1},        {"b", false, "a", 1},
      {"z", false, "\xE9", 1},    {"abcdefghijkl", false, "abcdefghijkm", 12},
      {"abc", true, "abc", 3},    {"abc", true, "abd", 3},    {"abcd", true, "abc", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.own << (c.wide ? " (wide)" : "") << " against " << c.count << " of " << c.text);
    const CString own = c.wide ? wideOf(c.own) : CString(c.own);
    CString text;
    text.assign(c.text, c.count);
    EXPECT_EQ(sign(own.compare(c.text, c.count)), sign(own.compare(text)));
  }
}

TEST(CString, CompareWithBytesCountsThemUnsigned) {
  // "z" (0x7A) sorts before the byte 0xE9, so the result is negative and times -1 positive.
  EXPECT_GT(CString("z").compare("\xE9") * -1, 0);
  EXPECT_EQ(wideOf("abc").compare("abc"), 0);
  EXPECT_LT(CString("ab").compare("abc"), 0);
  EXPECT_GT(CString("abc").compare("ab"), 0);
  EXPECT_TRUE(wideOf("x") == "x");
  EXPECT_TRUE(CString("x") != "y");
}

TEST(CString, CompareWithBytesOrdersAsCompareWithTheSameString) {
  // Maps keyed by strings are searched with plain texts: both comparisons must agree.
  CString embedded;
  embedded.assign("a\0b", 3);
  const struct {
    CString stored;
    const char* text;
  } cases[] = {
      {"abc", "abc"}, {"ab", "abc"},   {"abc", "ab"},   {"", ""},        {"", "a"},
      {"a", ""},      {"\xE9", "z"},   {"z", "\xE9"},   {"is-visible", "is-global"},
      {embedded, "a"}, {embedded, "a\x01"}, {wideOf("abd"), "abc"}, {fromCodes({0x100}), "\xFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(sign(c.stored.compare(c.text)), sign(c.stored.compare(CString(c.text))));
  }
  // "a\0b" is greater than "a" by being longer, and less than "a\x01" because 0x00 < 0x01.
  EXPECT_EQ(sign(embedded.compare("a")), 1);
  EXPECT_EQ(sign(embedded.compare("a\x01")), -1);
  // A null pointer compares as an empty text: greater than "x", equal to an empty string.
  EXPECT_EQ(CString("x").compare(nullptr), 1);
  EXPECT_EQ(CString().compare(nullptr), 0);
}

// The empty prefix begins every text, and a prefix longer than the text never matches. A wide
// prefix works on a narrow text too.
TEST(CString, IsBeginningEqualMatchesPrefixes) {
  EXPECT_TRUE(CString("").isBeginningEqual(""));
  EXPECT_TRUE(CString("abc").isBeginningEqual(""));
  EXPECT_TRUE(CString("abc").isBeginningEqual("ab"));
  EXPECT_TRUE(CString("abc").isBeginningEqual("abc"));
  EXPECT_FALSE(CString("abc").isBeginningEqual("abcd"));
  EXPECT_FALSE(CString("abc").isBeginningEqual("b"));
  EXPECT_TRUE(wideOf("abc").isBeginningEqual("ab"));
  EXPECT_TRUE(fromCodes({0x20AC, 'x'}).isBeginningEqual(L"\u20AC"));
  EXPECT_TRUE(CString("abc").isBeginningEqual(L""));
  EXPECT_FALSE(CString("abc").isBeginningEqual(L"abd"));
}

// A string prefix of either form against names of either form, as the parameter registries and
// the definition look-up test them.
TEST(CString, IsBeginningEqualTakesAPrefixOfEitherForm) {
  // This lambda shadows the file-level fromUTF8 and takes a zero-terminated C string.
  const auto fromUTF8 = [](const char* text) {
    CString s;
    s.assignUTF8(reinterpret_cast<const unsigned char*>(text));
    return s;
  };
  // € must decode to a wide string, so the € rows pair a wide name with a narrow prefix and the
  // reverse.
  ASSERT_TRUE(fromUTF8("\xE2\x82\xAC").isWideChar());
  struct Case {
    const char* name;
    const char* prefix;
    bool begins;
  };
  // Names and prefixes with é stay narrow, as 0xE9 is below 0x100.
  const Case cases[] = {
      {"plugin.modMain.gain", "plugin.", true},
      {"plugin.modMain.gain", "", true},
      {"plugin.modMain.gain", "plugin.modMain.gain", true},
      {"plugin", "plugin.", false},
      {"plugin.modMain", "plugin.modMaim", false},
      {"plugin.\xE2\x82\xAC.gain", "plugin.", true},
      {"plugin.\xE2\x82\xAC.gain", "plugin,", false},
      {"plugin.modMain", "plugin.\xE2\x82\xAC", false},
      {"plugin.\xE2\x82\xAC.gain", "plugin.\xE2\x82\xAC", true},
      {"plugin.\xE2\x82\xAC.gain", "plugin.\xE2\x82\xAD", false},
      {"plugin.\xC3\xA9.gain", "plugin.\xC3\xA9", true},
      {"plugin.\xC3\xA9.gain", "plugin.\xC3\xA8", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fromUTF8(c.name).isBeginningEqual(fromUTF8(c.prefix)), c.begins) << c.name << " / " << c.prefix;
}

// ---- concatenation and case ----

TEST(CString, AppendingAWideStringMakesTheTargetWide) {
  // Once wide, the string stays wide through later narrow appends of strings, literals and
  // characters.
  CString s("ab");
  s.append(fromCodes({0x20AC}));
  EXPECT_TRUE(s.isWideChar());
  EXPECT_EQ(codes(s), U"ab\u20AC");
  s.append("cd");
  EXPECT_EQ(codes(s), U"ab\u20ACcd");
  s += CString("e");
  s += "f";
  s += 'g';
  EXPECT_EQ(codes(s), U"ab\u20ACcdefg");
}

// 255 still fits a narrow byte, and '\xE9' is taken as the byte 0xE9, not a negative value. 256
// forces the wide form, and earlier bytes are kept as code points.
TEST(CString, AppendingACodePointAbove255SwitchesToWide) {
  CString s("abc");
  s += 255;
  EXPECT_FALSE(s.isWideChar());
  s += '\xE9';
  EXPECT_EQ(s[4], 0xE9u);
  s += 256;
  EXPECT_TRUE(s.isWideChar());
  EXPECT_EQ(codes(s), (std::u32string{'a', 'b', 'c', 0xFF, 0xE9, 0x100}));
}

// 22 characters doubled to 44 outgrow inline storage, so the string must append its own content
// while growing. The pointer overload reads the string's own narrow buffer, turning 21 characters
// into 42.
TEST(CString, AppendingToItselfDoublesTheText) {
  CString s("0123456789012345678901");
  s.append(s);
  EXPECT_TRUE(s == "01234567890123456789010123456789012345678901");
  CString w = wideOf("ab");
  w.append(w);
  EXPECT_EQ(codes(w), U"abab");
  CString t("xyzxyzxyzxyzxyzxyzxyz");
  t.append(reinterpret_cast<char const*>(t.narrowData()));
  EXPECT_TRUE(t == "xyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyzxyz");
}

// + returns a new string in the wider form of its operands and leaves both unchanged; a literal
// may stand on either side.
TEST(CString, PlusMakesANewStringInTheWiderForm) {
  const CString a("ab"), w = fromCodes({0x20AC});
  const CString ab = a + "cd";
  EXPECT_TRUE(ab == "abcd");
  EXPECT_FALSE(ab.isWideChar());
  const CString aw = a + w;
  EXPECT_TRUE(aw.isWideChar());
  EXPECT_EQ(codes(aw), U"ab\u20AC");
  EXPECT_EQ(codes(w + a), U"\u20ACab");
  EXPECT_EQ(codes(w + "x"), U"\u20ACx");
  EXPECT_TRUE("pre" + a == "preab");
  EXPECT_EQ(codes("pre" + w), U"pre\u20AC");
  EXPECT_TRUE(a == "ab");
}

// Only A–Z are lowered; 0xC9 and 0x20AC stay as they are, and the source's form is kept.
TEST(CString, TolowerChangesOnlyAsciiLetters) {
  const CString n = CString("AbC-Z\xC9").tolower();
  EXPECT_FALSE(n.isWideChar());
  EXPECT_TRUE(n == "abc-z\xC9");
  const CString w = fromCodes({'Q', 0xC9, 0x20AC, 'x'}).tolower();
  EXPECT_TRUE(w.isWideChar());
  EXPECT_EQ(codes(w), (std::u32string{'q', 0xC9, 0x20AC, 'x'}));
}

struct TrimCase {
  CString text;
  std::u32string expected;
  bool wide;
};

// Spaces, tabs, CR and LF are cut from both ends, but \v, \f and inner blanks are kept. A wide
// text stays wide unless trimming empties it; then it is narrow.
TEST(CString, TrimRemovesBlanksTabsAndLineEnds) {
  const TrimCase cases[] = {
      {" \tx \r\n", U"x", false},
      {"   ", U"", false},
      {"", U"", false},
      {"\vx\f", U"\vx\f", false},
      {"a b", U"a b", false},
      {wideOf("  wide "), U"wide", true},
      {wideOf(" \t "), U"", false},
  };
  for (auto const& c : cases) {
    const CString t = c.text.trim();
    EXPECT_EQ(codes(t), c.expected);
    EXPECT_EQ(t.isWideChar(), c.wide);
  }
}

}  // namespace
}  // namespace qen
