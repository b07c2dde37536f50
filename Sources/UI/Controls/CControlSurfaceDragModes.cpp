// The bandwidth and dyn drag modes of the control surface: while they run, horizontal mouse
// movement changes the bandwidth (dyn value) of the selected points from their values when
// the mode started.
#include <algorithm>

#include "UI/Controls/CControlSurfaceEvents.h"

namespace qen {

using C = CControlSurfaceEvents;

CErrorCode C::startBandwidthMode() {
  return startDragMode(isBandwidthMode, bandwidthDrag, bandwidthStartValues, &CCSPointStruct::bw);
}

CErrorCode C::startDynMode() { return startDragMode(isDynMode, dynDrag, dynStartValues, &CCSPointStruct::dyn); }

CErrorCode C::handleBandwidthMode(double, double, bool isPrecise) {
  return handleDragMode(isBandwidthMode, bandwidthDrag, bandwidthStartValues, &CCSPointStruct::bw, isPrecise);
}

CErrorCode C::handleDynMode(double, double, bool isPrecise) {
  return handleDragMode(isDynMode, dynDrag, dynStartValues, &CCSPointStruct::dyn, isPrecise);
}

void C::stopBandwidthMode() { stopDragMode(isBandwidthMode, bandwidthDrag); }

void C::stopDynMode() { stopDragMode(isDynMode, dynDrag); }

CErrorCode C::startDragMode(bool& isMode, CDragInfo& drag, CStructArray<CModeStartValue, 32>& starts,
                            double CCSPointStruct::*value) {
  if (isMode) return {};
  isMode = true;
  if (auto err = drag.start(this, nullptr, false, true, false)) return QEN_ERR(std::move(err), getFullName(), "");
  // Kept by point, so that a point leaving the selection takes no other point's value.
  starts.clear();
  for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
    CModeStartValue& start = starts.add();
    start.index = selection->getSelectedPoint(i, false);
    const CCSPointStruct* point = getPointStruct(start.index);
    start.value = point ? point->*value : 0;
  }
  return {};
}

CErrorCode C::handleDragMode(bool& isMode, CDragInfo& drag, CStructArray<CModeStartValue, 32>& starts,
                             double CCSPointStruct::*value, bool isPrecise) {
  if (!isMode) {
    if (auto err = startDragMode(isMode, drag, starts, value)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  drag.update(isPrecise);
  drag.wrapAroundCursor();
  const double delta = drag.offset.x / plotArea.width;
  for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
    const CCSPointIndex index = selection->getSelectedPoint(i, false);
    CCSPointStruct* point = getPointStruct(index);
    if (!point) continue;
    // A point that joined the selection after the start has no start value: left alone.
    const CModeStartValue* start = nullptr;
    for (int s = 0; s < starts.getItemCount() && !start; ++s)
      if (starts[s].index == index) start = &starts[s];
    if (!start) continue;
    const double changed = start->value + delta;
    // Past the range the drag stops where it is, so that moving back acts at once.
    if (changed < -0.0001 || changed > 1.0001) drag.setMinMaxAuto();
    point->*value = std::min(1.0, std::max(0.0, changed));
    updateLayerPoint(index);
  }
  return {};
}

void C::stopDragMode(bool& isMode, CDragInfo& drag) {
  if (!isMode) return;
  isMode = false;
  drag.stop();
  dragInfo.moveCursorToOrigin();
}

}  // namespace qen
