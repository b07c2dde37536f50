// The spectrum view's layout and drawing: the builder's settings from the view's rectangles and
// ranges, rebuilding at most once per frame, and the curve and its fill read back from a
// headless window's framebuffer (expected pixels computed from the drawing rules). With
// KADRIN_SPECTRUM_PICTURE set to a file name the pictures are also written there (binary PPM).
#include <cmath>
#include <cstdint>

#include "SpectrumTestSupport.h"
#include "SurfacePictureSupport.h"

namespace qen::test {
namespace {

/// A spectrum whose fill switches a test sets, as the display parameters would.
class CFillSpectrum : public CSpectrum {
 public:
  static CObject* create() { return new CFillSpectrum; }
  void setFill(bool live, bool stored) {
    isFilledDisplay = live;
    isStaticFilledDisplay = stored;
    redrawAll();
  }
};

struct CRgb {
  double r, g, b;
};

const CRgb Background{200, 10, 10};  // "Panel"
const CRgb Curve{10, 200, 10};        // "Panel_Hover"

CRgb blend(const CRgb& under, const CRgb& over, double opacity) {
  return {under.r + (over.r - under.r) * opacity, under.g + (over.g - under.g) * opacity,
          under.b + (over.b - under.b) * opacity};
}

double clampByte(double v) { return std::fmin(255.0, std::fmax(0.0, std::round(v))); }

::testing::AssertionResult near(std::uint32_t pixel, const CRgb& expected, double tolerance = 2.0) {
  const double r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
  if (std::fabs(r - expected.r) <= tolerance && std::fabs(g - expected.g) <= tolerance &&
      std::fabs(b - expected.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << r << ", " << g << ", " << b << ") expected (" << expected.r
                                       << ", " << expected.g << ", " << expected.b << ")";
}

class SpectrumDrawing : public SpectrumFixture {
 protected:
  void SetUp() override {
    SpectrumFixture::SetUp();
    addCreator("test:fill-spectrum", &CFillSpectrum::create, &CSpectrum::registerHandlers);
    viewTag = "test:fill-spectrum";
  }
  const CMemorySurface& surface() const { return headlessSurface(window()); }
  CFillSpectrum* fillSpec() const { return get<CFillSpectrum>("ui.main.spec"); }
  /// The row step E of the curve builder gives a level, rounded as the line drawer rounds.
  static int rowOf(double level) {
    const double top = 10, bottom = 10 + 128 - 1;
    const double y = top + (bottom - top) * (1 - (level - -100.0) / (0.0 - -100.0));
    return int(std::lround(y));
  }
  /// The fill colour of a window row: the curve colour times the factor that falls from 1.35
  /// on the view's top row to 0.85 on the row just below the view.
  static CRgb fillColorAt(int row) {
    const double f = 1.35 + (0.85 - 1.35) * (row - 10) / 128.0;
    return {clampByte(Curve.r * f), clampByte(Curve.g * f), clampByte(Curve.b * f)};
  }
  void writePicture(const char* suffix) { writeSurfacePicture(surface(), "KADRIN_SPECTRUM_PICTURE", suffix); }
  std::vector<std::uint32_t> pixels() const {
    std::vector<std::uint32_t> all;
    const CMemorySurface& s = surface();
    for (int y = 0; y < s.getHeight(); ++y)
      for (int x = 0; x < s.getWidth(); ++x) all.push_back(s.getPixel(x, y));
    return all;
  }
};

TEST_F(SpectrumDrawing, AFlatSpectrumIsOneRowAtTheLevelsPlace) {
  build();
  feed("spec-viz", {spectrumRecord(0, 0, -1, 1025, 0.01)});  // -40 dB
  frame();
  writePicture("-flat");
  ASSERT_EQ(spec()->getMainBuilder().getPointCount(), 256);
  const int row = rowOf(20 * std::log10(0.01));
  EXPECT_EQ(row, 61);
  const CMemorySurface& s = surface();
  for (int x = 10; x < 266; ++x) {
    EXPECT_TRUE(near(s.getPixel(x, row), blend(Background, Curve, 0.95))) << "column " << x;
    EXPECT_TRUE(near(s.getPixel(x, row - 1), Background)) << "column " << x;
    EXPECT_TRUE(near(s.getPixel(x, row + 1), Background)) << "column " << x;
  }
  EXPECT_TRUE(near(s.getPixel(9, row), Background));
  EXPECT_TRUE(near(s.getPixel(266, row), Background));
}

TEST_F(SpectrumDrawing, TheFillFallsFromBrightToDarkUnderTheCurve) {
  build();
  fillSpec()->setFill(true, false);
  feed("spec-viz", {spectrumRecord(0, 0, -1, 1025, 0.01)});
  frame();
  writePicture("-filled");
  const int row = rowOf(-40);
  const CMemorySurface& s = surface();
  for (int x : {10, 100, 265}) {
    EXPECT_TRUE(near(s.getPixel(x, row - 5), Background)) << x;
    for (int y : {row + 3, 100, 137})
      EXPECT_TRUE(near(s.getPixel(x, y), blend(Background, fillColorAt(y), 0.45), 3.0)) << x << ", " << y;
  }
  // The static switch has no effect on a live view.
  fillSpec()->setFill(false, true);
  frame();
  EXPECT_TRUE(near(s.getPixel(100, 100), Background));
}

TEST_F(SpectrumDrawing, ASlopedSpectrumForALook) {
  build();
  fillSpec()->setFill(true, false);
  CSpecRecord r = spectrumRecord(0, 0, -1, 1025, 0);
  feed("spec-viz", {r});
  // A falling spectrum with a resonance near 2 kHz: written through the exchange's records.
  auto record = makeRecord(r);
  for (int i = 0; i < 1025; ++i) {
    const double f = (i + 0.5) * 24000.0 / 1024;
    record->values[i] = 0.2 / std::sqrt(f / 100.0) * (1 + 4 * std::exp(-std::pow(std::log2(f / 2000.0) * 3, 2)));
  }
  spec()->onData(CString("spec-viz"), record.get());
  frame();
  writePicture("-sloped");
  EXPECT_EQ(spec()->getMainBuilder().getPointCount(), 256);
}

TEST_F(SpectrumDrawing, RenderWorkersDrawThePixelsOfOneWorker) {
  build();
  fillSpec()->setFill(true, false);
  feed("spec-viz", {spectrumRecord(0, 0, -1, 1025, 0.01)});
  frame();
  const std::vector<std::uint32_t> single = pixels();
  build({}, {{"num-threads", "4"}});
  fillSpec()->setFill(true, false);
  feed("spec-viz", {spectrumRecord(0, 0, -1, 1025, 0.01)});
  frame();
  EXPECT_TRUE(single == pixels());
}

TEST_F(SpectrumDrawing, WithoutAColourNothingIsDrawn) {
  // No static palette, and in place of the dynamic palette an object that is none.
  windowMore = {{"palette", ""}};
  std::vector<markup::Node> before = neighbours();
  before.push_back(node("core:object", "palette"));
  CErrorCode err = load(liveAttributes(), valueLists(), {}, before);
  ASSERT_FALSE(err) << lines(err);
  setRange("ui.freq", 20, 20000);
  setRange("ui.levels", -100, 0);
  setList("audio-channel-list", {"C", "D"});
  ASSERT_EQ(spec()->getSpectrumColor(), nullptr);
  feed("spec-viz", {spectrumRecord(0, 0, -1, 1025, 0.01)});
  frame();
  EXPECT_EQ(spec()->getMainBuilder().getPointCount(), 256) << "the curve is built";
  EXPECT_FALSE(spec()->prepareDraw());
}

TEST_F(SpectrumDrawing, FiveRecordsBetweenTwoFramesCostOneRebuild) {
  build();
  const int before = spec()->getBuildCount();
  for (int i = 0; i < 5; ++i) feed("spec-viz", {spectrumRecord(i % 2, 0, -1, 1025, 0.01 * (i + 1))});
  EXPECT_EQ(spec()->getBuildCount(), before);
  frame();
  EXPECT_EQ(spec()->getBuildCount(), before + 1);
  frame();
  EXPECT_EQ(spec()->getBuildCount(), before + 1);
}

TEST_F(SpectrumDrawing, RangeChangesRebuildAtTheNextFrame) {
  build();
  const int before = spec()->getBuildCount();
  setRange("ui.levels", -80, 0);
  setRange("ui.freq", 30, 20000);
  loop.pump();
  EXPECT_TRUE(spec()->getIsGraphDirty());
  frame();
  EXPECT_EQ(spec()->getBuildCount(), before + 1);
  EXPECT_DOUBLE_EQ(spec()->getMainBuilder().minLevel, -80);
  EXPECT_DOUBLE_EQ(spec()->getMainBuilder().minFreq, 30);
}

// --- the builder's settings from a clipped view ---

class SpectrumLayout : public SpectrumFixture {
 protected:
  void SetUp() override {
    SpectrumFixture::SetUp();
    // A 400-pixel view whose right half lies outside its 210-pixel window.
    windowWidth = 210;
    viewWidth = 400;
  }
};

TEST_F(SpectrumLayout, TheVisiblePartGetsItsShareOfTheFrequencyRange) {
  struct Case {
    bool isLog;
    double lo, hi, power, minFreq, maxFreq;
  };
  const Case cases[] = {{true, 20, 20000, 1, 20, std::sqrt(20.0 * 20000.0)},
                        {false, 0, 1000, 1, 0, 500},
                        {true, 0, 1000, 1, 0, 0},
                        {false, 0, 1000, 2, 0, 1000 * std::sqrt(0.5)}};
  for (const Case& c : cases) {
    freqAttributes = {{"is-log", c.isLog ? "true" : "false"}, {"scale-power", c.power == 2 ? "2" : "1"}};
    build();
    setRange("ui.freq", c.lo, c.hi);
    CSpectrumBuilder b;
    spec()->initSpecBuilder(b);
    EXPECT_NEAR(b.minFreq, c.minFreq, 1e-9) << c.isLog << " " << c.lo << " " << c.power;
    EXPECT_NEAR(b.maxFreq, c.maxFreq, 1e-6) << c.isLog << " " << c.lo << " " << c.power;
    EXPECT_EQ(b.pointCount, 200);
    EXPECT_DOUBLE_EQ(b.originX, 10);
    EXPECT_DOUBLE_EQ(b.topY, 10);
    EXPECT_DOUBLE_EQ(b.bottomY, 137);
    EXPECT_DOUBLE_EQ(b.minLevel, -100);
    EXPECT_DOUBLE_EQ(b.maxLevel, 0);
  }
}

}  // namespace
}  // namespace qen::test
