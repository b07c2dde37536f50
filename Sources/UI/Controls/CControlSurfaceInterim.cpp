// Forms of the point popup, the filter toggle and the freehand step that the right button
// needs before their full versions join the surface: the popup only notes where it was asked
// for, the toggle does nothing, the freehand step is whole.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "UI/CUIParam.h"
#include "UI/Controls/CControlSurfaceEvents.h"

namespace qen {

// Only records the position and the current layer, which `onPopupResult` uses to insert a point.
// Nothing is shown.
CErrorCode CControlSurfaceBase::showPopupForPointAt(double x, double y) {
  popupX = x;
  popupY = y;
  popupLayer = currentLayer;
  return {};
}

// Empty, so the freehand step's filter-type calls change nothing.
void CControlSurfaceBase::togglePointFilterType(const CCSPointIndex&, bool, bool) {}

// Same cell-and-crossing rule as the freehand drawing, over candidates of editable, active layers
// whose index checks out.
void CControlSurfaceEvents::handleFreeHandMode(double x, double y, bool isResetToDefault) {
  const CPoint from(freehandX, freehandY), to(x, y);
  freehandX = x;
  freehandY = y;
  freehandDistance += std::hypot(to.x - from.x, to.y - from.y);
  if (freehandDistance < freehandRightButtonDelta && !isSliderMode) return;

  // The drawn points of editable, active layers whose point exists.
  CArray<int, 32> candidates;
  for (int i = 0; i < drawPoints.getItemCount(); ++i) {
    const CCSPointIndex& index = drawPoints[i].index;
    if (!checkPointIndex(index)) continue;
    const CCSLayerStruct& layer = layers[index.layer];
    if (layer.isEditable && !layer.isInactive) candidates.add(i);
  }
  for (int c = 0; c < candidates.getItemCount(); ++c) {
    const CCSDrawPoint& drawn = drawPoints[candidates[c]];
    const CCSPointIndex index = drawn.index;
    CCSLayerStruct& layer = layers[index.layer];
    const bool isVertical = layer.isVertical;
    const double s = isVertical ? drawn.x : drawn.y;
    const double a = isVertical ? from.x : from.y;
    const double b = isVertical ? to.x : to.y;
    double lowerGap = 1e10, upperGap = 1e10;
    for (int o = 0; o < candidates.getItemCount(); ++o) {
      // The candidate skips itself by position. A different point at the same across-coordinate is
      // neither below nor above, so it does not narrow the cell either.
      if (o == c) continue;
      const double other = isVertical ? drawPoints[candidates[o]].x : drawPoints[candidates[o]].y;
      if (other < s) lowerGap = std::min(lowerGap, s - other);
      if (other > s) upperGap = std::min(upperGap, other - s);
    }
    double t = -1;
    if (s - lowerGap * 0.5 < b && b < s + upperGap * 0.5)
      t = 1;
    else if (s > std::min(a, b) && s < std::max(a, b))
      t = std::fabs(b - a) <= DBL_EPSILON ? 1 : std::fabs((s - a) / (b - a));
    if (t <= 0) continue;

    CCSPointStruct* point = getPointStruct(index);
    CUIParam* recordParam = layer.paramXY ? layer.paramXY : (isVertical ? layer.paramY : layer.paramX);
    double value = 0;
    if (isVertical)
      value = 1 - ((from.y + t * (to.y - from.y)) - plotArea.y) / plotArea.height;
    else
      value = ((from.x + t * (to.x - from.x)) - plotArea.x) / plotArea.width;
    // The drawn value is clamped to [0, 1]. A reset default then replaces it as returned.
    value = std::min(1.0, std::max(0.0, value));
    // Only defined indexes reach the filter toggle.
    if (index.isDefined()) togglePointFilterType(index, true, true);
    if (isResetToDefault && layer.paramY) value = double(layer.paramY->getDefAutomationValue(index.point, 0));
    if (isVertical)
      point->y = value;
    else
      point->x = value;
    updateLayerPoint(index);
    // One undo registration per stroke: later points find `changedParams` not empty.
    if (changedParams.getItemCount() == 0 && recordParam) {
      undo.registerParamChange(recordParam);
      changedParams.add(recordParam);
    }
  }
}

}  // namespace qen
