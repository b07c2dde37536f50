// The scrolling waveform: whole-step scrolling, trimming old data, the points of line mode, the
// column ring of column mode, the grid, and the settings that give no picture.
#include "UI/CWaveform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Core/CRectangle.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"

namespace qen::test {
namespace {

/// A bitmap of 120 × 50 pixels, all bytes 0.
struct CBlankBitmap {
  // Checks that resize reports no error, then zeroes every row over its whole stride so red()
  // reads 0 everywhere until a draw paints.
  CBlankBitmap() {
    EXPECT_FALSE(bitmap.resize(120, 50));
    std::memset(bitmap.getPixels(), 0, std::size_t(bitmap.getStride()) * 50);
  }
  /// The red byte of a pixel.
  int red(int x, int y) const { return bitmap.getPixels()[y * bitmap.getStride() + 4 * x]; }
  /// The rows of column x whose red byte is not 0.
  std::vector<int> paintedRows(int x) const {
    // Collects the rows top to bottom, so a solid vertical bar from a to b compares equal to
    // span(a, b).
    std::vector<int> rows;
    for (int y = 0; y < 50; ++y)
      if (red(x, y)) rows.push_back(y);
    return rows;
  }
  // Looks only at red bytes inside 120 × 50, which is enough because the tests draw white.
  bool isBlank() const {
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 120; ++x)
        if (red(x, y)) return false;
    return true;
  }
  CLinearBitmap bitmap;
};

CColor white() {
  CColor color;
  color.assignLinear(255, 255, 255);
  return color;
}

// Inclusive at both ends: span(6, 16) holds 11 rows.
std::vector<int> span(int from, int to) {
  std::vector<int> rows;
  for (int y = from; y <= to; ++y) rows.push_back(y);
  return rows;
}

// A clip that covers the whole 120 × 50 bitmap, so only the rectangle and offsets limit a draw.
const CRectangleInt WholeBitmap(0, 0, 120, 50);

/// Sets the time span and the step rate.
void configure(CWaveform& waveform, double timeSpan, double stepRate) {
  waveform.setTimeSpan(timeSpan);
  waveform.setStepRate(stepRate);
}

// A width of 0.9 floors to 0 pixels: no columns, the right edge stays at 0, and the draw leaves
// every byte 0.
TEST(Waveform, ARectangleNarrowerThanAPixelGivesNoPicture) {
  CWaveform waveform;
  configure(waveform, 10, 20);
  waveform.prepareDraw(CRectangle(0, 0, 0.9, 20), true, 5);
  EXPECT_EQ(waveform.getWidth(), 0);
  EXPECT_EQ(waveform.getRightEdgeTime(), 0);
  EXPECT_EQ(waveform.getColumnCapacity(), 0);
  CBlankBitmap blank;
  const CColor color = white();
  waveform.drawWaveform(CRectangle(0, 0, 0.9, 20), blank.bitmap, 0, 0, WholeBitmap, &color, 255, 1.0, &color, 255,
                        nullptr, true);
  EXPECT_TRUE(blank.isBlank());
}

TEST(Waveform, AdvancesInWholeStepsOfOnePixel) {
  CWaveform waveform;
  // A span of 10 over 200 pixels gives 0.05 per pixel, and a step rate of 20 gives 0.05 per step,
  // so each step is one pixel; the capacity is width + 1 = 201.
  configure(waveform, 10, 20);
  waveform.setRightEdgeTime(5);
  waveform.prepareDraw(CRectangle(0, 0, 200, 20), true, 5);
  EXPECT_EQ(waveform.getColumnCapacity(), 201);
  EXPECT_EQ(waveform.getColumnPos(), 0);
  // From 5 to 5.12 fit two whole steps of 0.05, so the edge moves to 5.1 and the 0.02 left over
  // waits; the repeated call at 5.12 adds no step.
  waveform.prepareDraw(CRectangle(0, 0, 200, 20), true, 5.12);
  EXPECT_EQ(waveform.getColumnPos(), 2) << "two columns scrolled in";
  EXPECT_NEAR(waveform.getRightEdgeTime(), 5.1, 1e-12);
  waveform.prepareDraw(CRectangle(0, 0, 200, 20), true, 5.12);
  EXPECT_EQ(waveform.getColumnPos(), 2);
}

TEST(Waveform, AWidthChangeRecomputesEveryColumn) {
  CWaveform waveform;
  configure(waveform, 10, 20);
  waveform.prepareDraw(CRectangle(0, 0, 200, 20), true, 0);
  waveform.prepareDraw(CRectangle(0, 0, 200, 20), true, 0.12);
  EXPECT_EQ(waveform.getColumnPos(), 2);
  // The width 100.7 floors to 100, so there are 101 columns, and the ring restarts at position 0.
  waveform.prepareDraw(CRectangle(0, 0, 100.7, 20), true, 0.12);
  EXPECT_EQ(waveform.getWidth(), 100);
  EXPECT_EQ(waveform.getColumnCapacity(), 101);
  EXPECT_EQ(waveform.getColumnPos(), 0) << "width + 1 columns written from the start";
  EXPECT_FALSE(waveform.getIsResized());
}

/// Ten columns of one time unit each over a rectangle 20 high at y 0 (centre row 10), with one
/// entry at -5.5 spanning -0.5 to 0.5 and data known up to -2.
class WaveformColumns : public ::testing::Test {
 protected:
  // With a span of 10 over 10 pixels, each column is one time unit and the picture runs from -10
  // to 0; the entry at -20 lies left of it, and with rate 1 each column is one step.
  void SetUp() override {
    configure(waveform, 10, 1);
    waveform.setLastDataTime(-2);
    waveform.addElement(-5.5, CWaveformElement{0, -0.5, 0.5});
    waveform.addElement(-20, CWaveformElement{0, -1, 1});
    waveform.prepareDraw(Rectangle, true, 0);
  }
  const CRectangle Rectangle{0, 0, 10, 20};
  CWaveform waveform;
};

TEST_F(WaveformColumns, ColumnsSpanTheirDataRepeatGapsAndShowTheCentreLineAfterTheData) {
  EXPECT_EQ(waveform.getData().count, 1) << "the entry left of the picture was dropped";
  struct Expected {
    int top, bottom;
  } const columns[] = {{10, 10}, {10, 10}, {10, 10}, {10, 10}, {5, 15}, {5, 15}, {5, 15}, {5, 15}, {10, 10}, {10, 10}};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(waveform.getShownColumn(i).top, columns[i].top) << i;
    EXPECT_EQ(waveform.getShownColumn(i).bottom, columns[i].bottom) << i;
  }
  EXPECT_EQ(waveform.getEmptyColumns(), 2);

