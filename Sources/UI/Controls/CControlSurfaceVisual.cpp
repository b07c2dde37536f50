/*
 * Turns the surface's layers into what is drawn. updateActualArea sets the plot area inside the
 * view, with margins for slider thumbs. updateControlSurface rebuilds the draw points, segments
 * and slider records from the layers, and updateHairlines keeps one hairline child per slider.
 * prepareDraw then turns those records and the selection state into a queue of fills, images and
 * lines, and the const draw only replays that queue, so prepareDraw must run after any geometry
 * change and before draw. handleViewAreaUpdate chains the layout steps in that order.
 */
#include "UI/Controls/CControlSurfaceVisual.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Core/CNumeric.h"
#include "Other/CBrushSet.h"
#include "Other/CImageSet.h"
#include "UI/CColorSwatch.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewBasePlacement.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CRuler.h"

namespace qen {

using C = CControlSurfaceVisual;

namespace {

// Writes a failure of the drawing pass to the log and frees it.
void logError(CErrorCode&& err) {
  // Used where the caller returns a bool or nothing, so a failure is shown and dropped rather than
  // passed up.
  if (err) err->echoLines();
  err.reset();
}

int roundToInt(double v) { return int(std::lround(v)); }
// Rounds to one decimal place: 12.34 gives 12.3 and 12.36 gives 12.4.
double toTenths(double v) { return std::round(v * 10.0) / 10.0; }

// The top-left pixel of an image's first layer relative to the point it is drawn at.
CPointInt firstLayerOffset(const CView& view, int index) {
  const CImage* image = view.getImageNoContext(index, true);
  const CImageLayer* layer = image ? image->getFirstLayer() : nullptr;
  // Gives (0, 0) when the image or its first layer is missing.
  return layer ? CPointInt(layer->getData().x, layer->getData().y) : CPointInt(0, 0);
}

// View colour indices set by the surface's initialisation.
constexpr int ColorSelectBG = 0;
constexpr int ColorSegment = 2;
constexpr int ColorSegmentUnderlay = 3;
constexpr int ColorCrosshair = 4;
constexpr int ColorCurrentLines = 5;

}  // namespace

// --- layout -------------------------------------------------------------------------------------------------

CErrorCode C::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CControlSurfaceEvents::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  updateActualArea();
  if (auto err = updateControlSurface()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateHairlines()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::updateActualArea() {
  const double viewWidth = getDrawSizeX(), viewHeight = getDrawSizeY();
  double left = 0, top = 0;
  // In slider mode the plot area is inset by half the largest thumb on each side, so a thumb at 0
  // or 1 still fits in the view; a 20-pixel-wide thumb in a 300-pixel view gives left 10 and width
  // 280.
  if (isSliderMode) {
    double halfWidth = 0, halfHeight = 0;
    bool useH = false, useV = false;
    for (int l = 0; l < layers.getItemCount(); ++l) {
      const CCSLayerStruct& layer = layers[l];
      // More than one point on a vertical layer asks for the horizontal margin, and on a
      // horizontal layer for the vertical one; below, a thumb's size asks for the margin along its
      // own direction.
      if (layer.isVertical && layer.pointCount > 1) useH = true;
      if (!layer.isVertical && layer.pointCount > 1) useV = true;
      for (int p = 0; p < layer.pointCount; ++p) {
        int w = 0, h = 0;
        // Every point of a layer measures the same thumb image: 100 for vertical layers and 200
        // for horizontal ones.
        getFirstLayerSize(layer.isVertical ? 100 : 200, true, w, h);
        if (w / 2.0 > halfWidth) {
          halfWidth = w / 2.0;
          if (!layer.isVertical) useH = true;
        }
        if (h / 2.0 > halfHeight) {
          halfHeight = h / 2.0;
          if (layer.isVertical) useV = true;
        }
      }
    }
    if (useH) left = halfWidth;
    if (useV) top = halfHeight;
  }
  // Sizes never drop below 0.001, so a view narrower than both margins still gets a non-zero plot
  // area; the rulers are laid out again only when the area changes.
  const CRectangle area(left, top, std::max(0.001, viewWidth - 2 * left), std::max(0.001, viewHeight - 2 * top));
  if (area != plotArea) {
    plotArea = area;
    updateRulers();
  }
}

void C::updateRulers() {
  for (int i = 0; i < rulers.getItemCount(); ++i) {
    CRuler* ruler = rulers[i].get();
    if (!ruler) continue;
    CRulerCalc& calc = ruler->getCalc();
    if (!ruler->getIsVertical()) {
      calc.startCoord = plotArea.x;
      // The end is the last pixel inside the area; x 10 and width 280 give 10..289.
      calc.endCoord = plotArea.x - 1 + plotArea.width;
    } else {
      calc.startCoord = plotArea.y;
      calc.endCoord = plotArea.y - 1 + plotArea.height;
    }
    ruler->setCoordsFromOwner(true);
    if (CViewArea* area = ruler->getViewArea()) area->requestUpdate();
  }
}

CPoint C::toPixels(double x, double y) const {
  // x 0..1 maps to the first..last pixel column, and y is flipped so that 1 is the top. With area
  // (10, 5, 280, 100), the point (0.5, 0.25) gives (149.5, 80).
  return CPoint((plotArea.width - 1) * x + plotArea.x, (1 - y) * plotArea.height + plotArea.y);
}

// --- geometry -----------------------------------------------------------------------------------------------

CErrorCode C::updateControlSurface() {
  // Each pass rebuilds the draw points and segments from scratch; the slider count from before the
  // pass is kept to detect a change at the end.
  drawPoints.clear();
  segments.clear();
  const int sliderCountBefore = sliderCount;
  sliderCount = 0;
  const double originX = getDrawOriginX(), originY = getDrawOriginY();
  const double scale = CViewBasePlacement::applyScale(1.0);

  // Layers are walked from last to first, so layer 0's points come last in drawPoints and are
  // queued last in prepareDraw.
  for (int l = layers.getItemCount() - 1; l >= 0; --l) {
    CCSLayerStruct& layer = layers[l];
    CColorSwatch* swatch = layer.colorSwatch.get();
    if (!swatch) swatch = colorSwatch.get();
    // The swatch is checked before visibility, so a hidden layer without one still fails the whole
    // pass.
    if (!swatch) return QEN_ERR({}, getFullName(), "@qenstr_CControlSurfaceVisual_updateControlSurface_NoSwatch Unable to locate color swatch");
    if (!layer.isVisible) continue;
    for (int o = 0; o < layer.order.getItemCount(); ++o) {
      const int pointIndex = layer.order[o];
      CCSPointStruct* point = layer.getPoint(pointIndex);
      // Order entries at or past pointCount are skipped even when their slot exists.
      if (!point || pointIndex >= layer.pointCount) continue;
      const int base = isSliderMode ? (layer.isVertical ? 100 : 200) : point->image * 10;
      int w = 0, h = 0;
      getFirstLayerSize(base, true, w, h);
      // The hit box is 85% of the image; in slider mode it is 65% across the track and full size
      // along it.
      double hitW = w * 0.85, hitH = h * 0.85;
      if (isSliderMode) {
        hitW = layer.isVertical ? w * 0.65 : w;
        hitH = layer.isVertical ? h : h * 0.65;
      }
      isCurrentLayerVertical = layer.isVertical;

      CCSDrawPoint& draw = drawPoints.add();
      draw = CCSDrawPoint();
      // The in-range test allows 0.00001 of slack. Points out of range are still drawn, clamped to
      // the edge, and queuePoint gives them less opacity.
      draw.isInRange = point->x > -0.00001 && point->y > -0.00001 && point->x < 1.00001 && point->y < 1.00001;
      CPoint at = toPixels(clamp01(point->x), clamp01(point->y));
      draw.isAnchor = point->image == 3;
      // A fixed-Y anchor sits 15 scaled pixels above the plot's bottom edge, whatever its y.
      if (draw.isAnchor && point->isFixedY) at.y = plotArea.y + plotArea.height - 15 * scale;
      draw.colorName = swatch->getColor(point->color);
      // A filter-mode value of zero draws the point in the swatch's colour 0 and marks it
      // filter-off, which also keeps band colouring off it.
      if (layer.paramFilterMode &&
          std::fabs(double(layer.paramFilterMode->getRealValue(pointIndex, -1))) <= DBL_EPSILON) {
        draw.colorName = swatch->getColor(0);
        draw.isFilterOff = true;
      }
      // Positions are kept to a tenth of a pixel; the image goes at the rounded pixel.
      const double tenthsX = toTenths(at.x), tenthsY = toTenths(at.y);
      draw.x = tenthsX;
      draw.y = tenthsY;
      draw.imageX = roundToInt(originX + tenthsX);
      draw.imageY = roundToInt(originY + tenthsY);
      int image = base;
      // A fractional part strictly between a quarter and three quarters of a pixel uses the next
      // image variant, drawn at the whole-pixel part. Exact x 10.4 rounds to 10 and takes +1 at
      // 10; 10.6 rounds to 11, steps back to 10 and also takes +1; 10.2 stays at 10 unchanged. The
      // y variant adds 2, so both together add 3.
      if (!isSliderMode) {
        const double rx = draw.imageX - originX - tenthsX;
        if (rx > 0.25) {
          draw.imageX -= 1;
          image += 1;
        } else if (rx < -0.25) {
          image += 1;
        }
        const double ry = draw.imageY - originY - tenthsY;
        if (ry > 0.25) {
          draw.imageY -= 1;
          image += 2;
        } else if (ry < -0.25) {
          image += 2;
        }
      }
      if (isSliderMode && layer.isEditable && sliderCount < MaxSliders) {
        // Beyond the table's room a slider keeps its thumb but gets no track.
        int w2 = 0, h2 = 0;
        getFirstLayerSize(base + 2, true, w2, h2);
        // Slider slots are numbered in the order this pass creates them, not by layer or point;
        // record.point maps a slot back to its point.
        CSliderDraw& slider = sliderDraws[sliderCount];
        CSliderStruct& record = sliders[sliderCount];
        slider.imageBase = base;
        slider.thumb = CPointInt(draw.imageX, draw.imageY);
        if (!layer.isVertical) {
          // The track runs the plot area's full length, as thick as the track image and centred on
          // the thumb; endA is the right or bottom end and endB the left or top one.
          record.trackRect = CRectangle(plotArea.x, at.y - h2 / 2.0, plotArea.width, h2);
          slider.endA = CPointInt(roundToInt(originX + plotArea.x + plotArea.width), draw.imageY);
          slider.endB = CPointInt(roundToInt(originX + plotArea.x), draw.imageY);
        } else {
          record.trackRect = CRectangle(at.x - w2 / 2.0, plotArea.y, w2, plotArea.height);
          slider.endA = CPointInt(draw.imageX, roundToInt(originY + plotArea.y + plotArea.height));
          slider.endB = CPointInt(draw.imageX, roundToInt(originY + plotArea.y));
        }
        // A slot's clip region is created once and only changed after that.
        if (slider.clipRegion < 0) slider.clipRegion = addClipRegion();
        // The track spans from the near cap's last pixel to the far cap's first one as they are
        // drawn at their rounded ends: ends on half pixels leave no column open beside a cap.
        const CPointInt nearCap = firstLayerOffset(*this, base + 2), farCap = firstLayerOffset(*this, base + 4);
        if (!layer.isVertical) {
          const double from = slider.endB.x + nearCap.x + w2 - originX, to = slider.endA.x + farCap.x - originX;
          changeClipRegion(slider.clipRegion, CRectangle(from, 0, to - from, getDrawSizeY()));
        } else {
          const double from = slider.endB.y + nearCap.y + h2 - originY, to = slider.endA.y + farCap.y - originY;
          changeClipRegion(slider.clipRegion, CRectangle(0, from, getDrawSizeX(), to - from));
        }
        record.point = CCSPointIndex(l, pointIndex);
        ++sliderCount;
      }
      draw.imageNumber = image;
      draw.index = CCSPointIndex(l, pointIndex);
      draw.hitLeft = tenthsX - hitW / 2;
      draw.hitTop = tenthsY - hitH / 2;
      draw.hitWidth = hitW;
      draw.hitHeight = hitH;

      // A segment joins each point to the next one in order; the last point in order starts none.
      if (layer.isDragSegments && o + 1 < layer.order.getItemCount()) {
        const int nextIndex = layer.order[o + 1];
        const CCSPointStruct* next = layer.getPoint(nextIndex);
        CCSSegmentStruct& segment = segments.add();
        segment = CCSSegmentStruct();
        if (CViewColors* colors = getViewColors())
          segment.color = colors->getColor(layer.isEditable ? ColorSegment : ColorSegmentUnderlay);
        segment.start = CCSPointIndex(l, pointIndex);
        segment.end = CCSPointIndex(l, nextIndex);
        // Segments use the unclamped positions, so an out-of-range point's segment ends beyond the
        // plot area while its image stays at the edge.
        const CPoint a = toPixels(point->x, point->y), b = toPixels(next->x, next->y);
        segment.points[0] = CPoint(a.x + originX, a.y + originY);
        segment.points[1] = CPoint(b.x + originX, b.y + originY);
      }
    }
  }

  // Number labels are created as the draw points need them but never removed; surplus labels and
  // points with no number text are hidden.
  if (maxPointNumberShown > 0) {
    while (pointNumberViews.getItemCount() < drawPoints.getItemCount()) {
      CObject* made = nullptr;
      if (auto err = createChild(made, getStringAttribute("point-num-tag"), CString("point-num"), true, nullptr))
        return QEN_ERR(std::move(err), getFullName(), "");
      pointNumberViews.add().bind(this, made->getFullName(), CString(), nullptr, CString());
    }
    for (int i = 0; i < pointNumberViews.getItemCount(); ++i) {
      CView* label = pointNumberViews[i].get();
      if (!label) continue;
      const CString text = i < drawPoints.getItemCount() ? getPointNumber(drawPoints[i].index) : CString();
      if (text.isEmpty()) {
        if (auto err = label->setAttribute(CString("is-hidden"), true, true)) return QEN_ERR(std::move(err), getFullName(), "");
        continue;
      }
      if (auto err = label->setAttribute(CString("title"), text, true)) return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = label->setAttribute(CString("is-hidden"), false, true)) return QEN_ERR(std::move(err), getFullName(), "");
      if (CViewArea* area = label->getViewArea()) {
        // Placed 10 scaled pixels up and to the left of the point's centre.
        area->setOuterBorderLeft(drawPoints[i].x - 10 * scale);
        area->setOuterBorderTop(drawPoints[i].y - 10 * scale);
      }
    }
  }

  // The event goes out only when the number of sliders differs from the previous pass.
  if (sliderCount != sliderCountBefore) {
    if (auto err = sendEvent(CString("slider-count-changed"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updateHairlines() {
  // Hairlines exist only in slider mode: one child per slider, each with two rulers bound by the
  // child's name plus ".ruler1" and ".ruler2".
  if (!isSliderMode) return {};
  const double scale = CViewBasePlacement::applyScale(1.0);
  bool changed = false;
  while (hairlineViews.getItemCount() < sliderCount) {
    const int i = hairlineViews.getItemCount();
    CEventParams attributes;
    attributes[CString("min-max")].assignOptimal(getStringAttribute("min-max"));
    // The width is handed over unscaled, because the track width is in scaled pixels.
    attributes[CString("width")] = sliders[i].trackRect.width / scale;
    CObject* made = nullptr;
    if (auto err = createChild(made, getStringAttribute("hairlines-tag"), CString("hairlines"), true, &attributes))
      return QEN_ERR(std::move(err), getFullName(), "");
    hairlineViews.add().bind(this, made->getFullName(), CString(), nullptr, CString());
    for (const char* ruler : {".ruler1", ".ruler2"}) {
      CString name = made->getFullName();
      name += CString(ruler);
      rulers.add().bind(this, name, CString(), nullptr, CString());
    }
    changed = true;
  }
  while (hairlineViews.getItemCount() > sliderCount) {
    const int last = hairlineViews.getItemCount() - 1;
    if (CView* child = hairlineViews[last].get()) {
      // Rulers that belong to the removed child are dropped from the list before the child is
      // released.
      for (int r = rulers.getItemCount() - 1; r >= 0; --r) {
        CRuler* ruler = rulers[r].get();
        if (ruler && ruler->getParent() == child) rulers.erase(r);
      }
      child->releaseBridged();
    }
    hairlineViews.erase(last);
    changed = true;
  }
  if (changed) updateRulers();
  for (int i = 0; i < sliderCount && i < hairlineViews.getItemCount(); ++i) {
    CView* child = hairlineViews[i].get();
    CViewArea* area = child ? child->getViewArea() : nullptr;
    if (!area) continue;
    // thumb.x already includes the draw origin, and the hairline is centred on the thumb: a thumb
    // at 150 with a 40-wide track and origin 0 gives left 129.5.
    area->setOuterBorderLeft(sliderDraws[i].thumb.x - 0.5 - getDrawOriginX() - sliders[i].trackRect.width / 2);
  }
  return {};
}

// --- the queue ----------------------------------------------------------------------------------------------

void C::queueImage(int image, const CPointInt& position, int clipRegion, double opacity, bool tileH, bool tileV,
                   const CColor* color) {
  CDrawQueueItem& item = drawQueue.add();
  item = CDrawQueueItem();
  item.kind = CDrawQueueItem::Image;
  item.image = image;
  // The image's own colours are filled in first; color, when given, replaces only the first of
  // them.
  prepareDrawImage(image, true, item.imageColors);
  if (color && item.imageColors.getItemCount() > 0) item.imageColors[0] = color;
  item.position = position;
  item.clipRegion = clipRegion;
  item.opacity = opacity;
  item.tileH = tileH;
  item.tileV = tileV;
}

void C::queueFill(int clipRegion, int colorIndex) {
  CDrawQueueItem& item = drawQueue.add();
  item = CDrawQueueItem();
  item.kind = CDrawQueueItem::Fill;
  item.clipRegion = clipRegion;
  item.colorIndex = colorIndex;
}

void C::queueLine(const CPoint& a, const CPoint& b, const CBrush* brush, int colorIndex) {
  CDrawQueueItem& item = drawQueue.add();
  item = CDrawQueueItem();
  item.kind = CDrawQueueItem::PolyLine;
  item.points[0] = a;
  item.points[1] = b;
  item.brush = brush;
  item.colorIndex = colorIndex;
}

bool C::isHoveredForDraw(const CCSDrawPoint& point) const {
  // During freehand drawing, every point of an editable, active layer whose points are shown
  // counts as hovered.
  if (hoveredPoints.find(point.index) >= 0) return true;
  if (!isFreehandDrawing || !isLayerIndex(point.index.layer)) return false;
  const CCSLayerStruct& layer = layers[point.index.layer];
  return layer.isEditable && !layer.isInactive && !layer.arePointsHidden;
}

void C::queuePoint(int drawIndex) {
  CCSDrawPoint& point = drawPoints[drawIndex];
  const CCSLayerStruct& layer = layers[point.index.layer];
  if (CViewColors* colors = getViewColors()) {
    // Hovered points take the colour name with "_Hover" appended; it is set before this point's
    // images are queued.
    CString name = point.colorName;
    if (isHoveredForDraw(point)) name += CString("_Hover");
    colors->setBaseColorName(name);
  }
  int image = point.imageNumber;
  const CPointInt at(point.imageX, point.imageY);
  // In slider mode a selected thumb uses image base + 1. An unselected one gets a shadow queued
  // under it (base + 5, opacity 0.33) unless shadows are hidden.
  if (isSliderMode) {
    const int base = layer.isVertical ? 100 : 200;
    if (selection->getSelectedPoints(false).find(point.index) >= 0)
      image = base + 1;
    else if (!isShadowHidden)
      queueImage(base + 5, at, getDefaultClipRegion(), 0.33, false, false, nullptr);
  }
  // A point of an inactive layer that is also out of range ends at opacity 0.125.
  double opacity = layer.isInactive ? 0.25 : 1.0;
  if (!point.isInRange) opacity /= 2;
  const CColor* bandColor = nullptr;
  const double viewWidth = getDrawSizeX();
  // Band colouring picks a spectrum colour from the point's horizontal fraction of the view. Each
  // draw index caches its last colour and rebuilds it only when a component has changed.
  if (isColorizedBands && viewWidth > 0 && !point.isFilterOff) {
    bandColors.setItemCount(drawPoints.getItemCount());
    CColorizedBandColor& band = bandColors[drawIndex];
    double r = 0, g = 0, b = 0;
    CColor::getSpectrumColor((point.imageX - getDrawOriginX()) / viewWidth, r, g, b);
    if (std::fabs(r - band.red) > DBL_EPSILON || std::fabs(g - band.green) > DBL_EPSILON ||
        std::fabs(b - band.blue) > DBL_EPSILON) {
      band.red = r;
      band.green = g;
      band.blue = b;
      int red = 0, green = 0, blue = 0;
      CColorizedBandColor::toLevels(r, g, b, red, green, blue);
      band.color.assignLinear(red, green, blue);
    }
    bandColor = &band.color;
  }
  queueImage(image, at, getDefaultClipRegion(), opacity, false, false, bandColor);
}

bool C::prepareDraw() {
  // A pending weak update rebuilds the geometry here. Failures in these steps are logged, because
  // this method only reports whether to draw.
  if (isWeakUpdatePending) {
    isWeakUpdatePending = false;
    if (auto err = updateControlSurface()) logError(std::move(err));
  }
  // While a popup was shown, the pending graph-point update is dropped, not deferred.
  if (isPopupShown) {
    isPopupShown = false;
    isCurrentGraphPointDirty = false;
  } else if (isCurrentGraphPointDirty) {
    isCurrentGraphPointDirty = false;
    if (auto err = updateCurrentGraphPointAttr(false)) logError(std::move(err));
  }
  if (auto err = updateSelectionContext()) logError(std::move(err));
  selection->actualizeNextActivePoint();
  if (auto err = updateExportedDBDelta()) logError(std::move(err));

  const bool showsSomething = isSliderMode || isAreaSelecting || segments.getItemCount() > 0 || isSimpleXYParamMode ||
                              drawPoints.getItemCount() > 0 || isCrosshairShown;
  // On an early false the queue is left as it was last built.
  if (!showsSomething || (isSimpleXYParamMode && sweep.isRunning())) return false;

  // Queue order is drawing order: slider tracks, or the crosshair and segments, come first, then
  // the points, then the selection marks and the selection area on top.
  drawQueue.clear();
  CViewColors* colors = getViewColors();
  const CBrushSet* brushes = getBrushSet();
  if (isSliderMode) {
    if (colors) colors->setBaseColorName(CString("CSSliderBarPit"));
    for (int i = 0; i < sliderCount; ++i) {
      const CSliderDraw& slider = sliderDraws[i];
      // Each track is the near cap at endB, then the middle image tiled along the track from endB
      // inside the slider's clip region, then the far cap at endA.
      queueImage(slider.imageBase + 2, slider.endB, getDefaultClipRegion(), 1.0, false, false, nullptr);
      queueImage(slider.imageBase + 3, slider.endB, slider.clipRegion, 1.0, slider.imageBase == 200,
                 slider.imageBase == 100, nullptr);
      queueImage(slider.imageBase + 4, slider.endA, getDefaultClipRegion(), 1.0, false, false, nullptr);
    }
  } else {
    if (isCrosshairShown && !isRightButtonHeld) {
      queueFill(cursorLineClipRegionH, ColorCrosshair);
      queueFill(cursorLineClipRegionV, ColorCrosshair);
    }
    if (isDrawSegments) {
      for (int i = 0; i < segments.getItemCount(); ++i) {
        // The hovered segment gets the wider brush unless it is hovered plainly.
        const bool isWide = i == hoveredSegment && !isHoveredSegmentPlain;
        const int colorIndex = segments[i].start.layer >= 0 && isLayerIndex(segments[i].start.layer) &&
                                       layers[segments[i].start.layer].isEditable
                                   ? ColorSegment
                                   : ColorSegmentUnderlay;
        queueLine(segments[i].points[0], segments[i].points[1], brushes ? brushes->findBrush(isWide ? 4.5 : 3.0) : nullptr,
                  colorIndex);
      }
      // When there are no segments, simple XY mode draws a thin line across the middle of the plot
      // if the current layer's XY parameter has a bridge.
      if (isSimpleXYParamMode && segments.getItemCount() == 0 && isLayerIndex(currentLayer) &&
          layers[currentLayer].paramXY && layers[currentLayer].paramXY->getBridge()) {
        const double y = getDrawOriginY() + plotArea.y + plotArea.height / 2;
        queueLine(CPoint(getDrawOriginX() + plotArea.x, y), CPoint(getDrawOriginX() + plotArea.x + plotArea.width, y),
                  brushes ? brushes->findBrush(1.0) : nullptr, ColorSegment);
      }
    }
  }

  for (int i = 0; i < drawPoints.getItemCount(); ++i) {
    CCSDrawPoint& point = drawPoints[i];
    if (sweep.isSweepPoint(point.index) || !isLayerIndex(point.index.layer)) continue;
    const CCSLayerStruct& layer = layers[point.index.layer];
    // Freeform-drawing layers and layers with hidden points queue no point images; sweep points
    // are skipped as well.
    if (layer.isFreeformDrawing || layer.arePointsHidden) continue;
    if (point.isAnchor) {
      // drawIndexList holds one clip region per draw index for anchor lines. It grows with -1 and
      // is reused across passes, and each anchor gets a one-pixel-wide line the full view height
      // at its x.
      if (drawIndexList.getItemCount() <= i) {
        const int from = drawIndexList.getItemCount();
        drawIndexList.setItemCount(i + 1);
        for (int k = from; k <= i; ++k) drawIndexList[k] = -1;
      }
      if (drawIndexList[i] < 0) drawIndexList[i] = addClipRegion();
      changeClipRegion(drawIndexList[i], CRectangle(point.x, 0, 1.0, getDrawSizeY()));
      queueFill(drawIndexList[i], ColorCurrentLines);
    }
    queuePoint(i);
  }

  if (!isSliderMode) {
    if (colors) colors->setBaseColorName(CString("CSSelectLine"));
    const CCSPointIndex active = selection->getActivePoint();
    for (int i = 0; i < drawPoints.getItemCount(); ++i) {
      const CCSDrawPoint& point = drawPoints[i];
      if (sweep.isSweepPoint(point.index) || !isLayerIndex(point.index.layer)) continue;
      const CCSLayerStruct& layer = layers[point.index.layer];
      if (layer.isFreeformDrawing) continue;
      bool isSelected = selection->getSelectedPoints(false).find(point.index) >= 0;
      // Inside a selection rectangle that is not a zoom, points of editable layers show as
      // selected, but never those of inactive layers or layers with hidden points.
      if (isAreaSelecting && !isZoomAreaMode && isInsideSelectionArea(point.x, point.y)) {
        if (layer.isEditable) isSelected = true;
        if (layer.isInactive || layer.arePointsHidden) isSelected = false;
      }
      const CPointInt at(point.imageX, point.imageY);
      if (point.index == active) {
        // The active point's image is its number + 20 below 10 and + 10 otherwise, with 40..49
        // then moved to 70..79: image 2 gives 22, and image 31 gives 41 and then 71.
        int image = point.imageNumber < 10 ? point.imageNumber + 20 : point.imageNumber + 10;
        if (image >= 40 && image <= 49) image += 30;
        queueImage(image, at, getDefaultClipRegion(), 1.0, false, false, nullptr);
      } else if (isSelected) {
        // Other selected points draw the +10 image at half opacity.
        queueImage(point.imageNumber + 10, at, getDefaultClipRegion(), 0.5, false, false, nullptr);
      }
    }
    if (isAreaSelecting) {
      queueFill(selectionAreaClipRegion, ColorSelectBG);
      // The selection marks tile image 50 horizontally and image 60 vertically from the top-left
      // and bottom-right mark positions, all clipped to the selection area.
      queueImage(50, selectionMarkTopLeft50, selectionAreaClipRegion, 1.0, true, false, nullptr);
      queueImage(50, selectionMarkBottomRight50, selectionAreaClipRegion, 1.0, true, false, nullptr);
      queueImage(60, selectionMarkTopLeft60, selectionAreaClipRegion, 1.0, false, true, nullptr);
      queueImage(60, selectionMarkBottomRight60, selectionAreaClipRegion, 1.0, false, true, nullptr);
    }
  }
  return true;
}

void C::draw(CSector& sector) const {
  // Replays the queue built by prepareDraw in order; a line without a brush is skipped.
  for (int i = 0; i < drawQueue.getItemCount(); ++i) {
    const CDrawQueueItem& item = drawQueue[i];
    switch (item.kind) {
      case CDrawQueueItem::Fill:
        drawFilledRect(sector, item.clipRegion, getDrawColor(sector, item.colorIndex), 255);
        break;
      case CDrawQueueItem::Image:
        drawImage(sector, item.image, true, item.imageColors, item.position, item.clipRegion, item.opacity, item.tileH,
                  item.tileV, false);
        break;
      case CDrawQueueItem::PolyLine:
        if (item.brush)
          drawPolyLine(sector, item.points, 2, item.brush, 1.0, getDrawColor(sector, item.colorIndex), 255, false);
        break;
    }
  }
}

}  // namespace qen
