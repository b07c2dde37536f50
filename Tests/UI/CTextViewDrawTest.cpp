// The text view's drawing, checked against the software renderer: a window holding a list over
// a dynamic list (disabled, selected and hovered items, alternative colours, inline images,
// sub-list arrows) and a focused input field with a text selection is compared pixel for pixel
// with the same layers drawn by the renderer at the points the wrapper's records give, with 0
// and with 4 render workers; the no-items title and disabled items of a real dynamic list.
// With KADRIN_TEXTVIEW_DRAW_PICTURE set to a file name the picture is also written there.
#include <gtest/gtest.h>

#include <set>

#include "EmbeddedArtworkSupport.h"
#include "FramebufferReferenceSupport.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CPalette.h"
#include "SurfacePictureSupport.h"
#include "TextViewTestSupport.h"
#include "UI/CDynListObject.h"
#include "UI/Resources/CPaletteObject.h"

namespace qen::test {
namespace {

/// A dynamic list of the texts in Items: the indexes in Disabled are recorded disabled, those
/// in SubLists open the list 10 + index. Asked with list -1 it answers the top-level list 0.
class CItemsList : public CDynListObject {
 public:
  static CObject* create() { return new CItemsList; }
  void generateList(int listId, CStructArray<CString, 32>& items) override {
    for (std::size_t i = 0; i < Items.size(); ++i) {
      items.add(CString(Items[i].c_str()));
      if (Disabled.count(int(i))) recordListItem(listId, int(i)).isDisabled = true;
    }
  }
  int getSubListId(int listId, int itemIndex) override {
    if (listId == -1) return 0;
    return SubLists.count(itemIndex) ? 10 + itemIndex : -1;
  }
  static inline std::vector<std::string> Items;
  static inline std::set<int> Disabled;
  static inline std::set<int> SubLists;
};

class TextViewDrawing : public TextViewFixture {
 protected:
  void SetUp() override {
    TextViewFixture::SetUp();
    addCreator("test:items", &CItemsList::create, &CObject::registerHandlers);
    CItemsList::Items.clear();
    CItemsList::Disabled.clear();
    CItemsList::SubLists.clear();
    // The button image set of the interface (the inline "Color" swatch and the sub-list arrow)
    // as "is.button", and the colour "Text" the swatch is tinted with.
    addEmbeddedImageSet("button");
    CColor text;
    text.assignLinear(90, 60, 30);
    palette()->getPalette()->setColor("Text", text);
    ASSERT_TRUE(CImageSetObject::findImage(CString("is.button"), CString("DynListArrow"), false));
    ASSERT_TRUE(CImageSetObject::findImage(CString("is.button"), CString("Color"), false));
  }
  void TearDown() override {
    CItemsList::Items.clear();
    TextViewFixture::TearDown();
  }
  CPaletteObject* palette() const { return get<CPaletteObject>("shared::pal.test"); }
  const CColor* color(const char* name) const { return &palette()->getPalette()->findColor(CString(name), 0); }
  const CMemorySurface& surface() const { return headlessSurface(mainWindow()); }
  void frame() {
    ok(mainWindow()->render());
    loop.pump();
  }

  /// The window: the list "list" over the dynamic list "items" and the input field "field",
  /// with the list's third item selected, its fourth hovered and part of the field's text
  /// selected while it has the focus. The list's glyphs start at x 7 + 10 k, so one of each
  /// long line begins left of the second sector column (x 128) and ends inside it.
  void buildWindow(Attributes rendererMore = {}) {
    CItemsList::Items = {"plain text",
                         "disabled item",
                         "selected [IMG=is.button#Color:Text] item",
                         "hovered item",
                         "a [C1]coloured[/C1] [C2]run[/C2]",
                         "swatch [IMG=is.button#Color:Text] inline",
                         "opens more"};
    CItemsList::Disabled = {1};
    CItemsList::SubLists = {1, 2, 6};
    buildWindows({valueListTemplate(),
                  windowNode("main", 0, 0, 300, 200, {{"color", "Panel"}},
                             {node("test:items", "items"),
                              textView("list", 7, 5, 200, 160,
                                       {{"text-source", "^.items"},
                                        {"is-paragraph-selectable", "true"},
                                        {"is-paragraph-hoverable", "true"},
                                        {"selected-paragraph", "2"},
                                        {"paragraph-hover-color", "/Panel_Hover"},
                                        {"paragraph-select-color", "/Panel_Active"},
                                        {"paragraph-select-text-color", "/Grey"}}),
                              textView("field", 10, 172, 200, 20, {{"is-read-only", "false"}, {"is-focusable", "true"}},
                                       {"edit this text"})},
                             rendererMore)});
    loop.pump();
    CTextView* list = tv("list");
    ASSERT_TRUE(list);
    const CTextWrapper::CParagraph* hovered = list->getWrapper()->getParagraph(3);
    list->getEditor()->handleMouseMove(5, hovered->lines[0].top + 2, false);
    list->updateClipRegions();
    list->redrawAll();
    CTextView* field = tv("field");
    CEventParams focus;
    ok(field->runEvent(CString("focus"), focus));
    CTextEditor* editor = field->getEditor();
    const double y = field->getWrapper()->getParagraph(0)->lines[0].top + 2;
    editor->handleMousePress(22, y, false);
    editor->handleMouseMove(81, y, true);
    field->updateClipRegions();
    field->redrawAll();
    frame();
    writeSurfacePicture(surface(), "KADRIN_TEXTVIEW_DRAW_PICTURE", "");
  }

