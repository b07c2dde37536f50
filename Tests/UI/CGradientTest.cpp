// The gradient overlay: the strip it compiles for a height (compared byte for byte with a strip
// of the expected rows compiled the same way), when it is rebuilt, its colour mode, and its
// mask drawn over a known background.
#include <cstdint>
#include <cstring>
#include <vector>

#include "../Support/AllocationCounter.h"
#include "CViewTestSupport.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/Controls/CGradient.h"

namespace qen::test {
namespace {

class GradientTest : public ConcreteViews {
 protected:
  void SetUp() override {
    ConcreteViews::SetUp();
    addCreator("ui:overlay-gradient", &CGradient::create, &CView::registerHandlers);
  }
  // Places the overlay at (10,20), 50 wide, with the given height; extra attributes override the
  // defaults. Layout runs only if the gradient was found, and a null return lets callers stop with
  // ASSERT_TRUE.
  CGradient* buildGradient(int height, Attributes more = {}) {
    build({drawnRoot("main", 200, 2100, {},
                     {node("ui:overlay-gradient", "g",
                           with(with(overlayAt(10, 20, 50, height),
                                     {{"color", "Panel"}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"}}),
                                more))})});
    auto* gradient = get<CGradient>("ui.main.g");
    if (gradient) layout(get("ui.main"));
    return gradient;
  }
  /// The alpha of each row by the rule of the strip: rising to the middle, then falling.
  static std::vector<std::uint32_t> alphas(int height) {
    // upper is height/2 rounded up. For height 3: upper is 2 and step is 0x7FFFFFFF/2 =
    // 1073741823. The rising rows are 0 and 1073741823>>23 = 127. The first falling row uses
    // step*2 = 2147483646>>23 = 255, so the peak is the first falling row.
    const int upper = (height + 1) / 2;
    // The 64-bit type keeps step*upper, which approaches 0x7FFFFFFF, and the shifts clear of
    // signed overflow.
    const std::int64_t step = 0x7FFFFFFF / upper;
    std::vector<std::uint32_t> t;
    for (int i = 0; i < upper; ++i) t.push_back(std::uint32_t((step * i) >> 23));
    for (int j = 0; j < height - upper; ++j) t.push_back(std::uint32_t((step * (upper - j)) >> 23));
    return t;
  }
  /// True when the layer holds the strip of these row words compiled with bytesPerPixel.
  static ::testing::AssertionResult holdsRows(const CImageLayer* layer, const std::vector<std::uint32_t>& rows,
                                              int bytesPerPixel) {
    if (!layer) return ::testing::AssertionFailure() << "no layer";
    std::vector<std::uint32_t> pixels;
    // Each row word is repeated 32 times to form a strip 32 pixels wide.
    for (std::uint32_t word : rows) pixels.insert(pixels.end(), 32, word);
    CImageLayer expected;
    // The expected rows go through the same compile, so the comparison is of compiled bytes in
    // whatever format that bytesPerPixel produces.
    CErrorCode err = expected.compile(0, reinterpret_cast<const unsigned char*>(pixels.data()), 32, int(rows.size()), 32,
                                      0, 0, 0, 0, 0.0, bytesPerPixel, 0.0);
    if (err) return ::testing::AssertionFailure() << lines(err);
    const CImageLayerData& a = layer->getData();
    const CImageLayerData& b = expected.getData();
    if (a.height != b.height || a.width != b.width)
      return ::testing::AssertionFailure() << a.width << " x " << a.height << " instead of " << b.width << " x " << b.height;
    // The block sizes are checked first, so memcmp never reads past either block.
    if (a.getPixelBlockSize() != b.getPixelBlockSize() ||
        std::memcmp(a.getPixelBlock(), b.getPixelBlock(), std::size_t(b.getPixelBlockSize())) != 0)
      return ::testing::AssertionFailure() << "the rows differ";
    return ::testing::AssertionSuccess();
  }
  static std::vector<std::uint32_t> masks(const std::vector<std::uint32_t>& t) {
    std::vector<std::uint32_t> words;
    // The alpha goes in the top byte over white RGB; an alpha of 127 gives 0x7FFFFFFF.
    for (std::uint32_t a : t) words.push_back((a << 24) + 0xFFFFFF);
    return words;
  }
};

TEST_F(GradientTest, TheMaskRisesToFullAtMidHeightAndFallsBack) {
  EXPECT_EQ(alphas(3), (std::vector<std::uint32_t>{0, 127, 255}));
  EXPECT_EQ(alphas(4), (std::vector<std::uint32_t>{0, 127, 255, 127}));
  // For height 100, upper is 50 and step is 42949672. Row 9 is 386547048>>23 = 46, and row 49 is
  // 250. Row 50 uses step*50 and reaches 255. Row 99 uses step*1 and gives 5, not 0.
  const std::vector<std::uint32_t> hundred = alphas(100);
  EXPECT_EQ(std::vector<std::uint32_t>(hundred.begin(), hundred.begin() + 10),
            (std::vector<std::uint32_t>{0, 5, 10, 15, 20, 25, 30, 35, 40, 46}));
  EXPECT_EQ(hundred[49], 250u);
  EXPECT_EQ(hundred[50], 255u);
  EXPECT_EQ(hundred[99], 5u) << "the bottom row is not fully transparent";
  struct Case {
    int viewHeight, rows;
  } cases[] = {{2, 3}, {4, 4}, {100, 100}, {2000, 1024}};
  for (const Case& c : cases) {
    // rgb-color1 is set but has no effect in mask mode; the strip is still white with the rule's
    // alphas at 2 bytes per pixel.
    CGradient* gradient = buildGradient(c.viewHeight, {{"rgb-color1", "-1"}});
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->getBuiltHeight(), c.rows);
    EXPECT_TRUE(holdsRows(gradient->getGradientLayer(), masks(alphas(c.rows)), 2)) << c.viewHeight << " high";
  }
}

TEST_F(GradientTest, OnlyAChangeOfMoreThanOnePixelRebuilds) {
  CGradient* gradient = buildGradient(100);
  ASSERT_TRUE(gradient);
  // 101 differs from the built 100 by one pixel, so no rebuild happens. 102 differs by two and
  // triggers the rebuild.
  ASSERT_FALSE(gradient->setAttribute("height", "101", true));
  layout(get("ui.main"));
  EXPECT_EQ(gradient->getBuiltHeight(), 100);
  ASSERT_FALSE(gradient->setAttribute("height", "102", true));
  layout(get("ui.main"));
  EXPECT_EQ(gradient->getBuiltHeight(), 102);
  EXPECT_TRUE(holdsRows(gradient->getGradientLayer(), masks(alphas(102)), 2));
}

TEST_F(GradientTest, ColourModeBlendsTheThreeStopsBytewise) {
  // Opaque black to opaque white to half-transparent red.
  CGradient* gradient = buildGradient(
      10, {{"is-rgb-mode", "true"}, {"rgb-color1", "-16777216"}, {"rgb-color2", "-1"}, {"rgb-color3", "2147418112"}});
  ASSERT_TRUE(gradient);
  const std::vector<std::uint32_t> t = alphas(10);
  std::vector<std::uint32_t> rows;
  // Rows 0–4 mix stop 1 and stop 2 by t; rows 5–9 mix stop 3 and stop 2. Each channel is divided
  // by 255 separately in integers. For row 9, t is 51, giving a = 127*204/255 + 51 = 101 + 51 =
  // 152 and gb = 51.
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (i < 5) {
      // With integer division the two parts still sum to 255. For example, t = 127 gives 128 +
      // 127.
      EXPECT_EQ((255 * (255 - t[i])) / 255 + (255 * t[i]) / 255, 255u) << "opaque greys";
      // Black adds nothing, and white adds 255*t/255 = t, so each grey channel equals t.
      rows.push_back(0xFF000000u | (t[i] << 16) | (t[i] << 8) | t[i]);
    } else {
      const std::uint32_t a = (127 * (255 - t[i])) / 255 + (255 * t[i]) / 255;
      const std::uint32_t r = 255;
      const std::uint32_t gb = (255 * t[i]) / 255;
      rows.push_back((a << 24) | (r << 16) | (gb << 8) | gb);
    }
  }
  // Colour mode compiles at 4 bytes per pixel, against 2 for the mask.
  EXPECT_TRUE(holdsRows(gradient->getGradientLayer(), rows, 4));
}

TEST_F(GradientTest, TheColoursAndAnImageSetAreIgnoredInMaskMode) {
  CGradient* gradient = buildGradient(
      20, {{"rgb-color1", "-16777216"}, {"rgb-color2", "12345"}, {"image-set", "shared::is.test"}});
  ASSERT_TRUE(gradient);
  EXPECT_TRUE(holdsRows(gradient->getGradientLayer(), masks(alphas(20)), 2));
  // In mask mode the image-set is ignored, and the view's image is built on its own gradient
  // layer.
  EXPECT_EQ(gradient->getImageNoContext(0, true)->getFirstLayer(), gradient->getGradientLayer()) << "its own image";
}

TEST_F(GradientTest, TheMaskDrawsItsColourAtEachRowsAlpha) {
  CGradient* gradient = buildGradient(40);
  ASSERT_TRUE(gradient);
  auto sector = makeSector(0, 0);
  ASSERT_TRUE(gradient->getIsPrepareDraw(1));
  gradient->drawAll(*sector);
  // A fresh, undrawn sector supplies the background colour at (0,0).
  const std::vector<int> background = pixel(makeSector(0, 0)->screenBitmap, 0, 0);
  const std::vector<std::uint32_t> t = alphas(40);
  int panelR, panelG, panelB;
  paletteColor("Panel")->getRGB(panelR, panelG, panelB, 255);
  const int panel[3] = {panelR, panelG, panelB};
  for (int row = 0; row < 40; ++row) {
    // Column 30 lies inside the overlay's span of 10 to 60. Overlay row n is screen row 20+n.
    const std::vector<int> got = pixel(sector->screenBitmap, 30, 20 + row);
    for (int k = 0; k < 3; ++k) {
      // The renderer blends in integer steps: within two levels of the exact mix.
      const double want = background[k] + (panel[k] - background[k]) * double(t[row]) / 255.0;
      EXPECT_NEAR(got[k], want, 2.0) << "row " << row << " channel " << k;
    }
  }
  // x = 61 lies past the overlay, which is 50 wide starting at 10, so that pixel keeps the
  // background.
  EXPECT_EQ(pixel(sector->screenBitmap, 61, 40), background) << "outside";
}

TEST_F(GradientTest, DrawingAllocatesNothing) {
  // Tall enough to repeat the strip vertically, wide enough to repeat it across.
  build({drawnRoot("main", 200, 2100, {},
                   {node("ui:overlay-gradient", "g",
                         with(overlayAt(0, 0, 128, 2000), {{"color", "Panel"}, {"is-tiling-x", "true"}, {"is-tiling-y", "true"},
                                                           {"draw-opacity", "0.66"}}))})});
  auto* gradient = get<CGradient>("ui.main.g");
  ASSERT_TRUE(gradient);
  layout(get("ui.main"));
  // The 2000-high view is built as a 1024-row strip, so drawing must repeat it vertically.
  ASSERT_EQ(gradient->getBuiltHeight(), 1024);
  // Preparing before the counter starts keeps any allocation made during preparation out of the
  // count.
  ASSERT_TRUE(gradient->getIsPrepareDraw(1));
  for (int row : {0, 8}) {
    auto sector = makeSector(0, row);
    CAllocationCounter counter;
    gradient->draw(*sector);
    // Only the draw call falls inside the count. The total is read before the comparison sector
    // below is made.
    EXPECT_EQ(counter.total(), 0) << "sector row " << row;
    // Comparing with a fresh sector proves the zero count did not come from drawing nothing.
    EXPECT_NE(pixel(sector->screenBitmap, 10, 64), pixel(makeSector(0, row)->screenBitmap, 10, 64)) << "it drew";
  }
}

}  // namespace
}  // namespace qen::test
