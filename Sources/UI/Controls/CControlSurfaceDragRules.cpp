// Rules that shape a drag of the control surface: the vertical lock of a point group on a drawn
// curve, the minimum distance between neighbouring points and the zoom label over the area.
#include <algorithm>
#include <cmath>

#include "UI/CTextView.h"
#include "UI/CViewArea.h"
#include "UI/CViewBasePlacement.h"
#include "UI/Controls/CControlSurfaceEvents.h"

namespace qen {

using C = CControlSurfaceEvents;

// Applies only in simple XY mode with drawn segments and at least two selected points, and only
// when the first point's layer has more than two draw points. The Y lock is then on unless ctrl is
// held, and its frozen offsets reset to 0 whenever it switches.
void C::lockGroupDragVertically(bool isCtrl) {
  if (!isSimpleXYParamMode || !isDrawSegments || selection->getSelectedPointCount(false) < 2) return;
  const int layer = selection->getSelectedPoint(0, false).layer;
  int drawn = 0;
  for (int i = 0; i < drawPoints.getItemCount(); ++i) drawn += drawPoints[i].index.layer == layer;
  if (drawn <= 2 || dragInfo.isFrozenY == !isCtrl) return;
  dragInfo.isFrozenY = !isCtrl;
  dragInfo.frozenOffset.y = dragInfo.frozenTotal.y = 0;
}

// Keeps a position at least minDistance from its neighbours, along the layer's main axis only.
// Example: neighbours at 0.2 and 0.5 with minDistance 0.05 turn 0.1 into 0.25.
double C::keepMinDistance(const CCSPointIndex& index, double position, bool isY) {
  if (!isLayerIndex(index.layer)) return position;
  CCSLayerStruct& layer = layers[index.layer];
  if (layer.isVertical != isY || !(layer.minDistance > 0)) return position;
  auto along = [&](int point) { return isY ? layer.getPoint(point)->y : layer.getPoint(point)->x; };
  if (index.point > 0) position = std::max(position, along(index.point - 1) + layer.minDistance);
  if (index.point + 1 < layer.pointCount) position = std::min(position, along(index.point + 1) - layer.minDistance);
  return position;
}

CErrorCode C::updateZoomInLabel() {
  CTextView* label = zoomInLabel.get();
  if (!isZoomAreaMode || !label) return {};
  // sqrt(2·w²) is the diagonal of a square as wide as the area. Below 10 the label is hidden; for
  // example, width 7 gives about 9.9.
  const bool isHidden = std::sqrt(2 * selectionArea.width * selectionArea.width) < 10.0;
  if (auto err = label->setAttribute(CString("is-hidden"), isHidden ? 1 : 0, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (isHidden) return {};
  if (CViewArea* area = label->getViewArea()) {
    // The label sits 4 scaled units right of the area's left edge and 1 scaled unit below its top.
    const double scale = CViewBasePlacement::applyScale(1.0);
    area->setOuterBorderLeft(selectionArea.x + 4.0 * scale);
    area->setOuterBorderTop(selectionArea.y + scale);
  }
  return {};
}

}  // namespace qen
