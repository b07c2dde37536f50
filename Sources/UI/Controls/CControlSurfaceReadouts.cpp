// The control surface's exported read-outs: the attributes that mark-up views bind to for the
// cursor read-out (position, note, height, bandwidth, dynamics, alignment, hide flags, the
// active point's colour), the two crosshair regions, the level difference of two spectra at the
// cursor and the point whose filter graph is shown.
#include <cfloat>
#include <cmath>

#include "Audio/Converters/CAudioParamConverterFreq.h"
#include "Core/CNumeric.h"
#include "Core/CValueConverter.h"
#include "Other/CColor.h"
#include "UI/CHIDInfo.h"
#include "UI/CMinMax.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CColorizedBandColor.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CLevelDB.h"
#include "UI/Controls/CSpectrum.h"
#include "UI/Controls/CSpectrumContainer.h"

namespace qen {

using C = CControlSurfaceBase;

namespace {

// Read-out labels flip to the other edge this close (pixels) to the clip area's edge.
constexpr double AlignmentMargin = 30.0;
// An anchor's read-out line sits this far (mark-up units) above the plot's bottom.
constexpr double AnchorLineLift = 15.0;


// True when the parameter is bound to a bridge and is not active.
bool isBridgedInactive(CUIParam* param) { return param && param->getBridge() && !param->isActive(); }

// True when the range resolves and is not active.
bool isRangeInactive(CTarget<CMinMax*>& range) {
  const CMinMax* found = range.get();
  return found && !found->isActive();
}

}  // namespace

// Decides where the cursor read-out stands and which point it describes, then writes each exported
// attribute in turn: position and note, height and its alternative, bandwidth and dynamics, label
// alignment, hide flags and the active point's colour. It moves the two crosshair regions last. A
// failing attribute write returns at once and leaves the crosshair regions where they were.
CErrorCode C::updateExportedReadouts() {
  const bool isExporting = isExportX || isExportY || isExportBW || isExportDyn;
  // With no export flag set or no layers, both crosshair regions are cleared and no attribute is
  // written.
  if (!isExporting || layers.getItemCount() == 0) {
    clearClipRegion(cursorLineClipRegionH);
    clearClipRegion(cursorLineClipRegionV);
    return {};
  }
  // Every attribute write below passes true as the third argument of setAttribute.
  auto set = [this](const char* name, const auto& value) { return setAttribute(CString(name), value, true); };

  const double left = plotArea.x, top = plotArea.y;
  // Both spans are one less than the plot's size and at least 0.1, so the divisions below never
  // divide by zero; e.g. a plot 201 pixels wide gives width 200, and cursor.x = left + 200 maps to
  // 1.
  const double width = std::max(1.1, plotArea.width) - 1;
  double height = std::max(1.1, plotArea.height) - 1;
  // Placed off the view until a read-out moves them in.
  CRectangle lineH(0, -1, getDrawSizeX(), 1);
  CRectangle lineV(-1, 0, 1, getDrawSizeY());

  CPoint cursor;
  getCursorCoords(cursor, false);
  // While dragging, the dragged element's coordinates replace the cursor and the height takes back
  // the one pixel subtracted above.
  if (dragSegment >= 0) {
    CPoint at;
    if (getDragElementCoords(at)) {
      cursor = at;
      height += 1;
    }
  } else if (hoveredSegment >= 0 && hoveredSegment < segments.getItemCount()) {
    CPoint on;
    getPositionOnSegment(cursor.x, cursor.y, segments[hoveredSegment], on);
    cursor = on;
  }
  const bool outside = getIsMouseOutside();

  // The read-out point: the sweep's, the hovered or the dragged active point.
  CCSPointIndex readout;
  // The order sets the priority: a running sweep beats a hover, and the active point counts only
  // while a drag is active and no area is being selected.
  if (sweep.isRunning())
    readout = sweep.tempPoint;
  else if (hoveredPoint.isDefined())
    readout = hoveredPoint;
  else if (activePoint.isDefined() && dragInfo.getIsActive() && !isAreaSelecting)
    readout = activePoint;
  const CCSPointStruct* point = getPointStruct(readout);
  // An index that resolves to no point is made undefined, and the layer then falls back to the
  // current layer.
  if (!point) readout = undefinedPoint;
  const int layerIndex = point ? readout.layer : currentLayer;
  CCSLayerStruct* layer = isLayerIndex(layerIndex) ? &layers[layerIndex] : nullptr;
  CUIParam* paramXY = layer ? layer->paramXY : nullptr;

  // With the mouse inside, an inactive parameter or range behind any exported value sets all four
  // hide flags to 1, clears both crosshairs and ends the update. For Y, paramY hides only when it
  // has no bridge, the opposite of the paramX test.
  if (!outside && layer) {
    const bool hidesX = isExportX && (isBridgedInactive(paramXY) || isBridgedInactive(layer->paramX) ||
                                      isRangeInactive(layer->minMaxX));
    const bool hidesY =
        isExportY && (isBridgedInactive(paramXY) ||
                      (layer->paramY && !layer->paramY->getBridge() && !layer->paramY->isActive()) ||
                      isRangeInactive(layer->minMaxY) || isRangeInactive(layer->minMaxYAlt));
    // Bandwidth can hide only while a point is being read out.
    const bool hidesBW = isExportBW && point && layer->paramBW && !layer->paramBW->isActive();
    if (hidesX || hidesY || hidesBW) {
      for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
        if (auto err = set(name, 1)) return QEN_ERR(std::move(err), getFullName(), "");
      clearClipRegion(cursorLineClipRegionH);
      clearClipRegion(cursorLineClipRegionV);
      return {};
    }
  }

  if (isExportX && !outside && layer) {
    // The point's own normalized x is used, else the cursor's x normalized over the plot and
    // clamped to [0, 1]; e.g. cursor.x = left + 50 with width 200 gives 0.25. The vertical
    // crosshair moves to that column.
    const double nx = point ? point->x : clamp01((cursor.x - left) / width);
    lineV.x = left + width * nx;
    // Without an X range the value stays 1.0 and the text stays empty, yet the note and detune are
    // still derived from 1.0.
    double value = 1.0;
    CString text;
    if (const CMinMax* range = layer->minMaxX.get()) {
      value = range->getValueAtNormalizedPos(nx);
      // A bridged XY parameter formats the value, else a bridged paramX, else the static frequency
      // converter.
      CUIParam* formatter = paramXY && paramXY->getBridge() ? paramXY : layer->paramX;
      if (formatter && formatter->getBridge())
        text = formatter->getBridge()->convertRealToStringValue(value, 0, 0);
      else
        text = CAudioParamConverterFreq::convertRealToStringS(value, 0);
    }
    CString note;
    int cents = 0;
    CValueConverter::convertFreqToNote(value, note, cents);
    if (auto err = set("curpos-note", note)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = set("curpos-detune", CString::itos(cents))) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = set("curpos-x", text)) return QEN_ERR(std::move(err), getFullName(), "");
  }

