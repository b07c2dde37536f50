// The static controls: the colour swatch's indexed names, the colour fill and the picture
// (compact size, crop region, alignment and tiling) against the renderer's own drawing.
#include "CViewTestSupport.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/CColorSwatch.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradient.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CSpotlightBase.h"
#include "UI/Controls/CStatusLineController.h"

namespace qen::test {
namespace {

// Registers creators for the three controls these tests build, after the ConcreteViews setup;
// WidePictures runs this before adding its own image set.
class StaticControls : public ConcreteViews {
 protected:
  void SetUp() override {
    ConcreteViews::SetUp();
    addCreator("ui:color-swatch", &CColorSwatch::create, &CObject::registerHandlers);
    addCreator("ui:color-fill", &CColorFill::create, &CView::registerHandlers);
    addCreator("ui:picture", &CPicture::create, &CView::registerHandlers);
  }
  /// Prepares and draws view into a fresh sector at (0, 0).
  static std::unique_ptr<CSector> drawnSector(CView* view, int frame = 1) {
    // The fresh sector is drawn into only when getIsPrepareDraw accepts this frame number, and is
    // otherwise returned blank; the tests pass a different number for each draw of the same view.
    auto sector = makeSector(0, 0);
    if (view->getIsPrepareDraw(frame)) view->drawAll(*sector);
    return sector;
  }
  // Turns a colour into a three-entry RGB vector in the same form as pixel's result, so a drawn
  // pixel can be compared with a palette colour.
  static std::vector<int> shade(const CColor* color) {
    int r, g, b;
    color->getRGB(r, g, b, 255);
    return {r, g, b};
  }
};

// Each tag is looked up in the static creator table, which ends at the first row without a create
// function; a matching row's object is checked by the case's predicate and deleted at once. Frame
// and shadow must be exactly CFrame, while the other tags accept subclasses through dynamic_cast.
TEST(StaticControlCreators, TheModuleCreatesTheStaticControlsByTheirTags) {
  struct Case {
    const char* tag;
    bool (*is)(CObject*);
  } cases[] = {{"ui:color-swatch", [](CObject* o) { return dynamic_cast<CColorSwatch*>(o) != nullptr; }},
               {"ui:color-fill", [](CObject* o) { return dynamic_cast<CColorFill*>(o) != nullptr; }},
               {"ui:picture", [](CObject* o) { return dynamic_cast<CPicture*>(o) != nullptr; }},
               {"ui:spotlight-base", [](CObject* o) { return dynamic_cast<CSpotlightBase*>(o) != nullptr; }},
               {"ui:frame", [](CObject* o) { return typeid(*o) == typeid(CFrame); }},
               {"ui:shadow", [](CObject* o) { return typeid(*o) == typeid(CFrame); }},
               {"ui:overlay-gradient", [](CObject* o) { return dynamic_cast<CGradient*>(o) != nullptr; }},
               {"ui:status-line-controller",
                [](CObject* o) { return dynamic_cast<CStatusLineController*>(o) != nullptr; }}};
  for (const Case& c : cases) {
    bool made = false;
    for (const auto* row = CApplication::Creators; row->create; ++row)
      if (std::string(row->tag) == c.tag) {
        CObject* object = row->create();
        // If a tag matches several rows only the last one's result counts, since made is
        // overwritten each time.
        made = c.is(object);
        delete object;
      }
    EXPECT_TRUE(made) << c.tag;
  }
}

// Children a and b both claim index 1 and the later one, Custom2, wins; c lacks is-color and is
// skipped, so index 2 stays empty; d has is-color but no index and lands at 0; index 7, named by
// no child, also reads empty.
TEST_F(StaticControls, ASwatchMapsIndexesToTheLastNameGivenForThem) {
  build({node("ui:color-swatch", "swatch", {},
              {node("core:object", "a", {{"is-color", "true"}, {"index", "1"}, {"color", "Custom1"}}),
               node("core:object", "b", {{"is-color", "true"}, {"index", "1"}, {"color", "Custom2"}}),
               node("core:object", "c", {{"index", "2"}, {"color", "Ignored"}}),
               node("core:object", "d", {{"is-color", "true"}, {"color", "Zero"}})})});
  auto* swatch = get<CColorSwatch>("ui.swatch");
  ASSERT_TRUE(swatch);
  EXPECT_EQ(str(swatch->getColor(1)), "Custom2");
  EXPECT_EQ(str(swatch->getColor(2)), "") << "a child without is-color";
  EXPECT_EQ(str(swatch->getColor(0)), "Zero") << "index 0 when absent";
  EXPECT_EQ(str(swatch->getColor(7)), "");
}

TEST_F(StaticControls, AColourFillDrawsItsColourOrItsDisabledColourAndNothingUnassigned) {
  // The fill covers x 10 to 50 and y 10 to 40, so (20, 20) lies inside it and (60, 20) outside.
  build({drawnRoot("main", 200, 100, {}, {node("ui:color-fill", "fill", overlayAt(10, 10, 40, 30))})});
  auto* fill = get<CColorFill>("ui.main.fill");
  layout(get("ui.main"));
  const std::vector<int> background = pixel(makeSector(0, 0)->screenBitmap, 20, 20);
  EXPECT_EQ(pixel(drawnSector(fill, 1)->screenBitmap, 20, 20), background) << "never assigned";
  fill->getFillColor().assignLinear(90, 150, 210);
  fill->redrawAll();
  auto sector = drawnSector(fill, 2);
  EXPECT_EQ(pixel(sector->screenBitmap, 20, 20), (std::vector<int>{90, 150, 210}));
  EXPECT_EQ(pixel(sector->screenBitmap, 60, 20), background) << "outside the view";
  // setIsDisabled returns 0 on success; the disabled fill then paints the palette's Disabled
  // colour instead of its own.
  ASSERT_FALSE(fill->setIsDisabled(true));
  EXPECT_EQ(pixel(drawnSector(fill, 3)->screenBitmap, 20, 20), shade(paletteColor("Disabled")));
}

// The compact width is in interface units: the first layer's pixel width divided by the scale, as
// 25 pixels at 1.25 give 20 in the wide test below.
TEST_F(StaticControls, APictureMeasuresItsImageAtTheInterfaceScale) {
  CScopedInterfaceScale scoped(1.25);
  build({drawnRoot("main", 200, 100, {}, {node("ui:picture", "pic", {{"image-set", "shared::is.test"}})})});
  auto* picture = get<CPicture>("ui.main.pic");
  const CImage* image = picture->getImageNoContext(0, true);
  ASSERT_TRUE(image && image->getFirstLayer());
  const double width = image->getFirstLayer()->getData().width;
  ASSERT_FALSE(picture->updateCompactSize());
  EXPECT_DOUBLE_EQ(picture->getDoubleAttribute("compact-width"), width / 1.25);
}

TEST_F(StaticControls, CropAddsARegionOfItsOwnScaledButNotRounded) {
  {
    // Crop "0" adds no crop, so the clip region stays the default one; this build runs before the
    // scale is changed.
    build({drawnRoot("main", 200, 100, {}, {node("ui:picture", "pic", with(overlayAt(0, 0, 40, 30), {{"crop", "0"}, {"image-set", "shared::is.test"}}))})});
    auto* picture = get<CPicture>("ui.main.pic");
    EXPECT_FALSE(picture->getHasCrop());
    EXPECT_EQ(picture->getPictureClipRegion(), picture->getDefaultClipRegion());
  }
  CScopedInterfaceScale scoped(1.25);
  build({drawnRoot("main", 200, 100, {}, {node("ui:picture", "pic", with(overlayAt(0, 0, 40, 30), {{"crop", "TB2"}, {"image-set", "shared::is.test"}, {"pic-alignment-v", "top"}}))})});
  auto* picture = get<CPicture>("ui.main.pic");
  layout(get("ui.main"));
  EXPECT_TRUE(picture->getHasCrop());
  EXPECT_NE(picture->getPictureClipRegion(), picture->getDefaultClipRegion());
  // With top alignment the image follows the crop's top edge: the 2.5 scaled pixels are rounded to
  // 3 for the position, while the clip region keeps its own unrounded scaled edge.
  EXPECT_EQ(picture->getPicturePosition().y, 3) << "2.5 pixels off the top, the image placed at the rounded edge";
}

// The reference sector is drawn by calling the picture's own prepareDrawImage and drawImage with
// its laid-out position and clip region, so the view's drawing must match that tiling bit for bit.
TEST_F(StaticControls, ATiledPictureDrawsAsTheRendererTilesItsImage) {
  build({drawnRoot("main", 200, 100, {},
                   {node("ui:picture", "pic",
                         with(overlayAt(5, 5, 47, 33), {{"image-set", "shared::is.test"}, {"is-tiling-x", "true"},
                                                        {"is-tiling-y", "true"}, {"pic-alignment-h", "right"}}))})});
  auto* picture = get<CPicture>("ui.main.pic");
  layout(get("ui.main"));
  auto sector = drawnSector(picture);
  auto reference = makeSector(0, 0);
  CView::CPreparedColors colors;
  picture->prepareDrawImage(0, true, colors);
  picture->drawImage(*reference, 0, true, colors, picture->getPicturePosition(), picture->getPictureClipRegion(), 1.0,
                     true, true, false);
  EXPECT_TRUE(sameBitmaps(sector->screenBitmap, reference->screenBitmap));
  EXPECT_EQ(pixel(sector->screenBitmap, 60, 20), pixel(makeSector(0, 0)->screenBitmap, 60, 20)) << "cut at the region";
  // Right alignment anchors the tiling at this edge, so the picture position sits one image width
  // to its left.
  const int right = int(picture->getViewArea()->getTotalArea().x + picture->getViewArea()->getTotalArea().width);
  EXPECT_EQ(picture->getPicturePosition().x + 10, right) << "the 10-pixel image against the right edge";
}

/// Image set "is.wide": image 0 a 25 × 12 box.
Bytes wideImageSet() {
  // Builds one image of one layer from a 25 x 12 pixel buffer and returns the set serialized by
  // stored; compile returns 0 on success.
  CImageSet set;
  CImageLayer* layer = set.createImage(0)->addLayer();
  const Bytes pixels = picture(25, 12, 255, 255);
  EXPECT_FALSE(layer->compile(0, pixels.data(), 25, 12, 32, 0, 0, 0, 0, 0.0, 2, 1.0));
  return stored(set);
}

// Adds an imageset object "wide" under the shared "is" object, reading test/Wide.is; the wideFile
// member is constructed with the fixture, before SetUp runs, so the file exists when its name is
// set.
class WidePictures : public StaticControls {
 protected:
  void SetUp() override {
    StaticControls::SetUp();
    CObject* set = nullptr;
    ASSERT_FALSE(CObject::SharedObject->findObject("is")->addChild(set, "imageset", "wide", false));
    ASSERT_FALSE(set->setAttribute("file", "test/Wide.is", true));
  }
  CScopedResource wideFile{"test/Wide.is", wideImageSet()};
};

// 25 pixels at scale 1.25 give 25 / 1.25 = 20 units wide, and 12 pixels give 12 / 1.25 = 9.6 units
// high.
TEST_F(WidePictures, A25PixelImageIsTwentyUnitsWideAtScaleOnePointTwoFive) {
  CScopedInterfaceScale scoped(1.25);
  build({drawnRoot("main", 200, 100, {}, {node("ui:picture", "pic", {{"image-set", "shared::is.wide"}})})});
  auto* picture = get<CPicture>("ui.main.pic");
  ASSERT_TRUE(picture);
  ASSERT_FALSE(picture->updateCompactSize());
  EXPECT_DOUBLE_EQ(picture->getDoubleAttribute("compact-width"), 20);
  EXPECT_DOUBLE_EQ(picture->getDoubleAttribute("compact-height"), 12 / 1.25);
}

// The view sits at (10, 10) and is 30 high; right and bottom alignment put the 25 x 12 image at x
// = 10 + width - 25 and y = 10 + 30 - 12 = 28, so width 40 gives (25, 28).
TEST_F(WidePictures, ARightAlignedPictureStaysAgainstTheRightEdgeAsTheViewGrows) {
  build({drawnRoot("main", 200, 100, {},
                   {node("ui:picture", "pic", with(overlayAt(10, 10, 40, 30), {{"image-set", "shared::is.wide"},
                                                                               {"pic-alignment-h", "right"},
                                                                               {"pic-alignment-v", "bottom"}, {"color", "Dial"}}))})});
  auto* picture = get<CPicture>("ui.main.pic");
  ASSERT_TRUE(picture);
  for (int width : {40, 80, 110}) {  // the view stays inside the first sector
    ASSERT_FALSE(picture->setAttribute("width", width, true));
    layout(get("ui.main"));
    EXPECT_EQ(picture->getPicturePosition(), CPointInt(10 + width - 25, 10 + 30 - 12)) << width;
    auto sector = drawnSector(picture, width);
    const std::vector<int> background = pixel(makeSector(0, 0)->screenBitmap, 0, 0);
    // Row 39 is the view's bottom row, column 10 + width - 1 its last column, and 10 + width - 26
    // the column just left of the image.
    EXPECT_NE(pixel(sector->screenBitmap, 10 + width - 1, 39), background) << "drawn at the right edge, " << width;
    EXPECT_EQ(pixel(sector->screenBitmap, 10 + width - 26, 39), background) << "nothing left of the image, " << width;
  }
}

}  // namespace
}  // namespace qen::test
