// Captions: measuring the title (glyph advances, font metrics, inline images), malformed tags,
// font errors, alignment, and the pixels they draw against the renderer's own image drawing.
#include <cmath>

#include "CViewTestSupport.h"
#include "FramebufferReferenceSupport.h"
#include "SurfacePictureSupport.h"
#include "TextTestSupport.h"
#include "WindowTestSupport.h"
#include "UI/CTextWrapper.h"
#include "UI/Controls/CCaption.h"
#include "UI/Resources/CFontObject.h"

namespace qen::test {
namespace {

/// The files of the captions' resources, registered while it lives.
struct CCaptionResources {
  // These register the data under the paths that addCaptionResources gives as the "file"
  // attributes; they last as long as the fixture that holds them.
  CScopedResource font{"test/given.fnt", givenFont()};
  CScopedResource set{"test/text-test.is", textTestImageSet()};
};

/// Registers the caption's creators through add (the fixture's addCreator), then adds the
/// given font as "shared::font.given" (regular), "shared::font.bold-only" (bold only) and the
/// image set "shared::is.text-test" with its tall image to the shared tree.
template <class AddCreator>
void addCaptionResources(AddCreator add) {
  // The font tag's creator must be registered before the addChild calls below create "font"
  // objects.
  add("font", &CFontObject::create, &CObject::registerHandlers);
  add("ui:caption", &CCaption::create, &CCaption::registerHandlers);
  // Builds one font object whose single child is a style entry; ASSERT failures inside the lambda
  // return from the lambda only, so the outer function continues.
  auto addFont = [](CObject* fonts, const char* name, const char* style) {
    CObject* object = nullptr;
    // addChild returns an error code that is empty on success, hence ASSERT_FALSE.
    ASSERT_FALSE(fonts->addChild(object, "font", name, false));
    CObject* child = nullptr;
    ASSERT_FALSE(object->addChild(child, "core:object", style, false));
    // The child's name ("regular" or "bold") names the style it provides; "bold-only" therefore
    // has no regular style.
    ASSERT_FALSE(child->setAttribute("is-font-style", "true", true));
    ASSERT_FALSE(child->setAttribute("file", "test/given.fnt", true));
    // Runs once the child's attributes are set, so the style is read with its file in place.
    ASSERT_FALSE(object->initChilds());
  };
  CObject* fonts = nullptr;
  // The group is named "font" under the shared object, which makes the fonts reachable as
  // "shared::font.given" and "shared::font.bold-only".
  ASSERT_FALSE(CObject::SharedObject->addChild(fonts, "core:object", "font", false));
  addFont(fonts, "given", "regular");
  addFont(fonts, "bold-only", "bold");
  // The "is" group must already exist in the shared tree; the image set is added under it.
  CObject* sets = CObject::SharedObject->findObject("is");
  ASSERT_TRUE(sets);
  CObject* set = nullptr;
  ASSERT_FALSE(sets->addChild(set, "imageset", "text-test", false));
  ASSERT_FALSE(set->setAttribute("file", "test/text-test.is", true));
}

class CaptionTest : public ConcreteViews {
 protected:
  void SetUp() override {
    ConcreteViews::SetUp();
    // Adapts the fixture's addCreator to the callable that addCaptionResources expects.
    addCaptionResources([this](const char* tag, CObject* (*create)(), void (*handlers)(CObjectHandlers&)) {
      addCreator(tag, create, handlers);
    });
    // Clears whatever the resource setup logged, so each test counts only its own messages.
    log.clear();
  }
  /// A root of 200 × 60 holding the caption "cap" at (20, 10) of 120 × 30 with more attributes.
  CCaption* buildCaption(const char* title, Attributes more = {}) {
    build({drawnRoot("main", 200, 60, {},
                     {node("ui:caption", "cap",
                           with({{"placement", "overlay"}, {"outer-border", "L20 T10"}, {"width", "120"}, {"height", "30"},
                                 {"font-name", "shared::font.given"}, {"text-color", "/Knob"}, {"title", title}},
                                more))})});
    CCaption* caption = get<CCaption>("ui.main.cap");
    // Layout computes the compact sizes the tests read; it is skipped if the caption was not
    // created.
    if (caption) layout(caption);
    return caption;
  }
  const CFont* givenFont() const {
    return get<CFontObject>("shared::font.given")->getFont(CFontObject::StyleRegular);
  }
  /// Prepares and draws the caption into a fresh sector.
  std::unique_ptr<CSector> drawn(CCaption* caption, int frame = 1) {
    auto sector = makeSector(0, 0);
    // Nothing is drawn when getIsPrepareDraw refuses the frame, as it does for an empty title, so
    // the sector stays blank.
    if (caption->getIsPrepareDraw(frame)) caption->drawAll(*sector);
    return sector;
  }