  /// The rows of a paragraph's lines: its first line's top (the paragraph's own top lies before
  /// the spacing above it) for the height of its lines.
  static double linesTop(const CTextWrapper::CParagraph* p) { return p->lines.getItemCount() ? p->lines[0].top : p->top; }

  /// The rectangle (relative to the view) in window pixels, cut to the view's clip area.
  static CRectangleInt inWindow(const CTextView* view, double x, double y, double width, double height) {
    const CRectangle& clip = view->getViewArea()->getClipArea();
    const int left = std::max(int(std::lround(view->getDrawOriginX() + x)), int(clip.x));
    const int top = std::max(int(std::lround(view->getDrawOriginY() + y)), int(clip.y));
    const int right = std::min(int(std::lround(view->getDrawOriginX() + x + width)), int(clip.x + clip.width));
    const int bottom = std::min(int(std::lround(view->getDrawOriginY() + y + height)), int(clip.y + clip.height));
    return CRectangleInt(left, top, std::max(0, right - left), std::max(0, bottom - top));
  }
  static CRectangleInt clipOf(const CTextView* view) {
    const CRectangle& clip = view->getViewArea()->getClipArea();
    return CRectangleInt(int(clip.x), int(clip.y), int(clip.width), int(clip.height));
  }

  /// Draws what a text view shows into the reference, from the wrapper's and the editor's
  /// records: the select fill (only with a hover colour) and the hover fill at full shade, every
  /// character's layers (select-text colour on the selected paragraph's glyphs, the palette's
  /// colour for inline images, the slot colours otherwise; disabled paragraphs at 0.33), the
  /// arrow at the right edge of the lines of items that open a sub-list, in the hover colour at
  /// the line's opacity, and the selection and cursor rectangles inverted.
  void drawExpected(CLinearBitmap& reference, CTextView* view, const CColor* hover, const CColor* select,
                    const CColor* selectText, const std::set<int>& arrows) const {
    CTextEditor* editor = view->getEditor();
    CTextWrapper* wrapper = view->getWrapper();
    const int selected = editor->getSelectedParagraph();
    const int hovered = editor->getHoveredParagraph();
    if (selected >= 0 && hover && select) {
      const CTextWrapper::CParagraph* p = wrapper->getParagraph(selected);
      reference.drawFilledRect(inWindow(view, 0, linesTop(p), view->getDrawSizeX(), p->height), select, 255, 1.0);
    }
    if (hover && hovered >= 0 && hovered != selected) {
      const CTextWrapper::CParagraph* p = wrapper->getParagraph(hovered);
      reference.drawFilledRect(inWindow(view, 0, linesTop(p), view->getDrawSizeX(), p->height), hover, 255, 1.0);
    }
    const CColor* slots[3] = {color("Knob"), color("Dial"), color("Tick")};
    const CImageLayer* arrow = CImageSetObject::findImage(CString("is.button"), CString("DynListArrow"), false)->getFirstLayer();
    const double ox = view->getDrawOriginX(), oy = view->getDrawOriginY();
    const CRectangleInt clip = clipOf(view);
    for (const CTextWrapper::CLine* line = wrapper->getFirstLine(); line; line = line->next) {
      const CTextWrapper::CParagraph* paragraph = wrapper->getParagraph(line->paragraphIndex);
      const double opacity = paragraph->disabled ? 0.33 : 1.0;
      double x = ox + line->left;
      for (int i = 0; i < line->characters.getItemCount(); ++i) {
        const CTextWrapper::CLine::CCharacter& c = line->characters[i];
        const int px = int(std::lround(x));
        const int py = int(std::lround(line->baselineOffset + std::lround(oy) + line->top + c.verticalOffset));
        for (int l = 0; c.image && l < c.image->getLayerCount(); ++l) {
          const CImageLayer* layer = c.image->getLayer(l);
          const CColor* tint = slots[c.colorSlot];
          if (line->paragraphIndex == selected && c.isGlyph && selectText)
            tint = selectText;
          else if (c.colorIndex >= 0)
            tint = &palette()->getPalette()->findColor(paragraph->colorNames[c.colorIndex] + layer->getColor(), 0);
          reference.drawImageLayer(layer, px, py, clip, tint, opacity, false);
        }
        x += c.advance + (c.isSpace ? line->extraPerSpace : 0);
      }
      if (arrows.count(line->paragraphIndex)) {
        const double w = arrow->getData().boxWidth, h = arrow->getData().boxHeight;
        reference.drawImageLayer(arrow, int(std::lround(ox + view->getDrawSizeX() - w)),
                                 int(std::lround(oy + line->top + (line->height - h) * 0.5 + line->baselineOffset)),
                                 clip, hover, opacity, false);
      }
    }
    for (int part = 0; part < CTextEditor::SelectionPartCount; ++part) {
      const CRectangle& area = editor->getSelectionArea(part);
      if (area.width > 0 && area.height > 0)
        reference.drawInvertedRect(inWindow(view, area.x, area.y, area.width, area.height), 255, 255, 255, 64, 1.0);
    }
    if (editor->getIsCursorVisible()) {
      const CTextWrapper::CLine* line = editor->getLineAt(editor->getCursor().top, true);
      if (line)
        reference.drawInvertedRect(inWindow(view, editor->getCursor().x, line->top, 2, line->height), 255, 255, 255,
                                   64, 1.0);
    }
  }

