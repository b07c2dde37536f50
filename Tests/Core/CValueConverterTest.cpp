#include "Core/CValueConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace qen {
namespace {

std::string narrow(CString const& s) {
  std::string out;
  for (int i = 0; i < s.getLength(); ++i) out += char(s[i]);
  return out;
}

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
  EXPECT_NEAR(CValueConverter::convertAutomationToReal(c.v, c.min, c.max, c.isLog, c.power), c.real,
              1e-9 * std::fabs(c.real) + 1e-12);
  EXPECT_NEAR(CValueConverter::convertRealToAutomation(c.real, c.min, c.max, c.isLog, c.power), c.v, 1e-12);
}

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

TEST(CValueConverter, LogScaleWithoutPositiveBoundsGivesMinAndZero) {
  for (double v : {0.0, 0.5, 1.0}) EXPECT_EQ(CValueConverter::convertAutomationToReal(v, 0, 100, true, 1), 0);
  EXPECT_EQ(CValueConverter::convertAutomationToReal(0.5, 5, -1, true, 1), 5);
  EXPECT_EQ(CValueConverter::convertRealToAutomation(50, 0, 100, true, 1), 0);
  EXPECT_EQ(CValueConverter::convertRealToAutomation(50, 0, 100, true, 3), 0);
}

TEST(CValueConverter, EmptyLinearRangeGivesZero) {
  EXPECT_EQ(CValueConverter::convertRealToAutomation(7, 3, 3, false, 1), 0);
}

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

TEST_P(CValueConverterNote, NamesTheNearestNote) {
  CString name("stale");
  int cents = 99;
  CValueConverter::convertFreqToNote(GetParam().freq, name, cents);
  EXPECT_EQ(narrow(name), GetParam().name);
  EXPECT_EQ(cents, GetParam().cents);
}

INSTANTIATE_TEST_SUITE_P(Cases, CValueConverterNote,
                         ::testing::Values(NoteCase{440, "A4", 0}, NoteCase{466.16, "A#4", 0},
                                           NoteCase{523.25, "C5", 0}, NoteCase{261.63, "C4", 0},
                                           NoteCase{246.94, "B3", 0}, NoteCase{415.30, "G#4", 0},
                                           NoteCase{880, "A5", 0}, NoteCase{220, "A3", 0}, NoteCase{27.5, "A0", 0},
                                           NoteCase{30.87, "B0", 0}, NoteCase{32.70, "C1", 0},
                                           NoteCase{16.35, "C0", 0}, NoteCase{8.18, "C-1", 1},
                                           NoteCase{452, "A4", 47}, NoteCase{453, "A#4", -50},
                                           NoteCase{20000, "D#10", 8}));

TEST(CValueConverter, FrequencyWithoutANoteGivesAnEmptyName) {
  for (double f : {0.0, -440.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    CString name("stale");
    int cents = 99;
    CValueConverter::convertFreqToNote(f, name, cents);
    EXPECT_TRUE(name.isEmpty()) << f;
    EXPECT_EQ(cents, 0) << f;
  }
}

}  // namespace
}  // namespace qen
