// Views whose root names no static palette draw with the interface's dynamic palette: a filled
// view shows the shade table of its palette colour, and a recomputed colour shows in the next
// frame after the palette's announcement.
#include "CViewTestSupport.h"
#include "PaletteTestSupport.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CValueList.h"

namespace qen::test {
namespace {

class DynamicPaletteDrawing : public ConcreteViews {
 protected:
  void SetUp() override {
    useOwnLocalStore();
    clearPaletteCache();
    ConcreteViews::SetUp();
    addCreator("ui:dynamic-color", &CDynamicColor::create, &CDynamicColor::registerHandlers);
    addCreator("ui:dynamic-palette", &CDynamicPalette::create, &CObject::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
  }
  void TearDown() override {
    if (CObject* ui = root->findObject("ui")) ui->release();
    clearPaletteCache();
    ConcreteViews::TearDown();
  }
  /// The palette "ui.palette" with the colour Knob, and a root of 200 × 100 without a static
  /// palette holding a box in Knob at (10, 10) of 50 × 40.
  void buildScheme() {
    build({node("ui:dynamic-palette", "palette", {{"color-list", ".colors"}},
                {node("ui:value-list-manual", "colors"),
                 node("ui:dynamic-color", "Knob",
                      {{"palette", "^"}, {"gradient-size", "1"}, {"tone", "204060"}, {"contrast", "0.5"},
                       {"opacity", "1.0"}})}),
           drawn("main", {{"is-root-view", "true"}, {"window", "ui.win"}, {"width", "200"}, {"height", "100"}},
                 {drawnAt("box", 10, 10, 50, 40, {{"color", "Knob"}})})});
  }
  /// The colour bytes of the box's pixel (20, 20) after preparing and drawing frame.
  std::vector<int> boxPixel(int frame) {
    CDrawnView* box = get("ui.main.box");
    auto sector = makeSector(0, 0);
    box->getIsPrepareDraw(frame);
    box->drawAll(*sector);
    return pixel(sector->screenBitmap, 20, 20);
  }
  static std::vector<int> fullShade(int r, int g, int b) {
    CColor color;
    color.assign(r, g, b, 0.5, 1.0, 0);
    int cr, cg, cb;
    color.getRGB(cr, cg, cb, 255);
    return {cr, cg, cb};
  }
};

TEST_F(DynamicPaletteDrawing, AViewWithoutStaticPaletteDrawsWithTheDynamicPalette) {
  buildScheme();
  auto* palette = get<CDynamicPalette>("ui.palette");
  ASSERT_TRUE(palette);
  CDrawnView* main = get("ui.main");
  layout(main);
  EXPECT_EQ(main->getViewColors()->getDynamicPalette(), palette);
  // Nothing computed the colour yet: it stands in the palette's default colour.
  int r, g, b;
  palette->getDefaultColor()->getRGB(r, g, b, 255);
  EXPECT_EQ(boxPixel(1), (std::vector<int>{r, g, b}));

  ASSERT_FALSE(get<CDynamicColor>("ui.palette.Knob")->setAttribute("tone", "c03010", true));
  EXPECT_EQ(boxPixel(2), fullShade(0xc0, 0x30, 0x10));
  ASSERT_FALSE(get<CDynamicColor>("ui.palette.Knob")->setAttribute("tone", "10a0f0", true));
  EXPECT_EQ(boxPixel(3), fullShade(0x10, 0xa0, 0xf0)) << "the next frame shows the new colour";
}

}  // namespace
}  // namespace qen::test
