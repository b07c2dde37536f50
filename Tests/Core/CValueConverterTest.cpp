/*
 * Tests CValueConverter, which maps a 0..1 automation value to a parameter value on linear,
 * logarithmic and power-curved ranges, names the nearest note and cent offset for a frequency, and
 * parses typed values with a unit and an optional thousands suffix. The parameterized suites check
 * each table case in both directions where the mapping can be inverted. The plain tests cover
 * ranges and inputs with no proper mapping, where the converter falls back to fixed results. The
 * PrintTo overloads let gtest describe a failing parameter readably.
 */
#include "Core/CValueConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace qen {
namespace {

// Copies each CString character into a std::string by casting it to char. This lets the tests
// compare against ASCII literals such as "A#4".
std::string narrow(CString const& s) {
  std::string out;
  for (int i = 0; i < s.getLength(); ++i) out += char(s[i]);
  return out;
}

// One automation value v and the real value it must map to on the range min..max, which is either
// logarithmic or linear and is shaped by the power exponent.
struct ScaleCase {
  double v, min, max;
  bool isLog;
  double power, real;
};

void PrintTo(ScaleCase const& c, std::ostream* os) {
  *os << (c.isLog ? "log " : "linear ") << c.min << ".." << c.max << " power " << c.power << " at " << c.v;
}

class CValueConverterScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(CValueConverterScale, MapsBothWays) {
  const ScaleCase& c = GetParam();
  // The tolerance is relative (1e-9 of the expected value) plus a small absolute term. This lets
  // rounding pass both for results like 20000 and for an expected value of 0.
  EXPECT_NEAR(CValueConverter::convertAutomationToReal(c.v, c.min, c.max, c.isLog, c.power), c.real,
              1e-9 * std::fabs(c.real) + 1e-12);
  // The reverse mapping is compared with an absolute tolerance, because automation values lie
  // around 0..1.
  EXPECT_NEAR(CValueConverter::convertRealToAutomation(c.real, c.min, c.max, c.isLog, c.power), c.v, 1e-12);
}

// Worked cases: linear 20..20000 at 0.5 gives 20 + 0.5 * 19980 = 10010. Logarithmic at 0.5 gives
// the geometric mean sqrt(20 * 20000), about 632.46. With power 2, the value first passes through
// v^(1/2), so 0.25 becomes 0.5 before it is scaled. With power 1, values outside 0..1 extrapolate
// linearly, and a falling range 10..-10 maps 0.5 to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CValueConverterScale,
    ::testing::Values(ScaleCase{0.5, 20, 20000, false, 1, 10010}, ScaleCase{0, 20, 20000, false, 1, 20},
                      ScaleCase{1, 20, 20000, false, 1, 20000}, ScaleCase{0.5, 20, 20000, true, 1, std::sqrt(400000.0)},
                      ScaleCase{0, 20, 20000, true, 1, 20}, ScaleCase{1, 20, 20000, true, 1, 20000},
                      ScaleCase{0.25, 0, 10, false, 2, 5},     // 0.25^(1/2) = 0.5
                      ScaleCase{0.25, 1, 100, true, 2, 10},    // geometric middle at 0.25
                      ScaleCase{1.5, 0, 10, false, 1, 15},     // not limited above
                      ScaleCase{-0.5, 0, 10, false, 1, -5},    // nor below without a power curve
                      ScaleCase{0.5, 10, -10, false, 1, 0}));  // a falling range

// A logarithmic range needs both bounds positive. For 0..100, every v yields 0, which is min. For
// 5..-1, the result is min, 5. The reverse mapping yields 0 whatever the power.
TEST(CValueConverter, LogScaleWithoutPositiveBoundsGivesMinAndZero) {
  for (double v : {0.0, 0.5, 1.0}) EXPECT_EQ(CValueConverter::convertAutomationToReal(v, 0, 100, true, 1), 0);
  EXPECT_EQ(CValueConverter::convertAutomationToReal(0.5, 5, -1, true, 1), 5);
  EXPECT_EQ(CValueConverter::convertRealToAutomation(50, 0, 100, true, 1), 0);
  EXPECT_EQ(CValueConverter::convertRealToAutomation(50, 0, 100, true, 3), 0);
}

// A range of zero width has no position to map to, so the reverse mapping returns 0.
TEST(CValueConverter, EmptyLinearRangeGivesZero) {
  EXPECT_EQ(CValueConverter::convertRealToAutomation(7, 3, 3, false, 1), 0);
}

// With power 2 on 0..10, -5 lies at linear position -0.5 and is cut to 0. The value 20 lies at
// position 2 and gives 2^2 = 4 with no upper cut.
TEST(CValueConverter, PowerCurveCutsOnlyNegativeResults) {
  EXPECT_EQ(CValueConverter::convertRealToAutomation(-5, 0, 10, false, 2), 0);
  EXPECT_DOUBLE_EQ(CValueConverter::convertRealToAutomation(20, 0, 10, false, 2), 4);
}

struct NoteCase {
  double freq;
  const char* name;
  int cents;
};

void PrintTo(NoteCase const& c, std::ostream* os) { *os << c.freq << " Hz"; }

class CValueConverterNote : public ::testing::TestWithParam<NoteCase> {};

