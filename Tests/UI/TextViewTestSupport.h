#pragma once
// A text view as the interface builds one, in a headless window "ui.main" of 300 × 200 with the
// test palette: a font "shared::font.tv" of its own (ascent 9, descent 3, every glyph from 32 to
// 126 an 8 × 9 box advancing 10 pixels), the mark-up defaults of "ui:textview" filled in by
// textView, and the template "ui:value-list-manual" of the tab groups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../Other/ResourceSetTestSupport.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/CTextView.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/Resources/CFontObject.h"
#include "WindowInputTestSupport.h"

namespace qen::test {

inline constexpr int TvAscent = 9;
inline constexpr int TvDescent = 3;
inline constexpr int TvAdvance = 10;

/// The stored form of the text views' font.
inline Bytes textViewFont() {
  CFont font;
  for (int c = 32; c < 127; ++c) {
    CImage* image = font.createImage(c);
    if (c == ' ') {
      CImageLayer* layer = image->addLayer();
      Bytes pixels = picture(1, 1, 0, 0);
      EXPECT_FALSE(layer->compile(0, pixels.data(), 1, 1, 32, 0, 0, 0, 0, TvAdvance, 1, 1.0));
      continue;
    }
    CImageLayer* layer = image->addLayer();
    Bytes pixels = picture(TvAdvance - 2, TvAscent, 255, 255);
    EXPECT_FALSE(layer->compile(0, pixels.data(), TvAdvance - 2, TvAscent, 32, 0, -TvAscent, 0, 0, TvAdvance, 1, 1.0));
  }
  font.ascent = TvAscent;
  font.descent = TvDescent;
  font.capHeightOffset = 0;
  return stored(font);
}

/// The attributes the mark-up declares for every "ui:textview", with more on top.
inline Attributes textViewDefaults(Attributes more = {}) {
  return with({{"font-name", "shared::font.tv"},
               {"is-read-only", "true"},
               {"disabled-paragraph-opacity", "0.33"},
               {"paragraph-spacing", "10"},
               {"text-alignment", "left"},
               {"text-alignment-v", "top"},
               {"text-color", "/Knob"},
               {"text-color1", "/Dial"},
               {"text-color2", "/Tick"},
               {"value-list-manual-tag", "ui:value-list-manual"},
               {"dynamic-list-parent-id", "-1"},
               {"selected-paragraph", "-1"},
               {"text-source-single-value", "-1"}},
              more);
}

/// A paragraph child holding text.
inline markup::Node paragraphNode(const std::string& text) {
  return node("ui:textview-p", "", {}, {node("content", "", {{"value", text}})});
}

/// A text view of width × height at (x, y) with paragraphs of the texts.
inline markup::Node textView(const std::string& name, int x, int y, int width, int height, Attributes more = {},
                             const std::vector<std::string>& texts = {}) {
  std::vector<markup::Node> children;
  for (const std::string& text : texts) children.push_back(paragraphNode(text));
  return node("ui:textview", name, overlayAt(x, y, width, height, textViewDefaults(std::move(more))), std::move(children));
}

/// The resources behind the text views' font; the font stays loadable while they live.
struct CTextViewFontResources {
  std::unique_ptr<CScopedResource> file, document;
};

/// Loads the text views' font "font.tv" into the shared tree (the tag "font" must be
/// registered); a failure fails the test.
inline CTextViewFontResources loadTextViewFont() {
  CTextViewFontResources made;
  made.file = std::make_unique<CScopedResource>("test/tv.fnt", textViewFont());
  made.document = std::make_unique<CScopedResource>(
      "test/TextViewFont.xml",
      markup::Writer().compile(node("", "", {}, {node("core:object", "font", {}, {node("font", "tv", {}, {
          node("core:object", "regular", {{"is-font-style", "true"}, {"file", "test/tv.fnt"}})})})})));
  CErrorCode err = CObject::SharedObject->loadXMLData(CString("test/TextViewFont.xml"), false);
  EXPECT_FALSE(err) << (err ? CRecorder::text(err->getLines()) : std::string());
  return made;
}

class TextViewFixture : public WindowInputFixture {
 protected:
  void SetUp() override {
    WindowInputFixture::SetUp();
    addCreator("font", &CFontObject::create, &CObject::registerHandlers);
    addCreator("ui:textview", &CTextView::create, &CTextView::registerHandlers);
    addCreator("ui:textview-br", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:textview-p", &CObject::create, &CObject::registerHandlers);
    addCreator("ui:value-list-manual", &CValueList::create, &CValueList::registerHandlers);
    font = loadTextViewFont();
    ASSERT_TRUE(dynamic_cast<CFontObject*>(CObject::SharedObject->findObject("font.tv")));
  }

  /// Builds "ui.main" holding the views, then lets the layout settle.
  void buildViews(std::vector<markup::Node> views, Attributes windowMore = {}) {
    buildWindows({valueListTemplate(), windowNode("main", 0, 0, 300, 200, with({{"color", "Panel"}}, windowMore), std::move(views))});
    loop.pump();
  }
  /// The run-time template of the tab groups' value lists.
  static markup::Node valueListTemplate() {
    return markup::Node{"template", "ui:value-list-manual", {}, {}, true, "ui:value-list-manual"};
  }
  CTextView* tv(const std::string& name = "text") const { return get<CTextView>("ui.main." + name); }
  /// The stored texts of the view's paragraphs.
  static std::vector<std::string> texts(CTextView* view) {
    std::vector<std::string> out;
    CTextWrapper* wrapper = view->getWrapper();
    for (int i = 0; i < wrapper->getParagraphCount(); ++i) out.push_back(plain(wrapper->getParagraph(i)->text));
    return out;
  }
  static std::string plain(const CString& text) {
    std::string out;
    for (int i = 0; i < text.getLength(); ++i) out += char(text[i]);
    return out;
  }
  void ok(CErrorCode err) { EXPECT_FALSE(err) << lines(err); }

  CTextViewFontResources font;
};

}  // namespace qen::test
