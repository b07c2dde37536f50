// The laid-out text as a user sees it: wrapped paragraphs with inline mark-up drawn with the
// embedded fonts and images, a selection and the caret, drawn the way a text view draws the
// records of the wrapper and the editor. With KADRIN_TEXT_PICTURE set to a file name the
// picture is also written there (binary PPM) for a look.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "Core/CRectangle.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CLinearBitmap.h"
#include "TextTestSupport.h"
#include "UI/CTextEditor.h"

namespace qen::test {
namespace {

constexpr int Width = 300;
constexpr int Height = 200;

/// Writes the bitmap (red, green, blue, pad) as a binary PPM.
void writePPM(const CLinearBitmap& bitmap, const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  ASSERT_TRUE(file) << path;
  std::fprintf(file, "P6\n%d %d\n255\n", bitmap.getWidth(), bitmap.getHeight());
  for (int y = 0; y < bitmap.getHeight(); ++y) {
    const unsigned char* row = bitmap.getPixels() + y * bitmap.getStride();
    for (int x = 0; x < bitmap.getWidth(); ++x) {
      const unsigned char rgb[3] = {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
      std::fwrite(rgb, 1, 3, file);
    }
  }
  std::fclose(file);
}

class TextPicture : public CTextArtworkTest {
 protected:
  void SetUp() override {
    CTextArtworkTest::SetUp();
    ASSERT_FALSE(bitmap.resize(Width, Height));
    white.assignLinear(255, 255, 255);
    colors[0].assignLinear(20, 20, 20);
    colors[1].assignLinear(30, 80, 220);
    colors[2].assignLinear(210, 40, 40);
    imageColor.assignLinear(20, 150, 60);
    selection.assignLinear(190, 215, 255);
    caret.assignLinear(0, 0, 0);
  }

  /// Draws every line of the wrapper at (ox, oy), with the selection behind the text and the caret on top.
  void draw(CTextEditor& editor, int ox, int oy) {
    const CRectangleInt all(0, 0, Width, Height);
    bitmap.drawFilledRect(all, &white, 255, 1.0);
    for (int part = 0; part < CTextEditor::SelectionPartCount; ++part) {
      const CRectangle& area = editor.getSelectionArea(part);
      if (area.isEmpty()) continue;
      bitmap.drawFilledRect(CRectangleInt(ox + int(area.x), oy + int(area.y), int(area.width), int(area.height)),
                            &selection, 255, 1.0);
    }
    CTextWrapper& wrapper = editor.getWrapper();
    for (const CTextWrapper::CLine* line = wrapper.getFirstLine(); line; line = line->next) {
      double pen = line->left;
      for (int i = 0; i < line->characters.getItemCount(); ++i) {
        const CTextWrapper::CLine::CCharacter& character = line->characters[i];
        const CColor* color = character.isGlyph ? &colors[character.colorSlot] : &imageColor;
        const int x = ox + int(pen);
        const int y = oy + int(line->top + line->baselineOffset + character.verticalOffset);
        if (character.isRule) {
          // A rule is its image stretched over the width: drawn here as a one-pixel line.
          bitmap.drawFilledRect(CRectangleInt(ox, y + 4, int(wrapper.getWrapWidth()), 1), &imageColor, 255, 1.0);
        } else {
          bitmap.drawImageLayer(character.image->getFirstLayer(), x, y, all, color, 1.0, false);
        }
        pen += character.advance;
        if (character.isSpace) pen += line->extraPerSpace;
      }
    }
    const CTextEditor::CCursor& cursor = editor.getCursor();
    const CTextWrapper::CLine* line = editor.getLineAt(cursor.top, true);
    if (line && editor.getIsCursorVisible())
      bitmap.drawFilledRect(CRectangleInt(ox + int(cursor.x), oy + int(line->top), 2, int(line->height)), &caret,
                            255, 1.0);
  }

  /// The red, green and blue of a pixel.
  void pixel(int x, int y, int& r, int& g, int& b) const {
    const unsigned char* p = bitmap.getPixels() + y * bitmap.getStride() + 4 * x;
    r = p[0];
    g = p[1];
    b = p[2];
  }

  CLinearBitmap bitmap;
  CColor white, colors[3], imageColor, selection, caret;
};

TEST_F(TextPicture, WrappedMarkUpWithSelectionAndCaret) {
  CTextEditor editor(nullptr, nullptr);
  CTextWrapper& wrapper = editor.getWrapper();
  ASSERT_FALSE(wrapper.setFontObject(base));
  wrapper.setTextAlignment(CTextWrapper::AlignLeft);
  wrapper.setIsWrapped(true);
  wrapper.setInsets(4, 0, 4, 0);
  wrapper.setWrapWidth(Width - 20);
  wrapper.setParagraphSpacing(6);
  wrapper.addParagraph(CString("[B]Kadrin[/B] shows [I]wrapped[/I] text with [C1]colour one[/C1], "
                               "[C2]colour two[/C2] and x[SUP]2[/SUP] in a line."));
  wrapper.addParagraph(CTextWrapper::SeparatorLine);
  wrapper.addParagraph(CString("An image [IMG=is.button#IconCMD:Action] sits inline; a[BR]break and a long tail "
                               "that wraps onto the next line."));
  wrapper.update();

  // A selection dragged from the first paragraph into the last; the caret stays where the press was.
  editor.handleFocus(false, false);
  editor.handleMousePress(70, 2, false);
  editor.handleMouseMove(120, wrapper.getParagraph(2)->top + 20, true);
  editor.handleMouseRelease(120, wrapper.getParagraph(2)->top + 20);

  draw(editor, 10, 10);
  if (const char* path = std::getenv("KADRIN_TEXT_PICTURE")) writePPM(bitmap, path);

  // The first paragraph wraps, the selection spans several lines, and every colour shows.
  EXPECT_GE(wrapper.getParagraph(0)->lines.getItemCount(), 2);
  EXPECT_FALSE(editor.getSelectionArea(CTextEditor::SelectionMiddle).isEmpty());
  int blue = 0, red = 0, green = 0, selected = 0;
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) {
      int r, g, b;
      pixel(x, y, r, g, b);
      if (b > 150 && r < 120) ++blue;
      if (r > 150 && g < 100 && b < 100) ++red;
      if (g > 100 && r < 60 && b < 100) ++green;
      if (r == 190 && g == 215 && b == 255) ++selected;
    }
  }
  EXPECT_GT(blue, 10);
  EXPECT_GT(red, 10);
  EXPECT_GT(green, 10);
  EXPECT_GT(selected, 1000);
  const CTextEditor::CCursor& cursor = editor.getCursor();
  int r, g, b;
  pixel(10 + int(cursor.x), 10 + int(cursor.top) + 2, r, g, b);
  EXPECT_EQ(r + g + b, 0);
}

}  // namespace
}  // namespace qen::test
