// The right button of the control surface: copying the frequency under the cursor with its
// short-lived notification, panning the zoomed view with Alt, freehand strokes and the point
// popup; and its release.
#include <algorithm>
#include <cmath>

#include "Core/CClipboard.h"
#include "UI/CMinMax.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/EventParams.h"

namespace qen {

using C = CControlSurfaceEvents;

// Static tick entry: object must be a CControlSurfaceEvents, because it is cast to one without a
// check.
CErrorCode C::_onFreqNotifyTimer(CObject* object) {
  if (auto err = static_cast<C*>(object)->onFreqNotifyTimer())
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// With frequency copying on, a press only copies and skips the base handler. Alt with zooming
// starts a pan drag and marks the right button held, which the release uses to end it. Otherwise
// editable layers are held and either a freehand stroke begins or the popup opens once they are
// released.
CErrorCode C::onMousePressR(CEventParams& params) {
  const double x = getDoubleParam(params, "x", 0);
  const double y = getDoubleParam(params, "y", 0);
  const bool isAlt = getBoolParam(params, "is-alt", false);
  const bool isCtrl = getBoolParam(params, "is-ctrl", false);
  if (isCopyFreqToClipboard) {
    if (auto err = copyFreqToClipboard()) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (auto err = CControlSurfaceBase::onMousePressR(params)) return QEN_ERR(std::move(err), getFullName(), "");

  if (isAlt && isZoomingEnabled) {
    if (auto err = dragInfo.start(this, nullptr, isCurrentLayerVertical != 0, true, true))
      return QEN_ERR(std::move(err), getFullName(), "");
    isRightButtonHeld = true;
    return {};
  }

  holdEditableLayers();
  if (isFreehandModeAllowed) {
    beginFreehandStroke(x, y, isCtrl);
  } else {
    // Before the popup opens, the intercepting view is cleared and the layers are released, so the
    // popup does not run with them held.
    if (CWindowSharedData* shared = getWindowSharedData()) shared->setInterceptingView(nullptr);
    if (auto err = unholdEditableLayers()) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = showPopupForPointAt(x, y)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The update timer keeps running until the release stops it.
  listenUpdateTimer(true);
  requestLayout();
  return {};
}

CErrorCode C::copyFreqToClipboard() {
  CPoint cursor;
  getCursorCoords(cursor, false);
  // t is not clamped, so a cursor left of the plot gives t < 0. Without a current layer or range
  // the value stays 1.0.
  const double t = (cursor.x - plotArea.x) / (std::max(plotArea.width, 1.1) - 1.0);
  double value = 1.0;
  if (isLayerIndex(currentLayer)) {
    if (CMinMax* range = layers[currentLayer].minMaxX.get())
      value = range->getValueAtNormalizedPos(t);
  }
  CString text;
  // Stored in hundredths with two decimals; e.g. 440.126 rounds to 44013.
  text.convertIntToStringDec(std::llround(value * 100.0), 2);
  CClipboard::setText(text);

  cptr<CObject*> parent;
  // The notification is created as a child of the object found by the freq-notify-parent
  // attribute.
  if (auto err = findObjectByAttr(parent, CString("freq-notify-parent"), true))
    return QEN_ERR(std::move(err), getFullName(), "");
  // Released at once, not through the event bridge: the bridge releases by name, and by then
  // the name is the new notification's.
  if (CObject* shown = freqNotifyWindow.get()) shown->release();
  // Both targets are cleared before the new window is bound, so a tick from the old timer cannot
  // reach it.
  freqNotifyWindow.reset();
  freqNotifyTimer.reset();
  CObject* made = nullptr;
  if (auto err = parent->createChild(made, getStringAttribute("freq-notify-tag"), CString("freq-notify"), true))
    return QEN_ERR(std::move(err), getFullName(), "");
  freqNotifyWindow.bind(this, made->getFullName(), CString(), nullptr, CString());
  CString timerName(made->getFullName());
  timerName += ".timer";
  freqNotifyTimer.bind(this, timerName, CString(), nullptr, CString());
  // The new timer's tick reaches onFreqNotifyTimer through the freq-notify-timer handler.
  freqNotifyTimer.listen(CString("tick"), CString("freq-notify-timer"));
  return {};
}

CErrorCode C::onFreqNotifyTimer() {
  // Inside its own timer's tick: the notification goes once the tick has returned.
  if (CObject* shown = freqNotifyWindow.get()) shown->releaseBridged();
  // Both targets are emptied, so a later copy finds nothing left to release.
  freqNotifyWindow.reset();
  freqNotifyTimer.reset();
  return {};
}

void C::releaseListeners() {
  // The notification's targets go before the base releases its listeners.
  freqNotifyTimer.reset();
  freqNotifyWindow.reset();
  CControlSurfaceBase::releaseListeners();
}

CErrorCode C::onMouseReleaseR(CEventParams& params) {
  // In copy mode the release is ignored, just as the press skipped everything else.
  if (isCopyFreqToClipboard) return {};
  const double x = getDoubleParam(params, "x", 0);
  const double y = getDoubleParam(params, "y", 0);
  // Ending a pan drag skips the commit, the undo step and the selection change below.
  if (isRightButtonHeld) {
    dragInfo.stop();
    isRightButtonHeld = false;
    return {};
  }

  // The edit is committed first: layer updates are sent, an undo step is submitted and the changed
  // parameters are forgotten, before the layers are released.
  if (auto err = sendLayerUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
  undo.submit(CString("Control point position change"));
  changedParams.clear();
  isFreehandDrawing = false;
  requestLayout();
  listenUpdateTimer(false);
  if (auto err = unholdEditableLayers()) return QEN_ERR(std::move(err), getFullName(), "");
  stopBandwidthMode();

  // A release over no selected point, outside slider mode and with no freehand stroke longer than
  // the right-button delta, selects every drawn point of the current layer if that layer is
  // editable.
  if (!selection->hasSelectedPointsAt(x, y) && !isSliderMode &&
      (!isFreehandModeAllowed || freehandDistance < freehandRightButtonDelta)) {
    selection->clearSelectedPoints(false);
    if (isLayerIndex(currentLayer) && layers[currentLayer].isEditable) {
      for (int i = 0; i < drawPoints.getItemCount(); ++i)
        if (drawPoints[i].index.layer == currentLayer) selection->selectPoint(drawPoints[i].index, true);
    }
  }
  if (auto err = CControlSurfaceBase::onMouseReleaseR(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