  CCaptionResources resources;
};

TEST(CaptionCreators, TheModuleCreatesCaptionsByTheirTag) {
  bool found = false;
  // The Creators table ends with a row whose create is null.
  for (const auto* row = CApplication::Creators; row->create; ++row)
    if (std::string(row->tag) == "ui:caption") {
      CObject* made = row->create();
      found = dynamic_cast<CCaption*>(made) != nullptr;
      // The test owns the object it made and deletes it.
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
    // Ascent and descent are rounded separately at the scaled size, then divided back by the
    // scale, while the width is the unrounded sum of advances divided by the scale.
    const double height = std::round(GivenAscent * scale) + std::round(GivenDescent * scale);
    EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-width"), 2.0 * GivenAdvance / scale) << scale;
    EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-height"), height / scale) << scale;
  }
}

TEST_F(CaptionTest, OtherTagsAreLoggedAndSkippedWithTheirBrackets) {
  CCaption* caption = buildCaption("");
  log.clear();
  // "[B]" is not a known tag: it is logged, and its brackets and contents are skipped, so only "x"
  // adds an advance.
  ASSERT_FALSE(caption->setAttribute("title", "[B]x", true));
  EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-width"), GivenAdvance);
  const std::vector<std::string> lines = logged();
  ASSERT_FALSE(lines.empty());
  // Log format: the message, the whole title, then " // " and the caption's path.
  EXPECT_EQ(lines[0], "Errors in caption: [B]x // ui.main.cap");
}

TEST_F(CaptionTest, ATallerImageRaisesTheHeightAndAnUntintedTagUsesDefault) {
  // The Tall image is 6 wide and 20 high; it is taller than the font, so the compact height is the
  // image's 20.
  CCaption* caption = buildCaption("[IMG=shared::is.text-test#Tall]A");
  EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-width"), 6 + GivenAdvance);
  EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-height"), 20);
  int position = 0;
  const CImageLayer* layer = nullptr;
  CString color;
  // Starting at the '[' at index 0, the position is moved to the ']' closing the tag: "[IMG="
  // takes 0–4, the 20-character name 5–24, '#' 25, "Tall" 26–29, so 30.
  caption->getImageAtPos(givenFont(), position, layer, color);
  EXPECT_NE(layer, nullptr);
  EXPECT_EQ(str(color), "Default");
  EXPECT_EQ(position, 30) << "the closing bracket";
}

TEST_F(CaptionTest, AlignmentValuesAndFontErrors) {
  CCaption* caption = buildCaption("A", {{"text-alignment", "justify"}});
  // "justify" gives -1, the value the drawing formulas treat as left alignment.
  EXPECT_EQ(caption->getAlignment(), -1);
  ASSERT_FALSE(caption->setAttribute("text-alignment", "right", true));
  EXPECT_EQ(caption->getAlignment(), 1);
  ASSERT_FALSE(caption->setAttribute("text-alignment", "center", true));
  EXPECT_EQ(caption->getAlignment(), 0);
  // An empty font name and an unknown font each return an error whose first line names the
  // problem.
  CErrorCode err = caption->setAttribute("font-name", "", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Attribute 'font-name' is empty");
  err = caption->setAttribute("font-name", "shared::font.none", true);
  ASSERT_TRUE(err);
  EXPECT_EQ(str(err->lines[0]), "Font 'shared::font.none' not found.");
}

TEST_F(CaptionTest, AFontObjectWithoutRegularFontMeasuresAndDrawsNothing) {
  // Loaded rather than built, so the log of the load is kept for the count below.
  ASSERT_FALSE(load({drawnRoot("main", 200, 60, {},
                               {node("ui:caption", "cap",
                                     {{"font-name", "shared::font.bold-only"}, {"title", "AB"}, {"width", "50"}})})}));
  CCaption* caption = get<CCaption>("ui.main.cap");
  // Changing the title remeasures with the same font object; it must stay at zero and not log
  // again.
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
    // The right inner border only affects the right-aligned pen position.
    CCaption* caption = buildCaption("A[IMG=shared::is.text-test#Tall:Dial]B",
                                     {{"text-alignment", c.alignment}, {"inner-border", "R3"}});
    auto sector = drawn(caption);
    // The reference: the same layers drawn with the renderer's own image drawing.
    const CViewArea* area = caption->getViewArea();
    const double x0 = area->getTotalArea().x, y0 = area->getTotalArea().y, w = area->getTotalArea().width;
    const double cw = area->getValue(CViewArea::compactSizeX), ch = area->getValue(CViewArea::compactSizeY);
    double l, t, r, b;
    area->getInnerBorder(l, t, r, b);
    // Left starts at x0, centre splits the spare width (w - cw) evenly, and right ends the run 2
    // pixels plus the right border before the right edge; with w 120 and r 3 that is 5 pixels.
    double pen = std::string(c.alignment) == "left" ? x0 : std::string(c.alignment) == "center" ? x0 + (w - cw) * 0.5
                                                                                                 : w - 2.0 - r + x0 - cw;
    // Rounds to tenths first, then to whole pixels: 12.45 becomes 124.5, then 125, then 12.5, then
    // 13, where a single round would give 12.
    auto snap = [](double v) { return int(std::round(std::round(v * 10) * 0.1)); };
    const double a = GivenAscent, d = GivenDescent;
    auto reference = makeSector(0, 0);
    const CFont* font = givenFont();
    const CImageLayer* glyphA = font->getImage('A')->getFirstLayer();
    const CImageLayer* glyphB = font->getImage('B')->getFirstLayer();
    const CImageLayer* tall = CImageSetObject::findImage("shared::is.text-test", "Tall", true)->getFirstLayer();
    const CColor* text = paletteColor("Knob");
    const CColor* dial = paletteColor("Dial");
    // The glyph's baseline sits at the ascent plus half the height left over by ascent and
    // descent, all measured from the top of the area.
    caption->drawImageLayer(*reference, glyphA, CPointInt(snap(pen), snap(y0 + a + (ch - a - d) * 0.5)),
                            caption->getDefaultClipRegion(), text, 1.0, true, false);
    pen += GivenAdvance;
    // Images are centred vertically with the spare height floored; with the compact height 20 and
    // the image 20 high the offset is 0.
    caption->drawImageLayer(*reference, tall, CPointInt(snap(pen), snap(std::floor((ch - 20) * 0.5) + y0)),
                            caption->getDefaultClipRegion(), dial, 1.0, true, false);
    // An image moves the pen by its width (6), where glyphs move it by their advance.
    pen += 6;
    caption->drawImageLayer(*reference, glyphB, CPointInt(snap(pen), snap(y0 + a + (ch - a - d) * 0.5)),
                            caption->getDefaultClipRegion(), text, 1.0, true, false);
    EXPECT_TRUE(sameBitmaps(sector->screenBitmap, reference->screenBitmap)) << c.alignment;
    // Guards against both bitmaps matching because nothing was drawn in either.
    EXPECT_FALSE(sameBitmaps(sector->screenBitmap, makeSector(0, 0)->screenBitmap)) << "something was drawn";
  }
}

TEST_F(CaptionTest, ANewTitleShowsInTheNextFrame) {
  CCaption* caption = buildCaption("A");
  auto first = drawn(caption, 1);
  ASSERT_FALSE(caption->setAttribute("title", "AB", true));
  // Layout runs again so the longer title is measured before frame 2 is prepared.
  layout(caption);
  auto second = drawn(caption, 2);
  EXPECT_FALSE(sameBitmaps(first->screenBitmap, second->screenBitmap));
}

// ---- captions in a headless window ----

/// One element of a caption's title as the test lays it out: a glyph of the given font or the
/// tall image, and the palette colour it is drawn in.
struct CElement {
  // A zero glyph selects the Tall image in drawExpected.
  char glyph;  // 0 for the image
  const char* color;
};

class CaptionWindows : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    addCaptionResources([this](const char* tag, CObject* (*create)(), void (*handlers)(CObjectHandlers&)) {
      addCreator(tag, create, handlers);
    });
  }
  /// A window "ui.main" of 300 × 120 in the colour Panel with the captions, its frame drawn.
  void buildWindow(std::vector<markup::Node> captions, Attributes rendererMore = {}) {
    buildWindows({windowNode("main", 0, 0, Width, Height, {{"color", "Panel"}}, std::move(captions), rendererMore)});
    // Pumping the loop lets the new window settle before the first frame is rendered.
    loop.pump();
    frame();
  }
  /// Renders a frame and lets the window show it.
  void frame() {
    // render returns an error code, empty on success.
    ASSERT_FALSE(rendererOf("ui.main")->render());
    loop.pump();
  }
  /// A caption "name" at (x, y) of 140 × 30 with the given font, the text colour Knob and more.
  static markup::Node caption(const std::string& name, int x, int y, const std::string& title, Attributes more = {}) {
    return node("ui:caption", name,
                with(overlayAt(x, y, 140, 30, {{"font-name", "shared::font.given"}, {"text-color", "/Knob"}, {"title", title}}),
                     more));
  }
  const CMemorySurface& surface() const { return headlessSurface(rendererOf("ui.main")); }
  const CColor* color(const char* name) const { return paletteColor(name); }
  /// Draws the elements into the reference where the caption's formulas put them: the pen
  /// starts by the alignment, glyphs sit on the font's centred baseline, images are centred.
  void drawExpected(CLinearBitmap& reference, const CCaption* caption, const std::vector<CElement>& elements) const {
    const CViewArea* area = caption->getViewArea();
    const CRectangle& total = area->getTotalArea();
    const double x0 = total.x, y0 = total.y, w = total.width;
    const double cw = area->getValue(CViewArea::compactSizeX), ch = area->getValue(CViewArea::compactSizeY);
    double l, t, r, b;
    area->getInnerBorder(l, t, r, b);
    const int alignment = caption->getAlignment();
    // The same three pen formulas as the caption's, chosen by getAlignment: below 0 left, 0
    // centre, above 0 right.
    double pen = alignment < 0 ? x0 : alignment == 0 ? x0 + (w - cw) * 0.5 : w - 2.0 - r + x0 - cw;
    auto snap = [](double v) { return int(std::round(std::round(v * 10) * 0.1)); };
    // Ascent and descent are rounded at the scale given by LocalSettings, as the caption measures
    // them.
    const double a = std::round(GivenAscent * LocalSettings), d = std::round(GivenDescent * LocalSettings);
    const CFont* font = get<CFontObject>("shared::font.given")->getFont(CFontObject::StyleRegular);
    const CImageLayer* tall = CImageSetObject::findImage("shared::is.text-test", "Tall", true)->getFirstLayer();
    // Drawing is clipped to the caption's total area, truncated to whole pixels.
    const CRectangleInt clip(int(total.x), int(total.y), int(total.width), int(total.height));
    for (const CElement& e : elements) {
      const CImageLayer* layer = e.glyph ? font->getImage(e.glyph)->getFirstLayer() : tall;
      const int x = snap(pen);
      // Glyphs sit on the shared baseline; each image is centred by its own height.
      const int y = e.glyph ? snap(y0 + a + (ch - a - d) * 0.5) : snap(std::floor((ch - layer->getData().height) * 0.5) + y0);
      reference.drawImageLayer(layer, x, y, clip, color(e.color), 1.0, false);
      // Glyphs move the pen by their advance, images by their width.
      pen += e.glyph ? layer->getData().advance : layer->getData().width;
    }
  }
  static constexpr int Width = 300, Height = 120;
  CCaptionResources resources;
};

