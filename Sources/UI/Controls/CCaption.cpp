/*
 * Draws a one-line caption from "title" in the regular style of a named font object. Inline images
 * are written as "[IMG=set#image]" or "[IMG=set#image:colour]", and "[[]" stands for a literal
 * bracket. getImageAtPos is the only parser: updateCompactSize, prepareDraw and draw each walk the
 * title through it, so measured and drawn advances come from the same glyphs. Font or title
 * changes recompute "compact-width" and "compact-height" and redraw. prepareDraw rebuilds
 * colorMap, which draw only reads.
 */
#include "UI/Controls/CCaption.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "Core/Application.h"
#include "Core/CConsole.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CPalette.h"
#include "UI/CDynamicPalette.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

namespace qen {

namespace {

// Gives the narrow ASCII form of a text for the log lines below.
std::string ascii(const CString& text) {
  return std::string(reinterpret_cast<const char*>(text.convertToASCII().narrowData()));
}

// round(round(v × 10) × 0.1), halves away from zero.
double roundPosition(double value) { return std::round(std::round(value * 10) * 0.1); }

}  // namespace

CObject* CCaption::create() { return new CCaption; }

void CCaption::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regAttr("font-name", &CCaption::_attrFontName);
  handlers.regAttr("text-alignment", &CCaption::_attrTextAlignment);
  handlers.regAttr("text-color", &CCaption::_attrTextColor);
  handlers.regAttr("title", &CCaption::_attrTitle);
}

CErrorCode CCaption::_attrFontName(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CCaption*>(object)->attrFontName(attribute)) return QEN_ERR(std::move(err), CString(), "");
  return {};
}

CErrorCode CCaption::_attrTextAlignment(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CCaption*>(object)->attrTextAlignment(attribute)) return QEN_ERR(std::move(err), CString(), "");
  return {};
}

CErrorCode CCaption::_attrTextColor(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CCaption*>(object)->attrTextColor(attribute)) return QEN_ERR(std::move(err), CString(), "");
  return {};
}

CErrorCode CCaption::_attrTitle(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CCaption*>(object)->attrTitle(attribute)) return QEN_ERR(std::move(err), CString(), "");
  return {};
}

CErrorCode CCaption::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // View colour 0 is the text colour that prepareDraw stores under the empty colour name.
  if (CViewColors* colors = getViewColors()) colors->setColor(0, getStringAttribute("text-color"));
  return {};
}

// --- attributes ---------------------------------------------------------------------------------------

