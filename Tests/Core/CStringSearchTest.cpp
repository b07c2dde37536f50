// Search, cutting, replacing, splitting, joining, substitution and wildcards of CString.
#include <gtest/gtest.h>

#include <string>

#include "CStringTestSupport.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {
namespace {

using test::codes;
using test::fromCodes;
using test::wideOf;

// ---- search ----

struct FindCase {
  CString text;
  char const* needle;
  int first;
  int expected;
};

// Each row runs through both the char const* and the CString overload of find, and they must
// agree. An empty needle gives -1, even on an empty text. So do a start past the end (5 in "abc"),
// a negative start and a needle longer than the text. The byte 0xE9 matches like any other byte,
// and a narrow needle is found in a wide text.
TEST(CStringSearch, FindReturnsTheFirstPositionAtOrAfterFirst) {
  const FindCase cases[] = {
      {"abcabc", "bc", 0, 1},  {"abcabc", "bc", 2, 4},   {"abcabc", "bc", 5, -1}, {"abc", "", 0, -1},
      {"", "", 0, -1},         {"abc", "a", 5, -1},      {"abc", "abcd", 0, -1},  {"abc", "c", -1, -1},
      {"a\xE9z", "\xE9z", 0, 1}, {wideOf("abcabc"), "ca", 0, 2}, {wideOf("abc"), "x", 0, -1},
  };
  for (auto const& c : cases) {
    // The row index is the pointer difference from the start of the array, so a failure names its
    // row.
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(c.text.find(c.needle, c.first), c.expected);
    EXPECT_EQ(c.text.find(CString(c.needle), c.first), c.expected);
  }
}

// findInner takes the needle, its length and the start, and only that length counts: "yz" with
// length 1 looks for "y" alone and finds it at 2.
TEST(CStringSearch, FindInnerTakesBytesOrCodePoints) {
  const CString w = fromCodes(U"x\u20ACy\u20ACz");
  EXPECT_EQ(w.findInner(L"\u20ACz", 2, 0), 3);
  EXPECT_EQ(w.findInner("yz", 1, 0), 2);
  EXPECT_EQ(w.find(fromCodes(U"\u20ACy"), 0), 1);
  const CString n("a\xE9\xE9");
  // In the narrow "a\xE9\xE9" the wide U+00E9 matches the byte 0xE9 at 1. U+01E9, whose low byte
  // is also 0xE9, must not match.
  EXPECT_EQ(n.findInner(L"\u00E9", 1, 0), 1);
  EXPECT_EQ(n.findInner(L"\u01E9", 1, 0), -1);
}

struct RFindCase {
  CString text;
  CString needle;
  int start;
  int expected;
};

// Start is the latest index a match may begin at. -1 searches from the end, 100 is clamped to the
// end (last "ab" of "ababa" at 2), 1 finds the match at 0, and -2 finds nothing. Either side may
// be wide, and an empty needle gives -1.
TEST(CStringSearch, RfindReturnsTheLastPositionAtOrBeforeStart) {
  const RFindCase cases[] = {
      {"abcde", "de", -1, 3},   {"ababa", "ab", -1, 2}, {"ababa", "ab", 1, 0},  {"ababa", "ab", 100, 2},
      {"ababa", "ab", -2, -1},  {"abc", "", -1, -1},    {"ab", "abc", -1, -1},  {"abc", "x", -1, -1},
      {wideOf("ababa"), "ba", -1, 3}, {"ababa", wideOf("ba"), 2, 1}, {fromCodes(U"\u20ACa\u20AC"), fromCodes(U"\u20AC"), -1, 2},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    EXPECT_EQ(c.text.rfind(c.needle, c.start), c.expected);
  }
  // rfindInner takes the needle and its length. From the end the last "ab" of "abcab" is at 3;
  // with start 2 only the one at 0 begins early enough.
  EXPECT_EQ(CString("abcab").rfindInner(reinterpret_cast<unsigned char const*>("ab"), 2, -1), 3);
  EXPECT_EQ(CString("abcab").rfindInner(L"ab", 2, 2), 0);
}

// start feeds both calls: first is the expected findChar result, last the expected rfindChar
// result.
struct CharCase {
  CString text;
  char ch;
  int start;
  int first;  // findChar
  int last;   // rfindChar
};

// rfindChar with start 0 in "a.b.c" gives -1, as index 0 holds 'a' and nothing lies before it.
// With start 2 it finds the dot at 1, and a start of 100 is clamped to the end.
TEST(CStringSearch, FindCharAndRfindCharSearchBothWays) {
  const CharCase cases[] = {
      {"a.b.c", '.', 0, 1, -1},    {"a.b.c", '.', 2, 3, 1},   {"a.b.c", '.', -1, -1, 3},
      {"abcd", 'd', 100, -1, 3},   {"", 'a', -1, -1, -1},     {"abc", 'x', 0, -1, -1},
      {"a\xE9", '\xE9', 0, 1, -1}, {wideOf("x.y"), '.', 0, 1, -1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    // findChar runs only for starts of zero or more; a negative start is checked below and gives
    // -1 even when the character sits at index 0.
    if (c.start >= 0) {
      EXPECT_EQ(c.text.findChar(c.ch, c.start), c.first);
    }
    EXPECT_EQ(c.text.rfindChar(c.ch, c.start), c.last);
  }
  EXPECT_EQ(CString("a.b.c").rfindChar('.', 2), 1);
  EXPECT_EQ(CString("a.b.c").rfindChar('.', -2), -1);
  EXPECT_EQ(CString("abc").findChar('a', -1), -1);
  // findCodePoint finds values above 255 in a wide text, and never in a narrow one.
  EXPECT_EQ(fromCodes(U"a\u20AC").findCodePoint(0x20AC), 1);
  EXPECT_EQ(CString("abc").findCodePoint(0x161), -1);
}

// ---- cutting and editing ----

struct SubstrCase {
  // expected holds code points, so narrow and wide results compare alike; wide is the expected
  // form of the result.
  CString text;
  int start, count;
  std::u32string expected;
  bool wide;
};

// A count of -1 takes the rest, and a count past the end is cut to it. Any other negative count,
// or a start at or past the end, gives an empty string. A negative start counts as 0: (-3, 2)
// gives "ab". A wide source gives a wide piece, but an empty one is narrow.
TEST(CStringSearch, SubstrCutsAndKeepsTheSourceForm) {
  const SubstrCase cases[] = {
      {"abcde", 2, -1, U"cde", false}, {"abcde", 4, 10, U"e", false},  {"abcde", 5, 1, U"", false},
      {"abcde", 1, 2, U"bc", false},   {"abcde", 0, 0, U"", false},    {"abcde", 1, -5, U"", false},
      {"abcde", 9, 1, U"", false},     {"abcde", -3, 2, U"ab", false}, {wideOf("abcde"), 1, 2, U"bc", true},
      {wideOf("abcde"), 1, 0, U"", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    const CString r = c.text.substr(c.start, c.count);
    EXPECT_EQ(codes(r), c.expected);
    EXPECT_EQ(r.isWideChar(), c.wide);
  }
}

struct ReplaceAtCase {
  CString text;
  int pos, count;
  CString with;
  std::u32string expected;
};

// A count of 0 inserts, and a pos past the end appends. A count of -1 or past the end removes
// everything after pos, and a wide replacement makes the result wide. The char const* overload is
// only tried for narrow replacements.
TEST(CStringSearch, ReplaceAtAPositionCutsAndInserts) {
  const ReplaceAtCase cases[] = {
      {"abc", 1, 0, "XY", U"aXYbc"},  {"abc", 10, 2, "XY", U"abcXY"}, {"abc", 3, 0, "XY", U"abcXY"},
      {"abcde", 1, 3, "X", U"aXe"},    {"abcde", 1, -1, "X", U"aX"},  {"abcde", 2, 99, "", U"ab"},
      {"abc", 0, 1, fromCodes(U"\u20AC"), U"\u20ACbc"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    CString s = c.text;
    s.replace(c.pos, c.count, c.with);
    EXPECT_EQ(codes(s), c.expected);
    CString t = c.text;
    if (!c.with.isWideChar()) {
      t.replace(c.pos, c.count, reinterpret_cast<char const*>(c.with.narrowData()));
      EXPECT_EQ(codes(t), c.expected);
    }
  }
  // Replacing with the string itself gives "a" + "abc" + "c" = "aabcc", so the inserted text must
  // be the content before the change.
  CString self("abc");
  self.replace(1, 1, self);
  EXPECT_TRUE(self == "aabcc");
}

struct ReplaceAllCase {
  CString text;
  CString from, to;
  std::u32string expected;
};

// The search resumes behind each inserted text, so "aaa" with "a" to "aa" ends at six a's. An
// empty from leaves the text unchanged, and removing every piece may leave it empty.
TEST(CStringSearch, ReplaceAllNeverSearchesInsertedText) {
  const ReplaceAllCase cases[] = {
      {"aaa", "a", "aa", U"aaaaaa"},
      {"a.b.c", ".", "::", U"a::b::c"},
      {"abc", "", "x", U"abc"},
      {"abc", "x", "y", U"abc"},
      {"abab", "ab", "", U""},
      {"xabx", "ab", fromCodes(U"\u20AC"), U"x\u20ACx"},
      {wideOf("a-b"), "-", "+", U"a+b"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    CString s = c.text;
    s.replace(c.from, c.to);
    EXPECT_EQ(codes(s), c.expected);
  }
  CString s("%1 and %1");
  s.replace("%1", "x");
  EXPECT_TRUE(s == "x and x");
}

// ---- split and join ----

struct SplitCase {
  CString text;
  bool skipEmpty;
  std::vector<std::u32string> expected;
};

// Each separator ends one piece, so a separator at either end yields an empty piece there unless
// skipEmpty is set. An empty text yields no pieces at all.
TEST(CStringSearch, SplitCutsAtTheSeparator) {
  const SplitCase cases[] = {
      {"a,b", false, {U"a", U"b"}},
      {"a,,b", false, {U"a", U"", U"b"}},
      {",a", false, {U"", U"a"}},
      {"a,", false, {U"a", U""}},
      {",", false, {U"", U""}},
      {"", false, {}},
      {"abc", false, {U"abc"}},
      {"a,b", true, {U"a", U"b"}},
      {"a,,b", true, {U"a", U"b"}},
      {",a", true, {U"a"}},
      {"a,", true, {U"a"}},
      {",", true, {}},
      {"", true, {}},
      {wideOf("x,y"), false, {U"x", U"y"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    CStructArray<CString, 32> parts;
    // "stale" never shows in the result, so split empties the array before filling it.
    parts.add("stale");
    c.text.split(parts, ',', c.skipEmpty);
    std::vector<std::u32string> got;
    for (int i = 0; i < parts.getItemCount(); ++i) got.push_back(codes(parts[i]));
    EXPECT_EQ(got, c.expected);
  }
}

// A separator above 255 cuts a wide text just as a byte does.
TEST(CStringSearch, SplitAtACodePointAbove255) {
  CStructArray<CString, 32> parts;
  fromCodes(U"a\u20ACb").split(parts, 0x20AC, false);
  ASSERT_EQ(parts.getItemCount(), 2);
  EXPECT_EQ(codes(parts[0]), U"a");
  EXPECT_EQ(codes(parts[1]), U"b");
}

// An empty array empties the target, a single piece gets no separator, and an empty piece puts two
// separators side by side. A separator above 255 makes the result wide even from narrow pieces.
TEST(CStringSearch, JoinPutsTheSeparatorBetweenPieces) {
  CStructArray<CString, 32> parts;
  CString s("old");
  s.join(parts, ',');
  EXPECT_TRUE(s.isEmpty());
  parts.add("one");
  s.join(parts, ',');
  EXPECT_TRUE(s == "one");
  parts.add("");
  parts.add("three");
  s.join(parts, ',');
  EXPECT_TRUE(s == "one,,three");
  EXPECT_FALSE(s.isWideChar());
  s.join(parts, 0x2022);
  EXPECT_TRUE(s.isWideChar());
  EXPECT_EQ(codes(s), U"one\u2022\u2022three");

  // Splitting at the same separator gives back all three pieces, the empty middle one included.
  CStructArray<CString, 32> back;
  s.split(back, 0x2022, false);
  EXPECT_EQ(back.getItemCount(), 3);
}

// ---- substitution ----

struct SubstCase {
  char const* text;
  std::u32string expected;
};

// %1 and %2 take the first and second argument. A number with no argument (%3, %0, %9) becomes
// nothing, and %% gives one %. A % before any other character, or at the end, is dropped together
// with that character. "%%1" gives "%1", since %% is consumed first.
TEST(CStringSearch, SubstArgsFillsPlaceholders) {
  const CString one("first"), two("second");
  CArray<CString const*, 32> args;
  args.add(&one);
  args.add(&two);
  const SubstCase cases[] = {
      {"%1 and %2", U"first and second"},
      {"[%3]", U"[]"},
      {"100%%", U"100%"},
      {"a%xb", U"ab"},
      {"end%", U"end"},
      {"%", U""},
      {"%%1", U"%1"},
      {"%2%1", U"secondfirst"},
      {"%0%9", U""},
      {"no placeholders", U"no placeholders"},
      {"", U""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(codes(CString(c.text).substArgs(args)), c.expected);
  }
}

// A null argument substitutes nothing, and a wide argument makes the result wide. A wide template
// keeps its own characters.
TEST(CStringSearch, SubstArgsCarriesWideArgumentsAndSkipsNullOnes) {
  const CString euro = fromCodes(U"\u20AC");
  CArray<CString const*, 32> args;
  args.add(static_cast<CString const*>(nullptr));
  args.add(&euro);
  const CString r = CString("<%1|%2>").substArgs(args);
  EXPECT_TRUE(r.isWideChar());
  EXPECT_EQ(codes(r), U"<|\u20AC>");
  EXPECT_EQ(codes(fromCodes(U"\u20AC %1").substArgs(args)), U"\u20AC ");
}

// ---- wildcards ----

struct PatternCase {
  char const* pattern;
  char const* text;
  bool match;
};

// * takes any run of characters, also none, and ? exactly one. All else must match exactly, case
// included, over the whole text ("preset.cpf.bak" fails). The last row, eight stars with no b
// among forty a's, must still end in false.
TEST(CStringSearch, DoPatternMatchHandlesAsterisksAndQuestionMarks) {
  const PatternCase cases[] = {
      {"*", "", true},
      {"*", "anything", true},
      {"a*", "a", true},
      {"a*", "abc", true},
      {"a*", "ba", false},
      {"?", "", false},
      {"?", "x", true},
      {"?", "xy", false},
      {"*.cpf", "preset.cpf", true},
      {"*.cpf", "PRESET.CPF", false},
      {"*.cpf", "preset.cpf.bak", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcbc", true},
      {"a*b*c", "acb", false},
      {"**a**", "xax", true},
      {"*?", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"", "", true},
      {"", "a", false},
      {"abc", "abc", true},
      {"abc", "abd", false},
      {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pattern << " ~ " << c.text);
    EXPECT_EQ(CString(c.text).doPatternMatch(CString(c.pattern)), c.match);
    // Each row is repeated with the text in wide form and must give the same answer.
    EXPECT_EQ(test::wideOf(c.text).doPatternMatch(CString(c.pattern)), c.match);
  }
  // With the extra arguments 2 and 2, the differing "xx" and "zz" are left out and "abc" matches
  // "ab?".
  EXPECT_TRUE(CString("xxabc").doPatternMatch(CString("zzab?"), 2, 2));
  // One ? takes one wide character such as €.
  EXPECT_TRUE(fromCodes(U"\u20AC.txt").doPatternMatch(CString("?.txt")));
}

}  // namespace
}  // namespace qen
