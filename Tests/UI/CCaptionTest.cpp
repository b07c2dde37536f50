// Captions: measuring the title (glyph advances, font metrics, inline images), malformed tags,
// font errors, alignment, and the pixels they draw against the renderer's own image drawing.
#include <cmath>

#include "CViewTestSupport.h"
#include "TextTestSupport.h"
#include "UI/Controls/CCaption.h"
#include "UI/Resources/CFontObject.h"

namespace qen::test {
namespace {

class CaptionTest : public ConcreteViews {
 protected:
  void SetUp() override {
    ConcreteViews::SetUp();
    addCreator("font", &CFontObject::create, &CObject::registerHandlers);
    addCreator("ui:caption", &CCaption::create, &CCaption::registerHandlers);
    // The given font as "shared::font.given" (regular), "shared::font.bold-only" (bold only) and
    // the image set "shared::is.text-test" with its tall image.
    CObject* fonts = nullptr;
    ASSERT_FALSE(CObject::SharedObject->addChild(fonts, "core:object", "font", false));
    addFont(fonts, "given", "regular");
    addFont(fonts, "bold-only", "bold");
    CObject* sets = CObject::SharedObject->findObject("is");
    CObject* set = nullptr;
    ASSERT_FALSE(sets->addChild(set, "imageset", "text-test", false));
    ASSERT_FALSE(set->setAttribute("file", "test/text-test.is", true));
    log.clear();
  }
  void addFont(CObject* fonts, const char* name, const char* style) {
    CObject* object = nullptr;
    ASSERT_FALSE(fonts->addChild(object, "font", name, false));
    CObject* child = nullptr;
    ASSERT_FALSE(object->addChild(child, "core:object", style, false));
    ASSERT_FALSE(child->setAttribute("is-font-style", "true", true));
    ASSERT_FALSE(child->setAttribute("file", "test/given.fnt", true));
    ASSERT_FALSE(object->initChilds());
  }
  /// A root of 200 × 60 holding the caption "cap" at (20, 10) of 120 × 30 with more attributes.
  CCaption* buildCaption(const char* title, Attributes more = {}) {
    build({drawnRoot("main", 200, 60, {},
                     {node("ui:caption", "cap",
                           with({{"placement", "overlay"}, {"outer-border", "L20 T10"}, {"width", "120"}, {"height", "30"},
                                 {"font-name", "shared::font.given"}, {"text-color", "/Knob"}, {"title", title}},
                                more))})});
    CCaption* caption = get<CCaption>("ui.main.cap");
    if (caption) layout(caption);
    return caption;
  }
  const CFont* givenFont() const {
    return get<CFontObject>("shared::font.given")->getFont(CFontObject::StyleRegular);
  }
  /// Prepares and draws the caption into a fresh sector.
  std::unique_ptr<CSector> drawn(CCaption* caption, int frame = 1) {
    auto sector = makeSector(0, 0);
    if (caption->getIsPrepareDraw(frame)) caption->drawAll(*sector);
    return sector;
  }

  CScopedResource fontResource{"test/given.fnt", givenFont_()};
  CScopedResource setResource{"test/text-test.is", textTestImageSet()};

