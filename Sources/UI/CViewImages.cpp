// The images of a view: looking them up in its image set and range, preparing one colour per
// layer, measuring and aligning them, and drawing them whole, optionally repeated.
#include <cmath>
#include <cstdint>

#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "UI/CSector.h"
#include "UI/CView.h"
#include "UI/CViewColors.h"

namespace qen {

namespace {

// The start of the tile of size that covers coordinate, for tiles starting at origin.
std::int64_t tileStart(std::int64_t origin, std::int64_t size, std::int64_t coordinate) {
  // C++ division truncates toward zero, so when the coordinate lies before the origin the negative
  // remainder steps one tile further back to reach the floor. Example: origin 10, size 4,
  // coordinate 3 gives -7 / 4 = -1 with remainder -3, so steps becomes -2 and the result is 2; the
  // tile [2, 6) covers 3.
  std::int64_t steps = (coordinate - origin) / size;
  if ((coordinate - origin) % size < 0) --steps;
  return origin + steps * size;
}

}  // namespace

// While a morph transition has a source range, that range wins over the attribute, so index
// lookups keep using the range being morphed from.
const CString& CView::getShownImageSetRange() const {
  const CStateData* data = getStateData();
  if (data && !data->morphTransition.source.imageSetRange.isEmpty()) return data->morphTransition.source.imageSetRange;
  return getStringAttribute("image-set-range");
}

// With useRange the index counts from the start of the shown range rather than from the start of
// the set. Without an image set the result is null.
CImage* CView::getImageNoContext(int index, bool useRange) const {
  if (!imageSet) return nullptr;
  if (useRange) index += imageSet->getRangeStartIndex(getShownImageSetRange());
  return imageSet->getImage(index);
}

// The range comes from the sector's state instead of the morph-aware getShownImageSetRange. It
// falls back to the attribute when the sector names none, so one pass can draw a per-sector range.
const CImage* CView::getPassImage(const CSector& sector, int index, bool useRange) const {
  if (!imageSet) return nullptr;
  if (useRange) {
    const CString& range =
        sector.stateImageRange.isEmpty() ? getStringAttribute("image-set-range") : sector.stateImageRange;
    index += imageSet->getRangeStartIndex(range);
  }
  return imageSet->getImage(index);
}

// Each layer gets one entry, in layer order, so drawImage can index colours by layer number. The
// list is cleared first, so a missing image leaves it empty. A disabled view gives every layer the
// disabled colour, and a view without colours adds null entries.
void CView::prepareDrawImage(int index, bool useRange, CPreparedColors& colors) {
  colors.clear();
  const CImage* image = getImageNoContext(index, useRange);
  if (!image) return;
  for (int i = 0; i < image->getLayerCount(); ++i) {
    const CColor* color = nullptr;
    if (isDisabledNow) {
      color = viewColors ? viewColors->getDisabledColor() : nullptr;
    } else if (viewColors) {
      // update runs before every slot lookup, inside the loop, so each layer reads colours for the
      // current state.
      viewColors->update();
      color = viewColors->getSlotColor(image->getLayer(i)->getColorNumber(), viewColors->getCurrentState());
    }
    colors.add(color);
  }
}

// Both sizes stay 0 when there is no image or first layer.
void CView::getFirstLayerSize(int index, bool useRange, int& width, int& height) const {
  width = height = 0;
  const CImage* image = getImageNoContext(index, useRange);
  const CImageLayer* layer = image ? image->getFirstLayer() : nullptr;
  if (!layer) return;
  width = layer->getData().boxWidth;
  height = layer->getData().boxHeight;
}

// This uses getColor where prepareDrawImage uses getSlotColor. The shade is the layer's
// representativeColor, and it stays 0 without a layer.
void CView::getFirstLayerColor(int index, bool useRange, const CColor*& color, int& shade) const {
  color = nullptr;
  shade = 0;
  const CImage* image = getImageNoContext(index, useRange);
  const CImageLayer* layer = image ? image->getFirstLayer() : nullptr;
  if (!layer) return;
  if (viewColors) color = viewColors->getColor(layer->getColorNumber(), viewColors->getCurrentState());
  shade = layer->getData().representativeColor;
}

void CView::getAlignedImageCoords(int index, bool useRange, int alignH, int alignV, int region,
                                  CPointInt& position) const {
  // Region 0 is the visible part of the view, which moves with scrolling and clipping.
  if (region == 0) logObjectLine("getAlignedImageCoords CLIP 0");
  const CViewClipRegion* clip = getClipRegion(region);
  const CImage* image = getImageNoContext(index, useRange);
  const CImageLayer* layer = image ? image->getFirstLayer() : nullptr;
  if (!clip || !layer) return;
  const CRectangleShort& own = clip->getOwnRect();
  // Alignment 0 centres, with lround rounding halves away from zero, and 1 aligns to the end; any
  // other value aligns to the start. Example: start 10, length 100, image 31 gives 10 +
  // lround(34.5) = 45. An image longer than the region gets a negative offset: length 20, image 31
  // gives start - 6.
  auto align = [](int start, int length, int imageLength, int alignment) {
    if (alignment == 0) return start + int(std::lround((length - imageLength) * 0.5));
    if (alignment == 1) return start + length - imageLength;
    return start;
  };
  position.x = align(own.x, own.width, layer->getData().boxWidth, alignH);
  position.y = align(own.y, own.height, layer->getData().boxHeight, alignV);
}

void CView::drawImage(CSector& sector, int index, bool useRange, const CPreparedColors& colors,
                      const CPointInt& position, int region, double opacity, bool tileH, bool tileV,
                      bool fullOpacity) const {
  const CImage* image = getPassImage(sector, index, useRange);
  if (!image || image->getLayerCount() == 0) return;
  // The prepared colours must come from an image with the same layer count; otherwise the method
  // logs and draws nothing.
  if (image->getLayerCount() != colors.getItemCount()) {
    logObjectLine("PreparedColors mismatch");
    return;
  }
  CRectangleInt area;
  if (!getRegionArea(sector, region, area)) return;
  // The caller's opacity is scaled by the opacity accumulated down the view tree.
  const double drawOpacity = opacity * getCumulativeDrawOpacity();
  CLinearBitmap& target = *sector.targetBitmap;
  const CRectangleInt& tile = sector.sectorRect;
  // Positions are absolute, and subtracting the sector's origin turns them into coordinates in the
  // sector's target bitmap. area clips the drawing.
  auto drawLayerAt = [&](int layer, std::int64_t x, std::int64_t y) {
    target.drawImageLayer(image->getLayer(layer), int(x - tile.x), int(y - tile.y), area, colors[layer], drawOpacity,
                          fullOpacity);
  };
  if (!tileH && !tileV) {
    for (int i = 0; i < image->getLayerCount(); ++i) drawLayerAt(i, position.x, position.y);
    return;
  }
  // Every layer repeats with the first layer's box as its step.
  const CImageLayerData& first = image->getFirstLayer()->getData();
  const std::int64_t width = first.boxWidth, height = first.boxHeight;
  if (width <= 0 || height <= 0) return;
  // The tiles that start at or before the sector's first pixel, up to the last that starts inside it.
  const std::int64_t firstX = tileH ? tileStart(position.x, width, tile.x) : position.x;
  const std::int64_t lastX = tileH ? tileStart(position.x, width, std::int64_t(tile.x) + tile.width - 1) : position.x;
  const std::int64_t firstY = tileV ? tileStart(position.y, height, tile.y) : position.y;
  const std::int64_t lastY = tileV ? tileStart(position.y, height, std::int64_t(tile.y) + tile.height - 1) : position.y;
  // With the layer loop outermost, every copy of a lower layer is drawn before any copy of the
  // layer above it.
  for (int i = 0; i < image->getLayerCount(); ++i)
    for (std::int64_t y = firstY; y <= lastY; y += height)
      for (std::int64_t x = firstX; x <= lastX; x += width) drawLayerAt(i, x, y);
}

}  // namespace qen