TEST_F(CaptionWindows, EachAlignmentDrawsGlyphsAndImagesInThePalettesColours) {
  // The image is named by its image name; without a colour part it takes "Default".
  const std::string title = "A[IMG=shared::is.text-test#Tall:Dial]B[IMG=shared::is.text-test#Tall]";
  const std::vector<CElement> elements = {{'A', "Knob"}, {0, "Dial"}, {'B', "Knob"}, {0, "Default"}};
  buildWindow({caption("left", 10, 5, title, {{"text-alignment", "left"}}),
               caption("centred", 10, 40, title, {{"text-alignment", "center"}}),
               caption("right", 150, 75, title, {{"text-alignment", "right"}, {"inner-border", "R5"}})});
  writeSurfacePicture(surface(), "KADRIN_CAPTION_PICTURE", "");
  CLinearBitmap reference;
  startReference(reference, Width, Height, color("Panel"));
  for (const char* name : {"ui.main.left", "ui.main.centred", "ui.main.right"}) {
    CCaption* caption = get<CCaption>(name);
    ASSERT_TRUE(caption);
    // Two glyph advances plus two images 6 wide each.
    ASSERT_DOUBLE_EQ(caption->getDoubleAttribute("compact-width"), 2 * GivenAdvance + 2 * 6);
    ASSERT_DOUBLE_EQ(caption->getDoubleAttribute("compact-height"), 20) << "the tall image";
    drawExpected(reference, caption, elements);
  }
  EXPECT_TRUE(sameAsReference(surface(), reference));
  // The colours themselves, read at the middle of each element of the left caption: the boxes
  // are opaque, so each pixel is its colour's full shade.
  const CRectangle& total = get<CCaption>("ui.main.left")->getViewArea()->getTotalArea();
  struct Probe {
    int x;  // from the caption's left edge
    int y;  // from its top
    const char* color;
  } probes[] = {{4, 20, "Knob"}, {13, 10, "Dial"}, {20, 20, "Knob"}, {29, 10, "Default"}};
  for (const Probe& p : probes)
    EXPECT_EQ(surface().getPixel(int(total.x) + p.x, int(total.y) + p.y) & 0xFFFFFF, fullShade(color(p.color)))
        << p.color << " at " << p.x;  // Right-aligned, the last image ends 2 pixels and the right inner border (5) before the edge.
  const CRectangle& right = get<CCaption>("ui.main.right")->getViewArea()->getTotalArea();
  // Row 10 from the caption's top lies inside the 20-high image.
  const int edge = int(right.x + right.width), y = int(right.y) + 10;
  // The last column of the last image is one pixel before the 2 pixels and the 5-pixel border.
  EXPECT_EQ(surface().getPixel(edge - 2 - 5 - 1, y) & 0xFFFFFF, fullShade(color("Default")));
  // The 7 columns after the image show only the panel colour.
  for (int x = edge - 2 - 5; x < edge; ++x) EXPECT_EQ(surface().getPixel(x, y) & 0xFFFFFF, fullShade(color("Panel"))) << x;
}

