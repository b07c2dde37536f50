/*
 * Keeps one surface's selected, clicked, segment and saved point lists and turns selection
 * gestures into active-point requests. requestActivePoint writes a point number into the layers'
 * selection parameters; setNextActivePoint stores the point that answers back;
 * actualizeNextActivePoint applies it through updateActivePoint and refreshes the surface's
 * read-outs. selectPoint adds only valid points of selectable layers, and validateSelectedPoints
 * prunes both lists after the layers change. setControlSurface must come first, because the other
 * methods dereference surface.
 */
#include "UI/Controls/CControlSurfaceSelection.h"

#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceBase.h"

namespace qen {

using C = CControlSurfaceSelection;

CErrorCode C::setControlSurface(CControlSurfaceBase* owner) {
  surface = owner;
  return {};
}

int C::getSelectedPointCount(bool clicked) const noexcept {
  return clicked ? clickedPoints.getItemCount() : selectedPoints.getItemCount();
}

// i must lie inside the chosen list; it is not checked.
CCSPointIndex& C::getSelectedPoint(int i, bool clicked) noexcept { return getSelectedPoints(clicked)[i]; }

CCSPointIndex& C::getActivePoint() noexcept { return surface->activePoint; }

bool C::isLayerSelectable(int layer) const {
  if (!surface->isLayerIndex(layer)) return false;
  const CCSLayerStruct& record = surface->layers[layer];
  // Inactive layers, freeform-drawing layers and layers with hidden points cannot be selected.
  return !record.isInactive && !record.isFreeformDrawing && !record.arePointsHidden;
}

void C::selectPoint(const CCSPointIndex& index, bool clicked) {
  if (!surface->checkPointIndex(index) || !isLayerSelectable(index.layer)) return;
  // addUnique keeps each index once. A selection that is not a click also drops the point from
  // clickedPoints, so clickedPoints holds only points whose last selection was a click.
  selectedPoints.addUnique(index);
  if (clicked)
    clickedPoints.addUnique(index);
  else
    clickedPoints.remove(index);
}

void C::clearSelectedPoint(const CCSPointIndex& index) {
  selectedPoints.remove(index);
  clickedPoints.remove(index);
}

// The surface is marked and redrawn even when both lists were already empty.
void C::clearSelectedPoints(bool releaseActive) {
  selectedPoints.clear();
  clickedPoints.clear();
  if (releaseActive) requestActivePoint(surface->undefinedPoint);
  surface->isCurrentGraphPointDirty = true;
  surface->redrawAll();
}

void C::clearSelectedSegment() {
  if (selectedSegment == -1) return;
  // The selection saved at the press replaces the two segment end points added by selectPointAt.
  selectedPoints = pointsAtPress;
  selectedSegment = -1;
  segmentPoints.clear();
}

CErrorCode C::selectPointAt(double x, double y, bool toggle, bool editableOnly) {
  // The redraw is requested before the early return, so a click on a surface with no drawn points
  // still redraws.
  surface->isCurrentGraphPointDirty = true;
  surface->redrawAll();
  if (surface->drawPoints.getItemCount() == 0) return {};
  const int found = surface->getNearestDrawPoint(x, y, editableOnly, false);
  if (found >= 0) {
    const CCSPointIndex point = surface->drawPoints[found].index;
    // Toggling off the active point also asks to release it through the selection parameter.
    if (toggle && selectedPoints.find(point) >= 0) {
      if (point == surface->activePoint) requestActivePoint(surface->undefinedPoint);
      clearSelectedPoint(point);
    } else {
      requestActivePoint(point);
      selectPoint(point, true);
    }
  } else {
    // A miss on points tries segments. The drag's x axis is frozen, and its offsets are saved only
    // if it was not frozen already; then both end points are selected and remembered as
    // segmentPoints.
    selectedSegment = surface->getNearestSegment(x, y, editableOnly);
    if (selectedSegment >= 0) {
      CDragInfo& drag = surface->dragInfo;
      if (!drag.isFrozenX) {
        drag.isFrozenX = true;
        drag.frozenOffset.x = drag.offset.x;
        drag.frozenTotal.x = drag.totalOffset.x;
      }
      const CCSPointIndex first = surface->segments[selectedSegment].start;
      const CCSPointIndex second = surface->segments[selectedSegment].end;
      selectPoint(first, false);
      selectPoint(second, false);
      segmentPoints.clear();
      segmentPoints.add(first);
      segmentPoints.add(second);
    }
  }
  surface->calcWeakUpdates();
  return {};
}

void C::selectPointAndMakeActive(const CCSPointIndex& index) {
  clearSelectedPoints(false);
  selectPoint(index, false);
  requestActivePoint(index);
}

CErrorCode C::selectNextActivePoint(int step) {
  // Without an active point, the target is the current layer's first point.
  if (surface->layers.getItemCount() == 0) return {};
  CCSPointIndex target;
  if (!surface->activePoint.isDefined()) {
    target = CCSPointIndex(surface->currentLayer, 0);
  } else {
    // Draw points ordered by their whole-pixel column; a column shared keeps draw-point order.
    CMap<int, int> order;
    for (int i = 0; i < surface->drawPoints.getItemCount(); ++i) {
      // Keys are the whole-pixel x times 1000, bumped past taken keys; e.g. points at x 10.7, 10.2
      // and 4 get keys 10000, 10001 and 4000, so the order is the third, first, second.
      int key = int(surface->drawPoints[i].x) * 1000;
      while (order.findNode(key)) ++key;
      order[key] = i;
    }
    CArray<int, 32> sequence;
    for (auto it = order.begin(); it != order.end(); ++it) sequence.add(it.value());
    // If the active point is not drawn, position stays -1: step +1 picks the first point and step
    // -1 gives -2, which wraps to the last.
    int position = -1;
    for (int i = 0; i < sequence.getItemCount(); ++i)
      if (surface->drawPoints[sequence[i]].index == surface->activePoint) position = i;
    target = surface->activePoint;
    const int count = sequence.getItemCount();
    if (count > 0) {
      int next = position + step;
      if (next < 0) next = count - 1;
      if (next >= count) next = 0;
      target = surface->drawPoints[sequence[next]].index;
    }
  }
  // An invalid target becomes point 0 for a forward step, else the current layer's last point; its
  // layer stays the target's.
  if (!surface->checkPointIndex(target)) {
    if (step > 0) {
      target.point = 0;
    } else {
      const int layer = surface->currentLayer;
      target.point = (surface->isLayerIndex(layer) ? surface->layers[layer].pointCount : 0) - 1;
    }
  }
  selectPointAndMakeActive(target);
  return {};
}

bool C::hasSelectedPointsAt(double x, double y) const {
  for (int i = 0; i < surface->drawPoints.getItemCount(); ++i) {
    const CCSDrawPoint& point = surface->drawPoints[i];
    if (point.hits(x, y) && selectedPoints.find(point.index) >= 0) return true;
  }
  return false;
}

void C::requestActivePoint(const CCSPointIndex& index) {
  // The old layer's parameter is reset to 0 unless the new layer's parameter uses the same bridge.
  // The new one receives the point's number plus one. activePoint itself is not changed here.
  const int oldLayer = surface->activePoint.layer;
  CUIParam* oldParam = surface->isLayerIndex(oldLayer) ? surface->layers[oldLayer].paramSel : nullptr;
  CUIParam* newParam = surface->isLayerIndex(index.layer) ? surface->layers[index.layer].paramSel : nullptr;
  if (oldParam && oldParam->getBridge() && (!newParam || newParam->getBridge() != oldParam->getBridge()))
    oldParam->setRealValue(0, CSubDouble(0.0), -1);
  if (newParam) newParam->setRealValue(0, CSubDouble(double(index.point + 1)), -1);
}

void C::setNextActivePoint(const CCSPointIndex& index) { surface->nextActivePoint = index; }

void C::actualizeNextActivePoint() {
  if (!surface->nextActivePoint.isDefined()) return;
  // Errors are echoed rather than returned. clearNext is false, so nextActivePoint is cleared only
  // after all three steps.
  if (auto err = updateActivePoint(surface->nextActivePoint, false)) err->echoLines();
  if (auto err = surface->updateExportedReadouts()) err->echoLines();
  if (auto err = surface->updateCurrentGraphPointAttr(false)) err->echoLines();
  surface->nextActivePoint = CCSPointIndex();
}

CErrorCode C::updateActivePoint(const CCSPointIndex& index, bool clearNext) {
  if (clearNext) surface->nextActivePoint = CCSPointIndex();
  // In simple XY mode the active point and selection stay untouched.
  if (surface->isSimpleXYParamMode) return {};
  const CCSPointIndex old = surface->activePoint;
  if (surface->checkPointIndex(index)) {
    surface->activePoint = index;
    if (auto err = surface->setAttribute(CString("curpos-band-sel"), index.point, true))
      return QEN_ERR(std::move(err), surface->getFullName(), "");
    selectPoint(surface->activePoint, false);
  } else {
    if (auto err = surface->setAttribute(CString("curpos-band-sel"), -1, true))
      return QEN_ERR(std::move(err), surface->getFullName(), "");
    surface->activePoint = CCSPointIndex();
  }
  // Layout is requested only when the active point actually changed.
  if (surface->activePoint != old) surface->requestLayout();
  return {};
}

void C::validateSelectedPoints() {
  // Walking backwards lets erase remove entries without skipping the next one.
  for (int i = selectedPoints.getItemCount() - 1; i >= 0; --i)
    if (!surface->checkPointIndex(selectedPoints[i])) selectedPoints.erase(i);
  for (int i = clickedPoints.getItemCount() - 1; i >= 0; --i)
    if (!surface->checkPointIndex(clickedPoints[i])) clickedPoints.erase(i);
}

void C::rememberStateBeforeSweep() {
  // The sweep moves the active point; the state is saved so restoreStateBeforeSweep can request it
  // back.
  surface->activePointBeforeSweep = surface->activePoint;
  pointsBeforeSweep = selectedPoints;
}

void C::restoreStateBeforeSweep() {
  selectedPoints = pointsBeforeSweep;
  pointsBeforeSweep.clear();
  requestActivePoint(surface->activePointBeforeSweep);
}

bool C::canScalePoint(const CUIParam* param, int element) const {
  // Every layer using param as its XY or Y parameter is checked for a selected point with that
  // element's index.
  if (selectedPoints.getItemCount() == 0) return true;
  for (int l = 0; l < surface->layers.getItemCount(); ++l) {
    const CCSLayerStruct& layer = surface->layers[l];
    if (layer.paramXY != param && layer.paramY != param) continue;
    if (selectedPoints.find(CCSPointIndex(l, element)) >= 0) return true;
  }
  return false;
}

}  // namespace qen