  CBlankBitmap blank;
  const CColor color = white();
  // The offset (3, 1) shifts every column right by 3 and down by 1: column 4 paints x 7, rows 6 to
  // 16.
  waveform.drawWaveform(Rectangle, blank.bitmap, 3, 1, WholeBitmap, &color, 255, 1.0, nullptr, 0, nullptr, true);
  EXPECT_EQ(blank.paintedRows(3 + 4), span(6, 16));
  EXPECT_EQ(blank.paintedRows(3 + 8), span(11, 11)) << "a one-pixel bar on the centre line";
  EXPECT_TRUE(blank.paintedRows(3 + 10).empty());
  EXPECT_TRUE(blank.paintedRows(2).empty());
}

TEST_F(WaveformColumns, TheClipCutsColumnsAndRows) {
  CBlankBitmap blank;
  const CColor color = white();
  // The clip starts at (5, 8) and is 3 wide and 4 high, so it keeps columns 5 to 7 and rows 8 to
  // 11 and cuts the 5 to 15 bars.
  waveform.drawWaveform(Rectangle, blank.bitmap, 0, 0, CRectangleInt(5, 8, 3, 4), &color, 255, 1.0, nullptr, 0, nullptr,
                        true);
  EXPECT_TRUE(blank.paintedRows(4).empty());
  EXPECT_EQ(blank.paintedRows(5), span(8, 11));
  EXPECT_EQ(blank.paintedRows(7), span(8, 11));
  EXPECT_TRUE(blank.paintedRows(8).empty());
}

TEST_F(WaveformColumns, LineModeDrawsOnePointPerEntry) {
  // The two entries at -1 are expected to make one point, at x = 9.
  waveform.addElement(-1, CWaveformElement{0, 0.25, 0.5});
  waveform.addElement(-1, CWaveformElement{0, 0.125, 0.5});
  waveform.addElement(1, CWaveformElement{0, 0, 0});
  waveform.addElement(2, CWaveformElement{0, 0, 0});
  waveform.prepareDraw(Rectangle, false, 0);
  // The points are -5.5, -1 and 1; the entry at 2 adds none, since 1 already lies right of the
  // edge.
  ASSERT_EQ(waveform.getPointCount(), 3) << "one point beyond the right edge closes the line";
  EXPECT_DOUBLE_EQ(waveform.getPoint(0).x, 4.5);
  EXPECT_DOUBLE_EQ(waveform.getPoint(0).y, 30);
  EXPECT_DOUBLE_EQ(waveform.getPoint(1).x, 9);
  EXPECT_DOUBLE_EQ(waveform.getPoint(1).y, 17.5) << "the smallest minimum of the entry";
  EXPECT_DOUBLE_EQ(waveform.getPoint(2).x, 11);
}