  /// The whole window as the renderer draws the layers of both views.
  void drawWindow(CLinearBitmap& reference) const {
    startReference(reference, 300, 200, color("Panel"));
    drawExpected(reference, tv("list"), color("Panel_Hover"), color("Panel_Active"), color("Grey"), {1, 2, 6});
    drawExpected(reference, tv("field"), nullptr, nullptr, nullptr, {});
  }
};

TEST_F(TextViewDrawing, TheWindowShowsTheLayersTheRendererDrawsAtTheWrappersPoints) {
  buildWindow();
  CTextView* list = tv("list");
  CTextView* field = tv("field");
  ASSERT_EQ(list->getEditor()->getSelectedParagraph(), 2);
  ASSERT_EQ(list->getEditor()->getHoveredParagraph(), 3);
  ASSERT_TRUE(list->getWrapper()->getParagraph(1)->disabled) << "the list's disabled item";
  ASSERT_TRUE(field->getIsFocused());
  ASSERT_TRUE(field->getEditor()->getIsCursorVisible());
  ASSERT_FALSE(field->getEditor()->getSelectionArea(CTextEditor::SelectionFirst).isEmpty());
  int across = 0;  // glyphs that begin left of the second sector column and end inside it
  for (const CTextWrapper::CLine* line = list->getWrapper()->getFirstLine(); line; line = line->next) {
    double x = list->getDrawOriginX() + line->left;
    for (int i = 0; i < line->characters.getItemCount(); x += line->characters[i++].advance)
      across += line->characters[i].isGlyph && !line->characters[i].isSpace && x < CSector::Size && x + TvAdvance - 2 > CSector::Size;
  }
  ASSERT_GT(across, 0);
  CLinearBitmap reference;
  drawWindow(reference);
  EXPECT_TRUE(sameAsReference(surface(), reference));
  // The layers are there: the fills, the faded glyphs and the arrows changed the background.
  const CTextWrapper::CParagraph* p1 = list->getWrapper()->getParagraph(1);
  const std::uint32_t faded = surface().getPixel(int(list->getDrawOriginX()) + 2,
                                                 int(list->getDrawOriginY() + linesTop(p1) + p1->lines[0].baselineOffset) + 4);
  EXPECT_NE(faded & 0xFFFFFF, fullShade(color("Panel")));
  EXPECT_NE(faded & 0xFFFFFF, fullShade(color("Knob"))) << "at opacity 0.33";
  EXPECT_EQ(surface().getPixel(int(list->getDrawOriginX() + list->getDrawSizeX()) - 1,
                               int(list->getDrawOriginY() + linesTop(list->getWrapper()->getParagraph(3))) + 1) &
                0xFFFFFF,
            fullShade(color("Panel_Hover")));
}

TEST_F(TextViewDrawing, AnInlineImageTakesThePaletteColourItNamesEvenInTheSelectedItem) {
  buildWindow();
  CTextView* list = tv("list");
  for (int p : {2, 5}) {
    const CTextWrapper::CParagraph* paragraph = list->getWrapper()->getParagraph(p);
    ASSERT_EQ(paragraph->colorNames.getItemCount(), 1) << p;
    EXPECT_EQ(plain(paragraph->colorNames[0]), "Text");
    // The image's column of the line holds pixels of the colour's full shade, none of the
    // select-text colour.
    const CTextWrapper::CLine& line = paragraph->lines[0];
    double x = list->getDrawOriginX() + line.left;
    int inText = 0, inSelectText = 0;
    for (int i = 0; i < line.characters.getItemCount(); ++i) {
      const CTextWrapper::CLine::CCharacter& c = line.characters[i];
      const int top = int(list->getDrawOriginY() + line.top);
      for (int y = top; c.colorIndex >= 0 && y < top + int(line.height); ++y)
        for (int dx = 0; dx < int(c.advance); ++dx) {
          const std::uint32_t v = surface().getPixel(int(std::lround(x)) + dx, y) & 0xFFFFFF;
          inText += v == fullShade(color("Text"));
          inSelectText += v == fullShade(color("Grey"));
        }
      x += c.advance;
    }
    EXPECT_GT(inText, 10) << "paragraph " << p;
    EXPECT_EQ(inSelectText, 0) << "paragraph " << p;
  }
  // The selected item's glyphs take the select-text colour.
  const CTextWrapper::CParagraph* selected = list->getWrapper()->getParagraph(2);
  const std::uint32_t glyph = surface().getPixel(int(list->getDrawOriginX() + selected->lines[0].left) + 2,
                                                 int(list->getDrawOriginY() + linesTop(selected) + selected->lines[0].baselineOffset) + 4);
  EXPECT_EQ(glyph & 0xFFFFFF, fullShade(color("Grey")));
}

TEST_F(TextViewDrawing, RenderWorkersDrawTheSameWindow) {
  buildWindow();
  const std::vector<std::uint32_t> alone = surfacePixels(surface());
  CLinearBitmap reference;
  drawWindow(reference);
  buildWindow({{"num-threads", "4"}});
  EXPECT_TRUE(alone == surfacePixels(surface()));
  EXPECT_TRUE(sameAsReference(surface(), reference));
}

TEST_F(TextViewDrawing, ADynamicListWithoutItemsShowsTheNoItemsTitleAndDisabledItemsGetThePrefixOnce) {
  buildWindows({valueListTemplate(),
                windowNode("main", 0, 0, 300, 200, {{"color", "Panel"}},
                           {node("test:items", "items"),
                            textView("list", 10, 5, 200, 160,
                                     {{"text-source", "^.items"}, {"allow-no-paragraphs", "true"},
                                      {"no-items-title", "<no items>"}})})});
  loop.pump();
  CTextView* list = tv("list");
  ASSERT_TRUE(list);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"<no items>"}));
  EXPECT_TRUE(list->getIsNoItemsTitleShown());
  EXPECT_TRUE(list->getBoolAttribute("is-disabled"));
  // The list fills: a disabled item gets the prefix, one that has it already gets no second.
  CItemsList::Items = {"first", "off", "[N/A]already off"};
  CItemsList::Disabled = {1, 2};
  ok(get<CItemsList>("ui.main.items")->notifyDynListChange());
  EXPECT_FALSE(list->getIsNoItemsTitleShown());
  EXPECT_FALSE(list->getBoolAttribute("is-disabled"));
  EXPECT_EQ(texts(list), (std::vector<std::string>{"first", "off", "already off"}));
  CTextWrapper* wrapper = list->getWrapper();
  EXPECT_FALSE(wrapper->getParagraph(0)->disabled);
  EXPECT_TRUE(wrapper->getParagraph(1)->disabled);
  EXPECT_TRUE(wrapper->getParagraph(2)->disabled);
  EXPECT_EQ(plain(wrapper->getDisplayText(2)), "already off") << "no prefix left to show";
  // Empty again: the title comes back.
  CItemsList::Items.clear();
  ok(get<CItemsList>("ui.main.items")->notifyDynListChange());
  EXPECT_EQ(texts(list), (std::vector<std::string>{"<no items>"}));
  EXPECT_TRUE(list->getIsNoItemsTitleShown());
  EXPECT_TRUE(list->getBoolAttribute("is-disabled"));
}

}  // namespace
}  // namespace qen::test