// Both outputs start with non-default values, so the test proves convertFreqToNote overwrites each
// of them.
TEST_P(CValueConverterNote, NamesTheNearestNote) {
  CString name("stale");
  int cents = 99;
  CValueConverter::convertFreqToNote(GetParam().freq, name, cents);
  EXPECT_EQ(narrow(name), GetParam().name);
  EXPECT_EQ(cents, GetParam().cents);
}

// With A4 at 440 Hz in equal temperament: 452 Hz is 1200 * log2(452/440), about 46.6 cents,
// rounded to 47 above A4. 453 Hz is about 50.4 cents above A4, which makes A#4 nearer at about
// -49.6, rounded to -50. Octave numbers change at C, so 246.94 Hz is B3 just below C4.
INSTANTIATE_TEST_SUITE_P(Cases, CValueConverterNote,
                         ::testing::Values(NoteCase{440, "A4", 0}, NoteCase{466.16, "A#4", 0},
                                           NoteCase{523.25, "C5", 0}, NoteCase{261.63, "C4", 0},
                                           NoteCase{246.94, "B3", 0}, NoteCase{415.30, "G#4", 0},
                                           NoteCase{880, "A5", 0}, NoteCase{220, "A3", 0}, NoteCase{27.5, "A0", 0},
                                           NoteCase{30.87, "B0", 0}, NoteCase{32.70, "C1", 0},
                                           NoteCase{16.35, "C0", 0}, NoteCase{8.18, "C-1", 1},
                                           NoteCase{452, "A4", 47}, NoteCase{453, "A#4", -50},
                                           NoteCase{20000, "D#10", 8}));

// Zero, negative, NaN and infinite frequencies have no note. The outputs are reset to an empty
// name and 0 cents instead of keeping their old values.
TEST(CValueConverter, FrequencyWithoutANoteGivesAnEmptyName) {
  for (double f : {0.0, -440.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    CString name("stale");
    int cents = 99;
    CValueConverter::convertFreqToNote(f, name, cents);
    EXPECT_TRUE(name.isEmpty()) << f;
    EXPECT_EQ(cents, 0) << f;
  }
}

// A value typed as read-outs show it: the number, then the unit in any case with or without a
// blank, and a "k" for thousands where the unit's read-outs use one; nothing else.
TEST(CValueConverter, ReadsANumberTypedAsReadOutsShowIt) {
  struct Case {
    const char* text;
    const char* unit;
    bool withKilo;
    bool ok;
    double value;
  };
  // Every refused case expects this value back unchanged.
  const double Nothing = -99.0;  // the fallback
  // The accepted cases show that the unit and k match in any case, blanks may surround and
  // separate the parts, a comma works as the decimal point ("1,5k" is 1500), and exponents parse.
  // Refused cases include: a k where withKilo is false, a wrong or doubled unit or k, a missing
  // number, non-finite values, 1e999, 1e308 times a thousand, "ms" for "s", and a blank after the
  // sign.
  const Case cases[] = {
      {"2.00k Hz", "Hz", true, true, 2000},  {"2.00kHz", "Hz", true, true, 2000},  {"2k", "Hz", true, true, 2000},
      {"2000", "Hz", true, true, 2000},      {"2000 Hz", "Hz", true, true, 2000},  {"1 kHz", "Hz", true, true, 1000},
      {" 1 K HZ ", "Hz", true, true, 1000},  {"1,5k", "Hz", true, true, 1500},    {"1e3 hz", "Hz", true, true, 1000},
      {"-12.0 dB", "dB", false, true, -12},  {"-12dB", "dB", false, true, -12},   {"+3 db", "dB", false, true, 3},
      {"25.0 %", "%", false, true, 25},      {"25%", "%", false, true, 25},       {"30.0 s", "s", false, true, 30},
      {"0.5", "", false, true, 0.5},         {"7k", "", true, true, 7000},
      {"2k", "dB", false, false, Nothing},   {"2000 dB", "Hz", true, false, Nothing}, {"1 kHzz", "Hz", true, false, Nothing},
      {"1kk", "Hz", true, false, Nothing},   {"k", "Hz", true, false, Nothing},     {"Hz", "Hz", true, false, Nothing},
      {"", "Hz", true, false, Nothing},      {"  ", "", false, false, Nothing},     {"12 34", "", false, false, Nothing},
      {"440x", "", false, false, Nothing},   {"nan", "", false, false, Nothing},    {"inf", "", false, false, Nothing},
      {"-inf dB", "dB", false, false, Nothing}, {"1e999", "", false, false, Nothing}, {"1e308k", "Hz", true, false, Nothing},
      {"30 ms", "s", false, false, Nothing}, {"25 %%", "%", false, false, Nothing}, {"- 12", "", false, false, Nothing},
  };
  for (const Case& c : cases) {
    // The flag starts as the opposite of the expected result, so a parse that never writes it
    // fails the check.
    bool ok = !c.ok;
    const double value = CValueConverter::convertTextToNumber(CString(c.text), CString(c.unit), c.withKilo, Nothing, &ok);
    EXPECT_EQ(ok, c.ok) << "'" << c.text << "' in " << c.unit;
    EXPECT_DOUBLE_EQ(value, c.value) << "'" << c.text << "' in " << c.unit;
  }
  // A null flag pointer is accepted, and the value is still returned.
  EXPECT_EQ(CValueConverter::convertTextToNumber(CString("1k"), CString("Hz"), true, Nothing, nullptr), 1000.0);
}

}  // namespace
}  // namespace qen