  // Written whenever the active point exists in the read-out layer, whatever the export flags or
  // mouse position; the index is checked against that layer's points.
  if (activePoint.isDefined() && layer && activePoint.point >= 0 && activePoint.point < layer->points.getItemCount()) {
    if (auto err = set("curpos-x-norm", layer->points[activePoint.point].x)) return QEN_ERR(std::move(err), getFullName(), "");
  }

  bool hasHeight = false;
  double ny = 0;
  if (isExportY && !outside && layer) {
    // Y is inverted so that the plot's top is 1; e.g. cursor.y = top + height / 4 gives ny = 0.75.
    ny = point ? point->y : clamp01(1 - (cursor.y - top) / height);
    hasHeight = true;
    // A point whose image is 3 puts the horizontal line a fixed, scaled lift above the plot's
    // bottom instead of at its height.
    if (point && point->image == 3)
      lineH.y = top + height - AnchorLineLift * applyScale(1.0);
    else
      lineH.y = top + (1 - ny) * height;
    CString text;
    // The text comes from the XY bridge (second argument 1), else paramY's bridge (0), else the Y
    // range with one decimal; with none of these it stays empty.
    const double automation = convertNormVisualPosToAutomation(ny, true, layerIndex);
    if (paramXY && paramXY->getBridge())
      text = paramXY->getBridge()->convertAutomationToStringValue(automation, 1, -1);
    else if (layer->paramY && layer->paramY->getBridge())
      text = layer->paramY->getBridge()->convertAutomationToStringValue(automation, 0, -1);
    else if (const CMinMax* range = layer->minMaxY.get())
      text = CString::ftos(range->getValueAtNormalizedPos(ny), 1);

    CString alternative;
    const CMinMax* altRange = layer->minMaxYAlt.get();
    CView* altView = scrollerBaseViewYAlt.get();
    // The alternative value is read on the second view's scale: a point's y is carried into that
    // view by the difference of the two draw origins, while a free cursor is read in that view
    // directly. A zero-height view gives position 0.
    if (altRange && altView) {
      const double altHeight = altView->getDrawSizeY() - 1;
      double y;
      if (point) {
        y = (1 - point->y) * height + top + getDrawOriginY() - altView->getDrawOriginY();
      } else {
        CPoint mouse;
        altView->getCursorCoords(mouse, false);
        y = mouse.y;
      }
      const double position = std::fabs(altHeight) <= DBL_EPSILON ? 0 : clamp01(1 - y / altHeight);
      alternative = CString::ftos(altRange->getValueAtNormalizedPos(position), 1);
    }

    const CHIDInfo* input = getHIDInfo();
    // The Y text is shown only while gain is shown or Ctrl is held; otherwise it is blanked with
    // opacity 0.
    if (isGainShown || (input && input->isCtrl)) {
      if (auto err = set("curpos-y", text)) return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = set("curpos-y-opacity", text.isEmpty() ? 0.0 : 1.0)) return QEN_ERR(std::move(err), getFullName(), "");
    } else {
      if (auto err = set("curpos-y", CString())) return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = set("curpos-y-opacity", 0.0)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    // The alternative text is written even when it is empty.
    if (auto err = set("curpos-y-alt", alternative)) return QEN_ERR(std::move(err), getFullName(), "");
  }

