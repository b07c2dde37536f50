/*
 * Tests CAttribute, a value holder whose type, such as Int, Bool, Double, String, Pointer or
 * Undef, can be read in the other forms on demand. Each successful conversion sets a has-flag
 * (hasInt, hasBool, hasDouble, hasText) and stays cached until the next assignment. A read with no
 * conversion returns the caller's default and caches nothing. assignOptimal and byte-string
 * assignment pick the narrowest exact type for a text. The setter link and pending mark are
 * bookkeeping that every assignment keeps but copy construction drops.
 */
#include "Core/CAttribute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Core/CErrorCode.h"

namespace qen {
namespace {

// Appends each code unit cast to char, so only ASCII text compares meaningfully against the
// expected strings.
std::string str(CString const& s) {
  std::string out;
  for (int i = 0; i < s.getLength(); ++i) out += static_cast<char>(s[i]);
  return out;
}

// Returns the text in wide storage so that assignOptimal can be checked on wide as well as byte
// strings.
CString wide(char const* text) {
  CString s(text);
  s.forceWideCharNoCheck();
  return s;
}

// Setter that does nothing; only its address matters to the bookkeeping test.
CErrorCode dummySetter(CObject*, CAttribute&) { return {}; }

// ---- assignOptimal ----

struct OptimalCase {
  char const* text;
  CAttribute::EType type;
  int intValue;  // for Int results
};

// Text becomes Int only in canonical decimal form within int range: no leading zeros, no "-0", no
// plus sign, blanks, prefixes or fractions. "4294967303" is 2^32 + 7, so a parse that wrapped in
// 32 bits would give 7; it must stay String. Only the exact lowercase words become Bool, and empty
// text becomes Undef.
TEST(CAttribute, AssignOptimalTakesTheNarrowestExactType) {
  const OptimalCase cases[] = {
      {"0", CAttribute::Int, 0},
      {"7", CAttribute::Int, 7},
      {"-12", CAttribute::Int, -12},
      {"2147483647", CAttribute::Int, 2147483647},
      {"-2147483648", CAttribute::Int, std::numeric_limits<int>::min()},
      {"007", CAttribute::String, 0},
      {"-0", CAttribute::String, 0},
      {"+5", CAttribute::String, 0},
      {" 5", CAttribute::String, 0},
      {"5 ", CAttribute::String, 0},
      {"0x10", CAttribute::String, 0},
      {"#1F", CAttribute::String, 0},
      {"$ff", CAttribute::String, 0},
      {"1.5", CAttribute::String, 0},
      {"1e3", CAttribute::String, 0},
      {"2147483648", CAttribute::String, 0},
      {"-2147483649", CAttribute::String, 0},
      {"4294967303", CAttribute::String, 0},
      {"-", CAttribute::String, 0},
      {"#", CAttribute::String, 0},
      {"", CAttribute::Undef, 0},
      {"true", CAttribute::Bool, 1},
      {"false", CAttribute::Bool, 0},
      {"True", CAttribute::String, 0},
      {"TRUE", CAttribute::String, 0},
      {"truee", CAttribute::String, 0},
      {"fals", CAttribute::String, 0},
      {"abc", CAttribute::String, 0},
  };
  // Each text is given as a string the attribute copies, as one it takes over, and again over
  // a text the attribute already holds.
  for (int form = 0; form < 3; ++form) {
    for (auto const& c : cases) {
      SCOPED_TRACE(testing::Message() << c.text << " form " << form);
      CAttribute a;
      const CString text(c.text);
      // In form 2 the attribute already holds text, so the check covers what happens to an
      // existing text object.
      if (form == 2) a.assignOptimal(CString("held text"));
      // Form 0 passes the named string, and form 1 a temporary copy the attribute may take over.
      if (form == 0)
        a.assignOptimal(text);
      else
        a.assignOptimal(CString(text));
      EXPECT_EQ(c.type, a.getType());
      switch (c.type) {
        case CAttribute::Int:
          // Right after assignOptimal only the flag of the chosen type is set, so no other
          // conversion is cached yet.
          EXPECT_EQ(CAttribute::hasInt, a.getFlags());
          EXPECT_EQ(c.intValue, a.getInt(99));
          break;
        case CAttribute::Bool:
          EXPECT_EQ(CAttribute::hasBool, a.getFlags());
          // The default passed is the opposite of the expected value, so a read that fell back to
          // the default would fail.
          EXPECT_EQ(c.intValue != 0, a.getBool(c.intValue == 0));
          break;
        case CAttribute::String:
          EXPECT_EQ(CAttribute::hasText, a.getFlags());
          EXPECT_EQ(c.text, str(a.getString()));
          break;
        default:
          // The Undef case is the empty text, which has no flags right after assignment.
          EXPECT_EQ(0, a.getFlags());
          break;
      }
    }
  }
}

// Wide text is parsed by code point as byte text is, and a String result keeps its wide storage.
TEST(CAttribute, AssignOptimalOfWideTextComparesByCodePoint) {
  CAttribute a;
  a.assignOptimal(wide("12"));
  EXPECT_EQ(CAttribute::Int, a.getType());
  EXPECT_EQ(12, a.getInt(0));

  a.assignOptimal(wide("abc"));
  EXPECT_EQ(CAttribute::String, a.getType());
  EXPECT_TRUE(a.getString().isWideChar());
  EXPECT_EQ("abc", str(a.getString()));
}

// Assigning a byte string goes through the same choice as assignOptimal.
TEST(CAttribute, AssignFromBytesIsOptimal) {
  CAttribute a;
  a = "42";
  EXPECT_EQ(CAttribute::Int, a.getType());
  a = "false";
  EXPECT_EQ(CAttribute::Bool, a.getType());
  a = "x";
  EXPECT_EQ(CAttribute::String, a.getType());
}

// ---- the conversion table ----

// One stored value and what each read of it gives; ok false means the read returns the default.
struct ConversionCase {
  char const* name;
  std::function<void(CAttribute&)> make;
  bool boolOk;
  bool boolValue;
  bool intOk;
  int intValue;
  bool doubleOk;
  double doubleValue;
  bool textOk;
  char const* text;
};

// A Double reads as Int with halves rounded away from zero (2.5 to 3, -2.5 to -3). As text it has
// four rounded decimals (0.00005 gives "0.0001", -0.00004 gives "0.0000" with no sign), and it has
// no Bool form. Strings read as numbers by their own rules: "012" as 12, "0x10" as int 16 with no
// double, "1.5" and "1,5" as double 1.5 with no int. A Pointer gives no form at all.
TEST(CAttribute, ConvertsByTheTable) {
  int marker = 0;
  const ConversionCase cases[] = {
      {"Bool true", [](CAttribute& a) { a = "true"; }, true, true, true, 1, false, 0, true, "true"},
      {"Bool false", [](CAttribute& a) { a = "false"; }, true, false, true, 0, false, 0, true, "false"},
      {"Double 1.5", [](CAttribute& a) { a = 1.5; }, false, false, true, 2, true, 1.5, true, "1.5000"},
      {"Double 2.5", [](CAttribute& a) { a = 2.5; }, false, false, true, 3, true, 2.5, true, "2.5000"},
      {"Double -2.5", [](CAttribute& a) { a = -2.5; }, false, false, true, -3, true, -2.5, true, "-2.5000"},
      {"Double 1.4999", [](CAttribute& a) { a = 1.4999; }, false, false, true, 1, true, 1.4999, true, "1.4999"},
      {"Double 0.05", [](CAttribute& a) { a = 0.05; }, false, false, true, 0, true, 0.05, true, "0.0500"},
      {"Double -2", [](CAttribute& a) { a = -2.0; }, false, false, true, -2, true, -2.0, true, "-2.0000"},
      {"Double 2.71828", [](CAttribute& a) { a = 2.71828; }, false, false, true, 3, true, 2.71828, true, "2.7183"},
      {"Double 0.00005", [](CAttribute& a) { a = 0.00005; }, false, false, true, 0, true, 0.00005, true, "0.0001"},
      {"Double -0.00004", [](CAttribute& a) { a = -0.00004; }, false, false, true, 0, true, -0.00004, true, "0.0000"},
      {"Int 7", [](CAttribute& a) { a = 7; }, true, true, true, 7, true, 7.0, true, "7"},
      {"Int 0", [](CAttribute& a) { a = 0; }, true, false, true, 0, true, 0.0, true, "0"},
      {"Int min", [](CAttribute& a) { a = std::numeric_limits<int>::min(); }, true, true, true,
       std::numeric_limits<int>::min(), true, -2147483648.0, true, "-2147483648"},
      {"Int max", [](CAttribute& a) { a = std::numeric_limits<int>::max(); }, true, true, true,
       std::numeric_limits<int>::max(), true, 2147483647.0, true, "2147483647"},
      {"Int -45", [](CAttribute& a) { a = -45; }, true, true, true, -45, true, -45.0, true, "-45"},
      {"String 12", [](CAttribute& a) { a = "012"; }, false, false, true, 12, true, 12.0, true, "012"},
      {"String 0x10", [](CAttribute& a) { a = "0x10"; }, false, false, true, 16, false, 0, true, "0x10"},
      {"String 1.5", [](CAttribute& a) { a = "1.5"; }, false, false, false, 0, true, 1.5, true, "1.5"},
      {"String 1,5", [](CAttribute& a) { a = "1,5"; }, false, false, false, 0, true, 1.5, true, "1,5"},
      {"String True", [](CAttribute& a) { a = "True"; }, false, false, false, 0, false, 0, true, "True"},
      {"Undef copied", [](CAttribute& a) { a.assignValues(CAttribute()); }, true, false, true, 0,
       true, 0.0, true, ""},
      {"Pointer", [&marker](CAttribute& a) { a.assignPointer(&marker); }, false, false, false, 0,
       false, 0, false, nullptr},
      {"Undef", [](CAttribute& a) { a = ""; }, true, false, true, 0, true, 0.0, true, ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // Each bool read runs on a fresh attribute with both defaults, so a failed conversion shows as
    // the default and also as a missing flag.
    for (bool def : {false, true}) {
      CAttribute a;
      c.make(a);
      EXPECT_EQ(c.boolOk ? c.boolValue : def, a.getBool(def));
      EXPECT_EQ(c.boolOk, (a.getFlags() & CAttribute::hasBool) != 0);
    }
    CAttribute a;
    c.make(a);
    // Int and double reads use a default of -99, which no case expects as a real value.
    EXPECT_EQ(c.intOk ? c.intValue : -99, a.getInt(-99));
    EXPECT_EQ(c.intOk, (a.getFlags() & CAttribute::hasInt) != 0);
    EXPECT_DOUBLE_EQ(c.doubleOk ? c.doubleValue : -99.0, a.getDouble(-99.0));
    EXPECT_EQ(c.doubleOk, (a.getFlags() & CAttribute::hasDouble) != 0);

    CString out("old");
    // getStringConst writes into out, replacing "old", and writes the default when no text form
    // exists.
    a.getStringConst(out, CString("default"));
    EXPECT_EQ(c.textOk ? c.text : "default", str(out));
    if (c.textOk) {
      EXPECT_EQ(c.text, str(a.getString()));
      EXPECT_NE(0, a.getFlags() & CAttribute::hasText);
    } else {
      // A failed text read returns the shared empty string itself, not a new object.
      EXPECT_EQ(&CString::EmptyString, &a.getString());
      EXPECT_EQ(0, a.getFlags() & CAttribute::hasText);
    }
  }
}

// assignOptimal stores "1", "0" and "2" as Int and "true" and "false" as Bool, so each reads as
// bool with nonzero meaning true. Text left as String, such as "01", " 1" or "True", gives the
// caller's default.
TEST(CAttribute, TextReadsAsBoolOnlyForTheFourWords) {
  const std::pair<char const*, int> cases[] = {  // -1: no bool form
      {"1", 1},     {"0", 0},     {"true", 1}, {"false", 0}, {"2", 1},
      {"True", -1}, {" 1", -1},   {"yes", -1}, {"01", -1},   {"TRUE", -1}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.first);
    for (bool def : {false, true}) {
      CAttribute a;
      a.assignOptimal(CString(c.first));
      EXPECT_EQ(c.second < 0 ? def : c.second == 1, a.getBool(def));
    }
  }
}

// Every entry on the diagonal and in the Pointer and Undef columns of Converters must be null, and
// every other entry must be set.
TEST(CAttribute, TableHasNoEntryToItselfPointerOrUndef) {
  for (int row = 0; row < CAttribute::TypeCount; ++row) {
    for (int column = 0; column < CAttribute::TypeCount; ++column) {
      const bool empty = row == column || column == CAttribute::Pointer || column == CAttribute::Undef;
      EXPECT_EQ(empty, CAttribute::Converters[row][column] == nullptr) << row << " " << column;
    }
  }
}

struct SaturationCase {
  double value;
  int intValue;
  char const* text;
};

// Doubles beyond int range saturate to int max or min when read as Int. The text form is bounded
// too, so infinities print the same as 1e300, and NaN reads as 0 and "0.0000".
TEST(CAttribute, DoubleOutsideTheRangesSaturates) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const double inf = std::numeric_limits<double>::infinity();
  const SaturationCase cases[] = {
      {2147483647.4, kMax, "2147483647.4000"},
      {2147483647.6, kMax, "2147483647.6000"},
      {-2147483648.6, kMin, "-2147483648.6000"},
      {1e300, kMax, "922337203685477.5807"},
      {-1e300, kMin, "-922337203685477.5808"},
      {inf, kMax, "922337203685477.5807"},
      {-inf, kMin, "-922337203685477.5808"},
      {std::nan(""), 0, "0.0000"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.value);
    CAttribute a;
    a = c.value;
    EXPECT_EQ(c.intValue, a.getInt(5));
    EXPECT_EQ(c.text, str(a.getString()));
  }
}

// ---- caches and flags ----

TEST(CAttribute, UndefReadsAreCachedAsSuccesses) {
  // A default-constructed attribute is Undef. Every read succeeds with false, zero or empty text,
  // ignores the defaults and sets all four has-flags.
  CAttribute a;
  EXPECT_EQ(CAttribute::Undef, a.getType());
  EXPECT_FALSE(a.getBool(true));
  EXPECT_EQ(0, a.getInt(5));
  EXPECT_EQ(0.0, a.getDouble(5.0));
  EXPECT_TRUE(a.getString().isEmpty());
  EXPECT_EQ(CAttribute::hasBool | CAttribute::hasInt | CAttribute::hasDouble | CAttribute::hasText,
            a.getFlags());
}

// Every read of a pointer falls back to the caller's default and sets no flag, in both rounds
// alike; a later int assignment drops the pointer.
TEST(CAttribute, PointerGivesEveryDefaultAndCachesNothing) {
  int target = 0;
  CAttribute a;
  a.assignPointer(&target);
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(&target, a.getPointer());
    EXPECT_TRUE(a.getBool(true));
    EXPECT_EQ(5, a.getInt(5));
    EXPECT_EQ(5.0, a.getDouble(5.0));
    EXPECT_EQ(&CString::EmptyString, &a.getString());
    EXPECT_EQ(CAttribute::hasPointer, a.getFlags());
  }
  a = 3;
  EXPECT_EQ(nullptr, a.getPointer());
}