TEST_F(CaptionWindows, AMalformedTagIsLoggedOnEveryPassOverTheTitle) {
  buildWindow({caption("cap", 10, 5, "A")});
  CCaption* caption = get<CCaption>("ui.main.cap");
  log.clear();
  ASSERT_FALSE(caption->setAttribute("title", "A[B]B", true));
  const auto count = [this] {
    int n = 0;
    // Counts exact matches only, so other messages do not affect the totals.
    for (const std::string& line : logged()) n += line == "Errors in caption: A[B]B // ui.main.cap";
    return n;
  };
  // Setting the title measures it once, logging once.
  EXPECT_EQ(count(), 1) << "measured";
  // The caption (x 10 to 150) lies in two sectors of the window.
  frame();
  // A frame adds three more: one prepare and one draw in each of the two sectors.
  EXPECT_EQ(count(), 4) << "measured, prepared, and drawn in each of its two sectors";
  caption->redrawAll();
  frame();
  // redrawAll makes the next frame prepare and draw again, adding another three.
  EXPECT_EQ(count(), 7) << "prepared and drawn again";
  // Skipped with its brackets: B follows A directly.
  CLinearBitmap reference;
  startReference(reference, Width, Height, color("Panel"));
  drawExpected(reference, caption, {{'A', "Knob"}, {'B', "Knob"}});
  EXPECT_TRUE(sameAsReference(surface(), reference));
}