  // Bandwidth and dynamics of the read-out point, formatted by their parameters.
  struct CPointValueReadout {
    bool isExported;
    CUIParam* param;
    double value;
    const char* name;
    const char* opacityName;
  };
  // With no point read out, both values are 0 and the text stays empty, which gives opacity 0.
  const CPointValueReadout pointValues[] = {
      {isExportBW, layer ? layer->paramBW : nullptr, point ? point->bw : 0, "curpos-bw", "curpos-bw-opacity"},
      {isExportDyn, layer ? layer->paramDyn : nullptr, point ? point->dyn : 0, "curpos-dyn", "curpos-dyn-opacity"}};
  for (const CPointValueReadout& readoutValue : pointValues) {
    if (!readoutValue.isExported || outside) continue;
    CString text;
    if (point && readoutValue.param && readoutValue.param->getBridge())
      text = readoutValue.param->getBridge()->convertAutomationToStringValue(readoutValue.value, 0, -1);
    if (auto err = set(readoutValue.name, text)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = set(readoutValue.opacityName, text.isEmpty() ? 0.0 : 1.0))
      return QEN_ERR(std::move(err), getFullName(), "");
  }

  // Alignment has hysteresis: labels switch to the bottom only when the line rises above topLimit,
  // and back to the top only when it falls below bottomLimit. E.g. with clip y 0 and height 300
  // the limits are 30 and 270: p = 20 switches to bottom, which then holds until p > 270.
  if (hasHeight) {
    const CRectangle clip = getClipArea();
    const double topLimit = clip.y + AlignmentMargin;
    const double bottomLimit = clip.y + clip.height - AlignmentMargin;
    const bool wasBottom = getStringAttribute("curpos-alignment") == CString("bottom");
    bool bottom = wasBottom;
    const double p = getDrawOriginY() + (1 - ny) * getDrawSizeY();
    if (bottom && p > bottomLimit)
      bottom = false;
    else if (!bottom && p < topLimit)
      bottom = true;
    // The attribute is written only when the alignment changes.
    if (bottom != wasBottom) {
      if (auto err = set("curpos-alignment", CString(bottom ? "bottom" : "top"))) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }

  // These two flags follow only whether the mouse is outside, since inactive parameters already
  // returned above.
  for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum"})
    if (auto err = set(name, outside ? 1 : 0)) return QEN_ERR(std::move(err), getFullName(), "");

  // The active point is valid when its number is below its layer's count from getPointCount; a
  // failing count ends the update.
  bool isActiveValid = false;
  if (activePoint.isDefined()) {
    int count = 0, maximum = 0;
    if (auto err = getPointCount(activePoint.layer, count, maximum, -1)) return QEN_ERR(std::move(err), getFullName(), "");
    isActiveValid = activePoint.point < count;
  }
  // Values show for a valid active point on the current layer and td-values for one on another
  // layer; with no valid active point both are hidden.
  const bool isOnCurrent = isActiveValid && activePoint.layer == currentLayer;
  if (auto err = set("curpos-hide-values", isOnCurrent ? 0 : 1)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = set("curpos-hide-td-values", isActiveValid && !isOnCurrent ? 0 : 1))
    return QEN_ERR(std::move(err), getFullName(), "");

  // Without a draw point for the active point, curpos-active-color keeps its last value.
  if (isActiveValid) {
    const CCSDrawPoint* drawn = nullptr;
    for (int i = 0; i < drawPoints.getItemCount() && !drawn; ++i)
      if (drawPoints[i].index == activePoint) drawn = &drawPoints[i];
    if (drawn) {
      bool hasColor = false;
      int r = 0, g = 0, b = 0;
      const double viewWidth = getDrawSizeX();
      // Colourized bands take a spectrum colour from the draw point's x relative to the view's
      // width; bands whose filter is off fall through to the palette.
      if (isColorizedBands && viewWidth > 0 && !drawn->isFilterOff) {
        double red = 0, green = 0, blue = 0;
        CColor::getSpectrumColor((drawn->imageX - getDrawOriginX()) / viewWidth, red, green, blue);
        CColorizedBandColor::toLevels(red, green, blue, r, g, b);
        hasColor = true;
      } else if (const CViewColors* colors = getViewColors()) {
        // A name the palette does not know (it answers its default colour) leaves the
        // read-out as it was.
        const CColor* color = colors->findColor(drawn->colorName);
        if (color && color != colors->getDefaultColor()) {
          color->getRGB(r, g, b, 255);
          hasColor = true;
        }
      }
      if (hasColor) {
        // Each channel is masked to 8 bits and packed as 0xRRGGBB; e.g. r 255, g 128, b 0 packs to
        // 0xFF8000, and the text gets a leading '#'.
        const CString text = CString("#") + CColor::convertColorToHex(((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff));
        if (auto err = set("curpos-active-color", text)) return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
  }

  // The hover parameter gets the read-out point's number counted from 1, or 0 when no point is
  // read out.
  if (layer && layer->paramHover)
    layer->paramHover->setRealValue(0, CSubDouble(point ? double(readout.point + 1) : 0.0), -1);

  // The crosshairs move only after every attribute write has succeeded.
  changeClipRegion(cursorLineClipRegionH, lineH);
  changeClipRegion(cursorLineClipRegionV, lineV);
  return {};
}

// Publishes the comparison level minus the main level at the cursor column. The comparison is the
// underlay spectrum, else the main entry's extra spectrum, and each needs its sum to be available.
// Without a container nothing is written.
CErrorCode C::updateExportedDBDelta() {
  CSpectrumContainer* container = spectrumContainer.get();
  if (!container) return {};
  double opacity = 0;
  CSpectrum* main = container->getMainSpectrum().spectrum.get();
  // The opacity stays 0 when the mouse is outside, the right button is held or no usable pair
  // exists; the last delta text then remains.
  if (!isMouseOutside && !isRightButtonHeld && main && main->isSpectrumSumAvailable()) {
    CSpectrum* comparison = container->getUnderlaySpectrum().spectrum.get();
    if (!comparison || !comparison->isSpectrumSumAvailable()) comparison = container->getMainSpectrum().extraSpectrum.get();
    if (comparison && comparison->isSpectrumSumAvailable()) {
      CPoint mouse;
      getCursorCoords(mouse, true);
      const int x = int(std::lround(mouse.x));
      // Both levels start at -400 dB before getLevelAt is called.
      CLevelDB mainLevel(-400.0), comparisonLevel(-400.0);
      main->getMainBuilder().getLevelAt(x, mainLevel);
      comparison->getMainBuilder().getLevelAt(x, comparisonLevel);
      CString text;
      // The difference is rounded to tenths and formatted with one decimal place; e.g. comparison
      // -12.0 and main -15.34 give 3.34, which becomes 33 tenths.
      text.convertIntToStringDec(std::llround((comparisonLevel.db - mainLevel.db) * 10), 1);
      if (auto err = setAttribute(CString("curpos-db-delta"), text, true)) return QEN_ERR(std::move(err), getFullName(), "");
      opacity = 1;
    }
  }
  if (auto err = setAttribute(CString("curpos-db-delta-opacity"), opacity, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The hovered point wins over the active one only when both its layer and point are set. The
// point's number is published when its filter-mode value rounds above 0 or force is set;
// otherwise, or for an invalid index or a layer without that parameter, -1 is written.
CErrorCode C::updateCurrentGraphPointAttr(bool force) {
  const CCSPointIndex shown = hoveredPoint.layer != -1 && hoveredPoint.point != -1 ? hoveredPoint : activePoint;
  if (checkPointIndex(shown)) {
    if (CUIParam* filterMode = layers[shown.layer].paramFilterMode) {
      const long mode = std::lround(double(filterMode->getRealValue(shown.point, -1)));
      if (mode > 0 || force) {
        if (auto err = setAttribute(CString("current-graph-point"), shown.point, true))
          return QEN_ERR(std::move(err), getFullName(), "");
        return {};
      }
    }
  }
  if (auto err = setAttribute(CString("current-graph-point"), -1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
