#pragma once
// Helpers of the text layout tests: a fixture that starts the application (so the shared tree
// holds the embedded fonts and image sets), a font of given metrics the tests build themselves,
// an image set of their own in the shared tree, and readers of the laid-out characters.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../Other/ResourceSetTestSupport.h"
#include "Core/CApplication.h"
#include "Core/CNotifyServer.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "EmbeddedArtworkSupport.h"
#include "Other/CFont.h"
#include "UI/CTextWrapper.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace qen::test {

/// Metrics of the font the tests build: every glyph from 32 to 126 advances GivenAdvance pixels.
inline constexpr int GivenAscent = 12;
inline constexpr int GivenDescent = 4;
inline constexpr int GivenCapOffset = 2;
inline constexpr int GivenAdvance = 10;
/// A code point the given font holds as an image without layers.
inline constexpr int LayerlessGlyph = '~';

/// One layer of a box of width × height (pixels opaque) with a glyph advance, at scale 1.
inline void addBoxLayer(CImage& image, int width, int height, double advance) {
  CImageLayer* layer = image.addLayer();
  ASSERT_TRUE(layer);
  Bytes pixels = picture(width, height, 255, 255);
  CErrorCode err = layer->compile(0, pixels.data(), width, height, 32, 0, 0, 0, 0, advance, 1, 1.0);
  ASSERT_FALSE(err) << lines(err);
}

/// The stored form of the given font.
inline Bytes givenFont() {
  CFont font;
  for (int c = 32; c < 127; ++c) {
    CImage* image = font.createImage(c);
    if (c != LayerlessGlyph) addBoxLayer(*image, GivenAdvance - 2, GivenAscent, GivenAdvance);
  }
  font.ascent = GivenAscent;
  font.descent = GivenDescent;
  font.capHeightOffset = GivenCapOffset;
  return stored(font);
}

/// Image set "is.text-test": image 0 a 6 × 20 box, image 1 without layers, range "Tall" (0)
/// and "Empty" (1).
inline Bytes textTestImageSet() {
  CImageSet set;
  addBoxLayer(*set.createImage(0), 6, 20, 0);
  set.createImage(1);
  set.setRange("Tall", 0, 0);
  set.setRange("Empty", 1, 1);
  return stored(set);
}

/// Starts the application with the module's resources at scale 1, adds a font object
/// "shared::font.given" (regular style only, the given font) and the image set "shared::is.text-test".
class CTextArtworkTest : public CEmbeddedArtworkTest {
 protected:
  void SetUp() override {
    CEmbeddedArtworkTest::SetUp();
    app = new CApplication;
    CErrorCode err = app->init();
    ASSERT_FALSE(err) << lines(err);
    CObject* object = nullptr;
    CObject* fonts = CObject::SharedObject->findObject("shared::font");
    CObject* sets = CObject::SharedObject->findObject("shared::is");
    ASSERT_TRUE(fonts && sets);
    ASSERT_FALSE(fonts->addChild(object, "font", "given", false));
    CObject* style = nullptr;
    ASSERT_FALSE(object->addChild(style, "core:object", "regular", false));
    ASSERT_FALSE(style->setAttribute("is-font-style", "true", true));
    ASSERT_FALSE(style->setAttribute("file", "test/given.fnt", true));
    ASSERT_FALSE(object->initChilds());
    given = dynamic_cast<CFontObject*>(object);
    CObject* set = nullptr;
    ASSERT_FALSE(sets->addChild(set, "imageset", "text-test", false));
    err = set->setAttribute("file", "test/text-test.is", true);
    ASSERT_FALSE(err) << lines(err);
    base = dynamic_cast<CFontObject*>(CObject::SharedObject->findObject("shared::font.base"));
    ASSERT_TRUE(base && given);
  }
  void TearDown() override {
    if (app) app->release();
    CEmbeddedArtworkTest::TearDown();
  }

  CScopedInterfaceScale scale{1.0};
  CScopedResource fontResource{"test/given.fnt", givenFont()};
  CScopedResource setResource{"test/text-test.is", textTestImageSet()};
  CApplication* app = nullptr;
  CFontObject* given = nullptr;
  CFontObject* base = nullptr;
};

/// The text indices of a line's characters.
inline std::vector<int> indices(const CTextWrapper::CLine& line) {
  std::vector<int> out;
  for (int i = 0; i < line.characters.getItemCount(); ++i) out.push_back(line.characters[i].textIndex);
  return out;
}

/// The characters of a line as text, read back from the display text of its paragraph.
inline std::string shown(CTextWrapper& wrapper, const CTextWrapper::CLine& line) {
  const CString text = wrapper.getDisplayText(line.paragraphIndex);
  std::string out;
  for (int i = 0; i < line.characters.getItemCount(); ++i) {
    const auto& character = line.characters[i];
    out += character.isGlyph ? char(text[character.textIndex]) : '@';
  }
  return out;
}

}  // namespace qen::test
