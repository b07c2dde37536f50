// The drawing layer of a view: the once-per-frame preparation, drawing into a sector through
// the opacity layer and the cross-fade of two looks, the clip regions and the primitives
// (fills, inversions, lines, poly-lines, waveforms). Images are in CViewImages.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/CConsole.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "UI/CSector.h"
#include "UI/CView.h"
#include "UI/CViewColors.h"
#include "UI/CWaveform.h"

namespace qen {

namespace {

// A pass whose weight in a cross-fade is this small or smaller is not drawn.
constexpr double MinimumPassWeight = 0.01;

}  // namespace

// The base view draws nothing; subclasses override it, and drawPass calls it once per pass with
// the target, image range and colour state already set on the sector.
void CView::draw(CSector&) const {}

// The base preparation always succeeds; getIsPrepareDraw caches the result in isPrepared for the
// whole frame.
bool CView::prepareDraw() { return true; }

// --- preparation and the passes --------------------------------------------------------------------------

bool CView::getIsPrepareDraw(int frame) {
  // Runs at most once per frame number: a repeated or older frame returns the cached result
  // without entering states or refreshing colours again.
  if (getLastPrepareFrame() >= frame) return isPrepared;
  setLastPrepareFrame(frame);
  // Sampled once here, so every pass and sector of the frame uses the same disabled flag.
  isDisabledNow = getIsDisabled();
  if (viewColors) {
    // Every state the frame draws with is entered here, on the interface thread, so the drawing
    // threads only read the record; the shown look's state stays current for prepareDraw.
    if (!hasSharedColors) {
      // A shared record's state is left alone. During a morph the target state is entered first
      // and the source state last, so both have table entries and the source stays current.
      // Example: with states "" and "Hover", a morph from "" to "Pressed" adds "Pressed" as index
      // 2 and makes 0 current again.
      const CStateData* data = getStateData();
      if (data && data->isMorphing) viewColors->setColorState(data->morphTransition.target.colorState);
      viewColors->setColorState(data ? data->morphTransition.source.colorState : CString::EmptyString);
    }
    // Comes after the states are entered, so newly added states are looked up before any drawing
    // thread reads the tables.
    viewColors->update();
  }
  isPrepared = prepareDraw();
  return isPrepared;
}

// A shared record always answers with its current state; a state name this record has not entered
// also falls back to the current state.
int CView::passColorState(const CString& colorState) const {
  if (!viewColors) return 0;
  if (hasSharedColors) return viewColors->getCurrentState();
  const int index = viewColors->findColorState(colorState);
  return index >= 0 ? index : viewColors->getCurrentState();
}

// Null without a colour record; an index outside the table logs and yields the palette's default
// colour.
const CColor* CView::getDrawColor(const CSector& sector, int index) const {
  return viewColors ? viewColors->getColor(index, sector.colorStateIndex) : nullptr;
}

const CColor* CView::getDrawSlotColor(const CSector& sector, int slot) const {
  return viewColors ? viewColors->getSlotColor(slot, sector.colorStateIndex) : nullptr;
}

void CView::drawPass(CSector& sector, CLinearBitmap& target, const CString& colorState,
                     const CString& imageSetRange) const {
  // These sector fields hold only for this pass; drawAll restores the target bitmap after the last
  // pass.
  sector.targetBitmap = &target;
  sector.stateImageRange = imageSetRange;
  sector.colorStateIndex = passColorState(colorState);
  draw(sector);
}

void CView::drawAll(CSector& sector) const {
  const CRectangle clip = getClipArea();
  const double opacity = getCumulativeOpacity();
  // Nothing is drawn when the clip is 0.1 or less wide or high, the opacity is below 0.001, or the
  // sector has no target.
  if (clip.width <= 0.1 || clip.height <= 0.1 || opacity < 0.001 || !sector.targetBitmap) return;
  CLinearBitmap* const base = sector.targetBitmap;
  const CRectangleInt& area = sector.drawArea;
  // At 0.999 or above the view draws straight into the base; below it draws on the opacity layer,
  // a copy of the base area, which is merged back with that opacity at the end.
  const bool translucent = opacity < 0.999;
  CLinearBitmap* viewTarget = base;
  if (translucent) {
    sector.opacityLayer.copyFromArea(*base, area);
    viewTarget = &sector.opacityLayer;
  }
  const CStateData* data = getStateData();
  if (data && data->isMorphing) {
    const CMorphTransition& morph = data->morphTransition;
    const double p = morph.progress;
    // Each pass draws on a copy of the current target and merges back with its weight. Example:
    // progress 0.3 merges the source look at 0.7, then the target look at 0.3; a weight of 0.01 or
    // less skips its pass, so at progress 1 only the target look is drawn.
    if (1 - p > MinimumPassWeight) {
      sector.morphFromLayer.copyFromArea(*viewTarget, area);
      drawPass(sector, sector.morphFromLayer, morph.source.colorState, morph.source.imageSetRange);
      viewTarget->mergeFromArea(sector.morphFromLayer, 1 - p, area);
    }
    if (p > MinimumPassWeight) {
      sector.morphToLayer.copyFromArea(*viewTarget, area);
      drawPass(sector, sector.morphToLayer, morph.target.colorState, morph.target.imageSetRange);
      viewTarget->mergeFromArea(sector.morphToLayer, p, area);
    }
  } else if (data) {
    drawPass(sector, *viewTarget, data->morphTransition.source.colorState, data->morphTransition.source.imageSetRange);
  } else {
    drawPass(sector, *viewTarget, CString::EmptyString, CString::EmptyString);
  }
  // drawPass left sector.targetBitmap on a layer; the debug rectangle and the final merge need the
  // base.
  sector.targetBitmap = base;
  if (isDebugArea) drawInvertedRect(sector, defaultClipRegion);
  if (translucent) base->mergeFromArea(sector.opacityLayer, opacity, area);
}

// --- clip regions -------------------------------------------------------------------------------------------

int CView::addClipRegion() {
  CViewClipRegion& region = clipRegions.add();
  // Every region after the first takes region 0 as its parent.
  if (clipRegions.getItemCount() > 1) region.setParent(&clipRegions[0]);
  return clipRegions.getItemCount() - 1;
}

const CViewClipRegion* CView::getClipRegion(int index) const noexcept {
  return index >= 0 && index < clipRegions.getItemCount() ? &clipRegions[index] : nullptr;
}

void CView::changeClipRegion(int index, const CRectangle& rectangle) {
  // Indexes at or below defaultClipRegion and past the end are ignored. The rectangle is in view
  // coordinates, shifted by the draw origin and rounded to short integers.
  if (index <= defaultClipRegion || index >= clipRegions.getItemCount()) return;
  CRectangle inWindow = rectangle;
  inWindow.x += getDrawOriginX();
  inWindow.y += getDrawOriginY();
  CRectangleShort rounded;
  rounded.importRound(inWindow);
  clipRegions[index].setOwnRect(rounded);
  clipRegions[index].doUpdate();
}

void CView::clearClipRegion(int index) {
  if (index <= defaultClipRegion || index >= clipRegions.getItemCount()) return;
  clipRegions[index].setOwnRect(CRectangleShort());
  clipRegions[index].doUpdate();
}

bool CView::getRegionArea(const CSector& sector, int region, CRectangleInt& area) const {
  const CViewClipRegion* clip = getClipRegion(region);
  // True only when the region exists, the sector has a target and the region yields a draw area
  // for this sector; each primitive draws nothing otherwise.
  return clip && sector.targetBitmap &&
         clip->getSectorDrawArea(sector.sectorIndex.x, sector.sectorIndex.y, sector.drawArea, area);
}

// --- primitives ---------------------------------------------------------------------------------------------

void CView::drawFilledRect(CSector& sector, int region, const CColor* color, int shade) const {
  CRectangleInt area;
  if (!getRegionArea(sector, region, area)) return;
  // A disabled view replaces the given colour with the record's disabled colour, which is null
  // before the first update.
  if (isDisabledNow && viewColors) color = viewColors->getDisabledColor();
  sector.targetBitmap->drawFilledRect(area, color, shade, getCumulativeDrawOpacity());
}

void CView::drawInvertedRect(CSector& sector, int region) const {
  CRectangleInt area;
  if (!getRegionArea(sector, region, area)) return;
  // Fixed white at alpha 64, scaled by the cumulative draw opacity.
  sector.targetBitmap->drawInvertedRect(area, 255, 255, 255, 64, getCumulativeDrawOpacity());
}

void CView::drawImageLayer(CSector& sector, const CImageLayer* layer, const CPointInt& position, int region,
                           const CColor* color, double opacity, bool useTextColor, bool fullOpacity) const {
  CRectangleInt area;
  if (!layer || !getRegionArea(sector, region, area)) return;
  if (isDisabledNow && viewColors)
    color = useTextColor ? viewColors->getDisabledTextColor() : viewColors->getDisabledColor();
  // Layer positions are in window pixels; subtracting the sector origin gives bitmap coordinates.
  sector.targetBitmap->drawImageLayer(layer, position.x - sector.sectorRect.x, position.y - sector.sectorRect.y, area,
                                      color, opacity * getCumulativeDrawOpacity(), fullOpacity);
}

void CView::drawSimpleLine(CSector& sector, const CPointInt& a, const CPointInt& b, double opacity,
                           const CColor* color, int shade) const {
  if (!color) return;
  // The weight is in 1/65536 units: opacity 0.5 with colour opacity 1 gives 32768. Below 0.5, or
  // NaN, which fails the test, nothing is drawn; above 65536 it is capped.
  const double weight = opacity * color->getOpacity() * 65536;
  if (!(weight >= 0.5)) return;
  const int alpha = weight > 65536 ? 65536 : int(std::lround(weight));
  CRectangleInt area;
  if (!getRegionArea(sector, defaultClipRegion, area) || area.isEmpty()) return;
  int r, g, bl;
  color->getRGB(r, g, bl, shade);
  const int right = area.x + area.width - 1, bottom = area.y + area.height - 1;
  // Equal x draws a vertical line; any other pair is drawn horizontally at a's y.
  if (a.x == b.x) {
    const int x = a.x - sector.sectorRect.x;
    if (x < area.x || x > right) return;
    // The endpoints are ordered and clamped to the inclusive area; a line wholly outside it
    // returns early.
    const int from = std::min(a.y, b.y) - sector.sectorRect.y, to = std::max(a.y, b.y) - sector.sectorRect.y;
    if (to < area.y || from > bottom) return;
    sector.targetBitmap->drawLineV(x, std::max(from, area.y), std::min(to, bottom), r, g, bl, alpha);
  } else {
    const int y = a.y - sector.sectorRect.y;
    if (y < area.y || y > bottom) return;
    const int from = std::min(a.x, b.x) - sector.sectorRect.x, to = std::max(a.x, b.x) - sector.sectorRect.x;
    if (to < area.x || from > right) return;
    sector.targetBitmap->drawLineH(std::max(from, area.x), std::min(to, right), y, r, g, bl, alpha);
  }
}

void CView::drawPolyLine(CSector& sector, const CPoint* points, int count, const CBrush* brush, double opacity,
                         const CColor* color, int shade, bool onePointPerPixel) const {
  CRectangleInt area;
  if (!brush || !points || count <= 0 || !getRegionArea(sector, defaultClipRegion, area)) return;
  int first = 0, end = count;
  if (onePointPerPixel) {
    // Points one pixel apart in x: only those within a brush's reach of the sector are drawn.
    const double margin = std::ceil(0.5 * brush->getScaledWidth()) + 1;
    const double left = area.x + sector.sectorRect.x - margin;
    const double right = area.x + area.width + sector.sectorRect.x + margin + 1;
    const double x0 = std::floor(points[0].x);
    if (!(x0 < right)) return;
    // Example: x0 = 10 and left = 25 skip the first 15 points; right = 60 stops after point 50.
    if (x0 < left) first = int(std::min<double>(left - x0, count));
    if (first >= count) return;
    end = int(std::min<double>(right - x0 + 1, count));
  }
  sector.targetBitmap->drawPolyLine(points + first, end - first, -sector.sectorRect.x, -sector.sectorRect.y, brush,
                                    area, color, shade, opacity * getCumulativeDrawOpacity());
}

void CView::drawPolyLineFast(CSector& sector, const CPoint* points, int count, double opacity, const CColor* color,
                             int shade, bool perPixel, bool filled, double topValue, double levelValue,
                             bool opacityGradient, double levelFraction) const {
  CRectangleInt area;
  if (!points || count <= 0 || !getRegionArea(sector, defaultClipRegion, area)) return;
  int first = 0, end = count;
  if (perPixel) {
    // Keeps one point left of the area and up to two past its right edge, so segments crossing
    // either edge are still drawn.
    const double x0 = std::floor(points[0].x - sector.sectorRect.x);
    const int areaRight = area.x + area.width;
    if (!(x0 < areaRight)) return;
    if (x0 < area.x - 1) first = int(std::min<double>(area.x - x0 - 1, count));
    if (first >= count) return;
    end = int(std::min<double>(areaRight + 2 - x0, count));
  }
  const CPoint* run = points + first;
  const int runCount = end - first;
  const int ox = -sector.sectorRect.x, oy = -sector.sectorRect.y;
  const double drawOpacity = opacity * getCumulativeDrawOpacity();
  CLinearBitmap& target = *sector.targetBitmap;
  if (!filled) {
    if (perPixel)
      target.drawPolyLineFastPerPixel(run, runCount, ox, oy, area, color, shade, drawOpacity);
    else
      target.drawPolyLineFast(run, runCount, ox, oy, area, color, shade, drawOpacity);
    return;
  }
  // Filled mode draws a top band of levelFraction of the height plus one pixel, from topValue to
  // levelValue. Unless levelFraction is 1, it then draws the rest with the values swapped.
  // Example: height 100 and fraction 0.4 give a 41-pixel band, then 60 pixels starting 40 below
  // the top.
  const double top = getDrawOriginY(), height = getDrawSizeY();
  target.drawPolyLineFilled(run, runCount, ox, oy, area, color, shade, drawOpacity, levelFraction * height + 1, top,
                            topValue, levelValue, opacityGradient, false);
  if (std::fabs(levelFraction - 1) > 2.220446049250313e-16)
    target.drawPolyLineFilled(run, runCount, ox, oy, area, color, shade, drawOpacity, (1 - levelFraction) * height,
                              top + levelFraction * height, levelValue, topValue, opacityGradient, true);
}

void CView::drawWaveform(CSector& sector, const CRectangle& rectangle, const CWaveform& waveform, const CBrush* brush,
                         const CColor* color, int shade, const CColor* gridColor, int gridShade, bool columnMode) const {
  CRectangleInt area;
  if (!brush || !getRegionArea(sector, defaultClipRegion, area)) return;
  // The negated sector origin turns the waveform's window coordinates into bitmap coordinates.
  waveform.drawWaveform(rectangle, *sector.targetBitmap, -sector.sectorRect.x, -sector.sectorRect.y, area, color, shade,
                        getCumulativeDrawOpacity(), gridColor, gridShade, brush, columnMode);
}

// --- logging --------------------------------------------------------------------------------------------------

void CView::logObjectLine(const char* text) const { logLine(CString(text)); }

}  // namespace qen
