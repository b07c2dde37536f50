// Conversions between CString text and numbers, both ways, valid and invalid.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "CStringTestSupport.h"
#include "Core/CString.h"

namespace qen {
namespace {

struct IntCase {
  char const* text;
  bool ok;
  int value;
};

// Covers decimal and hex prefixes #, $, 0x and 0X. Eight hex digits fill the int's bits, so
// #FFFFFFFF gives -1 and 0x80000000 gives INT_MIN. Leading zeros beyond eight digits are accepted
// when the value fits, while nine significant hex digits or any decimal overflow are rejected.
TEST(CStringNumbers, GetIntAcceptsExactlyTheIntegerSyntax) {
  const IntCase cases[] = {
      {"42", true, 42},
      {"-42", true, -42},
      {"#ff", true, 255},
      {"$FF", true, 255},
      {"0x1F", true, 31},
      {"0X1f", true, 31},
      {"0", true, 0},
      {"-0", true, 0},
      {"007", true, 7},
      {"-#10", true, -16},
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"#7FFFFFFF", true, INT_MAX},
      {"#FFFFFFFF", true, -1},
      {"0x80000000", true, INT_MIN},
      {"#00000000000000ff", true, 255},
      {"+42", false, 0},
      {" 42", false, 0},
      {"42 ", false, 0},
      {"0x", false, 0},
      {"#", false, 0},
      {"$", false, 0},
      {"-", false, 0},
      {"", false, 0},
      {"1.5", false, 0},
      {"12a", false, 0},
      {"--1", false, 0},
      {"#fg", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"#100000000", false, 0},
      {"0x123456789", false, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    // ok starts as the opposite of the expected flag, which proves each call writes it.
    bool ok = !c.ok;
    EXPECT_EQ(CString(c.text).getInt(-77, &ok), c.ok ? c.value : -77);
    EXPECT_EQ(ok, c.ok);
    ok = !c.ok;
    // On failure stoiInner returns 0, which is the value in every failing case.
    EXPECT_EQ(CString::stoiInner(reinterpret_cast<unsigned char const*>(c.text), &ok), c.value);
    EXPECT_EQ(ok, c.ok);
    // wideOf gives the same text in wide characters, which must parse the same way.
    EXPECT_EQ(test::wideOf(c.text).getInt(-77), c.ok ? c.value : -77);
  }
}

TEST(CStringNumbers, StoiInnerReadsWideTextAndAllowsNullFlag) {
  bool ok = false;
  EXPECT_EQ(CString::stoiInner(L"-123", &ok), -123);
  EXPECT_TRUE(ok);
  EXPECT_EQ(CString::stoiInner(L"\u0661", &ok), 0);  // an Arabic-Indic digit is no digit here
  EXPECT_FALSE(ok);
  EXPECT_EQ(CString::stoiInner(L"17", nullptr), 17);
  // A null pointer yields 0 and clears ok instead of being read.
  EXPECT_EQ(CString::stoiInner(static_cast<wchar_t const*>(nullptr), &ok), 0);
  EXPECT_FALSE(ok);
}

TEST(CStringNumbers, GetIntRejectsAnEmbeddedZero) {
  CString s("12");
  s += '\0';
  s += '3';
  bool ok = true;
  // The zero inside "12\03" makes the whole text invalid; parsing does not stop at "12".
  EXPECT_EQ(s.getInt(5, &ok), 5);
  EXPECT_FALSE(ok);
}

struct DoubleCase {
  char const* text;
  bool ok;
  double value;
};

// A comma works as the decimal point, and a leading '+' is accepted here, unlike for ints. A point
// must be followed by a digit, so "1." and "1.e5" fail. An exponent that underflows (1e-400) gives
// 0, while one that overflows (1e400) is rejected.
TEST(CStringNumbers, GetDoubleAcceptsExactlyTheRealSyntax) {
  const DoubleCase cases[] = {
      {"3.25", true, 3.25},
      {"3,25", true, 3.25},
      {"1e3", true, 1000.0},
      {"1.5", true, 1.5},
      {".5", true, 0.5},
      {"-.5", true, -0.5},
      {"1,5", true, 1.5},
      {"+2", true, 2.0},
      {"1e5", true, 1e5},
      {"1.5E-3", true, 1.5e-3},
      {"2e+2", true, 200.0},
      {"-0", true, 0.0},
      {"42", true, 42.0},
      {"0.3", true, 0.3},
      {"0.1", true, 0.1},
      {"123456.789", true, 123456.789},
      {"1e-400", true, 0.0},
      {"0.0000000000000000000000000000001", true, 1e-31},
      {"1.", false, 0},
      {"1e", false, 0},
      {"1e-", false, 0},
      {"1.e5", false, 0},
      {"e5", false, 0},
      {"1.2.3", false, 0},
      {"--1", false, 0},
      {"-+1", false, 0},
      {"1 ", false, 0},
      {" 1", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {".", false, 0},
      {"1e5.0", false, 0},
      {"1x", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"0x10", false, 0},
      {"1e400", false, 0},
      {"-1e999", false, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    bool ok = !c.ok;
    EXPECT_EQ(CString(c.text).getDouble(-7.5, &ok), c.ok ? c.value : -7.5);
    EXPECT_EQ(ok, c.ok);
    ok = !c.ok;
    const double v = CString::stofInner(reinterpret_cast<unsigned char const*>(c.text), &ok);
    EXPECT_EQ(ok, c.ok);
    // The value is compared only on success, because the failure result of stofInner is not fixed
    // by these cases.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
    EXPECT_EQ(test::wideOf(c.text).getDouble(-7.5), c.ok ? c.value : -7.5);
  }
}

TEST(CStringNumbers, StofInnerReadsLongTextsAndWideText) {
  std::string digits = "0.";
  for (int i = 0; i < 400; ++i) digits += '1';
  bool ok = false;
  // Four hundred digits still parse; the result rounds to one ninth within 1e-16.
  EXPECT_NEAR(CString(digits.c_str()).getDouble(0, &ok), 0.1111111111111111, 1e-16);
  EXPECT_TRUE(ok);
  // The wide form with a comma and an exponent: -2.5 times 10 is -25.
  EXPECT_EQ(CString::stofInner(L"-2,5e1", &ok), -25.0);
  EXPECT_TRUE(ok);
}

struct BoolCase {
  char const* text;
  bool ok;
  bool value;
};

TEST(CStringNumbers, GetBoolAcceptsOnlyTheFourExactTexts) {
  const BoolCase cases[] = {
      {"1", true, true},      {"true", true, true},  {"0", true, false},     {"false", true, false},
      {"True", false, false}, {"yes", false, false}, {" 1", false, false},   {"", false, false},
      {"2", false, false},    {"false ", false, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    // Both defaults are tried, because a failed parse returns whichever one was passed.
    for (bool def : {false, true}) {
      bool ok = !c.ok;
      EXPECT_EQ(CString(c.text).getBool(def, &ok), c.ok ? c.value : def);
      EXPECT_EQ(ok, c.ok);
    }
  }
}

struct ItosCase {
  long long value;
  int minWidth, base;
  char const* expected;
};

// minWidth counts the sign, so -5 at width 3 is "-05". Bases 1 and 40 fall back to 10. Negative
// values keep a minus sign in every base, so -1 in base 16 is "-1".
TEST(CStringNumbers, ItosWritesDigitsWithPaddingAndSign) {
  const ItosCase cases[] = {
      {255, 0, 16, "FF"},
      {5, 3, 10, "005"},
      {-5, 3, 10, "-05"},
      {-5, 0, 10, "-5"},
      {0, 0, 10, "0"},
      {0, 2, 10, "00"},
      {123, 2, 10, "123"},
      {35, 0, 36, "Z"},
      {5, 0, 2, "101"},
      {7, 0, 1, "7"},   // an invalid base is taken as 10
      {7, 0, 40, "7"},
      {INT_MIN, 0, 10, "-2147483648"},
      {INT_MAX, 0, 10, "2147483647"},
      {-1, 0, 16, "-1"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.expected);
    // The int form is checked only for values that fit in an int; the long long form covers every
    // case.
    if (c.value >= INT_MIN && c.value <= INT_MAX) {
      const CString s = CString::itos<int>(int(c.value), c.minWidth, c.base);
      EXPECT_TRUE(s == c.expected);
      EXPECT_FALSE(s.isWideChar());
    }
    EXPECT_TRUE(CString::itos<long long>(c.value, c.minWidth, c.base) == c.expected);
  }
  EXPECT_TRUE(CString::itos(LLONG_MIN) == "-9223372036854775808");
  EXPECT_TRUE(CString::itos(LLONG_MAX) == "9223372036854775807");
  // A width of 100 is capped to 64 characters, sign included. LLONG_MIN in base 2 still gives 65
  // characters (a sign and 64 digits), so the cap limits padding, not digits.
  EXPECT_EQ(CString::itos(1, 100).getLength(), 64);
  EXPECT_EQ(CString::itos(-1, 100).getLength(), 64);
  EXPECT_EQ(CString::itos(LLONG_MIN, 0, 2).getLength(), 65);
  EXPECT_EQ(CString::itos(7, 40).getStorageSize(), 49);  // exact size
}

struct FtosCase {
  double value;
  int decimals;
  char const* expected;
};

// 1.005 gives "1.00" because the nearest double lies below 1.005. -0.004 rounds to "0.00" with no
// minus sign. Values beyond the long long range are clamped to its limits, and NaN prints as zero.
TEST(CStringNumbers, FtosRoundsHalvesAwayFromZero) {
  const FtosCase cases[] = {
      {2.5, 0, "3"},          {-2.5, 0, "-3"},       {1.005, 2, "1.00"},     {0.5, 1, "0.5"},
      {3.14159, 4, "3.1416"}, {-0.004, 2, "0.00"},   {-0.005, 2, "-0.01"},   {0.0, 2, "0.00"},
      {1234.5, 1, "1234.5"},  {0.5, 18, "0.500000000000000000"},
      {2.5, -3, "3"},  // decimals are clamped to 0 .. 20
      {1e30, 0, "9223372036854775807"},
      {-1e30, 0, "-9223372036854775808"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "0.00"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_TRUE(CString::ftos(c.value, c.decimals) == c.expected);
  }
}

struct DecCase {
  long long value;
  int decimals;
  char const* expected;
};

// The value is divided by 10 to the power of decimals, with zeros added after the point as needed.
// A request for 25 decimals is cut to 20, so 1 gives a 1 in the twentieth place.
TEST(CStringNumbers, ConvertIntToStringDecPlacesThePoint) {
  const DecCase cases[] = {
      {123, 2, "1.23"},  {12, 2, "0.12"},   {5, 2, "0.05"},    {0, 2, "0.00"},     {-5, 2, "-0.05"},
      {-123, 1, "-12.3"}, {100, 2, "1.00"}, {7, 0, "7"},       {12345, 4, "1.2345"},
      {LLONG_MIN, 20, "-0.09223372036854775808"},
      {LLONG_MAX, 3, "9223372036854775.807"},
      {1, 25, "0.00000000000000000001"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.expected);
    CString s;
    s.convertIntToStringDec(c.value, c.decimals);
    EXPECT_TRUE(s == c.expected);
  }
}

TEST(CStringNumbers, FormattedNumbersReadBack) {
  for (int v : {0, 1, -1, 42, -99999, INT_MAX, INT_MIN}) {
    bool ok = false;
    EXPECT_EQ(CString::itos(v).getInt(0, &ok), v);
    EXPECT_TRUE(ok);
    // Hex of a negative number has a minus sign, so "#-..." is rejected: getInt returns the
    // default 0 and clears ok.
    EXPECT_EQ(("#" + CString::itos(v, 0, 16)).getInt(0, &ok), v < 0 ? 0 : v);
    EXPECT_EQ(ok, v >= 0);
  }
  for (double v : {0.25, -1.5, 1234.5678, 0.0001}) {
    bool ok = false;
    // Four decimals hold each of these values, and reading back must land within the few units in
    // the last place that EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(CString::ftos(v, 4).getDouble(0, &ok), v);
    EXPECT_TRUE(ok);
  }
}

}  // namespace
}  // namespace qen