// The text converted from 7 is cached, so the second read returns the same object, and assigning 8
// drops it. After 1.5, an Int read caches the rounded 2 beside the Double, and no text flag is
// left from before.
TEST(CAttribute, CachedTextGoesWithTheNextAssignment) {
  CAttribute a;
  a = 7;
  CString const& first = a.getString();
  EXPECT_EQ("7", str(first));
  EXPECT_EQ(&first, &a.getString());  // converted once
  a = 8;
  EXPECT_EQ("8", str(a.getString()));
  a = 1.5;
  EXPECT_EQ(2, a.getInt(0));
  EXPECT_EQ(CAttribute::hasDouble | CAttribute::hasInt, a.getFlags());
}

// Reading a String as Int caches the number but leaves the type and the text unchanged.
TEST(CAttribute, StringReadAsIntKeepsItsText) {
  CAttribute a;
  a = "012";
  EXPECT_EQ(12, a.getInt(5));
  EXPECT_EQ(CAttribute::String, a.getType());
  EXPECT_EQ("012", str(a.getString()));
}

// Changing from String to Int clears hasText, while a String assigned over a String rewrites the
// same text object.
TEST(CAttribute, TextObjectIsFreedForOtherTypesAndReusedForText) {
  CAttribute a;
  a = "abc";
  a = "12";
  EXPECT_EQ(CAttribute::Int, a.getType());
  EXPECT_EQ(0, a.getFlags() & CAttribute::hasText);
  a = "abc";
  CString const* textObject = &a.getString();
  a = "abd";
  EXPECT_EQ(textObject, &a.getString());
  EXPECT_EQ("abd", str(a.getString()));
}

