// The ruler calculator through its inputs: main lines, the three step passes with their gaps
// and label spacing, logarithmic, inverted, waveform and powered scales, integer labels, label
// formats, the line-count mode and labels taken from a titles list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../Core/StreamTestSupport.h"
#include "Core/CConsoleCapture.h"
#include "UI/CValueList.h"
#include "UI/Controls/CRulerCalc.h"
#include "ViewTestSupport.h"

namespace qen::test {
namespace {

/// The positions of the hairlines of level, in order of making.
std::vector<double> lines(const CRulerCalc& calc, int level) {
  std::vector<double> result;
  auto it = calc.hairlines.find(level);
  // A level with no entry gives an empty vector, so the tests can check a missing level with
  // empty().
  if (it == calc.hairlines.end()) return result;
  // Positions come from real arithmetic: compare them at a millionth of a pixel.
  for (int i = 0; i < it.value().getItemCount(); ++i) result.push_back(std::round(it.value()[i].position * 1e6) / 1e6);
  return result;
}

/// The labels as "title@position".
std::vector<std::string> labels(const CRulerCalc& calc) {
  std::vector<std::string> result;
  for (int i = 0; i < calc.labels.getItemCount(); ++i) {
    // Positions are rounded to hundredths. A whole-number result prints with no decimals and any
    // other with two, so the expected texts read like "5@50".
    const double p = std::round(calc.labels[i].first * 100) / 100;
    result.push_back(narrow(calc.labels[i].second) + "@" + narrow(CString::ftos(p, p == static_cast<int>(p) ? 0 : 2)));
  }
  return result;
}

/// A vertical calculator from 0 (maximum) to end (minimum) over min..max with one step set.
CRulerCalc calculator(double min, double max, double end, CRulerCalc::CRulerSteppingItem step, const char* format = "%.0f",
                      double labelSize = 13) {
  CRulerCalc calc;
  calc.minValue = min;
  calc.maxValue = max;
  // Coordinate 0 carries the maximum and end carries the minimum, so on a vertical ruler values
  // grow upwards.
  calc.startCoord = 0;
  calc.endCoord = end;
  calc.labelSize = labelSize;
  // With the default label size of 13 this is 20.8 pixels, the spacing the step-set choice is
  // measured against.
  calc.minLabelSpacing = 1.6 * labelSize;
  calc.stepping.add(step);
  // The format goes through setLabelFormat, the call the logging test relies on to report an
  // invalid format once.
  calc.setLabelFormat(CString(format));
  return calc;
}

using Lines = std::vector<double>;
using Labels = std::vector<std::string>;

TEST(RulerCalc, ZeroRangeShowsNothing) {
  // Minimum and maximum are both 0, so there is no range to step through and no line or label is
  // made.
  CRulerCalc calc = calculator(0, 0, 100, {1, 1, 5});
  calc.updatePositions(true);
  EXPECT_EQ(calc.hairlines.count, 0);
  EXPECT_EQ(calc.labels.getItemCount(), 0);
}

TEST(RulerCalc, EqualCoordinatesGiveOneLabelTitledWithTheMaximum) {
  CRulerCalc calc = calculator(0, 7, 0, {1, 1, 5});
  // Both coordinates at 40 leave no length to draw on. One label, titled with the maximum 7, sits
  // there.
  calc.startCoord = calc.endCoord = 40;
  calc.updatePositions(true);
  EXPECT_EQ(calc.hairlines.count, 0);
  EXPECT_EQ(labels(calc), Labels({"7@40"}));
}

TEST(RulerCalc, StepsLongerThanTheRangeLeaveOnlyTheMainLines) {
  CRulerCalc calc = calculator(0, 1, 100, {1, 1, 6});
  calc.updatePositions(true);
  // The major step 6 exceeds the range 1, so only level 3 holds lines: the maximum at 0, the
  // minimum at 100, and the line of value 0, which here is the minimum again.
  EXPECT_EQ(lines(calc, 3), Lines({0, 100, 100}));
  for (int level : {0, 1, 2}) EXPECT_TRUE(lines(calc, level).empty()) << level;
  EXPECT_EQ(labels(calc), Labels({"1@0", "0@100", "0@100"}));
}

TEST(RulerCalc, PassesSpaceLinesAndLabels) {
  // 10 pixels a unit: major lines every 5, medium and minor every 1 unless they come within a
  // pixel of a major line; labels keep a label size (13) from every other label.
  CRulerCalc calc = calculator(0, 10, 100, {1, 1, 5});
  calc.updatePositions(true);
  EXPECT_EQ(lines(calc, 3), Lines({0, 100, 100}));
  // The major step 5 also meets 0 and 10, but those are main lines, so only value 5 at 50 stays.
  EXPECT_EQ(lines(calc, 2), Lines({50}));
  EXPECT_EQ(lines(calc, 1), Lines({10, 20, 30, 40, 60, 70, 80, 90}));
  EXPECT_EQ(lines(calc, 0), Lines({10, 20, 30, 40, 60, 70, 80, 90}));
  auto minors = calc.hairlines.find(0);
  ASSERT_NE(minors, calc.hairlines.end());
  // Only the minor pass marks its items as minor; the medium pass at level 1 does not.
  EXPECT_TRUE(minors.value()[0].isMinor);
  EXPECT_FALSE(calc.hairlines.find(1).value()[0].isMinor);
  // Medium labels at 10, 30, 40, 60, 80 and 90 lie 10 pixels from a kept label (0, 20, 50, 50, 70,
  // 100), under the 13 needed. Labels at 20 and 70 keep 20 pixels of room, so values 8 and 3 get
  // labels.
  EXPECT_EQ(labels(calc), Labels({"10@0", "0@100", "0@100", "5@50", "8@20", "3@70"}));
  // Each label keeps its value in labelValues, so both lists hold six items.
  EXPECT_EQ(calc.labelValues.getItemCount(), 6);
}

TEST(RulerCalc, LinesKeepMoreThanTwoPixelsFromEachOtherAndThreeFromTheMainLines) {
  struct Case {
    double end;
    Lines expected;
  };
  // Range 0..16, one unit a step: at 2 pixels a unit every other value is 2 pixels from the
  // line before, and 15 and 1 lie 2 pixels from the ends; at 3 pixels a unit only 15 and 1,
  // 3 pixels from the ends, go.
  const Case cases[] = {
      {32, {4, 8, 12, 16, 20, 24, 28}},
      {48, {6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42}},
  };
  for (const Case& c : cases) {
    CRulerCalc calc = calculator(0, 16, c.end, {1, 1, 16});
    calc.updatePositions(true);
    // The major step 16 equals the range, so its lines fall only on the main lines and level 2
    // stays empty.
    EXPECT_TRUE(lines(calc, 2).empty()) << c.end;
    EXPECT_EQ(lines(calc, 1), c.expected) << c.end;
    EXPECT_EQ(lines(calc, 0), c.expected) << c.end;
  }
}

TEST(RulerCalc, ChoosesTheFirstStepSetWhoseMediumStepLeavesRoomForALabel) {
  CRulerCalc calc = calculator(0, 10, 100, {0.5, 0.5, 1});
  calc.stepping.add(CRulerCalc::CRulerSteppingItem{1, 1, 5});
  calc.stepping.add(CRulerCalc::CRulerSteppingItem{1, 5, 10});
  calc.updatePositions(true);
  // Only the third set's medium step (50 pixels) exceeds the spacing of 20.8 pixels.
  EXPECT_TRUE(lines(calc, 2).empty());
  EXPECT_EQ(lines(calc, 1), Lines({50}));
}

TEST(RulerCalc, ScalesMapValuesToCoordinates) {
  struct Case {
    const char* name;
    double min, max, start, end, power;
    bool isLog, isWaveform;
    double value, expected;
  };
  // Linear value 2 of 0..10 is fraction 0.2 and lands at 0 + 100 × (1 − 0.2) = 80, or at 99 − 99 ×
  // 0.8 = 19.8 with the coordinates reversed. The inverted range gives fraction 0.8 and 20. With
  // power 2, fraction 0.5 becomes 0.25 and lands at 75. On the log scale 100 lies halfway between
  // 10 and 1000 in decades, at 50. The waveform's span is half of 200, so 5 lands at 50.
  const Case cases[] = {
      {"linear vertical", 0, 10, 0, 100, 1, false, false, 2, 80},
      {"linear horizontal", 0, 10, 99, 0, 1, false, false, 2, 19.8},
      {"inverted range", 10, 0, 0, 100, 1, false, false, 2, 20},
      {"power 2", 0, 10, 0, 100, 2, false, false, 5, 75},
      {"logarithmic", 10, 1000, 0, 100, 1, true, false, 100, 50},
      {"logarithmic non-positive bound", 0, 1000, 0, 100, 1, true, false, 100, 100},
      {"waveform", 0, 10, 0, 200, 1, false, true, 5, 50},
  };
  for (const Case& c : cases) {
    CRulerCalc calc;
    calc.minValue = c.min;
    calc.maxValue = c.max;
    calc.startCoord = c.start;
    calc.endCoord = c.end;
    calc.scalePower = c.power;
    calc.isLog = c.isLog;
    calc.isWaveform = c.isWaveform;
    EXPECT_NEAR(calc.convertValueToCoord(c.value, false, true), c.expected, 1e-9) << c.name;
  }
}

TEST(RulerCalc, InvertedRangeStepsFromTheMaximumDown) {
  CRulerCalc calc = calculator(10, 0, 100, {1, 1, 5});
  calc.updatePositions(true);
  // The main lines are the maximum 0 at coordinate 0, the minimum 10 at 100, and value 0 at 0 once
  // more.
  EXPECT_EQ(lines(calc, 3), Lines({0, 100, 0}));
  EXPECT_EQ(lines(calc, 2), Lines({50}));
  EXPECT_EQ(lines(calc, 1), Lines({10, 20, 30, 40, 60, 70, 80, 90}));
  // With the values reversed, the medium labels at 20 and 70 read 2 and 7 instead of 8 and 3.
  EXPECT_EQ(labels(calc), Labels({"0@0", "10@100", "0@0", "5@50", "2@20", "7@70"}));
}

TEST(RulerCalc, WaveformMirrorsLinesAndLabelsIntoTheOtherHalf) {
  CRulerCalc calc = calculator(0, 10, 200, {1, 1, 5});
  calc.isWaveform = true;
  calc.updatePositions(true);
  // The span is half of the 200 pixels. Each half carries the full range, from 10 at an end to 0
  // in the middle.
  EXPECT_EQ(calc.getSpan(), 100);
  EXPECT_EQ(lines(calc, 3), Lines({0, 200, 100, 100, 100}));
  EXPECT_EQ(lines(calc, 2), Lines({50, 150}));
  // The second half repeats the first half's labels reflected about 100: 50, 20 and 70 become 150,
  // 180 and 130.
  EXPECT_EQ(labels(calc), Labels({"10@0", "10@200", "0@100", "0@100", "5@50", "8@20", "3@70", "5@150", "8@180", "3@130"}));
}

TEST(RulerCalc, LogarithmicScaleDrawsEveryLineAtLevelOne) {
  CRulerCalc calc = calculator(20, 20000, 300, {1, 1, 1});
  calc.isLog = true;
  calc.updatePositions(true);
  // On a log scale every line goes to level 1, the main lines included, so the other levels stay
  // empty.
  for (int level : {0, 2, 3}) EXPECT_TRUE(lines(calc, level).empty()) << level;
  const Lines levelOne = lines(calc, 1);
  for (double value : {1000.0, 100.0}) {
    const double c = std::round(calc.convertValueToCoord(value, false, true) * 1e6) / 1e6;
    EXPECT_NE(std::find(levelOne.begin(), levelOne.end(), c), levelOne.end()) << value;
  }
  // The maximum's line at coordinate 0 comes first, as the main line would on a linear scale.
  EXPECT_EQ(levelOne.front(), 0);
  const Labels shown = labels(calc);
  EXPECT_EQ(shown[0], "20k@0");
  EXPECT_EQ(shown[1], "20@300");
}

TEST(RulerCalc, LogarithmicTitlesOfThousandsGetAK) {
  CRulerCalc calc = calculator(20, 20000, 300, {1, 1, 1});
  calc.isLog = true;
  // Values from 1000 up are shown divided by 1000 with a k; 999 keeps its digits.
  EXPECT_EQ(narrow(calc.convertValueToTitle(10000)), "10k");
  EXPECT_EQ(narrow(calc.convertValueToTitle(1000)), "1k");
  EXPECT_EQ(narrow(calc.convertValueToTitle(999)), "999");
}

TEST(RulerCalc, NegativeZeroReadsZero) {
  CRulerCalc calc = calculator(-1, 1, 100, {1, 1, 5});
  // With "%.0f", -0.2 would round to a negative zero; the title drops that sign, while -0.7 still
  // reads -1.
  EXPECT_EQ(narrow(calc.convertValueToTitle(-0.2)), "0");
  EXPECT_EQ(narrow(calc.convertValueToTitle(-0.7)), "-1");
}

TEST(RulerCalc, IntegerLabelsKeepOneLabelPerTitle) {
  CRulerCalc calc = calculator(0, 3, 100, {1, 1, 5});
  const std::vector<std::pair<double, const char*>> made = {{3, "3"}, {0.7, "1"}, {1.4, "1"}, {2.6, "3"}};
  for (size_t i = 0; i < made.size(); ++i) {
    // Label i and value i are added together, so each title stays paired with the value it came
    // from.
    calc.labels.add(CPair<double, CString>{10.0 * i, CString(made[i].second)});
    calc.labelValues.add(made[i].first);
  }
  calc.processIntegerLabels(1);
  // Titles 3 and 1 each appear twice. The later 3 (value 2.6) and the 1 from value 1.4 go, which
  // leaves the labels whose values lie nearest their titles.
  EXPECT_EQ(labels(calc), Labels({"3@0", "1@10"}));
}

TEST(RulerCalc, IntegerLabelsPickTheValueNearestToTheTitle) {
  CRulerCalc calc = calculator(0, 3, 100, {1, 1, 5});
  const std::vector<std::pair<double, const char*>> made = {{3, "3"}, {1.4, "1"}, {0.9, "1"}};
  for (size_t i = 0; i < made.size(); ++i) {
    calc.labels.add(CPair<double, CString>{10.0 * i, CString(made[i].second)});
    calc.labelValues.add(made[i].first);
  }
  calc.processIntegerLabels(1);
  // Of the two labels titled 1, value 0.9 lies 0.1 from 1 and value 1.4 lies 0.4, so the later
  // label at 20 stays.
  EXPECT_EQ(labels(calc), Labels({"3@0", "1@20"}));
}

TEST(RulerCalc, FormatsOtherThanOneRealConversionGiveEmptyTitles) {
  struct Case {
    const char* format;
    const char* expected;
  };
  // Integer, string, count, starred, length-modified, doubled or absent conversions and a
  // 400-digit precision all give an empty title. A single real conversion with literal text or
  // "%%" around it is kept.
  const Case cases[] = {
      {"%d", ""},       {"%s", ""},       {"%f %f", ""},     {"%.400f", ""},  {"%n", ""},
      {"%*f", ""},      {"%lf", ""},      {"%Lf", ""},       {"", ""},        {"no number", ""},
      {"%.1f", "0.5"},  {"%5.2f%%", " 0.50%"}, {"%+.0e", "+5e-01"}, {"x=%g dB", "x=0.5 dB"},
  };
  for (const Case& c : cases) {
    CRulerCalc calc = calculator(0, 1, 100, {1, 1, 5}, c.format);
    EXPECT_EQ(narrow(calc.convertValueToTitle(0.5)), c.expected) << c.format;
  }
}

TEST(RulerCalc, LongResultsAreCutToTheTitleBuffer) {
  CRulerCalc calc = calculator(0, 1, 100, {1, 1, 5}, "%99.0f");
  // A width of 99 overflows the buffer, and so do the 301 integer digits %f writes for 1e300. Both
  // titles are cut to one character less than the buffer size.
  EXPECT_EQ(calc.convertValueToTitle(1).getLength(), CRulerCalc::TitleBufferSize - 1);
  calc.setLabelFormat(CString("%f"));
  EXPECT_EQ(calc.convertValueToTitle(1e300).getLength(), CRulerCalc::TitleBufferSize - 1);
}

TEST(RulerCalc, InvalidFormatIsLoggedOnceWhenSet) {
  CConsoleCapture capture;
  CRulerCalc calc = calculator(0, 1, 100, {1, 1, 5}, "%s");
  (void)calc.convertValueToTitle(0.5);
  (void)calc.convertValueToTitle(0.7);
  // calculator() sets the format, which logs one line; the two conversions that follow add none.
  EXPECT_EQ(capture.getLineCount(), 1);
}

TEST(RulerCalc, LineCountOverTheWholeAxisNeedsNoRefinement) {
  CRulerCalc calc = calculator(0, 1, 100, {1, 1, 5});
  // With a line count the step sets are not used: 5 lines over the whole visible 100 pixels fall
  // 25 apart.
  calc.lineCount = 5;
  calc.visibleStart = 0;
  calc.visibleEnd = 100;
  calc.updatePositions(true);
  EXPECT_EQ(labels(calc), Labels({"?@100", "?@75", "?@50", "?@25", "?@0"}));
  EXPECT_EQ(lines(calc, 1), Lines({100, 75, 50, 25, 0}));
  // The first pass already gives the 5 lines asked for, so no midpoint pass runs and level 0 stays
  // empty.
  EXPECT_TRUE(lines(calc, 0).empty());
}

TEST(RulerCalc, LineCountRefinesAHalfVisibleAxisUntilAnotherPassWouldExceedTheCount) {
  CRulerCalc calc = calculator(0, 1, 100, {1, 1, 5});
  calc.lineCount = 5;
  calc.visibleStart = 0;
  calc.visibleEnd = 50;
  calc.updatePositions(true);
  EXPECT_EQ(lines(calc, 1), Lines({50, 25, 0}));
  EXPECT_EQ(lines(calc, 0), Lines({37.5, 12.5}));
  EXPECT_EQ(calc.labels.getItemCount(), 5);
  // Over 40 pixels the midpoints give 4 labels, and the next pass would give 7.
  calc.visibleEnd = 40;
  calc.updatePositions(true);
  EXPECT_EQ(lines(calc, 1), Lines({25, 0}));
  EXPECT_EQ(lines(calc, 0), Lines({37.5, 12.5}));
  EXPECT_EQ(calc.labels.getItemCount(), 4);
}

TEST(RulerCalc, LineCountEndsWhenNothingIsVisible) {
  // One visible range lies past the 100-pixel axis and the other runs backwards; either way
  // nothing is laid out.
  const std::pair<double, double> ranges[] = {{200, 300}, {60, 40}};
  for (const auto& range : ranges) {
    CRulerCalc calc = calculator(0, 1, 100, {1, 1, 5});
    calc.lineCount = 5;
    calc.visibleStart = range.first;
    calc.visibleEnd = range.second;
    calc.updatePositions(true);
    EXPECT_EQ(calc.labels.getItemCount(), 0) << range.first;
    EXPECT_EQ(calc.hairlines.count, 0) << range.first;
  }
}

class RulerCalcTitlesFixture : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    // The owner's "titles" attribute points at the sibling value list, through which the
    // calculator is bound below.
    build({node("core:object", "owner", {{"titles", "^list"}}), node("ui:value-list-manual", "list")});
    list = dynamic_cast<CValueList*>(root->findObject("list"));
    ASSERT_NE(list, nullptr);
    CStructArray<CString, 32> items;
    for (const char* text : {"low", "mid", "high"}) items.add(CString(text));
    // setValues returns an error code, so false means the three titles were stored.
    ASSERT_FALSE(list->setValues(items));
    calc.titles.bindByAttr(root->findObject("owner"), CString("titles"), CString(), nullptr);
  }
  void TearDown() override {
    // The binding is reset before the base tear-down, while the objects it was bound through still
    // exist.
    calc.titles.reset();
    ViewFixture::TearDown();
  }
  CValueList* list = nullptr;
  CRulerCalc calc;
};

TEST_F(RulerCalcTitlesFixture, LinearLabelsSpreadTheTitlesEvenly) {
  calc.maxValue = 1;
  calc.endCoord = 100;
  calc.isLabelsLinear = true;
  calc.updatePositions(true);
  // The three titles are spread over the 100 pixels at equal distances, and no hairlines are made.
  EXPECT_EQ(labels(calc), Labels({"low@0", "mid@50", "high@100"}));
  EXPECT_EQ(calc.hairlines.count, 0);
}

TEST_F(RulerCalcTitlesFixture, TitlesListReplacesNumbers) {
  calc.minValue = 0;
  calc.maxValue = 10;
  EXPECT_EQ(narrow(calc.convertValueToTitle(4)), "mid");
  // Values outside 0..10 take the first or the last title.
  EXPECT_EQ(narrow(calc.convertValueToTitle(-5)), "low");
  EXPECT_EQ(narrow(calc.convertValueToTitle(50)), "high");
}

}  // namespace
}  // namespace qen::test
