// The control surface's binding of points to interface parameters, in both directions: changes
// of a layer's parameters move its points, and edited points are written back in runs of
// consecutive elements, each written parameter registered with the undo collector. Also the
// point-count and point-list replacement of the layer objects, resets, the end of holding, and
// the layer setters.
#include <cmath>

#include "Audio/CAudioParamInfo.h"
#include "Core/CNumeric.h"
#include "UI/CColorSwatch.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace qen {

using C = CControlSurfaceBase;

namespace {

int nearest(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

// Dispatches on which of the layer's parameters changed. Hover changes are ignored, and the
// freeform and hide-points switches read element 0 as on above 0.5 and return before any point is
// read.
CErrorCode C::updateParamState(int layer, CUIParam* param, int first, int count) {
  if (!isLayerIndex(layer) || !param) return {};
  CCSLayerStruct& record = layers[layer];
  if (param == record.paramHover) return {};
  if (param == record.paramFreeformDrawing) {
    record.isFreeformDrawing = double(param->getRealValue(0, -1)) > 0.5;
    requestLayout();
    return {};
  }
  if (param == record.paramHidePoints) {
    record.arePointsHidden = double(param->getRealValue(0, -1)) > 0.5;
    // Hidden points cannot stay selected, so the selection is dropped when hiding.
    if (record.arePointsHidden && selection) selection->clearSelectedPoints(true);
    requestLayout();
    return {};
  }
  if (record.isEditable && layer == currentLayer) {
    // For the current editable layer the selection key is rebuilt as "Group=<group>,Bridge=<bridge
    // name>" from the position parameter before any other handling.
    CUIParam* position = isSimpleXYParamMode ? record.paramXY : record.paramX;
    if (position && position->getBridge()) {
      selectionKey = CString("Group=");
      selectionKey += CString::itos(position->getCurrentGroup());
      selectionKey += ",Bridge=";
      selectionKey += position->getBridge()->getFullName();
    }
  }
  if (param == record.paramCount) {
    // A count change sets pointCount and, on growth, reads the new elements; the selection
    // parameter is then re-applied against the new count.
    if (auto err = setLayerPointCount(layer, nearest(param->getRealValue(0, -1))))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (record.paramSel) {
      if (auto err = updateParamState(layer, record.paramSel, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    return {};
  }
  if (isSimpleXYParamMode) {
    // In simple XY mode the count comes from the position parameter's element count, so it is
    // recomputed on every change; setLayerPointCount returns at once when it is unchanged.
    int points = 0, maximum = 0;
    if (auto err = getPointCount(layer, points, maximum, -1)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = setLayerPointCount(layer, points)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (param == record.paramSel) {
    // The selection parameter is 1-based: 0 becomes -1, meaning no selected point, which clears
    // the active point only when that point lies on this layer.
    const int k = nearest(param->getRealValue(0, -1)) - 1;
    if (!selection) return {};
    if (k != -1) {
      selection->setNextActivePoint(CCSPointIndex(layer, k));
      return {};
    }
    if (activePoint.layer == layer) {
      if (auto err = selection->updateActivePoint(undefinedPoint, true)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    return {};
  }
  const int n = record.pointCount;
  int a, b;
  // A given range that runs outside 0..pointCount-1 is replaced by the whole layer, e.g. with 5
  // points, first 3 and count 4 give b = 6, so 0..4 is read.
  if (count > 0) {
    a = first;
    b = first + count - 1;
    if (first < 0 || b >= n) {
      a = 0;
      b = n - 1;
    }
  } else {
    // Without a range, the parameter's element count, capped at pointCount, is read; if either is
    // 0 then b = -1 and the range is empty.
    const int elements = param->getElementCount(-1);
    a = 0;
    b = (elements < n ? elements : n) - 1;
  }
  if (param == record.paramFilterMode) {
    if (auto err = updateCurrentGraphPointAttr(false)) return QEN_ERR(std::move(err), getFullName(), "");
    // Only elements whose rounded mode differs are stored, each sending one "band-mode-changed"
    // event with its index. This branch then continues into the loop below, which clears
    // isShowingDefaultPoints but moves no point.
    for (int i = a; i <= b; ++i) {
      const int mode = nearest(param->getRealValue(i, -1));
      CCSPointStruct* point = record.getPoint(i);
      if (!point || point->filterMode == mode) continue;
      point->filterMode = mode;
      CEventParams params;
      params[CString("index")] = i;
      if (auto err = sendEvent(CString("band-mode-changed"), params, false))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  // An empty range in simple XY mode, whichever parameter triggered it, shows the bridge's default
  // storage instead. The first group with values sets pointCount; element j's x is at j·esize and
  // its y at j·esize+1, y being 0 when esize is 1. isShowingDefaultPoints stays set until a
  // non-empty range is read.
  if (isSimpleXYParamMode && a == 0 && b == -1 && record.paramXY && record.paramXY->getBridge()) {
    const CParamBridge* bridge = record.paramXY->getBridge();
    // Without a description there are no defaults to show: the points stay as they are.
    const CAudioParamInfo* info = bridge->getParamInfo();
    if (!info) return {};
    isShowingDefaultPoints = true;
    const CAudioParamStorage& defaults = info->defaultStorage;
    const int esize = info->storageInfo.esize;
    for (int g = 0; g < defaults.getGroupCount(); ++g) {
      const int length = defaults.getElementCount(g);
      const double* values = defaults.getGroupValues(g);
      if (length <= 0 || !values) continue;
      record.pointCount = length;
      for (int j = 0; j < length; ++j) {
        CCSPointStruct* point = record.getPoint(j);
        if (!point) break;
        point->x = bridge->convertRealToAutomationValue(values[j * esize], 0);
        point->y = esize > 1 ? bridge->convertRealToAutomationValue(values[j * esize + 1], 1) : 0.0;
      }
      reorderLayerPoints(layer);
      requestLayout();
      return {};
    }
    return {};
  }
  // isShowingDefaultPoints is cleared only when the range holds at least one element. Positions
  // are clamped to 0..1, while bandwidth and dyn are stored as automation values.
  for (int i = a; i <= b; ++i) {
    isShowingDefaultPoints = false;
    CCSPointStruct* point = record.getPoint(i);
    if (!point) continue;
    if (param == record.paramXY) {
      const CSubDouble v = param->getAutomationValue(i, -1);
      point->x = clamp01(convertAutomationToNormVisualPos(v[0], false, layer));
      point->y = clamp01(convertAutomationToNormVisualPos(v[1], true, layer));
    } else if (param == record.paramX) {
      point->x = clamp01(convertAutomationToNormVisualPos(param->getAutomationValue(i, -1), false, layer));
    } else if (param == record.paramY) {
      point->y = clamp01(convertAutomationToNormVisualPos(param->getAutomationValue(i, -1), true, layer));
    } else if (param == record.paramBW) {
      point->bw = param->getAutomationValue(i, -1);
    } else if (param == record.paramDyn) {
      point->dyn = param->getAutomationValue(i, -1);
    }
  }
  if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  calcWeakUpdates();
  reorderLayerPoints(layer);
  requestLayout();
  scrollToPointStart();
  return {};
}

void C::updateLayerPointsFromParams(int layer) {
  if (!isLayerIndex(layer)) return;
  // The order is rebuilt first, then every present parameter is re-applied over its whole range,
  // the count first so pointCount is settled before positions are read. Errors are echoed, not
  // returned, so one failing parameter does not stop the rest.
  reorderLayerPoints(layer);
  CCSLayerStruct& record = layers[layer];
  CUIParam* params[] = {record.paramCount, record.paramXY,         record.paramX,
                        record.paramY,     record.paramBW,         record.paramDyn,
                        record.paramFilterMode, record.paramPrevFilterMode};
  for (CUIParam* param : params) {
    if (!param) continue;
    if (auto err = updateParamState(layer, param, 0, 0)) err->echoLines();
  }
  requestLayout();
}

CErrorCode C::setLayerPointCount(int layer, int count) {
  if (!isLayerIndex(layer)) return {};
  CCSLayerStruct& record = layers[layer];
  // pointCount is set before the parameters are read, so the nested call that updateParamState
  // makes in simple XY mode sees an unchanged count and returns. Growing reads only the new
  // elements, e.g. 3 → 5 reads elements 3 and 4; shrinking reads nothing and leaves the records
  // beyond the count in place.
  if (count == record.pointCount) return {};
  const int before = record.pointCount;
  record.pointCount = count;
  if (count > before) {
    for (CUIParam* param : {record.paramXY, record.paramX, record.paramY, record.paramBW, record.paramDyn}) {
      if (!param) continue;
      if (auto err = updateParamState(layer, param, before, count - before)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  reorderLayerPoints(layer);
  requestLayout();
  return {};
}

void C::setLayerPoints(int layer, const CInitArray<CCSPointStruct, 32>& points) {
  if (!isLayerIndex(layer)) return;
  CCSLayerStruct& record = layers[layer];
  CInitArray<CCSPointStruct, 32> old;
  old = record.points;
  record.points = points;
  // The new list supplies the records, but for indices present in both lists the old x and y are
  // kept unless the new record fixes that axis, and the old filter mode always is; the parameters
  // are then read back over them.
  for (int i = 0; i < old.getItemCount() && i < record.points.getItemCount(); ++i) {
    CCSPointStruct& point = record.points[i];
    if (!point.isFixedX) point.x = old[i].x;
    if (!point.isFixedY) point.y = old[i].y;
    point.filterMode = old[i].filterMode;
  }
  clearHover();
  if (selection && checkPointIndex(activePoint)) selection->selectPoint(activePoint, false);
  updateLayerPointsFromParams(layer);
}

void C::updateLayer(int layer) {
  // A whole-layer update covers every point, so the layer's single-point entries are dropped.
  pendingLayers[layer] = true;
  pendingPoints.erase(layer);
}

void C::updateLayerPoint(const CCSPointIndex& index) {
  // While defaults are shown in simple XY mode, one edited point sends the whole layer, so every
  // shown default becomes a parameter value.
  if (isSimpleXYParamMode && isShowingDefaultPoints) {
    updateLayer(index.layer);
    return;
  }
  // Points of a layer already pending in full need no entry of their own.
  if (pendingLayers.findNode(index.layer)) return;
  pendingPoints[index.layer][index.point] = true;
}

CErrorCode C::sendLayerUpdates() {
  // Collects the values to write per parameter and element before writing. Linked changes come
  // first, adding dx and dy to the current automation values clamped to 0..1; whole layers and
  // single points follow and overwrite any entry for the same element.
  CMap<CUIParam*, CMap<int, CSubDouble>> values;
  CMap<int, bool> layersToSort;
  for (int i = 0; i < linkedChanges.getItemCount(); ++i) {
    const CCSLinkedChangeStruct& change = linkedChanges[i];
    if (!checkPointIndex(change.index)) continue;
    CCSLayerStruct& record = layers[change.index.layer];
    const int e = change.index.point;
    if ((change.moveX || change.moveY) && record.paramXY) {
      CSubDouble v = record.paramXY->getAutomationValue(e, -1);
      v[0] = clamp01(v[0] + change.dx);
      v[1] = clamp01(v[1] + change.dy);
      values[record.paramXY][e] = v;
    }
    if (change.moveX && record.paramX)
      values[record.paramX][e] = CSubDouble(clamp01(double(record.paramX->getAutomationValue(e, -1)) + change.dx));
    if (change.moveY && record.paramY)
      values[record.paramY][e] = CSubDouble(clamp01(double(record.paramY->getAutomationValue(e, -1)) + change.dy));
  }
  linkedChanges.clear();
  for (auto it = pendingLayers.begin(); it != pendingLayers.end(); ++it) {
    const int layer = it.key();
    if (!isLayerIndex(layer)) continue;
    for (int p = 0; p < layers[layer].pointCount; ++p) sendLayerUpdatesSinglePoint(layer, p, values, layersToSort);
  }
  pendingLayers.clear();
  for (auto it = pendingPoints.begin(); it != pendingPoints.end(); ++it) {
    const int layer = it.key();
    if (!isLayerIndex(layer)) continue;
    for (auto point = it.value().begin(); point != it.value().end(); ++point)
      sendLayerUpdatesSinglePoint(layer, point.key(), values, layersToSort);
  }
  pendingPoints.clear();
  for (auto it = values.begin(); it != values.end(); ++it) {
    CUIParam* param = it.key();
    const CMap<int, CSubDouble>& elements = it.value();
    CArray<CSubDouble, 32> run;
    int runFirst = 0, last = 0;
    auto flush = [&] {
      if (run.getItemCount() == 0) return;
      undo.registerParamChange(param);
      param->setAutomationValues(runFirst, run.getItemCount(), &run[0], false, -1);
      run.clear();
    };
    for (auto e = elements.begin(); e != elements.end(); ++e) {
      // Elements are written in runs of consecutive indices: keys 2, 3, 4, 7 give one write of
      // three values at 2 and one of a single value at 7, each run registered with the undo
      // collector first.
      if (run.getItemCount() > 0 && e.key() != last + 1) flush();
      if (run.getItemCount() == 0) runFirst = e.key();
      run.add(e.value());
      last = e.key();
    }
    flush();
  }
  // Only layers whose XY or X values were written are re-sorted, since the sort orders by x.
  if (isSimpleXYParamMode) {
    for (auto it = layersToSort.begin(); it != layersToSort.end(); ++it) {
      if (!it.value()) continue;
      if (auto err = sortSimpleXYPoints(it.key(), true, -1, nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

void C::sendLayerUpdatesSinglePoint(int layer, int point, CMap<CUIParam*, CMap<int, CSubDouble>>& values,
                                    CMap<int, bool>& layersToSort) {
  if (!isLayerIndex(layer) || point < 0) return;
  CCSLayerStruct& record = layers[layer];
  const CCSPointStruct* p = record.getPoint(point);
  if (!p) return;
  // Normalized visual positions are converted back to automation values; the entries land in
  // values and are written later by the caller.
  const double x = convertNormVisualPosToAutomation(p->x, false, layer);
  const double y = convertNormVisualPosToAutomation(p->y, true, layer);
  if (record.paramXY) {
    CSubDouble& v = values[record.paramXY][point];
    v[0] = x;
    v[1] = y;
    layersToSort[layer] = true;
  }
  if (record.paramX) {
    values[record.paramX][point] = CSubDouble(x);
    layersToSort[layer] = true;
  }
  if (record.paramY) values[record.paramY][point] = CSubDouble(y);
  if (record.paramBW) values[record.paramBW][point] = CSubDouble(p->bw);
  if (record.paramDyn) values[record.paramDyn][point] = CSubDouble(p->dyn);
  // For the sweep's temporary point the same values are also written straight away, without undo
  // registration, into that point's element in every other group listed in sweep.pointsByGroup.
  if (sweep.tempPoint != CCSPointIndex(layer, point)) return;
  const int own = getAudioGroup(layer);
  for (auto it = sweep.pointsByGroup.begin(); it != sweep.pointsByGroup.end(); ++it) {
    const int group = it.key();
    if (group == own) continue;
    const int e = it.value().point;
    if (record.paramXY) {
      CSubDouble v;
      v[0] = x;
      v[1] = y;
      record.paramXY->setAutomationValue(e, v, group);
      layersToSort[layer] = true;
    }
    if (record.paramX) {
      record.paramX->setAutomationValue(e, CSubDouble(x), group);
      layersToSort[layer] = true;
    }
    if (record.paramY) record.paramY->setAutomationValue(e, CSubDouble(y), group);
    if (record.paramBW) record.paramBW->setAutomationValue(e, CSubDouble(p->bw), group);
    if (record.paramDyn) record.paramDyn->setAutomationValue(e, CSubDouble(p->dyn), group);
  }
}

void C::resetLayerPoint(const CCSPointIndex& index) {
  // Resets element index.point of each present parameter except the count, so the number of points
  // stays the same.
  if (!checkPointIndex(index)) return;
  const CCSLayerStruct& record = layers[index.layer];
  for (CUIParam* param : {record.paramXY, record.paramX, record.paramY, record.paramBW, record.paramDyn,
                          record.paramFilterMode, record.paramPrevFilterMode})
    if (param) param->reset(index.point, true, false, -1, -1);
}

CErrorCode C::restoreDefValue(const CCSPointIndex& index) {
  // Only in simple XY mode with an XY parameter: y returns to the default y of that element while
  // x is kept, and the change is sent at once before selection and hover are cleared.
  if (!isSimpleXYParamMode || !checkPointIndex(index) || !layers[index.layer].paramXY) return {};
  CUIParam* xy = layers[index.layer].paramXY;
  getPointStruct(index)->y = clamp01(convertAutomationToNormVisualPos(xy->getDefAutomationValue(index.point, 1), true, index.layer));
  updateLayerPoint(index);
  if (auto err = sendLayerUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
  if (selection) selection->clearSelectedPoints(true);
  clearHover();
  hoveredCaptionPoint = undefinedPoint;
  requestLayout();
  return {};
}

void C::resetSliderAt(double x, double y, bool withLinked) {
  if (!isSliderMode) return;
  // Only a point of an editable layer that is not inactive and whose points are not hidden counts.
  // With withLinked the same point index in the layer named linkedLayer is reset too, which
  // resetLayerPoint ignores unless that index is valid. Hover is cleared whether or not a point
  // was found.
  const int found = getNearestDrawPoint(x, y, true, false);
  if (found >= 0) {
    const CCSPointIndex index = drawPoints[found].index;
    resetLayerPoint(index);
    if (withLinked && isLayerIndex(index.layer))
      resetLayerPoint(CCSPointIndex(getLayerByName(layers[index.layer].linkedLayer), index.point));
  }
  clearHover();
  hoveredCaptionPoint = undefinedPoint;
}

CErrorCode C::unholdEditableLayers() {
  // A running timer means a hold is still pending; it is ended now, before a new timer is started.
  if (unholdTimer.get()) {
    if (auto err = doUnholdEditableLayers()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  CEventParams attributes;
  attributes[CString("interval")] = getDoubleAttribute("unhold-time");
  // A timer released from inside its own tick goes only when the event bridge delivers its
  // release, which finds it by name: until then a new timer takes another name, so that the
  // release cannot take the new timer with it.
  CString name("unhold-timer");
  // Names are tried as unhold-timer, unhold-timer-2, unhold-timer-3 and so on, taking the first
  // that no child has.
  for (int i = 2; getNamedChild(name); ++i) {
    name = CString("unhold-timer-");
    name += CString::itos(i);
  }
  CObject* timer = nullptr;
  if (auto err = createChild(timer, getStringAttribute("interval-timer-tag"), name, true, &attributes))
    return QEN_ERR(std::move(err), getFullName(), "");
  unholdTimer.bindRequired(this, timer->getFullName(), CString(), nullptr, CString());
  // Ticks are listened for under the tag "unhold-timer" whatever name the timer received.
  listenObject(timer->getFullName(), CString("tick"), CString("unhold-timer"));
  return {};
}

// --- layer setters ------------------------------------------------------------------------------------------

void C::setLayerColorSwatch(int layer, CColorSwatch* swatch) {
  if (!isLayerIndex(layer)) return;
  CTarget<CColorSwatch*>& target = layers[layer].colorSwatch;
  // The swatch is bound by its full name; null unbinds it, and passing the same swatch again
  // changes nothing.
  if (target.get() == swatch) return;
  if (swatch)
    target.bindRequired(this, swatch->getFullName(), CString(), nullptr, CString());
  else
    target.reset();
  requestLayout();
}

void C::setLayerFreeformDrawingDistanceThreshold(int layer, double value) {
  if (isLayerIndex(layer)) layers[layer].freeformDrawingDistanceThreshold = value;
}

void C::setLayerFreeformDrawingPointCount(int layer, int value) {
  if (isLayerIndex(layer)) layers[layer].freeformDrawingPointCount = value;
}

void C::setLayerIsDragSegments(int layer, bool value) {
  if (!isLayerIndex(layer) || layers[layer].isDragSegments == value) return;
  layers[layer].isDragSegments = value;
  requestLayout();
}

void C::setLayerIsEditable(int layer, bool value) {
  if (!isLayerIndex(layer) || layers[layer].isEditable == value) return;
  layers[layer].isEditable = value;
  requestLayout();
}

void C::setLayerIsSorted(int layer, bool value) {
  if (!isLayerIndex(layer) || layers[layer].isSorted == value) return;
  layers[layer].isSorted = value;
  // Turning sorting off leaves order as last sorted until the next reorder rebuilds it.
  if (value) reorderLayerPoints(layer);
}

void C::setLayerIsVertical(int layer, bool value) {
  if (!isLayerIndex(layer) || layers[layer].isVertical == value) return;
  layers[layer].isVertical = value;
  // Orientation picks the sort axis, so only sorted layers need a new order.
  if (layers[layer].isSorted) reorderLayerPoints(layer);
}

void C::setLayerIsVisible(int layer, bool value) {
  if (!isLayerIndex(layer) || layers[layer].isVisible == value) return;
  layers[layer].isVisible = value;
  requestLayout();
}

}  // namespace qen