// Assigning the attribute's own text back to it must not lose that text while the attribute
// replaces it.
TEST(CAttribute, AssignOptimalOfItsOwnTextKeepsIt) {
  CAttribute a;
  a = "hello";
  a.assignOptimal(a.getString());
  EXPECT_EQ("hello", str(a.getString()));
}

// Neither the target's old text nor the source's cached text is taken over, so only hasInt is set,
// and the text is rebuilt from 12 when read.
TEST(CAttribute, AssignValuesRebuildsTextOfNonStrings) {
  CAttribute source;
  source = 12;
  EXPECT_EQ("12", str(source.getString()));
  CAttribute target;
  target = "old text";
  target.assignValues(source);
  EXPECT_EQ(CAttribute::Int, target.getType());
  EXPECT_EQ(CAttribute::hasInt, target.getFlags());
  EXPECT_EQ("12", str(target.getString()));
}

// A String source passes on its text and its cached double, written into the target's existing
// text object; changing the source afterwards leaves the target's text as it was.
TEST(CAttribute, AssignValuesCopiesTextAndCaches) {
  CAttribute source;
  source = "1.5";
  EXPECT_EQ(1.5, source.getDouble(0.0));
  CAttribute target;
  target = "previous";
  CString const* textObject = &target.getString();
  target.assignValues(source);
  EXPECT_EQ(CAttribute::String, target.getType());
  EXPECT_EQ(CAttribute::hasText | CAttribute::hasDouble, target.getFlags());
  EXPECT_EQ(textObject, &target.getString());  // rewritten in place
  EXPECT_EQ("1.5", str(target.getString()));
  source = "changed";
  EXPECT_EQ("1.5", str(target.getString()));  // a deep copy
}