CErrorCode CCaption::attrFontName(CAttribute& attribute) {
  const CString name = attribute.getString();
  if (name.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CCaption_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
  // A name that is found but is not a CFontObject is treated like a missing font.
  auto* found = dynamic_cast<CFontObject*>(findObjectInternal(name));
  if (!found) return QEN_ERR({}, getFullName(), "@qenstr_CCaption_attrFontName_NoFont Font '%1' not found.", name);
  if (found == fontObject) return {};
  fontObject = found;
  // The new font gets its own chance to log a missing regular style once.
  isMissingRegularLogged = false;
  if (auto err = updateCompactSize()) return QEN_ERR(std::move(err), getFullName(), "");
  redrawAll();
  return {};
}

CErrorCode CCaption::attrTextAlignment(CAttribute& attribute) {
  const CString value = attribute.getString();
  // Only "right" and "center" are recognised: right is 1, centre 0, and anything else, including
  // empty, is -1 (left).
  const signed char chosen = value == "right" ? 1 : value == "center" ? 0 : -1;
  if (chosen != alignment) {
    alignment = chosen;
    redrawAll();
  }
  return {};
}

CErrorCode CCaption::attrTextColor(CAttribute& attribute) {
  if (CViewColors* colors = getViewColors()) colors->setColor(0, attribute.getString());
  redrawAll();
  return {};
}

CErrorCode CCaption::attrTitle(CAttribute& attribute) {
  const CString text = attribute.getString();
  if (text == title) return {};
  title = text;
  if (auto err = updateCompactSize()) return QEN_ERR(std::move(err), getFullName(), "");
  redrawAll();
  return {};
}

// --- reading the title --------------------------------------------------------------------------------

const CFont* CCaption::getRegularFont() const {
  if (!fontObject) return nullptr;
  const CFont* font = fontObject->getFont(CFontObject::StyleRegular);
  // Logged once per assigned font object; attrFontName clears the flag when the font changes. With
  // a null font, prepareDraw and draw stop early.
  if (!font && !isMissingRegularLogged) {
    // A font object without a regular font is a mark-up fault: the caption shows nothing.
    isMissingRegularLogged = true;
    char line[1024];
    std::snprintf(line, sizeof line, "Font object without a regular font: %s // %s",
                  ascii(fontObject->getFullName()).c_str(), ascii(getFullName()).c_str());
    CConsole::writeToLog(line);
  }
  return font;
}

void CCaption::getImageAtPos(const CFont* font, int& position, const CImageLayer*& layer, CString& colorName) const {
  layer = nullptr;
  colorName.clear();
  const int length = title.getLength();
  // "[[]" is text escaped as the text view reads it: the "[" itself.
  const bool isEscapedBracket =
      title[position] == '[' && position + 2 < length && title[position + 1] == '[' && title[position + 2] == ']';
  if (title[position] != '[' || isEscapedBracket) {
    const CImage* image = font ? font->getImage(int(title[position])) : nullptr;
    layer = image ? image->getFirstLayer() : nullptr;
    // Leaves position on the "]". The caller's increment then moves past it, so "[[]" costs one
    // glyph.
    if (isEscapedBracket) position += 2;
    return;
  }
  // Example: "[IMG=set#img]" gives set "set", image "img" and colour "Default".
  // "[IMG=set#img:Red]" gives colour "Red". A colon after the closing "]" is not used.
  if (position + 4 < length && title.substr(position + 1, 4) == "IMG=") {
    const int setStart = position + 5;
    const int hash = title.find("#", setStart);
    const int close = hash >= 0 ? title.find("]", hash) : -1;
    if (hash >= 0 && close >= 0) {
      const CString setName = title.substr(setStart, hash - setStart);
      const int colon = title.find(":", hash);
      CString imageName;
      if (colon >= 0 && colon < close) {
        imageName = title.substr(hash + 1, colon - hash - 1);
        colorName = title.substr(colon + 1, close - colon - 1);
      } else {
        imageName = title.substr(hash + 1, close - hash - 1);
        colorName = "Default";
      }
      const CImage* image = CImageSetObject::findImage(setName, imageName, true);
      layer = image ? image->getFirstLayer() : nullptr;
      // position stays on the closing "]", and the caller's increment continues after the tag.
      position = close;
      return;
    }
  }
  // Any other "[", or a tag without "#" and a later "]", is logged. Parsing then resumes after the
  // next "]", or stops at the end when there is none.
  char line[1024];
  const CString& name = getFullName();
  if (name.isEmpty())
    std::snprintf(line, sizeof line, "Errors in caption: %s", ascii(title).c_str());
  else
    std::snprintf(line, sizeof line, "Errors in caption: %s // %s", ascii(title).c_str(), ascii(name).c_str());
  CConsole::writeToLog(line);
  const int close = title.find("]", position);
  position = close >= 0 ? close : length - 1;
}

// --- size, colours and drawing ------------------------------------------------------------------------

CErrorCode CCaption::updateCompactSize() {
  double width = 0, height = 0;
  const CFont* font = getRegularFont();
  if (font && !title.isEmpty()) {
    // Text glyphs (empty colour) add their advance. Images add their width and may raise the
    // height above the rounded ascent plus descent. An empty title or missing font gives 0 by 0.
    height = std::round(font->ascent * LocalSettings) + std::round(font->descent * LocalSettings);
    for (int position = 0; position < title.getLength(); ++position) {
      const CImageLayer* layer = nullptr;
      CString colorName;
      getImageAtPos(font, position, layer, colorName);
      if (!layer) continue;
      const auto& data = layer->getData();
      if (colorName.isEmpty()) {
        width += data.advance;
      } else {
        width += data.width;
        height = std::max(height, double(data.height));
      }
    }
  }
  // The sums are in units scaled by LocalSettings and are divided back before being stored.
  if (auto err = setAttribute("compact-width", width / LocalSettings, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("compact-height", height / LocalSettings, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

bool CCaption::prepareDraw() {
  const CFont* font = getRegularFont();
  if (!font || title.isEmpty()) return false;
  colorMap.clear();
  CViewColors* colors = getViewColors();
  if (!colors) return false;
  colors->update();
  // Text glyphs use the empty name. Each image colour is looked up in the view's palette first and
  // the dynamic palette second; with neither, the image has no entry and draw skips it.
  colorMap[CString()] = colors->getColor(0);
  for (int position = 0; position < title.getLength(); ++position) {
    const CImageLayer* layer = nullptr;
    CString colorName;
    getImageAtPos(font, position, layer, colorName);
    if (!layer || colorName.isEmpty()) continue;
    const CPalette* palette = colors->getPalette();
    const CDynamicPalette* dynamicPalette = colors->getDynamicPalette();
    if (palette)
      colorMap[colorName] = &palette->findColor(colorName, 0);
    else if (dynamicPalette)
      colorMap[colorName] = dynamicPalette->findColor(colorName, 0);
  }
  return true;
}

void CCaption::draw(CSector& sector) const {
  const CFont* font = getRegularFont();
  const CViewArea* area = getViewArea();
  if (!font || !area || title.isEmpty()) return;
  const double a = std::round(font->ascent * LocalSettings);
  const double d = std::round(font->descent * LocalSettings);
  const CRectangle& total = area->getTotalArea();
  const double x0 = total.x, y0 = total.y, w = total.width;
  const double cw = area->getValue(CViewArea::compactSizeX);
  const double ch = area->getValue(CViewArea::compactSizeY);
  double left = 0, top = 0, right = 0, bottom = 0;
  area->getInnerBorder(left, top, right, bottom);
  // Left starts at x0, and centre at x0 + (w − cw)/2. Right keeps 2 plus the right inner border
  // free. For example, with w 100, cw 40 and right 3, the start is x0 + 55.
  double pen = alignment < 0 ? x0 : alignment == 0 ? x0 + (w - cw) * 0.5 : w - 2.0 - right + x0 - cw;
  for (int position = 0; position < title.getLength(); ++position) {
    const CImageLayer* layer = nullptr;
    CString colorName;
    getImageAtPos(font, position, layer, colorName);
    if (!layer) continue;
    const auto& data = layer->getData();
    const double x = roundPosition(pen);
    double y;
    if (colorName.isEmpty()) {
      // The text box of ascent plus descent is centred in the compact height. For example, ch 20,
      // a 12 and d 4 put the baseline at y0 + 14.
      y = roundPosition(y0 + a + (ch - a - d) * 0.5);
      pen += data.advance;
    } else {
      // Images are centred by their own height. For example, ch 20 and height 15 give a top of y0
      // + 2.
      y = roundPosition(std::floor((ch - data.height) * 0.5) + y0);
      pen += data.width;
    }
    auto found = colorMap.find(colorName);
    if (found == colorMap.end()) continue;
    drawImageLayer(sector, layer, CPointInt(int(x), int(y)), getDefaultClipRegion(), found.value(), 1.0, true, false);
  }
}

}  // namespace qen
