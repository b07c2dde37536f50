/*
 * Checks the converters between automation position (0 to 1), real value, display value and text.
 * Each converter is made by tag and attributes through the fixture's `create`. `Range` builds a
 * one-position description with a minimum, a maximum and optional state names. `expectTexts`
 * compares the text of a real value in modes 0 to 3. `expectParsed` compares the value and ok flag
 * of a typed text, either as normal parsing or through the init variant. Other tests cover
 * automation mappings, display round trips, set-up errors and the source names carried by error
 * lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Audio/Converters/CAudioParamConverterEnum.h"
#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Audio/Converters/CAudioParamConverterGain.h"
#include "Audio/Converters/CAudioParamConverterPercent.h"
#include "Audio/Converters/CAudioParamConverterReal.h"
#include "Audio/Converters/CAudioParamConverterText.h"
#include "Audio/Converters/CAudioParamConverterTime.h"
#include "AudioTestSupport.h"

namespace qen::test {
namespace {

/// A description of one position with the range lo to hi and optional state names.
struct Range {
  // Short state names are the first seven characters of each name, as `substr(0, 7)` gives.
  Range(double lo, double hi, std::vector<const char*> states = {}) {
    info.minValues.add(lo);
    info.maxValues.add(hi);
    for (const char* state : states) {
      info.stateNames.add(CString(state));
      info.shortStateNames.add(CString(state).substr(0, 7));
    }
  }
  CAudioParamInfo info;
};

/// One text case: a real value and its text in modes 0, 1, 2 and 3 (null: not checked).
struct TextCase {
  double x;
  const char* texts[4];
};

/// One typed-text case: the text, the real value and the ok flag.
struct ParseCase {
  const char* text;
  double x;
  bool ok;
};

class CAudioParamConverterTest : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    // Registers the application's creators so that `create` can make converters by tag.
    addApplicationCreators();
  }
  // Every case reads position 0. A null text skips that mode, and `data` is the item table handed
  // to text converters.
  static void expectTexts(const CAudioParamConverter& c, const CAudioParamInfo& info, const std::vector<TextCase>& cases,
                          const CAudioParamData* data = nullptr) {
    for (const TextCase& t : cases) {
      for (int mode = 0; mode < 4; ++mode) {
        if (t.texts[mode]) {
          EXPECT_EQ(narrow(c.convertRealToString(info, 0, t.x, data, mode)), t.texts[mode]) << t.x << " mode " << mode;
        }
      }
    }
  }
  static void expectParsed(const CAudioParamConverter& c, const CAudioParamInfo& info, const std::vector<ParseCase>& cases,
                           bool init = false) {
    for (const ParseCase& p : cases) {
      // The ok flag starts as the opposite of the expected result, so a converter that never
      // writes it fails the check. The value tolerance is 1e-12, scaled by the magnitude above 1.
      bool ok = !p.ok;
      const double x = init ? c.convertStringToRealInit(info, 0, p.text, &ok) : c.convertStringToReal(info, 0, p.text, &ok);
      EXPECT_NEAR(x, p.x, 1e-12 * std::max(1.0, std::fabs(p.x))) << "'" << p.text << "'";
      EXPECT_EQ(ok, p.ok) << "'" << p.text << "'";
    }
  }
};

// As the cases show, normal parsing clamps to the range: "30k" gives 20000 and "1" gives 10 on a
// 10 to 20000 range. A failed parse gives the minimum with ok false, and a unit other than the
// label fails. Init parsing skips the clamp, so "1" stays 1, and it returns 0 on failure.
TEST_F(CAudioParamConverterTest, FrequencyTexts) {
  auto* freq = create<CAudioParamConverterFreq>("audio:cvt-freq", "freq", {{"label", "Hz"}, {"scale-power", "1.0"}});
  Range range(60, 2000);
  expectTexts(*freq, range.info,
              {{440, {"440", "440", "440", "440.00"}},
               {60, {"60.0", "60", nullptr, "60.00"}},
               {2000, {"2.00k", "2.0k", "2.00k", "2000.00"}},
               {15000, {"15.0k", "15k", nullptr, nullptr}},
               {999.94, {"1.00k", "1000", nullptr, nullptr}},
               {99999.0, {nullptr, "100k", nullptr, nullptr}},
               {150000.0, {nullptr, "150k", nullptr, nullptr}}});
  // The static form takes the mode directly; mode 3 gives two decimals.
  EXPECT_EQ(narrow(CAudioParamConverterFreq::convertRealToStringS(440, 3)), "440.00");
  Range wide(10, 20000);
  expectParsed(*freq, wide.info,
               {{"1.5k", 1500, true}, {"1.5K", 1500, true}, {"1,5k", 1500, true}, {"440", 440, true},
                {"abc", 10, false}, {"k", 10, false}, {" 440 ", 440, true}, {"30k", 20000, true}, {"1", 10, true},
                {"2.00k Hz", 2000, true}, {"1 kHz", 1000, true}, {"440Hz", 440, true}, {"440 dB", 10, false},
                {"1 kHzz", 10, false}});
  expectParsed(*freq, wide.info, {{"2000.0", 2000, true}, {"x", 0, false}, {"xk", 0, false}, {"1", 1, true}}, true);
  EXPECT_EQ(narrow(freq->getLabel()), "Hz");
  EXPECT_FALSE(freq->getIsDiscrete());
}

// On 60 to 2000, position 0.5 gives the geometric mean √(60 × 2000) = √120000 ≈ 346.41. A power of
// 2 reaches that value at 0.25, since 0.25 to the power 1/2 is 0.5. With a threshold of 0.75,
// positions 0 to 0.75 span 0.01 to 1 and the rest spans 1 to 4. With a threshold of 1, position
// 0.5 gives 0.01 × √(1 / 0.01) = 0.1.
TEST_F(CAudioParamConverterTest, LogarithmicMapping) {
  auto* freq = create<CAudioParamConverterFreq>("audio:cvt-freq", "freq", {});
  Range range(60, 2000);
  EXPECT_NEAR(freq->convertAutomationToReal(range.info, 0, 0.5), 346.41016151377545, 1e-9);
  EXPECT_NEAR(freq->convertRealToAutomation(range.info, 0, 346.41016151377545), 0.5, 1e-12);
  EXPECT_NEAR(freq->convertAutomationToReal(range.info, 0, 0.0), 60, 1e-9);
  EXPECT_GT(freq->convertRealToAutomation(range.info, 0, 4000), 1.0);  // not clamped
  // A power bends the curve and still inverts.
  auto* bent = create<CAudioParamConverterFreq>("audio:cvt-freq", "bent", {{"scale-power", "2"}});
  EXPECT_NEAR(bent->convertAutomationToReal(range.info, 0, 0.25), 346.41016151377545, 1e-9);
  for (double v : {0.1, 0.5, 0.9}) EXPECT_NEAR(bent->convertRealToAutomation(range.info, 0, bent->convertAutomationToReal(range.info, 0, v)), v, 1e-12);
  // A threshold puts unity at its position.
  auto* split = create<CAudioParamConverterGain>("audio:cvt-gain", "split", {{"scale-threshold", "0.75"}});
  Range gain(0.01, 4.0);
  EXPECT_NEAR(split->convertAutomationToReal(gain.info, 0, 0.75), 1.0, 1e-12);
  EXPECT_NEAR(split->convertAutomationToReal(gain.info, 0, 1.0), 4.0, 1e-12);
  EXPECT_NEAR(split->convertAutomationToReal(gain.info, 0, 0.0), 0.01, 1e-12);
  EXPECT_NEAR(split->convertRealToAutomation(gain.info, 0, 1.0), 0.75, 1e-12);
  for (double v : {0.2, 0.6, 0.9}) EXPECT_NEAR(split->convertRealToAutomation(gain.info, 0, split->convertAutomationToReal(gain.info, 0, v)), v, 1e-12);
  // A threshold of exactly 1 gives the maximum at its top instead of dividing zero by zero.
  auto* top = create<CAudioParamConverterGain>("audio:cvt-gain", "top", {{"scale-threshold", "1"}});
  EXPECT_EQ(top->convertAutomationToReal(gain.info, 0, 1.0), 4.0);
  EXPECT_EQ(top->convertAutomationToReal(gain.info, 0, 1.5), 4.0);
  EXPECT_NEAR(top->convertAutomationToReal(gain.info, 0, 0.5), 0.1, 1e-12);
}

TEST_F(CAudioParamConverterTest, LogarithmicMappingIsExactWhicheverRangeCameBefore) {
  auto* plain = create<CAudioParamConverterGain>("audio:cvt-gain", "plain", {});
  auto* split = create<CAudioParamConverterGain>("audio:cvt-gain", "split", {{"scale-threshold", "0.75"}});
  // The mapping written out: without a threshold from lo to hi, below one from lo to 1.
  const auto expected = [](double lo, double hi, double t, double v) {
    if (t <= 0.0) return std::exp(std::log(hi / lo) * v + std::log(lo));
    return std::exp(std::log(1.0 / lo) * (v / t) + std::log(lo));
  };
  Range a(0.015848931924611134, 1.0), b(60, 2000), c(0.01, 4.0);
  // The ranges alternate so that each mapping follows a different range. Equal results show that
  // nothing kept from the previous range leaks into the next.
  const Range* ranges[] = {&a, &b, &a, &a, &c, &b};
  for (const CAudioParamConverterGain* converter : {plain, split}) {
    const double t = converter == split ? 0.75 : -1.0;
    for (const Range* range : ranges) {
      const double lo = range->info.minValues[0], hi = range->info.maxValues[0];
      for (double v : {0.1, 0.5, 0.7}) {
        // A threshold needs 1 inside the range. The case of 60 to 2000 is skipped for the split
        // converter, and the 0.0158 to 1 case stays because its top is exactly 1.
        if (t > 0.0 && (hi < 1.0 || lo > 1.0)) continue;  // no unity inside the range
        EXPECT_EQ(converter->convertAutomationToReal(range->info, 0, v), expected(lo, hi, t, v)) << lo << " " << v;
      }
    }
  }
  // Threads mapping their own ranges at once through one converter each get their own.
  bool exact[2] = {true, true};
  std::thread threads[2];
  for (int k = 0; k < 2; ++k)
    threads[k] = std::thread([&, k] {
      const Range& range = k == 0 ? a : b;
      const double lo = range.info.minValues[0], hi = range.info.maxValues[0];
      for (int n = 0; n < 20000; ++n) {
        // Positions cycle through 97 steps offset by 0.001, staying between 0.001 and about 0.991.
        // Each thread writes only its own `exact` entry.
        const double v = (n % 97) / 97.0 + 0.001;
        exact[k] = exact[k] && plain->convertAutomationToReal(range.info, 0, v) == expected(lo, hi, -1.0, v);
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(exact[0]);
  EXPECT_TRUE(exact[1]);
}

TEST_F(CAudioParamConverterTest, GainLimitsTextsAndDecibels) {
  auto* gain = create<CAudioParamConverterGain>("audio:cvt-gain", "gain", {{"decimals", "1"}, {"label", "dB"}});
  CAudioParamInfo info;
  info.converterNames.add(CString("shared::gain"));
  ASSERT_FALSE(info.parseConverterNames());
  // Through the shared gain converter, −36 to 0 dB becomes linear values: 10^(−36/20) ≈ 0.01585 up
  // to 1. Position 0.5 then displays −18 dB, halfway on the decibel scale.
  ASSERT_FALSE(info.parseMinMaxValues("-36", "0"));
  EXPECT_DOUBLE_EQ(info.minValues[0], 0.01584893192461114);
  EXPECT_EQ(info.maxValues[0], 1.0);
  EXPECT_NEAR(gain->convertAutomationToDisplay(info, 0, 0.5), -18.0, 1e-9);
  const double minus12 = std::pow(10.0, -12.0 / 20.0), minus6 = std::pow(10.0, -6.0 / 20.0);
  expectTexts(*gain, info,
              {{minus12, {"-12.0", "-12", "-12.0", "-12.00"}},
               {minus6, {"-6.0", "-6.0", nullptr, "-6.00"}},
               {0.0, {"-inf", "-inf", "-inf", "-inf"}},
               {-1.0, {"-inf", "-inf", "-inf", "-inf"}}});
  // Normal parsing clamps −60 dB up to the minimum and +6 dB down to 1 with ok true. Failures and
  // wrong units give the minimum. Init parsing keeps 10^(6/20) unclamped and gives 1.0 on failure.
  expectParsed(*gain, info, {{"-12", minus12, true}, {"abc", info.minValues[0], false}, {"-60", info.minValues[0], true}, {"6", 1.0, true},
                             {"-12.0 dB", minus12, true}, {"-12dB", minus12, true}, {"-12 Hz", info.minValues[0], false},
                             {"-12k", info.minValues[0], false}});
  expectParsed(*gain, info, {{"x", 1.0, false}, {"6", std::pow(10.0, 6.0 / 20.0), true}}, true);
  auto* whole = create<CAudioParamConverterGain>("audio:cvt-gain", "whole", {});
  // Without a decimals attribute, mode 0 shows a whole number of decibels.
  EXPECT_EQ(narrow(whole->convertRealToString(info, 0, minus12, nullptr, 0)), "-12");
}

TEST_F(CAudioParamConverterTest, RealAndPercentTexts) {
  auto* real = create<CAudioParamConverterReal>("audio:cvt-real", "real", {{"decimals", "2"}});
  Range range(-100, 100);
  // With two decimals, 0.5 shows "0.50". In mode 1, 12.5 becomes "13" and −12.5 becomes "−13",
  // rounding halves away from zero.
  expectTexts(*real, range.info,
              {{0.5, {"0.50", "0.5", "0.50", "0.50"}}, {12.5, {"12.50", "13", nullptr, nullptr}}, {-12.5, {nullptr, "-13", nullptr, nullptr}}});
  expectParsed(*real, range.info, {{"1,25", 1.25, true}, {"x", -100, false}, {"500", 100, true}});
  // The mapping is linear: position 0.75 on −100 to 100 gives −100 + 200 × 0.75 = 50.
  EXPECT_EQ(real->convertAutomationToDisplay(range.info, 0, 0.75), 50.0);
  auto* percent = create<CAudioParamConverterPercent>("audio:cvt-percent", "percent", {{"label", "%"}});
  Range fraction(0, 0.5);
  // 0.25 on 0 to 0.5 shows as 25 percent and sits at position 0.5. Parsing "80" clamps to the
  // maximum of 0.5.
  expectTexts(*percent, fraction.info, {{0.25, {"25.0", "25", "25.0", "25.0"}}});
  expectParsed(*percent, fraction.info, {{"25", 0.25, true}, {"x", 0.0, false}, {"80", 0.5, true}, {"25.0 %", 0.25, true},
                                         {"25%", 0.25, true}, {"25 s", 0.0, false}});
  expectParsed(*percent, fraction.info, {{"50.0", 0.5, true}, {"x", 0.0, false}}, true);
  EXPECT_DOUBLE_EQ(percent->convertAutomationToDisplay(fraction.info, 0, 0.5), 25.0);
  EXPECT_DOUBLE_EQ(percent->convertRealToAutomation(fraction.info, 0, 0.25), 0.5);
}

TEST_F(CAudioParamConverterTest, TimeScalesAndTexts) {
  auto* seconds = create<CAudioParamConverterTime>("audio:cvt-time", "time-sec", {{"scale", "1.0"}, {"label", "s"}});
  Range period(1, 90);
  // The seconds mapping is quadratic: 1 + 89 × 0.5² = 23.25. The inverse for 30 is √(29 / 89) ≈
  // 0.5708.
  EXPECT_DOUBLE_EQ(seconds->convertAutomationToReal(period.info, 0, 0.5), 23.25);
  EXPECT_NEAR(seconds->convertRealToAutomation(period.info, 0, 30), std::sqrt(29.0 / 89.0), 1e-15);
  EXPECT_NEAR(seconds->convertRealToAutomation(period.info, 0, 30), 0.5708, 1e-4);
  expectTexts(*seconds, period.info, {{30, {"30.0", "30", "30.0", "30.0"}}, {5, {"5.00", "5.0", nullptr, nullptr}}, {150, {"150", "0.2*", nullptr, nullptr}},
                                      {9.5, {"9.50", nullptr, "9.50", "9.50"}}, {9.996, {"10.0", nullptr, nullptr, nullptr}},
                                      {99.5, {"99.5", nullptr, nullptr, nullptr}}, {99.96, {"100", nullptr, nullptr, nullptr}}});
  auto* millis = create<CAudioParamConverterTime>("audio:cvt-time", "time", {{"scale", "0.001"}});
  Range meter(0, 5);
  // The scale 0.001 shows real seconds as milliseconds, so 0.002 shows as "2.00". Parsed texts are
  // divided back, so "750" gives 0.75 and "9000" clamps to 5.
  expectTexts(*millis, meter.info, {{0.002, {"2.00", "2.0", nullptr, nullptr}}, {1.0, {"1000", "1.0*", nullptr, nullptr}}});
  expectParsed(*millis, meter.info, {{"750", 0.75, true}, {"x", 0.0, false}, {"9000", 5.0, true}});
  expectParsed(*seconds, period.info, {{"30.0 s", 30, true}, {"7.5s", 7.5, true}, {"30 ms", 1, false}, {"1.5k", 1, false}});
  expectParsed(*millis, meter.info, {{"2", 0.002, true}, {"x", 0.0, false}}, true);
  // (0 + 5 × 0.5²) × 1000 = 1250 milliseconds.
  EXPECT_DOUBLE_EQ(millis->convertAutomationToDisplay(meter.info, 0, 0.5), 1250.0);
  auto* exact = create<CAudioParamConverterTime>("audio:cvt-time", "exact", {{"scale", "1"}, {"is-exact", "true"}, {"is-precise", "true"}});
  // With is-exact, the mapping is linear: 1 + 89 × 0.5 = 45.5.
  EXPECT_DOUBLE_EQ(exact->convertAutomationToReal(period.info, 0, 0.5), 45.5);
  EXPECT_DOUBLE_EQ(exact->convertRealToAutomation(period.info, 0, 45.5), 0.5);
  expectTexts(*exact, period.info, {{30, {"30.000", nullptr, nullptr, nullptr}}});
  auto* log = create<CAudioParamConverterTime>("audio:cvt-time", "log", {{"scale", "1"}, {"is-log", "true"}});
  Range decade(1, 100);
  // With is-log, 1 to 100 maps its midpoint to the geometric mean, 10.
  EXPECT_NEAR(log->convertAutomationToReal(decade.info, 0, 0.5), 10.0, 1e-12);
  EXPECT_NEAR(log->convertRealToAutomation(decade.info, 0, 10.0), 0.5, 1e-12);
}

// A display value (what a host's port carries) reads back as the real value it shows, in every
// converter's unit; the decibels of minus infinity are silence.
TEST_F(CAudioParamConverterTest, DisplayValuesReadBackAsTheirRealValues) {
  CAudioParamInfo decibels;
  decibels.converterNames.add(CString("shared::gain"));
  auto* gain = create<CAudioParamConverterGain>("audio:cvt-gain", "gain", {{"label", "dB"}});
  ASSERT_FALSE(decibels.parseConverterNames());
  ASSERT_FALSE(decibels.parseMinMaxValues("-36", "0"));
  // The states range gives the enumeration converter its three names.
  const Range fraction(0, 0.5), period(1, 90), meter(0, 5), hertz(60, 2000), states(0, 2, {"Beep", "Noise", "Mute"});
  struct Case {
    const char* name;
    const CAudioParamConverter* converter;
    const CAudioParamInfo* info;
  };
  const Case cases[] = {
      {"gain", gain, &decibels},
      {"percent", create<CAudioParamConverterPercent>("audio:cvt-percent", "percent", {}), &fraction.info},
      {"seconds", create<CAudioParamConverterTime>("audio:cvt-time", "seconds", {{"scale", "1.0"}}), &period.info},
      {"milliseconds", create<CAudioParamConverterTime>("audio:cvt-time", "millis", {{"scale", "0.001"}}), &meter.info},
      {"frequency", create<CAudioParamConverterFreq>("audio:cvt-freq", "freq", {}), &hertz.info},
      {"real", create<CAudioParamConverterReal>("audio:cvt-real", "real", {}), &period.info},
      {"enumeration", create<CAudioParamConverterEnum>("audio:cvt-enum", "enum", {}), &states.info},
  };
  // For five positions per converter, the display value must read back as the real value that the
  // same position gives directly.
  for (const Case& c : cases) {
    for (const double v : {0.0, 0.25, 0.5, 0.9, 1.0}) {
      const double real = c.converter->convertAutomationToReal(*c.info, 0, v);
      const double display = c.converter->convertAutomationToDisplay(*c.info, 0, v);
      EXPECT_NEAR(c.converter->convertDisplayToReal(*c.info, 0, display), real, 1e-12 * std::max(1.0, std::fabs(real)))
          << c.name << " at " << v;
    }
  }
  // Minus infinity decibels reads as silence (0), and plus infinity stays infinite.
  EXPECT_EQ(gain->convertDisplayToReal(decibels, 0, -HUGE_VAL), 0.0);
  EXPECT_EQ(gain->convertDisplayToReal(decibels, 0, HUGE_VAL), HUGE_VAL);
}

TEST_F(CAudioParamConverterTest, TextShowsTheItemsOfTheTable) {
  auto* text = create<CAudioParamConverterText>("audio:cvt-text", "text", {{"is-discrete", "true"}});
  Range range(0, 8388608.0);
  CAudioParamData data;
  const int id = data.addString("Instance");
  const int raw = data.addEmptyRawData();
  // A string item shows its text in every mode. A raw item, an id with no item (77) and, on the
  // next line, a missing table all show empty text.
  expectTexts(*text, range.info, {{double(id), {"Instance", "Instance", "Instance", "Instance"}}, {double(raw), {"", "", "", ""}}, {77, {"", "", "", ""}}}, &data);
  expectTexts(*text, range.info, {{double(id), {"", "", "", ""}}});  // no table
  expectParsed(*text, range.info, {{"anything", 0, true}});
  expectParsed(*text, range.info, {{"anything", 0, true}}, true);
  EXPECT_TRUE(text->getIsDiscrete());
  // The range 0 to 8388608 maps linearly, so 0.5 gives 4194304.
  EXPECT_EQ(text->convertAutomationToReal(range.info, 0, 0.5), 4194304.0);
}

TEST_F(CAudioParamConverterTest, EnumerationNamesAndNumbers) {
  auto* named = create<CAudioParamConverterEnum>("audio:cvt-enum", "enum", {});
  Range signal(0, 2, {"Beep", "Noise", "Mute"});
  // Values without a named state, such as 3 and −1, show "Reserve", or "Rsv" in mode 1, while mode
  // 1 shortens named states to three characters. Parsing ignores case and surrounding whitespace,
  // and numbers are clamped, so 7 becomes 2.
  expectTexts(*named, signal.info, {{1, {"Noise", "Noi", "Noise", "Noise"}}, {3, {"Reserve", "Rsv", "Reserve", "Reserve"}}, {-1, {"Reserve", "Rsv", nullptr, nullptr}}});
  expectParsed(*named, signal.info, {{" MUTE ", 2, true}, {"2", 2, true}, {" 1 ", 1, true}, {"word", 0, false}, {"7", 2, true}, {"noise\t", 1, true}});
  // Names from the state-names attribute serve when the info has none; "0x1" parses as 1.
  auto* enable = create<CAudioParamConverterEnum>("audio:cvt-enum", "enum-enable", {{"state-names", "Off;On"}});
  Range onOff(0, 1);
  expectTexts(*enable, onOff.info, {{1, {"On", "On", "On", "On"}}, {0, {"Off", "Off", "Off", "Off"}}});
  expectParsed(*enable, onOff.info, {{"on", 1, true}, {"0x1", 1, true}, {"OFF", 0, true}});
  Range fromOne(1, 2, {"A", "B"});
  expectTexts(*named, fromOne.info, {{1, {"A", nullptr, nullptr, nullptr}}, {2, {"B", nullptr, nullptr, nullptr}}});
  // On a 1 to 2 range, normal parsing gives "b" the real value 2. Init parsing gives it 1, returns
  // 0 on failure and keeps "−3" unclamped.
  expectParsed(*named, fromOne.info, {{"b", 2, true}, {"x", 1, false}});
  expectParsed(*named, fromOne.info, {{"b", 1, true}, {"x", 0, false}, {"-3", -3, true}}, true);
  Range none(0, 10);
  expectTexts(*named, none.info, {{2, {"2", "2", "2", "2"}}});
  expectParsed(*named, none.info, {{"7", 7, true}});
  // 0.26 on 0 to 10 is 2.6, which rounds to 3; 3 maps back to 0.3.
  EXPECT_EQ(named->convertAutomationToReal(none.info, 0, 0.26), 3.0);  // nearest integer
  EXPECT_DOUBLE_EQ(named->convertRealToAutomation(none.info, 0, 3.0), 0.3);
}

TEST_F(CAudioParamConverterTest, EnumerationStateListsAndShortNames) {
  // Empty entries between semicolons are dropped, leaving three names. "Name|Short" sets the short
  // name, and a third part is ignored. Without a short part, the first seven characters serve
  // ("Variati"), and a long short name is cut to seven ("Abbrevi").
  auto* variations = create<CAudioParamConverterEnum>("audio:cvt-enum", "v", {{"state-names", ";Variation|Var;;Variation;Long|Abbreviation|x;"}});
  std::vector<std::string> names, shorts;
  for (int k = 0; k < variations->getStateNames().getItemCount(); ++k) {
    names.push_back(narrow(variations->getStateNames()[k]));
    shorts.push_back(narrow(variations->getShortStateNames()[k]));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Variation", "Variation", "Long"}));
  EXPECT_EQ(shorts, (std::vector<std::string>{"Var", "Variati", "Abbrevi"}));
  Range range(0, 5);
  expectTexts(*variations, range.info, {{0, {"Variation", "Var", "Var", nullptr}}, {2, {"Long", "Abb", "Abbrevi", nullptr}}});
  auto* single = create<CAudioParamConverterEnum>("audio:cvt-enum", "single", {{"state-names", "Variation"}});
  expectParsed(*single, range.info, {{"variati", 0, true}, {"Variations", 0, true}, {"Variat", 0, false}});
  // Assigning the attribute again rebuilds the lists.
  ASSERT_FALSE(single->setAttribute("state-names", "A;B", true));
  EXPECT_EQ(single->getStateNames().getItemCount(), 2);
}

// Each bad attribute set must fail with its exact message. As the cases show, a missing scale
// reads as 0 and is refused, a power must be above 0, a threshold of 1.5 is refused, and decimals
// of 11 or −1 are out of range.
TEST_F(CAudioParamConverterTest, SetUpErrorsCarryTheirTexts) {
  struct Case {
    const char* tag;
    std::vector<std::pair<const char*, const char*>> attrs;
    const char* message;
  } cases[] = {
      {"audio:cvt-time", {}, "Invalid scale 0.0000 specified."},
      {"audio:cvt-time", {{"scale", "-0.5"}}, "Invalid scale -0.5000 specified."},
      {"audio:cvt-freq", {{"scale-power", "0"}}, "Invalid 'scale-power' attribute value 0 specified."},
      {"audio:cvt-gain", {{"scale-power", "-2"}}, "Invalid 'scale-power' attribute value -2 specified."},
      {"audio:cvt-freq", {{"scale-threshold", "1.5"}}, "Invalid 'scale-threshold' attribute value 1.5 specified."},
      {"audio:cvt-gain", {{"decimals", "11"}}, "Invalid 'decimals' attribute value 11 specified."},
      {"audio:cvt-real", {{"decimals", "-1"}}, "Invalid decimals -1 specified."},
  };
  int n = 0;
  for (const Case& c : cases) {
    CErrorCode err;
    // Each case uses a new name, so no converter is made twice under one name.
    create(c.tag, ("bad" + std::to_string(n++)).c_str(), c.attrs, &err);
    EXPECT_EQ(messageOf(std::move(err)), c.message) << c.tag;
  }
  // Texts that do not parse take the defaults.
  auto* lenient = create<CAudioParamConverterFreq>("audio:cvt-freq", "lenient", {{"scale-power", "abc"}, {"scale-threshold", "x"}});
  EXPECT_EQ(lenient->getScalePower(), 1.0);
  EXPECT_EQ(lenient->getScaleThreshold(), -1.0);
  // A threshold of 0 is accepted and kept as 0, unlike a text that fails to parse, which gives −1.
  auto* zero = create<CAudioParamConverterGain>("audio:cvt-gain", "zero", {{"scale-threshold", "0"}});
  EXPECT_EQ(zero->getScaleThreshold(), 0.0);
}

// Error lines carry the source file of the class that refused the set-up and the converter's name.
// A missing time scale names the time converter's own file.
TEST_F(CAudioParamConverterTest, ErrorsNameTheConvertersFile) {
  CErrorCode err;
  create("audio:cvt-freq", "broken", {{"scale-power", "0"}}, &err);
  ASSERT_TRUE(err);
  const std::string all = CRecorder::text(err->getLines());
  EXPECT_NE(all.find("Sources/Audio/CAudioParamConverter( "), std::string::npos) << all;
  EXPECT_NE(all.find("// broken"), std::string::npos) << all;
  CErrorCode timeErr;
  create("audio:cvt-time", "noscale", {}, &timeErr);
  ASSERT_TRUE(timeErr);
  EXPECT_NE(CRecorder::text(timeErr->getLines()).find("Sources/Audio/Converters/CAudioParamConverterTime( "), std::string::npos);
}

}  // namespace
}  // namespace qen::test