// Each assignment form, including from another attribute, keeps the setter, the pending mark and
// the next-pending link. A copy construction takes the value's type but starts with no pending
// mark or setter.
TEST(CAttribute, SetterLinkAndPendingMarkSurviveEveryAssignment) {
  CAttribute next;
  const std::function<void(CAttribute&)> assignments[] = {
      [](CAttribute& a) { a = 3; },
      [](CAttribute& a) { a = 2.5; },
      [](CAttribute& a) { a = "text"; },
      [](CAttribute& a) { a = "true"; },
      [](CAttribute& a) { a = ""; },
      [](CAttribute& a) { a.assignPointer(&a); },
      [](CAttribute& a) {
        CAttribute other;
        other = "copied";
        a.assignValues(other);
      },
      [](CAttribute& a) {
        CAttribute other;
        other = 4;
        a = other;
      },
  };
  for (auto const& assign : assignments) {
    CAttribute a;
    a.setSetter(&dummySetter);
    a.markPending(&next);
    a = "before";
    assign(a);
    EXPECT_TRUE(a.isPendingSetter());
    EXPECT_EQ(&next, a.getNextPending());
    EXPECT_EQ(&dummySetter, a.getSetter());
    EXPECT_EQ(CAttribute::isPending | CAttribute::hasSetter,
              a.getFlags() & (CAttribute::isPending | CAttribute::hasSetter));

    const CAttribute copy(a);
    EXPECT_FALSE(copy.isPendingSetter());
    EXPECT_EQ(nullptr, copy.getSetter());
    EXPECT_EQ(a.getType(), copy.getType());
  }
}