TEST(Waveform, GridLinesFallEveryHalfUnitFromTheFirstRightOfThePicture) {
  CWaveform waveform;
  configure(waveform, 10, 10);
  // Ten pixels per unit with the edge at 0.3: a line at time t falls at x = 100 × (1 − (0.3 − t) /
  // 10), so t = 1 gives 107 and each half unit moves it 5 pixels.
  waveform.setRightEdgeTime(0.3);
  const CRectangle rectangle(0, 0, 100, 20);
  waveform.prepareDraw(rectangle, true, 0.3);
  CBlankBitmap blank;
  const CColor grid = white();
  waveform.drawWaveform(rectangle, blank.bitmap, 0, 5, WholeBitmap, nullptr, 0, 1.0, &grid, 255, nullptr, false);
  std::vector<int> columns;
  for (int x = 0; x < 120; ++x)
    if (!blank.paintedRows(x).empty()) columns.push_back(x);
  std::vector<int> expected;
  // Walks t down from 1 until x would be negative: t = -9.5 gives x 2, t = -10 gives -3 and stops,
  // so the lines run 2, 7, …, 107.
  for (double t = 1; 100 * (1 - (0.3 - t) / 10) >= 0; t -= 0.5) expected.insert(expected.begin(), int(std::floor(100 * (1 - (0.3 - t) / 10))));
  EXPECT_EQ(columns, expected);
  EXPECT_EQ(columns.back(), 107) << "the first line, at 1.0, lies right of the picture";
  // Each line fills the rectangle's 20 rows, shifted down by the offset of 5: rows 5 to 25.
  EXPECT_EQ(blank.paintedRows(107), span(5, 25));
}

TEST(Waveform, SettingsWithoutAPictureDrawNothingAndNeverDivideByZero) {
  const CRectangle rectangle(0, 0, 10, 20);
  const CColor color = white();
  struct Case {
    double timeSpan, stepRate;
  } const cases[] = {{0, 1}, {-1, 1}, {10, 0}, {10, -2}, {std::nan(""), 1}};
  for (const Case& c : cases) {
    CWaveform waveform;
    configure(waveform, c.timeSpan, c.stepRate);
    waveform.addElement(-1, CWaveformElement{0, -1, 1});
    waveform.prepareDraw(rectangle, true, 3);
    EXPECT_EQ(waveform.getRightEdgeTime(), 0) << c.timeSpan << " " << c.stepRate;
    CBlankBitmap blank;
    waveform.drawWaveform(rectangle, blank.bitmap, 0, 0, WholeBitmap, &color, 255, 1.0, &color, 255, nullptr, true);
    EXPECT_TRUE(blank.isBlank()) << c.timeSpan << " " << c.stepRate;
  }
}

TEST(Waveform, AStepNarrowerThanHalfAPixelScrollsByOnePixel) {
  CWaveform waveform;
  // Each pixel is one unit and each step 0.01, less than half a pixel, so each step is rounded up
  // to one pixel: from 0 to 2.5 the edge moves by 2 pixels to 2.
  configure(waveform, 10, 100);
  waveform.prepareDraw(CRectangle(0, 0, 10, 20), true, 0);
  waveform.prepareDraw(CRectangle(0, 0, 10, 20), true, 2.5);
  EXPECT_EQ(waveform.getRightEdgeTime(), 2);
  EXPECT_EQ(waveform.getColumnPos(), 2);
}

TEST(Waveform, ColumnModeDrawsNothingWhileTheRingHasNoSlots) {
  CWaveform waveform;
  configure(waveform, 10, 1);
  waveform.addElement(-1, CWaveformElement{0, -1, 1});
  const CRectangle rectangle(0, 0, 10, 20);
  // Prepared in line mode, the ring gets no slots, so the column draw below finds nothing to
  // paint.
  waveform.prepareDraw(rectangle, false, 0);
  EXPECT_EQ(waveform.getColumnCapacity(), 0);
  CBlankBitmap blank;
  const CColor color = white();
  waveform.drawWaveform(rectangle, blank.bitmap, 0, 0, WholeBitmap, &color, 255, 1.0, nullptr, 0, nullptr, true);
  EXPECT_TRUE(blank.isBlank());
}

}  // namespace
}  // namespace qen::test
