// Operations of the control surface that change a layer's points as a whole or open a menu on
// one point: switching freeform drawing (resampling the curve on, thinning it off), the filter-
// type popup of a point and switching a point's band off and on again.
#include <algorithm>
#include <cmath>

#include "Audio/CAudioSpline.h"
#include "Core/CArray.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/EventParams.h"

namespace qen {

using C = CControlSurfaceBase;

namespace {

// Fewer points than this cannot span 0..1.
constexpr int MinFreeformPointCount = 2;

// Filter modes are stored as reals, so they are rounded to the nearest whole number before being
// compared, with halves going away from zero (2.5 gives 3).
long rounded(const CSubDouble& value) { return std::lround(double(value)); }

// Packs a point as a two-part value, x at index 0 and y at index 1, the same order in which the
// layer's xy automation values are read back.
CSubDouble pointValue(double x, double y) {
  CSubDouble value;
  value[0] = x;
  value[1] = y;
  return value;
}

}  // namespace

// Turning freeform drawing on resamples the layer's points into evenly spaced points along a
// spline. Turning it off thins the points by dropping those that lie close to the line through
// their neighbours. The flag and the points change as one undo record.
CErrorCode C::setFreeformDrawingMode(int layer, bool on) {
  // A layer outside the list or without its two parameters has nothing to switch.
  if (!isLayerIndex(layer)) return {};
  CCSLayerStruct& record = layers[layer];
  // Asking for the mode the layer already has returns before anything is registered with undo.
  if (on == record.isFreeformDrawing) return {};
  CUIParam* xy = record.paramXY;
  CUIParam* flag = record.paramFreeformDrawing;
  if (!xy || !flag) return {};

  record.isFreeformDrawing = on;
  requestLayout();
  // The point count changes below, so any selected indices would no longer point at the same
  // points.
  if (selection) selection->clearSelectedPoints(true);
  // Both parameters are registered before they are written, so the undo record captures their old
  // values.
  undo.registerParamChange(xy);
  undo.registerParamChange(flag);
  flag->setRealValue(0, CSubDouble(on ? 1.0 : 0.0), -1);

  int n = 0, maximum = 0;
  if (auto err = getPointCount(layer, n, maximum, -1)) return QEN_ERR(std::move(err), getFullName(), "");
  CArray<double, 32> xs, ys;
  xs.setItemCount(n);
  ys.setItemCount(n);
  for (int i = 0; i < n; ++i) {
    const CSubDouble value = xy->getAutomationValue(i, -1);
    xs[i] = value[0];
    ys[i] = value[1];
  }

  CArray<CSubDouble, 32> values;
  if (on) {
    // At least two points are made, so the spacing below never divides by zero; a count of 0 or 1
    // still gives the points x=0 and x=1.
    const int m = std::max(MinFreeformPointCount, record.freeformDrawingPointCount);
    CArray<double, 32> curve;
    curve.setItemCount(m);
    // No points give a flat line at 0: the spline writes nothing to follow.
    for (int j = 0; j < m; ++j) curve[j] = 0;
    CAudioSpline spline;
    spline.init(m, 0.5, false);
    spline.buildSpline(n > 0 ? &xs[0] : nullptr, n > 0 ? &ys[0] : nullptr, n, &curve[0], m, 0.0, 1);
    // The x positions are spread evenly over 0..1; for example, m=5 gives 0, 0.25, 0.5, 0.75 and
    // 1.
    for (int j = 0; j < m; ++j) values.add(pointValue(double(j) / (m - 1), curve[j]));
  } else {
    CArray<CPoint, 32> kept;
    for (int i = 0; i < n; ++i) kept.add(CPoint(xs[i], ys[i]));
    int i = 0;
    // After an erase, i stays put, so the new middle point is tested against the same first point.
    // The first and last points are never removed. For example, (0,0), (0.5,0.01), (1,0) with a
    // threshold of 0.05 drops the middle point, because its distance is 0.01.
    while (i + 2 < kept.getItemCount()) {
      const double d = getDistancePointToLine(kept[i + 1], kept[i], kept[i + 2]);
      if (d < record.freeformDrawingDistanceThreshold)
        kept.erase(i + 1);
      else
        ++i;
    }
    for (int k = 0; k < kept.getItemCount(); ++k) values.add(pointValue(kept[k].x, kept[k].y));
  }
  const int count = values.getItemCount();
  xy->setAutomationValues(0, count, count > 0 ? &values[0] : nullptr, true, -1);
  undo.submit(CString("Freeform drawing mode toggle"));
  return {};
}

// Gives null when the layer has no list name or when the named object is not a value list.
CValueList* C::getFilterModeValueList(int layer) const {
  if (!isLayerIndex(layer) || layers[layer].filterModeValueList.isEmpty()) return nullptr;
  return dynamic_cast<CValueList*>(findObject(layers[layer].filterModeValueList));
}

CErrorCode C::showPopupForPointAt(double x, double y) {
  if (isSliderMode || isSimpleXYParamMode) return {};
  // Only a point on a layer that has a filter-mode list opens the popup; other points and empty
  // space do nothing.
  const int found = getNearestDrawPoint(x, y, true, false);
  if (found < 0) return {};
  const int layer = drawPoints[found].index.layer;
  if (!isLayerIndex(layer) || layers[layer].filterModeValueList.isEmpty()) return {};

  selection->clearSelectedPoints(false);
  if (auto err = selection->selectPointAt(x, y, false, true)) return QEN_ERR(std::move(err), getFullName(), "");
  isPopupShown = true;
  popupX = x;
  popupY = y;
  popupLayer = layer;

  // Converts view pixels plus the draw origin into unscaled units; with a scale of 2, x of 100 and
  // an origin of 10, the shift is 55.
  const double scale = applyScale(1.0);
  CEventParams params;
  params[CString("popup-tag")].assignOptimal(getStringAttribute("popup-list-tag"));
  params[CString("is-manual-coords")] = 1;
  params[CString("is-popup-toggle-always-create")] = 1;
  params[CString("shift-x")] = (x + getDrawOriginX()) / scale;
  params[CString("shift-y")] = (y + getDrawOriginY()) / scale;
  params[CString("popup-inner-border")] = "LR6";
  params[CString("popup-text-source")].assignOptimal(layers[layer].filterModeValueList);
  if (selection->getSelectedPointCount(false) == 1) {
    const CCSPointIndex chosen = selection->getSelectedPoint(0, false);
    CUIParam* filterMode = isLayerIndex(chosen.layer) ? layers[chosen.layer].paramFilterMode : nullptr;
    if (const CValueList* list = filterMode ? getFilterModeValueList(chosen.layer) : nullptr)
      params[CString("selected-item")] =
          int(list->getFixedItemCount() + rounded(filterMode->getRealValue(chosen.point, -1)));
  }
  if (auto err = runEvent(CString("popup-toggle"), params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Mode 0 means the band is off. Off brings back the stored previous mode, or the automatic type
// for the point's position when none was stored. On stores the current mode and turns the band
// off, unless onlyEnable is set.
void C::togglePointFilterType(const CCSPointIndex& index, bool onlyEnable, bool submitUndo) {
  if (!isLayerIndex(index.layer)) return;
  CCSLayerStruct& record = layers[index.layer];
  CUIParam* filterMode = record.paramFilterMode;
  CUIParam* previous = record.paramPrevFilterMode;
  if (!filterMode || !previous) return;
  const long mode = rounded(filterMode->getRealValue(index.point, -1));
  const long previousMode = rounded(previous->getRealValue(index.point, -1));
  undo.registerParamChange(filterMode);
  if (mode == 0) {
    if (previousMode == 0) {
      const CCSPointStruct* point = getPointStruct(index);
      const double x = convertNormVisualPosToAutomation(point ? point->x : 0.0, false, index.layer);
      filterMode->setRealValue(index.point, CSubDouble(getFilterAutoType(index.layer, x)), -1);
    } else {
      filterMode->setRealValue(index.point, previous->getRealValue(index.point, -1), -1);
    }
    // The error is echoed and dropped, so the mode change stands and undo can still be submitted.
    if (auto err = updateCurrentGraphPointAttr(true)) {
      err->echoLines();
      err.reset();
    }
  } else {
    if (onlyEnable) return;
    undo.registerParamChange(previous);
    previous->setRealValue(index.point, filterMode->getRealValue(index.point, -1), -1);
    filterMode->setRealValue(index.point, CSubDouble(0.0), -1);
  }
  // Callers pass false to gather several toggles into one undo record.
  if (submitUndo) undo.submit(CString("Filter type change"));
}

}  // namespace qen
