// The spectrum curve builder: the channel sum, the validity of a build, the transform-length
// and slope offsets, fractional-octave smoothing, the points against the formulas worked out
// here, reading levels back, and the interpolation and oscillator it uses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "UI/Controls/CSineGen.h"
#include "UI/Controls/CSpectrumBuilder.h"
#include "UI/Controls/SpectrumInterpolation.h"

namespace qen::test {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// The 1e-20 keeps the logarithm finite for a zero magnitude: 20 * log10(1e-20) = -400, the same
// floor the builder reports for silence and for points it has no level for.
double dB(double magnitude) { return 20.0 * std::log10(std::fabs(magnitude) + 1e-20); }

/// Adds a channel record with the transform length its bin count implies.
CAudioVizDataSpectrum& addChannel(CSpectrumBuilder& builder, const std::vector<double>& values, double rate = 48000.0,
                                  int mode = 0, bool active = true) {
  // Each record gets a matching entry in channelActive, so index i of channelSpectra and
  // channelActive describe the same channel. The duration of 2.5 is what the sum test expects to
  // see copied into the sum.
  CAudioVizDataSpectrum& record = builder.channelSpectra.add();
  EXPECT_TRUE(record.setValueCount(int(values.size())));
  for (std::size_t i = 0; i < values.size(); ++i) record.values[int(i)] = values[i];
  record.sampleRate = rate;
  // The length is derived from the bin count: 1025 values give 2048, the length whose offset is
  // zero at 1000 Hz; 3 values give 4.
  record.fftSize = 2 * (int(values.size()) - 1);
  record.spectrumMode = mode;
  record.duration = 2.5;
  builder.channelActive.add(active);
  return record;
}

// The level range of -120 to 20 dB is spread over rows 290 down to 10, which is 280 pixels for 140
// dB, or 2 pixels per dB. With originX at 5, point i lies at x = 5 + i.
void setDisplay(CSpectrumBuilder& builder, double minFreq, double maxFreq, int pointCount) {
  builder.minFreq = minFreq;
  builder.maxFreq = maxFreq;
  builder.pointCount = pointCount;
  builder.minLevel = -120.0;
  builder.maxLevel = 20.0;
  builder.topY = 10.0;
  builder.bottomY = 290.0;
  builder.originX = 5.0;
}

// Reads the sum record as a vector. sumSpectrum must already exist, so updateSpectrumSum or
// buildSpectrum has to run first.
std::vector<double> sumValues(const CSpectrumBuilder& builder) {
  const CAudioVizDataSpectrum& sum = *builder.sumSpectrum.get();
  return std::vector<double>(sum.values.getData(), sum.values.getData() + sum.getValueCount());
}

/// A spectrum of n bins with some shape: a slow wave and a peak every fifth bin.
std::vector<double> shapedSpectrum(int n) {
  std::vector<double> values(std::size_t(n), 0.0);
  // No value is zero. The values stay between 0.5 and 4.5, so dB never hits its floor. At k = 5,
  // for example, the value is 1 + 0.5 * sin(1.5) + 3 ≈ 4.4987, the value the levels-flag cases
  // read back at index 5.
  for (int k = 0; k < n; ++k) values[std::size_t(k)] = 1.0 + 0.5 * std::sin(0.3 * k) + (k % 5 == 0 ? 3.0 : 0.0);
  return values;
}

// The only channel is inactive, so there is nothing to sum. getLevelAt then answers -400 for every
// index, whether or not the index lies inside the display.
TEST(CSpectrumBuilder, WithoutAnActiveChannelTheCurveIsEmptyAndEveryLevelIsMinus400) {
  CSpectrumBuilder builder;
  addChannel(builder, {1, 2, 3}, 48000, 0, false);
  setDisplay(builder, 100, 10000, 50);
  builder.buildSpectrum(true, true);
  EXPECT_EQ(builder.sumBinCount, 0);
  EXPECT_EQ(builder.sumSampleRate, 0.0);
  EXPECT_EQ(builder.getPointCount(), 0);
  for (int index : {-1, 0, 1, 49}) {
    CLevelDB level;
    builder.getLevelAt(index, level);
    EXPECT_EQ(level.db, -400.0) << index;
  }
}

// The first active channel is {1, 2, 6} and the other is {3, 4, 3}. Modes 0 and 2 average them to
// {2, 3, 4.5}. Modes 1 and 3 take the maximum, {3, 4, 6}. An other channel with a different rate
// or bin count is not summed, so the sum is the first channel alone. The sum copies the first
// active channel's mode, length (4, from 3 bins) and duration.
TEST(CSpectrumBuilder, TheSumTakesTheFirstActiveChannelsKindAndItsMatchingChannels) {
  struct Case {
    const char* what;
    int firstMode;
    int otherMode;
    double otherRate;
    int otherBins;
    std::vector<double> sum;
  };
  const Case cases[] = {
      {"average type: the mean", 0, 1, 48000, 3, {2.0, 3.0, 4.5}},
      {"mode 2 is average type", 2, 3, 48000, 3, {2.0, 3.0, 4.5}},
      {"mode 1: the maximum", 1, 0, 48000, 3, {3.0, 4.0, 6.0}},
      {"mode 3: the maximum", 3, 0, 48000, 3, {3.0, 4.0, 6.0}},
      {"another rate is left out", 0, 0, 44100, 3, {1.0, 2.0, 6.0}},
      {"another bin count is left out", 1, 1, 48000, 4, {1.0, 2.0, 6.0}},
  };
  for (const Case& c : cases) {
    CSpectrumBuilder builder;
    addChannel(builder, {9, 9, 9}, 96000, 1, false);  // inactive: neither first nor summed
    addChannel(builder, {1, 2, 6}, 48000, c.firstMode);
    // The other channel is 3 everywhere except 4 at bin 1, giving {3, 4, 3}, or {3, 4, 3, 3} when
    // it has four bins.
    std::vector<double> other(std::size_t(c.otherBins), 3.0);
    other[1] = 4.0;
    addChannel(builder, other, c.otherRate, c.otherMode);
    builder.updateSpectrumSum();
    EXPECT_EQ(builder.sumSampleRate, 48000.0) << c.what;
    EXPECT_EQ(builder.sumBinCount, 3) << c.what;
    EXPECT_EQ(sumValues(builder), c.sum) << c.what;
    EXPECT_EQ(builder.sumSpectrum->spectrumMode, c.firstMode) << c.what;
    EXPECT_EQ(builder.sumSpectrum->fftSize, 4) << c.what;
    EXPECT_EQ(builder.sumSpectrum->duration, 2.5) << c.what;
  }
}

// Worked: (3+0+6)/3 = 3, (0+3+3)/3 = 2 and (6+6+0)/3 = 4.
TEST(CSpectrumBuilder, ASumOfThreeAverageChannelsIsTheirMean) {
  CSpectrumBuilder builder;
  addChannel(builder, {3, 0, 6});
  addChannel(builder, {0, 3, 6});
  addChannel(builder, {6, 3, 0});
  builder.updateSpectrumSum();
  EXPECT_EQ(sumValues(builder), (std::vector<double>{3, 2, 4}));
}

// NaN never compares equal to itself, so the second channel's rate does not match the first. The
// sum therefore holds only the first channel's values. The curve stays empty because a NaN rate
// cannot place any point.
TEST(CSpectrumBuilder, AChannelWhoseRateIsNoNumberGivesOnlyItsOwnDataAndAnEmptyCurve) {
  CSpectrumBuilder builder;
  addChannel(builder, {1, 2, 3}, NaN);
  addChannel(builder, {5, 5, 5}, NaN);
  setDisplay(builder, 100, 1000, 10);
  builder.buildSpectrum(false, true);
  EXPECT_EQ(sumValues(builder), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(builder.getPointCount(), 0);
}

// Every case is built without smoothing and with smoothing 4. Equal minimum and maximum levels
// only block the mapping to pixels: with mapToPixels false the same range still gives a curve.
// Whatever the curve holds, no point may be non-finite.
TEST(CSpectrumBuilder, UnusableInputGivesAnEmptyCurve) {
  struct Case {
    const char* what;
    double rate;
    int fftSize;
    int bins;
    double minFreq, maxFreq;
    int pointCount;
    double minLevel, maxLevel;
    bool mapToPixels;
    bool empty;
  };
  const Case cases[] = {
      {"usable", 48000, 2048, 1025, 100, 10000, 50, -120, 20, true, false},
      {"lowest frequency above half the rate", 48000, 2048, 1025, 24001, 30000, 50, -120, 20, true, true},
      {"lowest frequency 0", 48000, 2048, 1025, 0, 10000, 50, -120, 20, true, true},
      {"lowest frequency negative", 48000, 2048, 1025, -5, 10000, 50, -120, 20, true, true},
      {"lowest frequency not below the highest", 48000, 2048, 1025, 1000, 1000, 50, -120, 20, true, true},
      {"lowest frequency no number", 48000, 2048, 1025, NaN, 10000, 50, -120, 20, true, true},
      {"highest frequency infinite", 48000, 2048, 1025, 100, Inf, 50, -120, 20, true, true},
      {"one point", 48000, 2048, 1025, 100, 10000, 1, -120, 20, true, true},
      {"one bin", 48000, 2048, 1, 100, 10000, 50, -120, 20, true, true},
      {"rate infinite", Inf, 2048, 1025, 100, 10000, 50, -120, 20, true, true},
      {"transform length 0", 48000, 0, 1025, 100, 10000, 50, -120, 20, true, true},
      {"transform length negative", 48000, -2048, 1025, 100, 10000, 50, -120, 20, true, true},
      {"no dB range on pixels", 48000, 2048, 1025, 100, 10000, 50, -20, -20, true, true},
      {"no dB range, levels wanted", 48000, 2048, 1025, 100, 10000, 50, -20, -20, false, false},
  };
  for (const Case& c : cases) {
    for (int smoothing : {0, 4}) {
      CSpectrumBuilder builder;
      // The given length replaces the one derived from the bin count, so a length that does not
      // fit the bins can be tried.
      addChannel(builder, std::vector<double>(std::size_t(c.bins), 0.5), c.rate).fftSize = c.fftSize;
      setDisplay(builder, c.minFreq, c.maxFreq, c.pointCount);
      builder.minLevel = c.minLevel;
      builder.maxLevel = c.maxLevel;
      builder.smoothing = smoothing;
      builder.buildSpectrum(true, c.mapToPixels);
      EXPECT_EQ(builder.getPointCount() == 0, c.empty) << c.what << ", smoothing " << smoothing;
      for (int i = 0; i < builder.getPointCount(); ++i)
        ASSERT_TRUE(std::isfinite(builder.points[i].y)) << c.what << " point " << i;
    }
  }
}

// Points run geometrically from 1000 to 48000 Hz with ratio 48^(1/99). The first point lies at
// 1000 * 2048/48000 ≈ 42.7 bins. The loop counts the points whose bin position stays below 1025,
// and the curve must stop at exactly that count. The last point keeps x = 5 + index and reads back
// 20 * log10(0.1) = -20 dB. The index one past it reads -400.
TEST(CSpectrumBuilder, ARangeAboveTheLastBinEndsAtTheFirstPointReachingIt) {
  CSpectrumBuilder builder;
  addChannel(builder, std::vector<double>(1025, 0.1));
  setDisplay(builder, 1000, 48000, 100);
  builder.buildSpectrum(true, true);
  const double ratio = std::exp(std::log(48.0) / 99);
  const double binsPerHz = 1024 * 2 / 48000.0;
  int expected = 0;
  for (double position = 1000 * binsPerHz; position < 1025; position *= ratio) ++expected;
  ASSERT_GT(expected, 10);
  ASSERT_LT(expected, 100);
  EXPECT_EQ(builder.getPointCount(), expected);
  EXPECT_EQ(builder.points[expected - 1].x, 5.0 + expected - 1);
  CLevelDB level;
  builder.getLevelAt(expected, level);
  EXPECT_EQ(level.db, -400.0);
  builder.getLevelAt(expected - 1, level);
  EXPECT_NEAR(level.db, -20.0, 1e-9);
}

// The offset is 10 * log10(fftSize / 2048): 3.0103 for 4096, -3.0103 for 1024 and 6.0206 for 8192.
// With 3 points from 100 to 10000 Hz, point 1 is 1000 Hz and point 2 is 10000 Hz. A magnitude of 1
// is 0 dB, so point 1 shows only the length offset, whatever the slope. Point 2 adds slope *
// log2(10) ≈ 3.32 * slope.
TEST(CSpectrumBuilder, TheOffsetIsZeroAt1000HzFor2048PointsAndGrowsWithTheLength) {
  struct Case {
    int fftSize;
    double offset;
  };
  for (const Case& c : {Case{2048, 0.0}, Case{4096, 3.0103}, Case{1024, -3.0103}, Case{8192, 6.0206}}) {
    for (double slope : {-6.0, 0.0, 3.0, 4.5}) {
      CSpectrumBuilder builder;
      addChannel(builder, std::vector<double>(std::size_t(c.fftSize / 2 + 1), 1.0));
      setDisplay(builder, 100, 10000, 3);  // point 1 stands for 1000 Hz
      builder.slope = slope;
      builder.buildSpectrum(true, false);
      ASSERT_EQ(builder.getPointCount(), 3);
      EXPECT_NEAR(builder.points[1].y, c.offset, 1e-4) << c.fftSize << " slope " << slope;
      // A decade is log2(10) octaves of slope.
      EXPECT_NEAR(builder.points[2].y - builder.points[1].y, slope * std::log2(10.0), 1e-9);
    }
  }
}

// There are 2049 bins, so the length is 4096. Worked: dB(0.5) ≈ -6.0206, plus 3.0103 for the
// length, plus the gain shift of 1.5, gives ≈ -1.5103. Every point must hold this level in each
// smoothing mode from 0 to 13, with peak or mean levels.
TEST(CSpectrumBuilder, AFlatSpectrumGivesAFlatCurveInEverySmoothingMode) {
  const double magnitude = 0.5;
  const double expected = dB(magnitude) + 10 * std::log10(2.0) + 1.5;
  for (int smoothing = 0; smoothing <= 13; ++smoothing) {
    for (bool usePeak : {false, true}) {
      CSpectrumBuilder builder;
      addChannel(builder, std::vector<double>(2049, magnitude));
      setDisplay(builder, 200, 5000, 300);
      builder.gainShift = 1.5;
      builder.smoothing = smoothing;
      builder.buildSpectrum(usePeak, false);
      ASSERT_EQ(builder.getPointCount(), 300) << smoothing;
      for (int i = 0; i < 300; ++i)
        ASSERT_NEAR(builder.points[i].y, expected, 1e-9) << "smoothing " << smoothing << " peak " << usePeak
                                                          << " point " << i;
    }
  }
}

TEST(CSpectrumBuilder, SmoothingModesOutsideTheTableBuildWithoutSmoothing) {
  auto build = [](int smoothing) {
    CSpectrumBuilder builder;
    addChannel(builder, shapedSpectrum(1025));
    setDisplay(builder, 30, 20000, 200);
    builder.smoothing = smoothing;
    builder.buildSpectrum(false, true);
    std::vector<double> ys;
    for (int i = 0; i < builder.getPointCount(); ++i) ys.push_back(builder.points[i].y);
    return ys;
  };
  // Out-of-table modes, including both extremes of int, must give exactly the unsmoothed curve.
  // Mode 8 must differ from it, which shows the comparison can tell the two apart.
  const std::vector<double> unsmoothed = build(0);
  ASSERT_EQ(unsmoothed.size(), 200u);
  for (int smoothing : {-1, 14, 100, INT32_MIN, INT32_MAX}) EXPECT_EQ(build(smoothing), unsmoothed) << smoothing;
  EXPECT_NE(build(8), unsmoothed);
}

TEST(CSpectrumBuilder, ASmoothingWindowBeyondTheLastBinGivesMinus200) {
  // Silent bins (-400 dB); the last point's range lies wholly above the windows that reach a bin.
  CSpectrumBuilder builder;
  // Points run from 1000 to 32000 Hz with ratio 2^0.5. Point 9 is ≈ 22627 Hz and point 10 is 32000
  // Hz, beyond the 24000 Hz of the last bin. With smoothing 13 all 11 points are still built.
  // Point 10, whose window reaches no bin, gives -200.
  addChannel(builder, std::vector<double>(1025, 0.0));
  setDisplay(builder, 1000, 32000, 11);
  builder.smoothing = 13;
  for (bool usePeak : {true, false}) {
    builder.buildSpectrum(usePeak, false);
    ASSERT_EQ(builder.getPointCount(), 11);
    EXPECT_NEAR(builder.points[10].y, -200.0, 1e-6) << usePeak;
    EXPECT_LT(builder.points[0].y, -300.0) << usePeak;
  }
}

/// The unsmoothed curve worked out from the formulas, in long double.
std::vector<double> expectedCurve(const std::vector<double>& magnitudes, double rate, double minFreq, double maxFreq,
                                  int pointCount, bool usePeak) {
  // The reference curve is built the same way as the builder's. Each point lies at bin position
  // minFreq * binsPerHz * ratio^i, and the curve ends at the first position reaching the bin
  // count. The pixel's edges lie at position / √ratio and position * √ratio. A span under 1 bin
  // uses four-point interpolation, and a span of 4 bins or more uses the range level. Between them
  // the two are blended with weight (span - 1) / 3 on the range. A span of 2.5, for example, takes
  // half of each.
  const int count = int(magnitudes.size());
  std::vector<long double> levels;
  for (double m : magnitudes) levels.push_back(dB(m));
  // A neighbour outside the bins repeats the nearest one, as interpolateLevels does.
  auto interpolated = [&](long double position) {
    const int f = int(std::floor(position));
    const long double y0 = levels[std::size_t(f)];
    const long double ym = f > 0 ? levels[std::size_t(f - 1)] : y0;
    const long double y1 = f + 1 < count ? levels[std::size_t(f + 1)] : y0;
    const long double y2 = f + 2 < count ? levels[std::size_t(f + 2)] : y1;
    return (long double)calcInterp3p4Spec(double(position - f), double(ym), double(y0), double(y1), double(y2));
  };
  const long double ratio = std::exp(std::log((long double)maxFreq / minFreq) / (pointCount - 1));
  const long double binsPerHz = (count - 1) * 2.0L / rate;
  const int fftSize = 2 * (count - 1);
  std::vector<double> ys;
  for (int i = 0; i < pointCount; ++i) {
    const long double position = minFreq * binsPerHz * std::pow(ratio, (long double)i);
    if (position >= count) break;
    const long double edge = position / std::sqrt(ratio), nextEdge = edge * ratio;
    const long double span = nextEdge - edge;
    long double range = 0;
    if (span >= 1) {
      const int lo = std::max(0, int(std::floor(edge)));
      // The range covers at least one bin, so a narrow pixel still reads bin lo. It never reaches
      // past the last bin.
      const int hi = std::max(lo + 1, std::min(count, int(std::floor(nextEdge))));
      long double peak = levels[std::size_t(lo)], total = 0;
      for (int k = lo; k < hi; ++k) {
        peak = std::max(peak, levels[std::size_t(k)]);
        total += magnitudes[std::size_t(k)];
      }
      // The mean is taken over magnitudes and then converted to dB. It is not a mean of dB values.
      range = usePeak ? peak : (long double)dB(double(total / (hi - lo)));
    }
    long double level;
    if (span < 1)
      level = interpolated(position);
    else if (span >= 4)
      level = range;
    else
      level = (span - 1) / 3 * range + (1 - (span - 1) / 3) * interpolated(position);
    // The length offset is added last. With 2048 it is 0.
    ys.push_back(double(level + 10 * std::log10(fftSize / 2048.0L)));
  }
  return ys;
}

TEST(CSpectrumBuilder, PointsInterpolateNarrowPixelsTakeTheRangeOfWideOnesAndBlendBetween) {
  // From 20 to 20000 Hz over 200 points, the low points span well under a bin and the high ones
  // many bins. All three regimes, interpolation, blend and range, are therefore compared.
  const std::vector<double> magnitudes = shapedSpectrum(1025);
  for (bool usePeak : {false, true}) {
    CSpectrumBuilder builder;
    addChannel(builder, magnitudes);
    setDisplay(builder, 20, 20000, 200);
    builder.buildSpectrum(usePeak, false);
    const std::vector<double> expected = expectedCurve(magnitudes, 48000, 20, 20000, 200, usePeak);
    ASSERT_EQ(builder.getPointCount(), int(expected.size()));
    for (int i = 0; i < builder.getPointCount(); ++i)
      EXPECT_NEAR(builder.points[i].y, expected[std::size_t(i)], 1e-6) << "peak " << usePeak << " point " << i;
  }
}

TEST(CSpectrumBuilder, APixelOfOneBinShowsTheInterpolationAndOneOfFourTheRange) {
  // Points a factor 2 apart from bin √2 on: their edges lie at 1, 2, 4, ... bins, so point 0
  // spans one bin and point 2 four (the peak at bin 5 wins there however the edges round).
  const std::vector<double> magnitudes = shapedSpectrum(1025);
  CSpectrumBuilder builder;
  addChannel(builder, magnitudes);
  const double binsPerHz = 2048 / 48000.0;
  // minFreq is set so that point 0 lies at √2 bins. With 11 points the ratio is 2, so point i lies
  // at √2 * 2^i bins. Point 10 would be at ≈ 1448 bins, past 1025, so only 10 points remain.
  setDisplay(builder, std::sqrt(2.0) / binsPerHz, 1024 * std::sqrt(2.0) / binsPerHz, 11);
  builder.buildSpectrum(true, false);
  ASSERT_EQ(builder.getPointCount(), 10);
  std::vector<double> levels;
  for (double m : magnitudes) levels.push_back(dB(m));
  const double position0 = std::sqrt(2.0);
  // floor(√2) = 1, so the four points are bins 0 to 3 and t = √2 - 1. The span is exactly 1, so
  // the blend weight on the range is 0.
  EXPECT_NEAR(builder.points[0].y,
              calcInterp3p4Spec(position0 - 1, levels[0], levels[1], levels[2], levels[3]), 1e-9);
  const double peak = std::max({levels[4], levels[5], levels[6], levels[7]});
  EXPECT_NEAR(builder.points[2].y, peak, 1e-9);
}

// The first build fills the cached offsets, so that work is not counted below. A mean build leaves
// the sum's magnitudes as they are.
TEST(CSpectrumBuilder, PeakLevelsWithoutSmoothingReplaceTheSumsValues) {
  const std::vector<double> magnitudes = shapedSpectrum(1025);
  CSpectrumBuilder builder;
  addChannel(builder, magnitudes);
  setDisplay(builder, 50, 15000, 100);
  builder.buildSpectrum(false, true);  // warms the offsets up
  CAllocationCounter withoutPeak;
  builder.buildSpectrum(false, true);
  const std::int64_t requestsWithoutPeak = withoutPeak.poolRequests();
  EXPECT_FALSE(builder.sumHoldsLevels());
  EXPECT_EQ(sumValues(builder), magnitudes);

  CAllocationCounter withPeak;
  builder.buildSpectrum(true, true);
  // A peak build without smoothing converts the sum's values to dB in place. It must make exactly
  // one pool request fewer than the mean build.
  EXPECT_EQ(withPeak.poolRequests(), requestsWithoutPeak - 1) << "the level array is not taken";
  EXPECT_TRUE(builder.sumHoldsLevels());
  const std::vector<double> levels = sumValues(builder);
  ASSERT_EQ(levels.size(), magnitudes.size());
  // Each value must now be the dB of its own magnitude.
  for (std::size_t k = 0; k < levels.size(); ++k) EXPECT_DOUBLE_EQ(levels[k], dB(magnitudes[k])) << k;
}

// 513 bins give a length of 1024. Each case first runs a peak build that leaves levels in the sum,
// so the flag and values must reflect only the second build. minFreq 30000 is above the 24000 Hz
// of the last bin, so the build ends before any levels are written. A maxLevel of -120 equals
// minLevel, so the pixel mapping fails only after the levels are written.
TEST(CSpectrumBuilder, TheLevelsFlagTellsWhatTheSumHoldsAfterEveryBuild) {
  struct Case {
    const char* what;
    bool usePeak;
    int smoothing;
    double minFreq;
    double maxLevel;
    bool levels;
  };
  const Case cases[] = {
      {"peak, no smoothing", true, 0, 50, 20, true},
      {"mean, no smoothing", false, 0, 50, 20, false},
      {"peak, smoothing", true, 5, 50, 20, false},
      {"peak, ended before the levels", true, 0, 30000, 20, false},
      {"peak, ended after the levels", true, 0, 50, -120, true},
  };
  for (const Case& c : cases) {
    CSpectrumBuilder builder;
    addChannel(builder, shapedSpectrum(513));
    setDisplay(builder, c.minFreq, 20000, 100);
    builder.maxLevel = c.maxLevel;
    builder.smoothing = c.smoothing;
    builder.buildSpectrum(true, true);  // a previous build that left levels
    builder.buildSpectrum(c.usePeak, true);
    EXPECT_EQ(builder.sumHoldsLevels(), c.levels) << c.what;
    // Bin 5 holds 1 + 0.5 * sin(1.5) + 3, either as that magnitude or as its dB.
    EXPECT_EQ(sumValues(builder)[5], c.levels ? dB(4.0 + 0.5 * std::sin(1.5)) : 4.0 + 0.5 * std::sin(1.5)) << c.what;
  }
}

TEST(CSpectrumBuilder, LevelsReadBackFromTheRowsOfTheCurve) {
  CSpectrumBuilder builder;
  addChannel(builder, shapedSpectrum(1025));
  setDisplay(builder, 40, 16000, 120);
  builder.slope = 3.0;
  builder.gainShift = -2.0;
  // The unmapped build gives the dB levels, with the slope and gain shift included, to compare
  // against the rows.
  builder.buildSpectrum(true, false);
  std::vector<double> levels;
  for (int i = 0; i < builder.getPointCount(); ++i) levels.push_back(builder.points[i].y);
  builder.buildSpectrum(true, true);
  ASSERT_EQ(builder.getPointCount(), int(levels.size()));
  for (int i = 0; i < builder.getPointCount(); ++i) {
    const double y = builder.points[i].y;
    // Worked: a level of -50 gives 10 + 280 * (1 - 70/140) = 150. getLevelAt inverts this: -120 +
    // (290 - 150)/280 * 140 = -50.
    EXPECT_DOUBLE_EQ(y, 10.0 + 280.0 * (1 - (levels[std::size_t(i)] + 120.0) / 140.0));
    CLevelDB level;
    builder.getLevelAt(i, level);
    EXPECT_DOUBLE_EQ(level.db, -120.0 + (290.0 - y) / 280.0 * 140.0);
    EXPECT_NEAR(level.db, levels[std::size_t(i)], 1e-9);
  }
  // An index before the first point or at or past the point count reads -400.
  for (int index : {-1, builder.getPointCount(), 1000}) {
    CLevelDB level;
    builder.getLevelAt(index, level);
    EXPECT_EQ(level.db, -400.0) << index;
  }
}

// The cached offsets are keyed by gridMinFreq, gridMaxFreq and gridFftSize. The slope is not a
// key, so changing it alone keeps the offsets computed with slope 0. Setting gridMinFreq to -1
// forces a recompute, after which it holds 100 again and point 2 gains 6 * log2(10) ≈ 19.93 dB.
// Moving maxFreq by 0.5 Hz changes a key, so the offsets are recomputed with slope 0.
TEST(CSpectrumBuilder, GridOffsetsAreKeptUntilTheirKeysChangeOrTheLowestGridFrequencyIsReset) {
  CSpectrumBuilder builder;
  addChannel(builder, std::vector<double>(1025, 1.0));
  setDisplay(builder, 100, 10000, 3);
  builder.buildSpectrum(true, false);
  EXPECT_NEAR(builder.points[2].y, 0.0, 1e-12);
  EXPECT_EQ(builder.gridMinFreq, 100.0);
  EXPECT_EQ(builder.gridMaxFreq, 10000.0);
  EXPECT_EQ(builder.gridFftSize, 2048);

  builder.slope = 6.0;  // not noticed by itself
  builder.buildSpectrum(true, false);
  EXPECT_NEAR(builder.points[2].y, 0.0, 1e-12);
  builder.gridMinFreq = -1;
  builder.buildSpectrum(true, false);
  EXPECT_NEAR(builder.points[2].y, 6.0 * std::log2(10.0), 1e-9);
  EXPECT_EQ(builder.gridMinFreq, 100.0);

  builder.slope = 0.0;  // a changed key recomputes them
  builder.maxFreq = 10000.5;
  builder.buildSpectrum(true, false);
  EXPECT_NEAR(builder.points[2].y, 0.0, 1e-12);
}

TEST(SpectrumInterpolation, TheCurvePassesThroughItsTwoMiddlePoints) {
  struct Case {
    double ym, y0, y1, y2;
  };
  // The cases cover flat, rising, falling, alternating and very large swings. In each, t = 0 must
  // give y0 and t = 1 must give y1.
  const Case cases[] = {{0, 0, 0, 0},     {-10, -3, 5, 1},   {1, 2, 3, 4},     {4, 3, 2, 1},   {0, 10, 0, 10},
                        {-200, -40, -60, -200}, {5, 5, -5, -5}, {-1e3, 1e3, -1e3, 1e3}};
  for (const Case& c : cases) {
    EXPECT_NEAR(calcInterp3p4Spec(0.0, c.ym, c.y0, c.y1, c.y2), c.y0, 1e-9);
    EXPECT_NEAR(calcInterp3p4Spec(1.0, c.ym, c.y0, c.y1, c.y2), c.y1, 1e-9);
  }
}

TEST(SpectrumInterpolation, MissingNeighboursRepeatTheNearestPoint) {
  const double levels[] = {-10, -4, 2, 7};
  struct Case {
    double position;
    double ym, y0, y1, y2;
  };
  // The whole part of the position picks y0 and the fraction is t. At 3.0, the last index, t is 0
  // and every right neighbour repeats 7.
  const Case cases[] = {
      {0.25, -10, -10, -4, 2},  // no left neighbour at index 0
      {1.5, -10, -4, 2, 7},
      {2.75, -4, 2, 7, 7},  // index + 2 past the end
      {3.0, 2, 7, 7, 7},    // index + 1 past the end
  };
  for (const Case& c : cases) {
    const double t = c.position - std::floor(c.position);
    EXPECT_DOUBLE_EQ(interpolateLevels(levels, 4, c.position), calcInterp3p4Spec(t, c.ym, c.y0, c.y1, c.y2))
        << c.position;
  }
}

TEST(SpectrumInterpolation, SteffenDerivativeTakesTheSmallestSlopeAndCountsZeroAsPositive) {
  struct Case {
    double a, b, expected;
  };
  // Opposite signs give 0. Each other expectation fits twice the smallest of |a|, |b| and |a+b|/4,
  // with the common sign: (2, 4) gives 2 * min(2, 4, 1.5) = 3, and (8, 1) gives 2 * min(8, 1,
  // 2.25) = 2. A zero slope gives 0.
  const Case cases[] = {{2, 4, 1.5 * 2}, {-2, -4, -3}, {1, -1, 0}, {8, 1, 2}, {-8, -1, -2}, {0, 3, 0}, {3, 0, 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(calcInterpDerivSteffen(c.a, c.b), c.expected) << c.a << " " << c.b;
  // With 0 counted as negative these would be -0.
  EXPECT_FALSE(std::signbit(calcInterpDerivSteffen(0.0, -3.0)));
  EXPECT_FALSE(std::signbit(calcInterpDerivSteffen(-3.0, 0.0)));
}

// Over 100000 samples the oscillator must stay within 1e-8 of 0.5 + 0.5 * sin(phase + k * step),
// so no drift may build up, even at a step of 1.3 radians. The first miss ends that run, which
// keeps one failure from repeating 100000 times.
TEST(CSineGen, FollowsAHalfWaveAboveAHalfOverALongRun) {
  for (double step : {0.001, 0.1, 1.3}) {
    for (double phase : {0.0, -1.5707963267948966, 2.0}) {
      CSineGen gen;
      gen.init(step, 1.0, phase);
      for (int k = 0; k < 100000; ++k) {
        const double expected = 0.5 + 0.5 * std::sin(phase + k * step);
        const double sample = gen.next();
        if (std::fabs(sample - expected) > 1e-8) {
          ADD_FAILURE() << "step " << step << " phase " << phase << " sample " << k << ": " << sample << " vs "
                        << expected;
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace qen::test
