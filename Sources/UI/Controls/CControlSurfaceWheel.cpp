// The wheel and the extra mouse buttons of the control surface: the wheel steps a point's
// bandwidth or position, the extra buttons step the hovered point's filter mode.
#include <algorithm>
#include <cmath>

#include "Core/CNumeric.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/EventParams.h"

namespace qen {

using C = CControlSurfaceEvents;

// Reads the shift flag, the wheel delta and the cursor position from the event; x and y are used
// only by the simple XY branch below.
CErrorCode C::onMouseWheel(CEventParams& params) {
  const bool isShift = getBoolParam(params, "is-shift", false);
  const double delta = getDoubleParam(params, "delta", 0);
  const double x = getDoubleParam(params, "x", 0);
  const double y = getDoubleParam(params, "y", 0);
  CGlobalSettings* settings = globalSettings.get();
  // Shift scales the step by the global shift factor. Without global settings the factor and the
  // wheel factor become 0, so the step is 0 and the wheel changes nothing. Example: delta 1, wheel
  // factor 0.01, no shift gives a step of 0.01.
  const double factor = isShift ? (settings ? settings->getShiftFactor() : 0) : 1.0;
  const double step = delta * factor * (settings ? settings->getWheelFactor() : 0);

  // Outside slider mode the wheel changes bandwidth, except in simple XY param mode when no sweep
  // is running. Every other case moves a point's position in the else branch.
  if (!isSliderMode && (!isSimpleXYParamMode || sweep.isRunning())) {
    // During a press every selected point, else the hovered one, which becomes the active point.
    CControlSurfaceSelection::CPointList targets;
    if (isPressed)
      targets = selection->selectedPoints;
    else
      targets.add(hoveredPoint);
    // Without a press, all changes of this wheel event are combined into one undo step, which is
    // submitted after the loop.
    if (!isPressed) undo.startCombining();
    bool isFirst = true;
    for (int i = 0; i < targets.getItemCount(); ++i) {
      const CCSPointIndex index = targets[i];
      CCSPointStruct* point = getPointStruct(index);
      if (!point) continue;
      // Bandwidth is clamped to 0..1. For example, bw 0.98 with step 0.05 gives 1.
      point->bw = clamp01(point->bw + step);
      updateLayerPoint(index);
      if (auto err = sendLayerUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
      // Without a press there is a single target, the hovered point; the selection is cleared and
      // that point is requested as the active point.
      if (isFirst && !isPressed) {
        selection->clearSelectedPoints(true);
        selection->requestActivePoint(index);
      }
      isFirst = false;
    }
    if (!isPressed) undo.submit(CString());
  } else {
    CCSPointIndex target;
    if (isSimpleXYParamMode) {
      // In simple XY param mode the wheel does nothing while the mouse is pressed.
      if (isPressed) return {};
      // The target is the draw point nearest the cursor, or none when getNearestDrawPoint gives a
      // negative index.
      const int nearest = getNearestDrawPoint(x, y, true, true);
      if (nearest >= 0) target = drawPoints[nearest].index;
    } else if (!isPressed) {
      target = hoveredCaptionPoint;
    }
    if (checkPointIndex(target)) {
      const CCSLayerStruct& layer = layers[target.layer];
      CCSPointStruct* point = getPointStruct(target);
      if (layer.isEditable && !layer.isInactive && !layer.arePointsHidden && point) {
        if (!isPressed) undo.startCombining();
        // x moves unless the point is fixed in x; in simple XY param mode y always moves instead.
        if (!point->isFixedX && !isSimpleXYParamMode)
          point->x = clamp01(point->x + step);
        else
          point->y = clamp01(point->y + step);
        updateLayerPoint(target);
        if (auto err = sendLayerUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
        calcWeakUpdates();
        if (!isPressed) undo.submit(CString());
      }
    }
  }
  // The exported readouts are refreshed only while a point is hovered, whichever branch ran.
  if (hoveredPoint.isDefined()) {
    if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onMouseXButtonRelease(CEventParams& params) {
  if (!checkPointIndex(hoveredPoint)) return {};
  const int button = getIntParam(params, "xbutton", 0);
  CCSLayerStruct& layer = layers[hoveredPoint.layer];
  CUIParam* filterMode = layer.paramFilterMode;
  CValueList* list = getFilterModeValueList(hoveredPoint.layer);
  if (!filterMode || !list) return {};
  // The index of the last selectable mode, leaving out the fixed items. Example: 5 values with 1
  // fixed give last = 3.
  const int last = list->getValues(false).getItemCount() - list->getFixedItemCount() - 1;
  int mode = int(std::lround(double(filterMode->getRealValue(hoveredPoint.point, -1))));
  // Button 1 steps the mode up and button 2 steps it down; any other button leaves the mode as it
  // is but still writes it through undo.
  if (button == 1) ++mode;
  if (button == 2) --mode;
  // The mode wraps around: with last = 3, stepping up from 3 gives 0, and stepping down from 0
  // gives 3.
  if (mode < 0) mode = last;
  if (mode > last) mode = 0;
  undo.startCombining();
  // The parameter is registered with undo before its value is written, inside one combined step.
  undo.registerParamChange(filterMode);
  filterMode->setRealValue(hoveredPoint.point, CSubDouble(double(mode)), -1);
  undo.submit(CString());
  return {};
}

}  // namespace qen
