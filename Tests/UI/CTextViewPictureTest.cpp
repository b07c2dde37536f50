// The drawn text view, read back from a headless window's framebuffer: the select and hover
// fills, glyphs in the text, alternative and select-text colours, disabled paragraphs faded,
// the same picture from several render workers. With KADRIN_TEXTVIEW_PICTURE set to a file
// name the picture is also written there (binary PPM) for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cmath>

#include "SurfacePictureSupport.h"
#include "TextViewTestSupport.h"
#include "UI/CViewColors.h"

namespace qen::test {
namespace {

std::uint32_t rgb(int r, int g, int b) { return std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | std::uint32_t(b); }

class TextViewPictures : public TextViewFixture {
 protected:
  const CMemorySurface& surface() const {
    auto* headless = dynamic_cast<CHeadlessWindow*>(mainWindow()->getPlatformWindow());
    EXPECT_TRUE(headless);
    return *headless->getMemorySurface();
  }
  void frame() {
    ok(mainWindow()->render());
    loop.pump();
  }
  void writePicture(const char* suffix) const { writeSurfacePicture(surface(), "KADRIN_TEXTVIEW_PICTURE", suffix); }
  /// Pixels of colour (within tolerance per channel) in the window rows of paragraph p's lines.
  int count(CTextView* view, int p, std::uint32_t color, int tolerance = 0) const {
    const CTextWrapper::CParagraph* paragraph = view->getWrapper()->getParagraph(p);
    const int y0 = int(view->getDrawOriginY() + paragraph->lines[0].top);
    const int y1 = int(view->getDrawOriginY() + paragraph->lines[0].top + paragraph->height);
    const int x0 = int(view->getDrawOriginX()), x1 = int(view->getDrawOriginX() + view->getDrawSizeX());
    int n = 0;
    const CMemorySurface& s = surface();
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const std::uint32_t v = s.getPixel(x, y);
        bool near = true;
        for (int shift : {0, 8, 16})
          near = near && std::abs(int((v >> shift) & 255) - int((color >> shift) & 255)) <= tolerance;
        n += near ? 1 : 0;
      }
    return n;
  }
  /// The list: plain, disabled, selected, hovered, coloured run, then enough to scroll.
  void buildList(Attributes more = {}, Attributes rendererMore = {}, Attributes windowMore = {}) {
    std::vector<std::string> items = {"plain text", "[N/A]disabled item", "selected item", "hovered item",
                                      "a [C1]coloured[/C1] run"};
    for (int i = 5; i < 12; ++i) items.push_back("item number " + std::to_string(i));
    markup::Node view = textView("text", 10, 10, 200, 150,
                                 with({{"is-paragraph-selectable", "true"},
                                       {"is-paragraph-hoverable", "true"},
                                       {"selected-paragraph", "2"},
                                       {"paragraph-hover-color", "/Panel_Hover"},
                                       {"paragraph-select-color", "/Panel_Active"},
                                       {"paragraph-select-text-color", "/Grey"}},
                                      more),
                                 items);
    buildWindows({valueListTemplate(), windowNode("main", 0, 0, 300, 200, with({{"color", "Panel"}}, windowMore),
                                                  {std::move(view)}, rendererMore)});
    loop.pump();
    CTextView* v = tv();
    const CTextWrapper::CParagraph* hovered = v->getWrapper()->getParagraph(3);
    v->getEditor()->handleMouseMove(5, hovered->lines[0].top + 2, false);
    v->updateClipRegions();
    v->redrawAll();
    frame();
  }
};

const std::uint32_t Background = rgb(200, 10, 10);  // "Panel"
const std::uint32_t Text = rgb(40, 40, 40);         // "Knob"
const std::uint32_t Text1 = rgb(11, 22, 33);        // "Dial"
const std::uint32_t Hover = rgb(10, 200, 10);       // "Panel_Hover"
const std::uint32_t Select = rgb(10, 10, 200);      // "Panel_Active"
const std::uint32_t SelectText = rgb(128, 128, 128);  // "Grey"

TEST_F(TextViewPictures, ParagraphsShowTheirHighlightsAndColours) {
  buildList();
  writePicture("");
  CTextView* v = tv();
  ASSERT_EQ(v->getEditor()->getSelectedParagraph(), 2);
  ASSERT_EQ(v->getEditor()->getHoveredParagraph(), 3);
  EXPECT_GT(count(v, 0, Text), 0) << "plain glyphs in the text colour";
  EXPECT_GT(count(v, 0, Background), 0);
  EXPECT_EQ(count(v, 0, Hover) + count(v, 0, Select), 0);
  // A disabled paragraph's glyphs at opacity 0.33 over the background.
  const std::uint32_t faded = rgb(200 + int(std::lround((40 - 200) * 0.33)), 10 + int(std::lround((40 - 10) * 0.33)),
                                  10 + int(std::lround((40 - 10) * 0.33)));
  EXPECT_GT(count(v, 1, faded, 2), 0);
  EXPECT_EQ(count(v, 1, Text), 0);
  // The selected paragraph: select fill and select-text glyphs only, the fill covering its
  // lines (not the spacing above them).
  EXPECT_GT(count(v, 2, Select), 0);
  EXPECT_GT(count(v, 2, SelectText), 0);
  EXPECT_EQ(count(v, 2, Text) + count(v, 2, Background), 0);
  // The hovered one: hover fill, glyphs in the text colour.
  EXPECT_GT(count(v, 3, Hover), 0);
  EXPECT_GT(count(v, 3, Text), 0);
  EXPECT_EQ(count(v, 3, Background), 0);
  // The [C1] run in the first alternative colour beside the text colour.
  EXPECT_GT(count(v, 4, Text1), 0);
  EXPECT_GT(count(v, 4, Text), 0);
}

TEST_F(TextViewPictures, NoSelectionFillWithoutAHoverColour) {
  buildList({{"paragraph-hover-color", ""}});
  CTextView* v = tv();
  EXPECT_EQ(count(v, 2, Select), 0);
  EXPECT_GT(count(v, 2, SelectText), 0);
  EXPECT_GT(count(v, 2, Background), 0);
}

TEST_F(TextViewPictures, ScrolledTextFollowsItsOffset) {
  buildList({{"is-scrollable", "true"}, {"height", "60"}});
  CTextView* v = tv();
  ok(v->setAttribute("offset-y", 0.3, true));
  loop.pump();
  v->redrawAll();
  frame();
  writePicture("-scrolled");
  EXPECT_LT(v->getDrawOriginY(), 10.0) << "the text moved up";
  EXPECT_GT(count(v, 5, Text), 0);
}

TEST_F(TextViewPictures, RenderWorkersDrawTheSamePicture) {
  buildList();
  const CMemorySurface& s = surface();
  std::vector<std::uint32_t> single;
  for (int y = 0; y < s.getHeight(); ++y)
    for (int x = 0; x < s.getWidth(); ++x) single.push_back(s.getPixel(x, y));
  buildList({}, {{"num-threads", "4"}});
  const CMemorySurface& t = surface();
  std::vector<std::uint32_t> workers;
  for (int y = 0; y < t.getHeight(); ++y)
    for (int x = 0; x < t.getWidth(); ++x) workers.push_back(t.getPixel(x, y));
  EXPECT_TRUE(single == workers);
}

}  // namespace
}  // namespace qen::test
