// CTextWrapper: the inline mark-up and the line breaking of one paragraph.
#include <cmath>
#include <cstdint>

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "UI/CTextWrapper.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace qen {

namespace {

// The style switches of the scan: flags, not counters; they hold across line breaks.
struct CStyle {
  bool bold = false;
  bool italic = false;
  bool color1 = false;
  bool color2 = false;
  bool superscript = false;
};

// What a tag between brackets does.
enum class ETag { None, Style, LineBreak, Image, Bracket };

// The image an image tag names (reference: the text after "IMG="), or null when the tag names
// no set or its set does not exist. Pieces that are missing are never read: a tag without a set
// name names nothing, one without an image name asks for an unknown image (the set's first).
CImage* findTagImage(const CString& reference, CString& colorName, bool& isRuleImage) {
  CStructArray<CString, 32> pieces;
  reference.split(pieces, ':', true);
  if (pieces.getItemCount() == 0) return nullptr;
  CStructArray<CString, 32> names;
  pieces[0].split(names, '#', true);
  if (names.getItemCount() == 0) return nullptr;
  const CString& setName = names[0];
  const CString imageName = names.getItemCount() > 1 ? names[1] : CString();
  CImage* image = CImageSetObject::findImage(setName, imageName, true);
  if (!image) return nullptr;
  colorName = pieces.getItemCount() > 1 ? pieces[1] : CString();
  isRuleImage = setName == "is.button" && imageName == "HR";
  return image;
}

// Applies a style tag to the switches; false when tag is none.
bool applyStyleTag(const CString& tag, CStyle& style) {
  static const struct {
    const char* name;
    bool CStyle::*flag;
    bool on;
  } Tags[] = {{"B", &CStyle::bold, true},          {"/B", &CStyle::bold, false},
              {"I", &CStyle::italic, true},        {"/I", &CStyle::italic, false},
              {"C1", &CStyle::color1, true},       {"/C1", &CStyle::color1, false},
              {"C2", &CStyle::color2, true},       {"/C2", &CStyle::color2, false},
              {"SUP", &CStyle::superscript, true}, {"/SUP", &CStyle::superscript, false}};
  for (const auto& row : Tags) {
    if (tag == row.name) {
      style.*row.flag = row.on;
      return true;
    }
  }
  return false;
}

}  // namespace

void CTextWrapper::cutWithEllipsis(CLine& line, double available) {
  const CFont* font = fonts[CFontObject::StyleRegular];
  CImage* ellipsis = font ? font->getImage(EllipsisCodePoint) : nullptr;
  const CImageLayer* layer = ellipsis ? ellipsis->getFirstLayer() : nullptr;
  if (!layer) return;
  const double ellipsisAdvance = layer->getData().advance;
  // The characters that fit with the ellipsis after them; spaces before it go too.
  double pen = 0;
  int keep = 0;
  for (; keep < line.characters.getItemCount(); ++keep) {
    const double next = pen + line.characters[keep].advance;
    if (next + 1.0 + ellipsisAdvance > available) break;
    pen = next;
  }
  while (keep > 0 && line.characters[keep - 1].isSpace) pen -= line.characters[--keep].advance;
  const CLine::CCharacter last = keep > 0 ? line.characters[keep - 1] : line.characters[0];
  const int cutAt = keep < line.characters.getItemCount() ? line.characters[keep].textIndex : last.textIndex;
  line.characters.setItemCount(keep);
  CLine::CCharacter& character = line.characters.add();
  character = last;
  character.image = ellipsis;
  character.colorIndex = -1;
  character.advance = ellipsisAdvance;
  character.isGlyph = true;
  character.isRule = false;
  character.isSpace = false;
  character.textIndex = cutAt;
  line.width = pen + 1.0 + ellipsisAdvance;
}