TEST_F(CaptionWindows, EscapedTextDrawsAsWrittenAndLogsNothing) {
  // Names from users and files reach captions escaped: every character shows, no tag is read.
  const char* const texts[] = {"[B]x", "[IMG=shared::is.text-test#Tall:Dial]", "a[b", "[[]", "][", "x["};
  buildWindow({caption("cap", 10, 5, "A")});
  CCaption* caption = get<CCaption>("ui.main.cap");
  for (const char* written : texts) {
    SCOPED_TRACE(written);
    log.clear();
    // escapeMarkup makes every character display as text, so no tag is parsed and nothing is
    // logged.
    ASSERT_FALSE(caption->setAttribute("title", CTextWrapper::escapeMarkup(CString(written)), true));
    frame();
    const std::string text = written;
    // Every character, brackets included, is drawn as a glyph, and each adds GivenAdvance to the
    // width.
    EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-width"), double(text.size() * GivenAdvance));
    EXPECT_DOUBLE_EQ(caption->getDoubleAttribute("compact-height"), GivenAscent + GivenDescent) << "no image";
    std::vector<CElement> elements;
    for (char c : text) elements.push_back({c, "Knob"});
    CLinearBitmap reference;
    startReference(reference, Width, Height, color("Panel"));
    drawExpected(reference, caption, elements);
    EXPECT_TRUE(sameAsReference(surface(), reference));
    EXPECT_EQ(logged(), std::vector<std::string>{});
  }
}