// markPending accepts a null next link and still marks the attribute; clearPending removes the
// mark, and a fresh attribute has no setter.
TEST(CAttribute, BookkeepingCanBeCleared) {
  CAttribute a;
  a.markPending(nullptr);
  EXPECT_TRUE(a.isPendingSetter());
  a.clearPending();
  EXPECT_FALSE(a.isPendingSetter());
  EXPECT_EQ(nullptr, a.getSetter());
}

// deleteString on a String leaves Undef with no text, and a second call or the destructor finds
// nothing left to free.
TEST(CAttribute, DeleteStringLeavesNothingToFreeTwice) {
  {
    CAttribute text;
    text = "abc";
    text.deleteString();
    EXPECT_EQ(CAttribute::Undef, text.getType());
    EXPECT_EQ(0, text.getFlags() & CAttribute::hasText);
    text.deleteString();
  }  // destruction after deleteString frees nothing again
  CAttribute number;
  number = 7;
  EXPECT_EQ("7", str(number.getString()));
  // On a non-String only the cached text goes; the value stays, and the next read converts it
  // again.
  number.deleteString();
  EXPECT_EQ(CAttribute::Int, number.getType());
  EXPECT_EQ("7", str(number.getString()));  // rebuilt
}

// A copied String holds its own text object, so reassigning the source leaves the copy unchanged.
TEST(CAttribute, CopyOfStringOwnsItsText) {
  CAttribute a;
  a = "shared";
  CAttribute b(a);
  a = "other";
  EXPECT_EQ("shared", str(b.getString()));
  EXPECT_NE(&a.getString(), &b.getString());
}

}  // namespace
}  // namespace qen