void CTextWrapper::wrapParagraph(int index) {
  if (index < 0 || index >= paragraphs.getItemCount()) return;
  CParagraph& paragraph = paragraphs[index];
  paragraph.lines.clear();
  paragraph.colorNames.clear();
  positionsStale = true;

  const double available = wrapWidth - leftInset - rightInset;
  if (wrapped && available < 1.0) return;

  const CString text = getDisplayText(index);
  if (text.isEmpty()) {
    CLine& line = paragraph.lines.add();
    line.height = ascent + descent + lineHeightModifier;
    line.paragraphIndex = index;
    line.left = alignedLeft(0);
    return;
  }

  const int length = text.getLength();
  CArray<CLine::CCharacter, 32> characters;
  double pen = 0, extent = 0;
  double lineHeight = !isPlainText && text == SeparatorLine ? 0 : ascent + descent;
  double baselineOffset = 0;
  int spaceCount = 0, lineStart = 0;
  bool isRule = false;
  // The state at the last space, where a line that grows too wide breaks.
  int savedBreak = 0;
  double savedHeight = 0, savedBaseline = 0, savedExtent = 0;
  CStyle style;
  int closeSearchedFrom = length + 1, nextClose = -1;
  // Index in characters of the last recorded space, -1 for none: where a line too wide breaks.
  int lastSpace = -1;

  auto endLine = [&](bool broken, int nextPosition) {
    CLine& line = paragraph.lines.add();
    line.characters = characters;
    line.height = lineHeight + lineHeightModifier;
    line.startIndex = lineStart;
    line.paragraphIndex = index;
    line.baselineOffset = baselineOffset;
    line.width = std::max(extent, pen);
    line.naturalWidth = line.width;
    if (ellipsized && !wrapped && !isRule && line.width > available) cutWithEllipsis(line, available);
    if (!isRule) {
      line.left = alignedLeft(line.width);
      if (alignment == AlignJustified && broken && spaceCount > 0)
        line.extraPerSpace = (available - line.width) / spaceCount;
    }
    characters.clear();
    lastSpace = -1;
    lineHeight = ascent + descent;
    baselineOffset = pen = extent = 0;
    spaceCount = 0;
    isRule = false;
    lineStart = nextPosition;
  };

  int i = 0;
  while (i <= length) {
    int next = i + 1;
    bool isNewline = i == length;
    const std::uint32_t c = isNewline ? '\n' : text[i];
    const bool isSpace = c == ' ';
    CImage* image = nullptr;
    bool isGlyph = false;
    int colorIndex = -1;
    double shift = 0;

    if (isSpace) {
      ++spaceCount;
      savedBreak = i;
      savedHeight = lineHeight;
      savedBaseline = baselineOffset;
      savedExtent = extent;
    }

    ETag tagKind = ETag::None;
    if (c == '[' && !isPlainText) {
      // The first "]" after i; the one found for an earlier "[" still serves while it lies
      // after i, so a text full of "[" is searched once, not once per bracket.
      if (!(closeSearchedFrom <= i + 1 && (nextClose < 0 || nextClose >= i + 1))) {
        closeSearchedFrom = i + 1;
        nextClose = text.findCodePoint(']', i + 1);
      }
      const int close = nextClose;
      if (close > i) {
        const CString tag = text.substr(i + 1, close - i - 1);
        if (applyStyleTag(tag, style)) {
          tagKind = ETag::Style;
        } else if (tag == "[") {
          tagKind = ETag::Bracket;  // escaped text: the "[" itself
        } else if (tag == "BR") {
          tagKind = ETag::LineBreak;
        } else if (tag.doPatternMatch(CString("IMG=*"))) {
          CString colorName;
          bool isRuleImage = false;
          image = findTagImage(tag.substr(4), colorName, isRuleImage);
          if (image) {
            tagKind = ETag::Image;
            if (isRuleImage) isRule = true;
            if (!colorName.isEmpty()) {
              colorIndex = paragraph.colorNames.find(colorName);
              if (colorIndex < 0) {
                paragraph.colorNames.add(colorName);
                colorIndex = paragraph.colorNames.getItemCount() - 1;
              }
            }
          }
        }
        if (tagKind != ETag::None) next = close + 1;
      }
    }

    if (tagKind == ETag::Style) {
      i = next;
      continue;
    }
    if (tagKind == ETag::LineBreak) isNewline = true;

    const CImageLayer* layer = nullptr;
    if (tagKind == ETag::Image) {
      // An image without layers has nothing to show or measure: it takes no space.
      layer = image->getFirstLayer();
      if (!layer) {
        i = next;
        continue;
      }
      const double imageHeight = layer->getData().boxHeight;
      shift = -(capHeight + imageHeight) / 2;
      if (imageHeight > lineHeight) {
        lineHeight = imageHeight;
        baselineOffset = (capHeight + imageHeight) / 2 - ascent;
      }
    } else if (!isNewline) {
      if (c == '\n') {
        isNewline = true;
      } else {
        const int fontIndex = style.superscript              ? CFontObject::StyleSuperscript
                              : style.bold && style.italic   ? CFontObject::StyleBoldItalic
                              : style.bold                   ? CFontObject::StyleBold
                              : style.italic                 ? CFontObject::StyleItalic
                                                             : CFontObject::StyleRegular;
        if (style.superscript) shift = -capHeight / 2;
        const CFont* font = fonts[fontIndex];
        if (c >= 32 && font) image = font->getImage(int(c));
        layer = image ? image->getFirstLayer() : nullptr;
        // A character without a glyph (or a glyph without layers) takes no space.
        if (!layer) {
          i = next;
          continue;
        }
        isGlyph = true;
      }
    }

    if (layer) {
      const double advance = isGlyph ? layer->getData().advance : isRule ? 0.0 : double(layer->getData().boxWidth);
      extent = pen + 1.0 + advance;
      pen += advance;
      if (wrapped && pen > available) {
        int keep = -1;
        if (isSpace) {
          keep = characters.getItemCount();
        } else if (lastSpace >= 1) {
          keep = lastSpace;
        }
        if (keep >= 1) {
          characters.setItemCount(keep);
          lineHeight = savedHeight;
          baselineOffset = savedBaseline;
          extent = pen = savedExtent;
          --spaceCount;
          endLine(true, savedBreak + 1);
          i = savedBreak + 1;
          continue;
        }
      }
      if (isSpace) lastSpace = characters.getItemCount();
      CLine::CCharacter& character = characters.add();
      character.colorSlot = style.color2 ? 2 : style.color1 ? 1 : 0;
      character.image = image;
      character.colorIndex = colorIndex;
      character.advance = advance;
      character.isGlyph = isGlyph;
      character.isRule = isRule;
      character.isSpace = isSpace;
      character.textIndex = i;
      character.verticalOffset = ascent + shift;
    } else if (isNewline) {
      endLine(false, next);
    }
    i = next;
  }
}

}  // namespace qen
