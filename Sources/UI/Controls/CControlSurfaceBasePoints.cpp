// Adding and removing points of the control surface, and keeping the points of a simple-XY
// layer sorted by x. Points live in the layers' interface parameters: these operations write
// parameter values and then read the points back.
#include <cmath>

#include "Core/CNumeric.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace qen {

using C = CControlSurfaceBase;

namespace {

int nearest(double v) { return static_cast<int>(std::lround(v)); }

// One entry of the sort map: the element an entry had before sorting (-1 for a point being
// added) and its automation values.
struct CPointSortMapItem {
  int index = -1;
  double x = 0, y = 0;
};

// Replaces the first entry equal to from by to.
void remapFirst(CInitArray<CCSPointIndex, 32>& list, const CInitArray<CCSPointIndex, 32>& original,
                const CCSPointIndex& from, const CCSPointIndex& to) {
  // Looks up from in the original list, never in the copy being changed, so remaps do not chain:
  // original [1, 3] with 1→3 then 3→4 gives [3, 4], not [4, 3]. Only the first match is replaced.
  const int at = original.find(from);
  if (at >= 0) list[at] = to;
}

}  // namespace

CErrorCode C::insertPointAt(int layer, double x, double y, bool isSweepPoint, int group) {
  // Cleared first so that any early return leaves no inserted point.
  lastInsertedPoint = undefinedPoint;
  if (!isLayerIndex(layer)) return {};
  CCSLayerStruct& record = layers[layer];
  if (!record.paramCount && !isSimpleXYParamMode) return {};
  clearHover();
  if (selection) selection->clearSelectedPoints(true);
  // Shown defaults are written to the parameters first, so the insert works on real values.
  if (isSimpleXYParamMode && isShowingDefaultPoints) {
    updateLayer(layer);
    if (auto err = sendLayerUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Pixels become normalized plot coordinates with y flipped: in plotArea (0,0,200,100), (50,25)
  // gives nx 0.25 and ny 0.75.
  const double nx = (x - plotArea.x) / plotArea.width;
  const double ny = 1 - (y - plotArea.y) / plotArea.height;
  int n = 0;
  if (isSimpleXYParamMode && !isSweepPoint) {
    if (record.pointCount < 1) return {};
    // A new point lies between the first and the last point, at least 0.001 away from both.
    if (nx < record.getPoint(0)->x + 0.001 || nx > record.getPoint(record.pointCount - 1)->x - 0.001) return {};
    int maximum = 0;
    if (auto err = getPointCount(layer, n, maximum, group)) return QEN_ERR(std::move(err), getFullName(), "");
    // The point is inserted by adding it to the XY list and re-sorting by x, which writes the
    // longer list back.
    const CPoint added(convertNormVisualPosToAutomation(nx, false, layer), convertNormVisualPosToAutomation(ny, true, layer));
    if (record.paramXY) undo.registerParamChange(record.paramXY);
    if (auto err = sortSimpleXYPoints(layer, true, group, &added)) return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    if (!record.paramCount) return {};
    // Outside simple XY mode the new point is appended as element n, the old count, and the count
    // is raised by one.
    n = nearest(record.paramCount->getRealValue(0, group));
    CUIParam* params[] = {record.paramX,          record.paramY,         record.paramBW,   record.paramDyn,
                          record.paramFilterMode, record.paramPrevFilterMode, record.paramCount};
    for (CUIParam* param : params) {
      if (!param) continue;
      if (!isSweepPoint) undo.registerParamChange(param);
      if (param == record.paramCount) {
        param->setRealValue(0, CSubDouble(double(param->getRealValue(0, group)) + 1), group);
      } else if (param == record.paramX) {
        param->setAutomationValue(n, CSubDouble(convertNormVisualPosToAutomation(nx, false, layer)), group);
      } else if (param == record.paramY) {
        param->setAutomationValue(n, CSubDouble(convertNormVisualPosToAutomation(ny, true, layer)), group);
      } else if (param == record.paramFilterMode && record.paramX) {
        // The filter mode comes from the sweep's own mode when one is set, otherwise from the
        // add-band rules for the new x; without an X parameter it gets its default like the other
        // remaining parameters.
        const double mode = isSweepPoint && sweep.tempFilterMode != -1
                                ? double(sweep.tempFilterMode)
                                : getFilterAutoType(layer, convertNormVisualPosToAutomation(nx, false, layer));
        param->setRealValue(n, CSubDouble(mode), group);
      } else if (param == record.paramBW && isSweepPoint) {
        param->setRealValue(n, CSubDouble(sweep.tempBandwidth), group);
      } else {
        param->setAutomationValue(n, CSubDouble(param->getDefAutomationValue(n, 0)), group);
      }
    }
    // Sweep inserts are neither registered nor submitted for undo. Bandwidth is reset after the
    // submit only for regular inserts, dyn in both cases.
    if (!isSweepPoint) {
      undo.submit(CString("Control point add"));
      if (record.paramBW) record.paramBW->reset(n, false, false, -1, -1);
    }
    if (record.paramDyn) record.paramDyn->reset(n, false, false, -1, -1);
  }
  updateLayerPointsFromParams(layer);
  // Outside simple XY mode the new element becomes the active point.
  if (!isSimpleXYParamMode && selection) selection->requestActivePoint(CCSPointIndex(layer, n));
  if (auto err = updateControlSurface()) return QEN_ERR(std::move(err), getFullName(), "");
  lastInsertedPoint = CCSPointIndex(layer, n);
  return {};
}

CErrorCode C::deletePoint(const CCSPointIndex& index, bool isSweepPoint, int group) {
  // Callers pass points they found; one that is gone by now removes nothing. A sweep point of
  // another group is checked against that group's count below, not against the points shown.
  if (isSweepPoint ? !isLayerIndex(index.layer) || index.point < 0 : !checkPointIndex(index)) return {};
  const int layer = index.layer;
  CCSLayerStruct& record = layers[layer];
  clearHover();
  if (selection) selection->clearSelectedPoints(true);
  if (isSimpleXYParamMode && isShowingDefaultPoints) {
    updateLayer(layer);
    if (auto err = sendLayerUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Only a layer that "temp-point-layer-name" really names holds the sweep's temporary points.
  const CString& tempName = getStringAttribute("temp-point-layer-name");
  const bool isTempLayer = !tempName.isEmpty() && getLayerByName(tempName) == layer;
  const bool isSimple = isSimpleXYParamMode && !isTempLayer;
  int n = 0;
  if (isSimple) {
    // The first and last points of a simple layer are never removed; deleting one restores its
    // default y instead.
    if (index.point == 0 || index.point == record.pointCount - 1) {
      if (auto err = restoreDefValue(index)) return QEN_ERR(std::move(err), getFullName(), "");
      return {};
    }
    int maximum = 0;
    if (auto err = getPointCount(layer, n, maximum, group)) return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    if (!record.paramCount) return {};
    n = nearest(record.paramCount->getRealValue(0, group));
  }
  // n is the count in the given group, so a point beyond it removes nothing.
  if (index.point >= n) return {};
  // A sweep delete with a temporary filter mode removes only a point of that mode.
  if (record.paramFilterMode && isSweepPoint && sweep.tempFilterMode != -1 &&
      nearest(record.paramFilterMode->getRealValue(index.point, group)) != sweep.tempFilterMode)
    return {};
  CUIParam* params[] = {record.paramXY,  record.paramX,          record.paramY,
                        record.paramBW,  record.paramDyn,        record.paramFilterMode,
                        record.paramPrevFilterMode, record.paramCount};
  for (CUIParam* param : params) {
    if (!param) continue;
    if (!isSweepPoint) undo.registerParamChange(param);
    if (isSimple) {
      // Simple layers rebuild each parameter without the deleted element and write the shorter
      // list.
      CArray<CSubDouble, 32> kept;
      for (int e = 0; e < n; ++e)
        if (e != index.point) kept.add(param->getAutomationValue(e, group));
      param->setAutomationValues(0, kept.getItemCount(), kept.getItemCount() > 0 ? &kept[0] : nullptr, true, group);
    } else if (param == record.paramCount) {
      // The count never drops below 0.
      const double left = double(param->getRealValue(0, group)) - 1;
      param->setRealValue(0, CSubDouble(left < 0 ? 0.0 : left), group);
    } else {
      // Other layers move the last element into the freed slot: with 4 points, deleting 1 copies
      // element 3 into 1 before the count falls to 3.
      param->setAutomationValue(index.point, param->getAutomationValue(n - 1, group), group);
    }
  }
  if (isSimple) {
    // sort is false here, so sortSimpleXYPoints returns at once without writing.
    if (auto err = sortSimpleXYPoints(layer, false, group, nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (!isSweepPoint) undo.submit(CString("Control point remove"));
  updateLayerPointsFromParams(layer);
  return {};
}

CErrorCode C::sortSimpleXYPoints(int layer, bool sort, int group, const CPoint* newPoint) {
  // Without sort nothing happens; the sort writes only in simple XY mode for a layer with an XY
  // parameter.
  if (!isSimpleXYParamMode || !sort || !isLayerIndex(layer) || !layers[layer].paramXY) return {};
  CCSLayerStruct& record = layers[layer];
  CUIParam* xy = record.paramXY;
  int n = 0, maximum = 0;
  if (auto err = getPointCount(layer, n, maximum, group)) return QEN_ERR(std::move(err), getFullName(), "");
  CMap<int, CPointSortMapItem> map;
  auto enter = [&](int index, double x, double y) {
    // Keys are x times 10000, rounded; a taken key is bumped upward, so equal x keep entry order
    // with the new point last: x 0.5, 0.25, 0.5 give keys 5000, 2500 and 5001, so the order
    // becomes elements 1, 0, 2.
    int key = nearest(x * 10000);
    while (map.findNode(key)) ++key;
    CPointSortMapItem& item = map[key];
    item.index = index;
    item.x = x;
    item.y = y;
  };
  for (int i = 0; i < n; ++i) {
    const CSubDouble v = xy->getAutomationValue(i, group);
    enter(i, v[0], v[1]);
  }
  if (newPoint) {
    enter(-1, newPoint->x, newPoint->y);
    ++n;
  }
  CArray<CSubDouble, 32> values;
  CCSPointIndex drag = dragPoint, hovered = hoveredPoint;
  CInitArray<CCSPointIndex, 32> hovers, selected, segmentEnds;
  hovers = hoveredPoints;
  if (selection) {
    selected = selection->selectedPoints;
    segmentEnds = selection->segmentPoints;
  }
  bool changed = false;
  int j = 0;
  // The map is walked from begin to end with j as the new position, and point records are
  // refreshed from the sorted values as it goes.
  for (auto it = map.begin(); it != map.end(); ++it, ++j) {
    const CPointSortMapItem& item = it.value();
    CSubDouble& value = values.add();
    value = CSubDouble();
    value[0] = item.x;
    value[1] = item.y;
    if (CCSPointStruct* point = record.getPoint(j)) {
      point->x = clamp01(convertAutomationToNormVisualPos(item.x, false, layer));
      point->y = clamp01(convertAutomationToNormVisualPos(item.y, true, layer));
    }
    // An element that keeps its position needs no remap; the new point, index -1, always counts as
    // a change but has nothing to remap.
    if (item.index == j) continue;
    changed = true;
    if (item.index == -1) continue;
    const CCSPointIndex from(layer, item.index), to(layer, j);
    // The drag and hovered point follow only while a drag is active; the hover list and the
    // selection are remapped always.
    if (dragInfo.getIsActive()) {
      if (dragPoint == from) drag = to;
      if (hoveredPoint == from) hovered = to;
    }
    remapFirst(hovers, hoveredPoints, from, to);
    if (selection) {
      remapFirst(selected, selection->selectedPoints, from, to);
      if (selection->segmentPoints.getItemCount() == 2) remapFirst(segmentEnds, selection->segmentPoints, from, to);
    }
  }
  // With no element moved and no point added nothing is written.
  if (!changed) return {};
  dragPoint = drag;
  hoveredPoint = hovered;
  hoveredPoints = hovers;
  if (selection) {
    selection->selectedPoints = selected;
    selection->segmentPoints = segmentEnds;
    // The hovered segment becomes plain when the remapped ends no longer match the dragged
    // segment's start and end.
    if (dragSegment >= 0 && dragSegment < segments.getItemCount() && segmentEnds.getItemCount() == 2)
      isHoveredSegmentPlain = !(segments[dragSegment].start == segmentEnds[0] && segments[dragSegment].end == segmentEnds[1]);
  }
  // The whole sorted list, including any new point, replaces the parameter's values in that group.
  xy->setAutomationValues(0, n, n > 0 ? &values[0] : nullptr, true, group);
  return {};
}

}  // namespace qen
