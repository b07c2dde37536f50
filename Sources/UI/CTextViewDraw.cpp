// Drawing of the text view: prepareDraw resolves every colour of the frame on the interface
// thread; draw then only reads the wrapper's lines, the view and the draw data, so that the
// render workers can draw several sectors at once.
#include <cmath>

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/CDynList.h"
#include "UI/CSector.h"
#include "UI/CTextView.h"
#include "UI/CViewColors.h"

namespace qen {

using C = CTextView;

namespace {

// Rounded to the nearest integer, halves away from zero.
int rounded(double v) { return int(std::lround(v)); }

// Returns the stored value for key, or none when the map holds no such key; draw reads the maps
// only through this, so a key that prepareDraw never stored reads as a null colour or a false
// flag.
template <class K, class V>
V lookUp(const CMap<K, V>& map, const K& key, V none) {
  auto* node = map.findNode(key);
  return node ? node->value : none;
}

// The colour of index when the view names one of its own: an empty name would only give the
// view's base colour.
const CColor* ownColor(const CViewColors& colors, int index) {
  // Gives null when index is past the colour count, when its name is empty, or when no colour
  // exists for it; a null colour here turns off the hover fill, the selection fill or the
  // selected-text colour in draw.
  if (index >= colors.getColorCount() || colors.getColorName(index).isEmpty()) return nullptr;
  return colors.isColorExists(index) ? colors.getColor(index) : nullptr;
}

}  // namespace

// Every piece of draw data is cleared first, so with no editor or no colours the frame gets no
// hover, no selection, no arrows, and every colour lookup in draw falls back to null; each path
// returns true.
bool C::prepareDraw() {
  CViewColors* colors = getViewColors();
  drawData.arrowFlags.clear();
  drawData.slotColors.clear();
  drawData.namedColors.clear();
  drawData.hoverColor = drawData.selectColor = drawData.selectTextColor = nullptr;
  if (!editor || !colors) return true;
  drawData.hoverColor = ownColor(*colors, ColorHover);
  drawData.selectColor = ownColor(*colors, ColorSelect);
  drawData.selectTextColor = ownColor(*colors, ColorSelectText);
  CTextWrapper& wrapper = editor->getWrapper();
  // The wrapper is updated here, before its lines are walked, so the keys stored below belong to
  // the lines that draw will read.
  wrapper.update();
  CDynList* list = dynList.get();
  for (CTextWrapper::CLine* line = wrapper.getFirstLine(); line; line = line->next) {
    const CTextWrapper::CParagraph* paragraph = wrapper.peekParagraph(line->paragraphIndex);
    for (int i = 0; i < line->characters.getItemCount(); ++i) {
      const CTextWrapper::CLine::CCharacter& character = line->characters[i];
      if (!character.image) continue;
      const int layers = character.image->getLayerCount();
      // A negative colorIndex means the colour comes from a slot; it is keyed by colorSlot +
      // ColorText, the same key draw builds, and is stored only when the image has a layer to
      // draw.
      if (character.colorIndex < 0) {
        if (layers > 0) drawData.slotColors[character.colorSlot + ColorText] = colors->getColor(character.colorSlot + ColorText);
        continue;
      }
      // A missing paragraph, or an index past its colour names, gives an empty name; draw uses the
      // same expression, so the keys built here and there match.
      const CString name = paragraph && character.colorIndex < paragraph->colorNames.getItemCount()
                               ? paragraph->colorNames[character.colorIndex]
                               : CString();
      for (int layer = 0; layer < layers; ++layer) {
        // Each layer is keyed by the paragraph's colour name followed by the layer's own colour
        // name; for example, "a" and "b" give the key "ab".
        const CString full = name + character.image->getLayer(layer)->getColor();
        drawData.namedColors[full] = colors->findColor(full);
      }
    }
    // A paragraph gets the arrow only when there is a dynamic list, an arrow layer and a sub-list
    // for that paragraph; a paragraph wrapped over several lines writes the same value once per
    // line.
    drawData.arrowFlags[line->paragraphIndex] =
        list && arrowLayer && list->getSubListId(currentListId, line->paragraphIndex) != -1;
  }
  return true;
}

void C::draw(CSector& sector) const {
  if (!editor) return;
  const CTextWrapper& wrapper = editor->getWrapper();
  const int selected = editor->getSelectedParagraph();
  if (selected >= 0 && drawData.hoverColor && drawData.selectColor && !getIsDisabled())
    drawFilledRect(sector, selectedClipRegion, drawData.selectColor, 255);
  if (drawData.hoverColor) drawFilledRect(sector, hoverClipRegion, drawData.hoverColor, 255);

  const double originX = getDrawOriginX(), originY = getDrawOriginY();
  // Top and bottom are the sector's vertical span with the origin taken off, the space in which
  // the line map is keyed; left and right stay in view coordinates, like x below.
  const double top = sector.sectorRect.y - originY, bottom = top + sector.sectorRect.height;
  const double left = sector.sectorRect.x, right = sector.sectorRect.x + sector.sectorRect.width;
  const CMap<double, CTextWrapper::CLine*>& lines = wrapper.getLineMap();
  // The last line starting at or above the sector's top is taken, so a line cut by the sector's
  // upper edge is drawn too.
  auto* node = lines.findNodeEqualOrSmaller(top);
  // The keys are the lines' stacked tops; a vertically centred text is drawn shifted from them.
  if (node && node->value && std::fabs(node->value->top - node->key) > 0) {
    // With a shift of 10 and a sector top of 105, the first lookup may find key 100, drawn at 110;
    // looking up 95 instead finds the earlier line, drawn from 90, that covers 105.
    if (auto* shifted = lines.findNodeEqualOrSmaller(top - (node->value->top - node->key))) node = shifted;
  }
  const CTextWrapper::CLine* line = node ? node->value : nullptr;
  // Lines follow in order through next; the loop stops at the first line starting at or below the
  // sector's bottom.
  for (; line && line->top < bottom; line = line->next) {
    const int p = line->paragraphIndex;
    // The paragraph under an open edit box is not drawn.
    if (p == editedParagraph) continue;
    const CTextWrapper::CParagraph* paragraph = wrapper.peekParagraph(p);
    const double opacity = paragraph && paragraph->disabled ? disabledParagraphOpacity : 1.0;
    double x = originX + line->left;
    // The origin's Y is rounded before the line top is added; each glyph position is rounded again
    // below.
    const double baseY = rounded(originY) + line->top;
    for (int i = 0; i < line->characters.getItemCount(); ++i) {
      const CTextWrapper::CLine::CCharacter& character = line->characters[i];
      // Characters left of the sector are skipped, but their advance still moves x; a rule is
      // drawn even when it starts left of the sector.
      if ((x + character.advance >= left || character.isRule) && character.image) {
        const CPointInt at(rounded(x), rounded(line->baselineOffset + baseY + character.verticalOffset));
        const CImage* image = character.image;
        for (int layer = 0; layer < image->getLayerCount(); ++layer) {
          const CImageLayer* imageLayer = image->getLayer(layer);
          const CColor* color = nullptr;
          // The selected-text colour wins for glyphs of the selected paragraph; after it come the
          // named colour and then the slot colour, and a key that is not found gives null.
          if (p == selected && character.isGlyph && drawData.selectTextColor) {
            color = drawData.selectTextColor;
          } else if (character.colorIndex >= 0) {
            const CString name = paragraph && character.colorIndex < paragraph->colorNames.getItemCount()
                                     ? paragraph->colorNames[character.colorIndex]
                                     : CString();
            color = lookUp(drawData.namedColors, name + imageLayer->getColor(), static_cast<const CColor*>(nullptr));
          } else {
            color = lookUp(drawData.slotColors, character.colorSlot + int(ColorText), static_cast<const CColor*>(nullptr));
          }
          drawImageLayer(sector, imageLayer, at, glyphClipRegion, color, opacity, true, false);
        }
      }
      x += character.advance;
      if (character.isSpace) x += line->extraPerSpace;
      // The check comes after the advance, so a character starting past the right edge is never
      // drawn.
      if (x > right) break;
    }
    // The arrow fades with its line's glyphs, so a disabled item's arrow looks disabled too.
    if (arrowLayer && lookUp(drawData.arrowFlags, p, false)) {
      const double w = arrowLayer->getData().boxWidth, h = arrowLayer->getData().boxHeight;
      // The arrow is right-aligned to the view's width and centred on the line's height, plus the
      // baseline offset, and is drawn in the hover colour.
      const CPointInt at(rounded(originX + getDrawSizeX() - w),
                         rounded(originY + line->top + (line->height - h) * 0.5 + line->baselineOffset));
      drawImageLayer(sector, arrowLayer, at, glyphClipRegion, drawData.hoverColor, opacity, true, false);
    }
  }
  // Drawn last, so the inversion applies to everything already drawn in the sector.
  if (isSelectionHighlightUsed) {
    for (int region : selectionClipRegions) drawInvertedRect(sector, region);
    drawInvertedRect(sector, cursorClipRegion);
  }
}

}  // namespace qen