 private:
  static Bytes givenFont_() { return qen::test::givenFont(); }
};

TEST(CaptionCreators, TheModuleCreatesCaptionsByTheirTag) {
  bool found = false;
  for (const auto* row = CApplication::Creators; row->create; ++row)
    if (std::string(row->tag) == "ui:caption") {
      CObject* made = row->create();
      found = dynamic_cast<CCaption*>(made) != nullptr;
      delete made;
    }
  EXPECT_TRUE(found);
}

TEST_F(CaptionTest, AnEmptyTitleMeasuresNothingAndDrawsNothing) {
  CCaption* caption = buildCaption("");
  EXPECT_EQ(caption->getDoubleAttribute("compact-width"), 0);
  EXPECT_EQ(caption->getDoubleAttribute("compact-height"), 0);
  EXPECT_FALSE(caption->getIsPrepareDraw(1));
}

TEST_F(CaptionTest, PlainCharactersMeasureTheirAdvancesAndTheFontHeight) {
  for (double scale : {1.0, 1.5}) {
    CScopedInterfaceScale scoped(scale);
    CCaption* caption = buildCaption("AB");
    const double height = std::round(GivenAscent * scale) + std::round(GivenDescent * scale);
    EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-width"), 2.0 * GivenAdvance / scale) << scale;
    EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-height"), height / scale) << scale;
  }
}

TEST_F(CaptionTest, OtherTagsAreLoggedAndSkippedWithTheirBrackets) {
  CCaption* caption = buildCaption("");
  log.clear();
  ASSERT_FALSE(caption->setAttribute("title", "[B]x", true));
  EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-width"), GivenAdvance);
  const std::vector<std::string> lines = logged();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Errors in caption: [B]x // ui.main.cap");
}

TEST_F(CaptionTest, ATallerImageRaisesTheHeightAndAnUntintedTagUsesDefault) {
  CCaption* caption = buildCaption("[IMG=shared::is.text-test#Tall]A");
  EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-width"), 6 + GivenAdvance);
  EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-height"), 20);
  int position = 0;
  const CImageLayer* layer = nullptr;
  CString color;
  caption->getImageAtPos(givenFont(), position, layer, color);
  EXPECT_NE(layer, nullptr);
  EXPECT_EQ(str(color), "Default");
  EXPECT_EQ(position, 30) << "the closing bracket";
}

TEST_F(CaptionTest, AlignmentValuesAndFontErrors) {
  CCaption* caption = buildCaption("A", {{"text-alignment", "justify"}});
  EXPECT_EQ(caption->getAlignment(), -1);
  ASSERT_FALSE(caption->setAttribute("text-alignment", "right", true));
  EXPECT_EQ(caption->getAlignment(), 1);
  ASSERT_FALSE(caption->setAttribute("text-alignment", "center", true));
  EXPECT_EQ(caption->getAlignment(), 0);
  CErrorCode err = caption->setAttribute("font-name", "", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Attribute 'font-name' is empty");
  err = caption->setAttribute("font-name", "shared::font.none", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Font 'shared::font.none' not found.");
}

TEST_F(CaptionTest, AFontObjectWithoutRegularFontMeasuresAndDrawsNothing) {
  ASSERT_FALSE(load({drawnRoot("main", 200, 60, {},
                               {node("ui:caption", "cap",
                                     {{"font-name", "shared::font.bold-only"}, {"title", "AB"}, {"width", "50"}})})}));
  CCaption* caption = get<CCaption>("ui.main.cap");
  ASSERT_FALSE(caption->setAttribute("title", "ABC", true));
  EXPECT_EQ(caption->getDoubleAttribute("compact-width"), 0);
  EXPECT_EQ(caption->getDoubleAttribute("compact-height"), 0);
  EXPECT_FALSE(caption->getIsPrepareDraw(1));
  int count = 0;
  for (const std::string& line : logged()) count += line.find("without a regular font") != std::string::npos;
  EXPECT_EQ(count, 1) << "logged once";
}

TEST_F(CaptionTest, GlyphsAndImagesLandWhereTheFormulasPutThem) {
  struct Case {
    const char* alignment;
  } cases[] = {{"left"}, {"center"}, {"right"}};
  for (const Case& c : cases) {
    CCaption* caption = buildCaption("A[IMG=shared::is.text-test#Tall:Dial]B",
                                     {{"text-alignment", c.alignment}, {"inner-border", "R3"}});
    auto sector = drawn(caption);
    // The reference: the same layers drawn with the renderer's own image drawing.
    const CViewArea* area = caption->getViewArea();
    const double x0 = area->getTotalArea().x, y0 = area->getTotalArea().y, w = area->getTotalArea().width;
    const double cw = area->getValue(CViewArea::compactSizeX), ch = area->getValue(CViewArea::compactSizeY);
    double l, t, r, b;
    area->getInnerBorder(l, t, r, b);
    double pen = std::string(c.alignment) == "left" ? x0 : std::string(c.alignment) == "center" ? x0 + (w - cw) * 0.5
                                                                                                 : w - 2.0 - r + x0 - cw;
    auto snap = [](double v) { return int(std::round(std::round(v * 10) * 0.1)); };
    const double a = GivenAscent, d = GivenDescent;
    auto reference = makeSector(0, 0);
    const CFont* font = givenFont();
    const CImageLayer* glyphA = font->getImage('A')->getFirstLayer();
    const CImageLayer* glyphB = font->getImage('B')->getFirstLayer();
    const CImageLayer* tall = CImageSetObject::findImage("shared::is.text-test", "Tall", true)->getFirstLayer();
    const CColor* text = paletteColor("Knob");
    const CColor* dial = paletteColor("Dial");
    caption->drawImageLayer(*reference, glyphA, CPointInt(snap(pen), snap(y0 + a + (ch - a - d) * 0.5)),
                            caption->getDefaultClipRegion(), text, 1.0, true, false);
    pen += GivenAdvance;
    caption->drawImageLayer(*reference, tall, CPointInt(snap(pen), snap(std::floor((ch - 20) * 0.5) + y0)),
                            caption->getDefaultClipRegion(), dial, 1.0, true, false);
    pen += 6;
    caption->drawImageLayer(*reference, glyphB, CPointInt(snap(pen), snap(y0 + a + (ch - a - d) * 0.5)),
                            caption->getDefaultClipRegion(), text, 1.0, true, false);
    EXPECT_TRUE(sameBitmaps(sector->screenBitmap, reference->screenBitmap)) << c.alignment;
    EXPECT_FALSE(sameBitmaps(sector->screenBitmap, makeSector(0, 0)->screenBitmap)) << "something was drawn";
  }
}

TEST_F(CaptionTest, ANewTitleShowsInTheNextFrame) {
  CCaption* caption = buildCaption("A");
  auto first = drawn(caption, 1);
  ASSERT_FALSE(caption->setAttribute("title", "AB", true));
  layout(caption);
  auto second = drawn(caption, 2);
  EXPECT_FALSE(sameBitmaps(first->screenBitmap, second->screenBitmap));
}

}  // namespace
}  // namespace qen::test