TEST_F(CaptionWindows, ANewTitleShowsInTheNextFrame) {
  buildWindow({caption("cap", 10, 5, "A")});
  CCaption* caption = get<CCaption>("ui.main.cap");
  // The image is tinted with the palette colour Tick.
  ASSERT_FALSE(caption->setAttribute("title", "AB[IMG=shared::is.text-test#Tall:Tick]", true));
  frame();
  CLinearBitmap reference;
  startReference(reference, Width, Height, color("Panel"));
  drawExpected(reference, caption, {{'A', "Knob"}, {'B', "Knob"}, {0, "Tick"}});
  EXPECT_TRUE(sameAsReference(surface(), reference));
}

TEST_F(CaptionWindows, ABoldOnlyFontObjectDrawsNothingAndLogsOnce) {
  // Built without forgetting the log of the load.
  CErrorCode err = loadWindows({windowNode("main", 0, 0, Width, Height, {{"color", "Panel"}},
                                           {caption("cap", 10, 5, "AB[IMG=shared::is.text-test#Tall:Dial]",
                                                    {{"font-name", "shared::font.bold-only"}})})});
  ASSERT_FALSE(err) << lines(err);
  loop.pump();
  frame();
  CCaption* caption = get<CCaption>("ui.main.cap");
  ASSERT_TRUE(caption);
  EXPECT_EQ(caption->getDoubleAttribute("compact-width"), 0);
  EXPECT_EQ(caption->getDoubleAttribute("compact-height"), 0);
  ASSERT_FALSE(caption->setAttribute("title", "ABC", true));
  caption->redrawAll();
  frame();
  CLinearBitmap reference;
  startReference(reference, Width, Height, color("Panel"));
  EXPECT_TRUE(sameAsReference(surface(), reference)) << "nothing drawn";
  // Asked to draw all the same, it reads no font and draws nothing.
  auto sector = makeSector(0, 0);
  // draw is called directly, without getIsPrepareDraw, and still finds no regular font and draws
  // nothing.
  caption->draw(*sector);
  EXPECT_TRUE(sameBitmaps(sector->screenBitmap, makeSector(0, 0)->screenBitmap));
  int count = 0;
  for (const std::string& line : logged()) count += line.find("without a regular font") != std::string::npos;
  // One message in total, across the load, the new title, the frames and the direct draw.
  EXPECT_EQ(count, 1) << "logged once over measuring, preparing and drawing";
}

}  // namespace
}  // namespace qen::test
