// The drawn knob, read back from a headless window's framebuffer: the value's image and the
// swatch ring drawn by the software renderer in the knob's three colours, no heap use once
// warmed up, nothing drawn for images with too few layers, and the labels faded in while the
// pointer rests on the knob. With KADRIN_KNOB_PICTURE set to a file name the pictures are also
// written there (binary PPM) for a look.
#include "AllocationCounter.h"
#include "KnobTestSupport.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "SurfacePictureSupport.h"

namespace qen::test {
namespace {

class KnobPictures : public KnobFixture {
 protected:
  const CMemorySurface& surface() const { return headlessSurface(mainWindow()); }
  const CColor* color(const char* name) const {
    auto* object = dynamic_cast<CPaletteObject*>(CObject::SharedObject->findObject("pal.knob"));
    return &object->getPalette()->findColor(CString(name), 0);
  }
  /// The window as the renderer draws it by hand: the panel, then layers 0 and 1 of image and
  /// layer 2 of image 0 at the knob's position in "Knob", "KnobIndicator" and swatchColor.
  void reference(CLinearBitmap& bitmap, int image, const char* swatchColor) const {
    const CSurfaceSize size{surface().getWidth(), surface().getHeight()};
    ASSERT_FALSE(bitmap.resize(size.width, size.height));
    const CRectangleInt all(0, 0, size.width, size.height);
    bitmap.drawFilledRect(all, color("Panel"), 255, 1.0);
    const CKnob* k = knob();
    const CImageSet* set = k->getImageSet();
    const CPointInt at = k->getImagePosition();
    const CImageLayer* layers[3] = {set->getImage(image)->getLayer(0), set->getImage(image)->getLayer(1),
                                    set->getImage(0)->getLayer(2)};
    const CColor* colors[3] = {color("Knob"), color("KnobIndicator"), color(swatchColor)};
    const CRectangle& area = k->getViewArea()->getTotalArea();
    const CRectangleInt clip(int(area.x), int(area.y), int(area.width), int(area.height));
    for (int i = 0; i < 3; ++i) bitmap.drawImageLayer(layers[i], at.x, at.y, clip, colors[i], 1.0, false);
  }
  /// The number of pixels where the framebuffer and bitmap differ.
  int differences(const CLinearBitmap& bitmap) const {
    int n = 0;
    const CMemorySurface& s = surface();
    for (int y = 0; y < s.getHeight(); ++y)
      for (int x = 0; x < s.getWidth(); ++x) {
        const unsigned char* p = bitmap.getPixels() + 4 * (y * bitmap.getWidth() + x);
        const std::uint32_t expected = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        n += (s.getPixel(x, y) & 0xffffff) != expected ? 1 : 0;
      }
    return n;
  }
  /// Replaces image index of the set (shared by this test only) by one of that many empty
  /// layers: the knob at 0.25 then draws nothing and only the panel shows.
  void expectOnlyThePanelWith(int index, int layers) {
    buildKnobs();
    CKnob* k = knob();
    auto* set = const_cast<CImageSet*>(k->getImageSet());
    frame();
    CLinearBitmap panel;
    reference(panel, 21, "Custom1");
    ASSERT_EQ(differences(panel), 0);
    CImage* replaced = set->createImage(index);
    ASSERT_TRUE(replaced);
    for (int i = 0; i < layers; ++i) ASSERT_TRUE(replaced->addLayer());
    k->redrawAll();
    EXPECT_FALSE(k->prepareDraw());
    frame();
    panel.drawFilledRect(CRectangleInt(0, 0, surface().getWidth(), surface().getHeight()), color("Panel"), 255, 1.0);
    EXPECT_EQ(differences(panel), 0) << "only the panel shows";
  }
  struct CSurfaceSize {
    int width, height;
  };
};

TEST_F(KnobPictures, TheFramebufferHoldsTheValuesImageAndTheRingInTheKnobsColours) {
  struct Case {
    double value;
    int image;
    const char* index;
    const char* swatchColor;
  } cases[] = {{0.25, 21, "0", "Custom1"}, {0.5, 42, "1", "Custom2"}, {1.0, 84, "2", "Custom3"}};
  for (const Case& c : cases) {
    buildKnobs({knobView("knob", 80, 90, {{"color-index", c.index}})});
    setValue(c.value);
    frame();
    EXPECT_EQ(knob()->getImagePosition().x, int(knob()->getViewArea()->getTotalArea().x)) << "aligned left";
    EXPECT_EQ(knob()->getImagePosition().y, int(knob()->getViewArea()->getTotalArea().y)) << "aligned top";
    CLinearBitmap expected;
    reference(expected, c.image, c.swatchColor);
    EXPECT_EQ(differences(expected), 0) << c.value;
    writeSurfacePicture(surface(), "KADRIN_KNOB_PICTURE", ("-value-" + std::to_string(c.image)).c_str());
  }
}

TEST_F(KnobPictures, PreparingAndDrawingTakeNothingFromTheHeapAfterTheFirstFrame) {
  buildKnobs();
  frame();
  CKnob* k = knob();
  auto sector = makeSector(0, 0);
  ASSERT_TRUE(k->prepareDraw());
  k->draw(*sector);
  setValue(0.8);
  CAllocationCounter counter;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(k->prepareDraw());
    k->draw(*sector);
  }
  EXPECT_EQ(counter.total(), 0);
}

TEST_F(KnobPictures, AValueImageWithFewerThanTwoLayersDrawsNothing) { expectOnlyThePanelWith(21, 1); }

TEST_F(KnobPictures, AFirstImageWithFewerThanThreeLayersDrawsNothing) { expectOnlyThePanelWith(0, 2); }

TEST_F(KnobPictures, TheLabelsFadeInWhileThePointerRestsOnTheKnob) {
  buildKnobs({knobView("knob", 80, 90, {{"color-index", "1"}})});
  setValue(0.7);
  const CPoint c = polar(knob(), 0, 0);
  ok(move(c.x, c.y));
  for (int i = 0; i < 20; ++i) pumpAfter(0.02);
  frame();
  writeSurfacePicture(surface(), "KADRIN_KNOB_PICTURE", "-labels");
  EXPECT_DOUBLE_EQ(labels()->getOpacity(), 1.0);
  // Every label is drawn: some pixel of each label's box holds the text colour's tint.
  for (int i = 0; i < labels()->getLabels().getItemCount(); ++i) {
    const CCaption* label = labels()->getLabels()[i];
    const CRectangle& r = label->getViewArea()->getTotalArea();
    int lit = 0;
    for (int y = int(r.y); y < int(r.y + r.height); ++y)
      for (int x = int(r.x); x < int(r.x + r.width); ++x) lit += (surface().getPixel(x, y) & 0xff) > 150 ? 1 : 0;
    EXPECT_GT(lit, 0) << i;
  }
}

}  // namespace
}  // namespace qen::test
