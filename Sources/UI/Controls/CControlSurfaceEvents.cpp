/*
 * Handles the control surface's attributes, update timer and mouse input. A press chooses between
 * zooming out, a freehand stroke, resets, point deletion or insertion, selection, a sweep, an area
 * or zoom selection, or a point drag. Each move then runs exactly one active mode, and the release
 * finishes the gesture. State set at press (isPressed, isAreaSelecting, dragPoint,
 * dragStartPositions, scaleReferencePoint and the dragInfo limits) is read on every move and
 * cleared at release, so a drag needs its press first. A point drag registers the dragged layer's
 * params with undo on its first real movement, and release submits them as one entry, or cancels
 * it after a sweep. Between press and release the update timer's ticks push layer updates.
 */
#include "UI/Controls/CControlSurfaceEvents.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Core/CNumeric.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfo.h"
#include "UI/CTextView.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/EventParams.h"

namespace qen {

using C = CControlSurfaceEvents;

// Base handlers are registered first. Attribute names map to the trampolines generated below, and
// the CSV events map to the handlers defined with the CSV code.
void C::registerHandlers(CObjectHandlers& handlers) {
  CControlSurfaceBase::registerHandlers(handlers);
  handlers.regAttr("colorized-bands-enable", &_attrColorizedBandsEnable);
  handlers.regAttr("is-crosshair-shown", &_attrIsCrosshairShown);
  handlers.regAttr("is-slider-mode", &_attrIsSliderMode);
  handlers.regAttr("ui-style-shadow-hidden", &_attrUIStyleShadowHidden);
  handlers.regAttr("update-fps", &_attrUpdateFPS);
  handlers.regEvent("auto-scroll-timer", &_onAutoScrollTimer);
  handlers.regEvent("csv-load", &_onCSVLoad);
  handlers.regEvent("csv-save", &_onCSVSave);
  handlers.regEvent("copy-group", &_onCopyGroup);
  handlers.regEvent("disable-freeform-drawing", &_onDisableFreeformDrawing);
  handlers.regEvent("freq-notify-timer", &_onFreqNotifyTimer);
  handlers.regEvent("min-max-update", &_onMinMaxUpdate);
  handlers.regEvent("perform-csv-load", &_onPerformCSVLoad);
  handlers.regEvent("perform-csv-save", &_onPerformCSVSave);
  handlers.regEvent("reset", &_onReset);
  handlers.regEvent("sel-next", &_onSelNext);
  handlers.regEvent("sel-prev", &_onSelPrev);
  handlers.regEvent("toggle-freeform-drawing", &_onToggleFreeformDrawing);
  handlers.regEvent("unhold-timer", &_onUnholdTimer);
  handlers.regEvent("update-timer", &_onUpdateTimer);
}

// Each generated trampoline casts to this class, calls the member of the same name and wraps any
// error with the object's full name.
#define QEN_SURFACE_ATTR(Name)                                                          \
  CErrorCode C::_##Name(CObject* object, CAttribute& attribute) {                       \
    if (auto err = static_cast<C*>(object)->Name(attribute))                            \
      return QEN_ERR(std::move(err), object->getFullName(), "");                    \
    return {};                                                                          \
  }
QEN_SURFACE_ATTR(attrColorizedBandsEnable)
QEN_SURFACE_ATTR(attrIsCrosshairShown)
QEN_SURFACE_ATTR(attrIsSliderMode)
QEN_SURFACE_ATTR(attrUIStyleShadowHidden)
QEN_SURFACE_ATTR(attrUpdateFPS)
#undef QEN_SURFACE_ATTR

CErrorCode C::_onUnholdTimer(CObject* object) {
  if (auto err = static_cast<C*>(object)->onUnholdTimer()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onUpdateTimer(CObject* object) {
  if (auto err = static_cast<C*>(object)->onUpdateTimer()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}


CErrorCode C::init() {
  if (auto err = CControlSurfaceBase::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // A value equal to the attribute's first one reaches no setter: take the mark-up's here.
  if (findAttribute("ui-style-shadow-hidden")) isShadowHidden = getBoolAttribute("ui-style-shadow-hidden");
  if (findAttribute("is-slider-mode")) isSliderMode = getBoolAttribute("is-slider-mode");
  if (findAttribute("is-crosshair-shown")) isCrosshairShown = getBoolAttribute("is-crosshair-shown");
  // Colorized bands are read only outside simple XY mode, so they stay off there.
  if (!isSimpleXYParamMode) isColorizedBands = getBoolAttribute("colorized-bands-enable");
  return {};
}

// --- attributes ---------------------------------------------------------------------------------------------

CErrorCode C::attrColorizedBandsEnable(CAttribute& attribute) {
  // Simple XY mode forces false whatever the attribute says. An unchanged value returns before any
  // redraw or event.
  const bool value = isSimpleXYParamMode ? false : attribute.getBool(false);
  if (value == isColorizedBands) return {};
  isColorizedBands = value;
  // Switched either way, the active colour read-out follows (a forced switch-off in simple XY
  // mode leaves the read-outs alone).
  if (!isSimpleXYParamMode) {
    if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The change event is sent only from init stage 3 onward; earlier changes just update the state
  // and redraw.
  if (getInitStage() >= 3) {
    if (auto err = sendEvent(CString("colorized-bands-enable-changed"), false))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  redrawAll();
  return {};
}

CErrorCode C::attrIsCrosshairShown(CAttribute& attribute) {
  const bool value = attribute.getBool(false);
  if (value == isCrosshairShown) return {};
  isCrosshairShown = value;
  redrawAll();
  return {};
}

CErrorCode C::attrIsSliderMode(CAttribute& attribute) {
  const bool value = attribute.getBool(false);
  if (value == isSliderMode) return {};
  isSliderMode = value;
  // Slider mode affects layout, so a relayout is requested rather than only a redraw.
  requestLayout();
  return {};
}

CErrorCode C::attrUIStyleShadowHidden(CAttribute& attribute) {
  // Unlike the other setters, this one has no equality check and redraws on every set.
  isShadowHidden = attribute.getBool(false);
  redrawAll();
  return {};
}

CErrorCode C::attrUpdateFPS(CAttribute& attribute) {
  const double fps = attribute.getDouble(0);
  CObject* timer = updateTimer.get();
  // Below 1 fps the timer is dropped. An existing timer gets the new fps; otherwise a child is
  // created from the "timer-tag" attribute.
  if (fps < 1) {
    // The binding is reset before the object is released, so updateTimer no longer refers to it.
    updateTimer.reset();
    if (timer) timer->release();
    return {};
  }
  if (timer) {
    if (auto err = timer->setAttribute(CString("fps"), fps, true)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  CEventParams attributes;
  attributes[CString("fps")] = fps;
  CObject* made = nullptr;
  if (auto err = createChild(made, getStringAttribute("timer-tag"), CString("update-timer"), true, &attributes))
    return QEN_ERR(std::move(err), getFullName(), "");
  // The child is bound by its full name, which listenUpdateTimer later uses to subscribe to its
  // tick.
  updateTimer.bindRequired(this, made->getFullName(), CString(), nullptr, CString());
  return {};
}

// --- timers -------------------------------------------------------------------------------------------------

CErrorCode C::onUnholdTimer() { return CControlSurfaceBase::_onUnholdTimer(this); }

CErrorCode C::onUpdateTimer() {
  if (auto err = sendLayerUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Maps the timer's "tick" to this object's "update-timer" event. Without a timer nothing happens,
// so layer updates come only from direct sendLayerUpdates calls.
void C::listenUpdateTimer(bool isListening) {
  CObject* timer = updateTimer.get();
  if (!timer) return;
  if (isListening)
    listenObject(timer->getFullName(), CString("tick"), CString("update-timer"));
  else
    unlistenObject(timer->getFullName(), CString("tick"));
}

CErrorCode C::onDynamicPaletteUpdated() {
  if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- enter and exit -----------------------------------------------------------------------------------------

CErrorCode C::onMouseEnter() {
  // Entering the view clears the outside flag before the read-outs are recomputed, so they reflect
  // a cursor inside the view.
  isMouseOutside = false;
  if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseExit() {
  // Clears all hover state and marks the current graph point dirty, so the redraw shows no hovered
  // point or segment.
  hoveredPoints.clear();
  hoveredPoint = undefinedPoint;
  isCurrentGraphPointDirty = true;
  redrawAll();
  hoveredSegment = -1;
  isMouseOutside = true;
  if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  calcWeakUpdates();
  return {};
}

// --- press --------------------------------------------------------------------------------------------------

CErrorCode C::onMousePress(CEventParams& params) {
  // The base press runs first. The modifiers and position are then read, and the press position is
  // stored for the release's click-distance check.
  if (auto err = CControlSurfaceBase::onMousePress(params)) return QEN_ERR(std::move(err), getFullName(), "");
  const bool isAlt = getBoolParam(params, "is-alt", false);
  const bool isCtrl = getBoolParam(params, "is-ctrl", false);
  const bool isShift = getBoolParam(params, "is-shift", false);
  const double x = getDoubleParam(params, "x", 0);
  const double y = getDoubleParam(params, "y", 0);
  isPressDoubleClick = getBoolParam(params, "is-double-click", false);
  pressX = x;
  pressY = y;

  // An alt double-click zooms out and ends the press there, with no change to the selection.
  if (isAlt && isPressDoubleClick && isZoomingEnabled) {
    isZoomAreaMode = false;
    if (auto err = zoomOut()) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // On a freeform layer in simple XY mode, a press without ctrl or shift starts a freehand stroke
  // instead of selecting. Ctrl or shift falls through to normal handling.
  if (isSimpleXYParamMode && isLayerIndex(currentLayer) && layers[currentLayer].isFreeformDrawing && !isCtrl && !isShift) {
    beginFreehandStroke(x, y, isCtrl);
    listenUpdateTimer(true);
    return {};
  }
  // In slider mode only a double-click is special: it resets the slider at the cursor. A single
  // press continues to pressGeneral.
  if (isSliderMode) {
    if (isPressDoubleClick) {
      resetSliderAt(x, y, isCtrl);
      return {};
    }
  } else if (isPressDoubleClick && isCtrl) {
    // A ctrl double-click restores defaults. With one selected point in simple XY mode,
    // restoreDefValue is used; otherwise element index.point of each selected point's paramY is
    // reset.
    if (isSimpleXYParamMode && selection->getSelectedPointCount(false) == 1) {
      if (auto err = restoreDefValue(selection->getSelectedPoint(0, false)))
        return QEN_ERR(std::move(err), getFullName(), "");
    } else {
      for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
        const CCSPointIndex index = selection->getSelectedPoint(i, false);
        if (!isLayerIndex(index.layer) || !layers[index.layer].paramY) continue;
        layers[index.layer].paramY->reset(index.point, true, false, -1, -1);
      }
    }
    // The next release is swallowed once, so this double-click does not also reselect or submit
    // undo.
    isIgnoreRelease = true;
    return {};
  } else if (isPressDoubleClick) {
    // A plain double-click on a point deletes it in simple XY mode and toggles its filter type
    // otherwise.
    const int found = getNearestDrawPoint(x, y, true, false);
    if (found >= 0 && drawPoints[found].index.isDefined()) {
      if (isSimpleXYParamMode) {
        if (auto err = deletePoint(drawPoints[found].index, false, -1)) return QEN_ERR(std::move(err), getFullName(), "");
      } else {
        togglePointFilterType(drawPoints[found].index, false, true);
      }
      return {};
    }
    // A double-click on empty space adds a point when the current layer has room. If the insert
    // set lastInsertedPoint the press ends; otherwise it continues as a normal press.
    if (found < 0 && isDblclickAddPoint && layers.getItemCount() > 0) {
      int count = 0, maximum = 0;
      if (auto err = getPointCount(currentLayer, count, maximum, -1)) return QEN_ERR(std::move(err), getFullName(), "");
      if (count >= maximum) return {};
      if (auto err = insertPointAt(currentLayer, x, y, false, -1)) return QEN_ERR(std::move(err), getFullName(), "");
      if (lastInsertedPoint != undefinedPoint) return {};
    }
  }
  return pressGeneral(x, y, isShift, isAlt, isCtrl);
}

// Updates the selection for the press, then sets up the drag: dragInfo limits from the selection's
// bounding box, per-point start positions and the scale reference. handlePointDrag and
// onMouseRelease both read this state.
CErrorCode C::pressGeneral(double x, double y, bool isShift, bool isAlt, bool isCtrl) {
  selection->rememberStateBeforeSweep();
  hadSelectionAtPress = selection->getSelectedPointCount(false) > 0;
  isAreaSelecting = false;

  // On a press away from the selected points, the selection is first saved and, without shift and
  // off a segment, cleared. The point under the cursor is then selected. A shift press that adds
  // nothing turns into an area selection.
  if (!selection->hasSelectedPointsAt(x, y)) {
    const int countBefore = selection->getSelectedPointCount(false);
    const int nearest = getNearestDrawPoint(x, y, true, false);
    const int segmentAt = getNearestSegment(x, y, true);
    if (!isShift) selection->pointsAtPress = selection->selectedPoints;
    if (!isShift && segmentAt == -1) selection->clearSelectedPoints(nearest < 0);
    // A press on a segment while exactly one point is selected drops that point before selecting
    // again.
    if (segmentAt != -1 && selection->getSelectedPointCount(false) == 1) selection->clearSelectedPoints(true);
    if (auto err = selection->selectPointAt(x, y, isShift, true)) return QEN_ERR(std::move(err), getFullName(), "");
    if (isShift && selection->getSelectedPointCount(false) == countBefore) isAreaSelecting = true;
  } else if (isShift) {
    if (auto err = selection->selectPointAt(x, y, true, true)) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (selection->getSelectedPointCount(false) > 1) {
    if (auto err = selection->selectPointAt(x, y, false, true)) return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    // With one selected point under the cursor, the selection is cleared and rebuilt from the
    // press position.
    selection->clearSelectedPoints(getNearestDrawPoint(x, y, true, false) < 0);
    if (auto err = selection->selectPointAt(x, y, false, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }

  holdEditableLayers();
  isPressed = true;
  isShiftAtPress = isShift;
  // With nothing selected, ctrl starts a sweep where sweeping is allowed (in simple XY mode only
  // when the sweep has a temp filter mode). Otherwise an area selection begins.
  if (selection->getSelectedPointCount(false) == 0) {
    if (isCtrl && isSweepingEnabled && !isSliderMode && (!isSimpleXYParamMode || sweep.tempFilterMode != -1)) {
      isAreaSelecting = false;
      if (auto err = sweep.startSweepingMode(x, y)) return QEN_ERR(std::move(err), getFullName(), "");
    } else {
      isAreaSelecting = true;
    }
  }

  selectionArea = CRectangle();
  selectionStartX = selectionCurrentX = x;
  selectionStartY = selectionCurrentY = y;
  clearClipRegion(selectionAreaClipRegion);
  // An area selection that is disabled, and is not an alt zoom, ends the press here, before
  // dragInfo starts.
  if (isAreaSelecting && !isSelectionAreaEnabled && !(isAlt && isZoomingEnabled)) {
    isAreaSelecting = false;
    return {};
  }

  if (auto err = dragInfo.start(this, nullptr, isCurrentLayerVertical != 0, true, false))
    return QEN_ERR(std::move(err), getFullName(), "");
  isDragMoved = false;
  isHoveredSegmentPlain = false;

  // During a sweep the dragged element is the sweep's temporary point. Otherwise it is the nearest
  // draw point or, failing that, the nearest segment together with the press position along it.
  const int nearest = sweep.isRunning() ? -1 : getNearestDrawPoint(x, y, true, false);
  dragPoint = sweep.isRunning() ? sweep.tempPoint : (nearest >= 0 ? drawPoints[nearest].index : undefinedPoint);
  dragSegment = -1;
  dragSegmentPosition = 0;
  if (nearest < 0 && !sweep.isRunning()) {
    const int segmentAt = getNearestSegment(x, y, true);
    if (segmentAt >= 0 && segmentAt < segments.getItemCount()) {
      CPoint on;
      dragSegment = segmentAt;
      dragSegmentPosition = getPositionOnSegment(x, y, segments[segmentAt], on);
    }
  }
  CPoint at;
  // The offset between the cursor and the dragged element is kept, so release can put a hidden
  // cursor back at the same offset.
  if (getDragElementCoords(at)) {
    dragOffsetX = x - at.x;
    dragOffsetY = y - at.y;
  } else {
    dragOffsetX = dragOffsetY = 0;
  }

  dragStartPositions.clear();
  // This is the selection's bounding box in normalized units, with Y flipped to screen direction.
  // Starting from 1 and 0 lets the first point set it. Example: points at y 0.2 and 0.7 give minY
  // 0.3 and maxY 0.8.
  double minX = 1, maxX = 0, minY = 1, maxY = 0;
  for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
    CPoint& start = dragStartPositions.add();
    // A missing point keeps a zero start, so dragStartPositions stays aligned with the selection
    // indices.
    start = CPoint();
    const CCSPointStruct* point = getPointStruct(selection->getSelectedPoint(i, false));
    if (!point) continue;
    start = CPoint(clamp01(point->x), clamp01(point->y));
    minX = std::min(minX, start.x);
    maxX = std::max(maxX, start.x);
    minY = std::min(minY, 1 - start.y);
    maxY = std::max(maxY, 1 - start.y);
  }

  scaleReferencePoint = undefinedPoint;
  // The scale reference is the selected point farthest from the vertical centre 0.5.
  // handlePointDrag scales the other points about 0.5 by its movement.
  if (isScaleMultiplePoints && !isSimpleXYParamMode && selection->getSelectedPointCount(false) > 1) {
    double best = 0;
    for (int i = 0; i < selection->getSelectedPointCount(false); ++i) {
      const double distance = std::fabs(dragStartPositions[i].y - 0.5);
      if (distance > best) {
        best = distance;
        scaleReferencePoint = selection->getSelectedPoint(i, false);
      }
    }
  }

  // The pixel box covered by the selection, together with plotArea, sets dragInfo's movement
  // limits.
  const CRectangle moved(plotArea.x + minX * plotArea.width, plotArea.y + minY * plotArea.height,
                         (maxX - minX) * plotArea.width, (maxY - minY) * plotArea.height);
  dragInfo.setMinMaxFromRect(plotArea, moved);

  hoveredPoints.clear();
  for (int i = 0; i < selection->getSelectedPointCount(false); ++i) hoveredPoints.add(selection->getSelectedPoint(i, false));
  isDraggingPoints = !isAreaSelecting;

  // An alt area selection becomes a zoom area, with its start stored as a clamped fraction of the
  // view's total area.
  if (isAreaSelecting && isAlt && isZoomingEnabled) {
    isZoomAreaMode = true;
    const CRectangle& total = getViewArea()->getTotalArea();
    zoomAreaStartX = total.width > 0 ? clamp01(x / total.width) : 0;
    zoomAreaStartY = total.height > 0 ? clamp01(y / total.height) : 0;
  }

  // From here until release, update timer ticks push layer updates.
  listenUpdateTimer(true);
  if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- move ---------------------------------------------------------------------------------------------------

CErrorCode C::onMouseMove(CEventParams& params) {
  if (auto err = CControlSurfaceBase::onMouseMove(params)) return QEN_ERR(std::move(err), getFullName(), "");
  const bool isButtonL = getBoolParam(params, "is-button-l", false);
  const bool isButtonR = getBoolParam(params, "is-button-r", false);
  const bool isAlt = getBoolParam(params, "is-alt", false);
  const bool isCtrl = getBoolParam(params, "is-ctrl", false);
  const bool isShift = getBoolParam(params, "is-shift", false);
  const double x = getDoubleParam(params, "x", 0);
  const double y = getDoubleParam(params, "y", 0);
  const bool isLeftCode = getTextParam(params, "button") == CString("L");
  const bool isSliderCtrl = isSliderMode && isCtrl;
  // Movement is fine with shift, or in slider mode when a left-button gesture also holds the right
  // button.
  const bool isPrecise = isShift || (isSliderMode && isLeftCode && isButtonR);

  // While the right button is held, the move only pans the zoom, by the drag delta as a fraction
  // of the view size.
  if (isRightButtonHeld) {
    dragInfo.update(isPrecise);
    dragInfo.wrapAroundCursor();
    const CRectangle total = getViewArea() ? getViewArea()->getTotalArea() : CRectangle();
    if (total.width > 0 && total.height > 0) {
      if (auto err = zoomPan(dragInfo.delta.x / total.width, dragInfo.delta.y / total.height))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
    return {};
  }
  // Ctrl locks X and ctrl+alt locks Y. On each switch the current offsets become the frozen ones,
  // so the point does not jump.
  if (!isSliderMode && !sweep.isRunning()) {
    const bool lockX = isCtrl && !isAlt;
    const bool lockY = isCtrl && isAlt;
    if (lockX != dragInfo.isFrozenX) {
      dragInfo.isFrozenX = lockX;
      dragInfo.frozenOffset.x = dragInfo.offset.x;
      dragInfo.frozenTotal.x = dragInfo.totalOffset.x;
    }
    if (lockY != dragInfo.isFrozenY) {
      dragInfo.isFrozenY = lockY;
      dragInfo.frozenOffset.y = dragInfo.offset.y;
      dragInfo.frozenTotal.y = dragInfo.totalOffset.y;
    }
  }
  // Segment drags override that rule: X is frozen unless ctrl is held, and its frozen offsets
  // reset to 0.
  if (dragInfo.getIsActive() && dragSegment >= 0 && dragInfo.isFrozenX != !isCtrl) {
    dragInfo.isFrozenX = !isCtrl;
    dragInfo.frozenOffset.x = dragInfo.frozenTotal.x = 0;
  }
  if (dragInfo.getIsActive() && dragSegment < 0) lockGroupDragVertically(isCtrl);

  bool isBandwidthRequested = false, isDynRequested = false;
  // Bandwidth and dyn gestures exist only outside simple XY mode or during a sweep. Both buttons
  // with the left code, or left with alt and no ctrl, means bandwidth; both buttons with ctrl
  // means dyn. Both can hold at once.
  if (!isSimpleXYParamMode || sweep.isRunning()) {
    isBandwidthRequested = (isButtonL && isButtonR && isLeftCode) || (isButtonL && !isButtonR && isLeftCode && isAlt && !isCtrl);
    isDynRequested = isButtonL && isButtonR && isCtrl;
  }
  // A mode whose gesture is no longer held stops before dispatch.
  if (isBandwidthMode && !isBandwidthRequested) stopBandwidthMode();
  if (isDynMode && !isDynRequested) stopDynMode();

  bool ranWithPress = false, ranFreehand = false;
  const bool hasHovered = hoveredPoints.getItemCount() > 0;
  // Exactly one branch runs per move, with dyn checked before bandwidth. A requested mode with no
  // hovered points does nothing this move.
  if (!isSliderMode && isDynRequested && hasHovered) {
    if (auto err = handleDynMode(x, y, isShift)) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (!isSliderMode && isBandwidthRequested && hasHovered) {
    if (auto err = handleBandwidthMode(x, y, isShift)) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (isBandwidthMode || isDynMode) {
  } else if (isFreehandDrawing) {
    handleFreeHandMode(x, y, isCtrl);
    ranFreehand = true;
  } else if (isAreaSelecting) {
    if (auto err = handleSelectArea(x, y)) return QEN_ERR(std::move(err), getFullName(), "");
    ranWithPress = isPressed;
  } else if (isPressed) {
    handlePointDrag(x, y, isSliderCtrl, isPrecise, isCtrl);
    ranWithPress = true;
  } else {
    hoverAt(x, y);
  }
  // Weak updates are recalculated only after a freehand step or a move made while pressed.
  if (ranFreehand || ranWithPress) calcWeakUpdates();
  if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::handlePointDrag(double, double, bool isSliderCtrl, bool isPrecise, bool) {
  // A plot under 1 pixel is skipped because offsets are divided by its size. Cursor movement under
  // 1 pixel is also ignored.
  if (plotArea.width < 1 || plotArea.height < 1) return;
  dragInfo.update(isPrecise);
  if (dragInfo.getCursorDistance() < 1) return;
  dragInfo.wrapAroundCursor();

  // On the first real movement, the selected points' filter types are toggled and the dragged
  // layer's params are registered with undo once for the whole drag.
  if (!isDragMoved && (dragPoint.isDefined() || dragSegment >= 0)) {
    isDragMoved = true;
    const int selectedCount = selection->getSelectedPointCount(false);
    for (int i = 0; i < selectedCount; ++i) {
      const CCSPointIndex index = selection->getSelectedPoint(i, false);
      if (index.isDefined()) togglePointFilterType(index, true, i == selectedCount - 1);
    }
    const int layer = dragSegment >= 0 && dragSegment < segments.getItemCount() ? segments[dragSegment].start.layer
                                                                                 : dragPoint.layer;
    if (!isLayerIndex(layer)) return;
    changedParams.clear();
    const CCSLayerStruct& dragged = layers[layer];
    for (CUIParam* param : {dragged.paramXY, dragged.paramX, dragged.paramY, dragged.paramBW, dragged.paramDyn}) {
      if (!param) continue;
      changedParams.add(param);
      undo.registerParamChange(param);
    }
  }

  // Offsets are normalized to the plot size. Y is subtracted below because screen Y runs opposite
  // to point Y.
  const double dx = dragInfo.offset.x / plotArea.width;
  const double dy = dragInfo.offset.y / plotArea.height;
  double factor = 1;
  const int selected = selection->getSelectedPointCount(false);
  // The scale factor for a reference starting d from 0.5 and moved a raw offset r is (d−r)/d.
  // Example: start 0.9 (d 0.4) and r 0.1 give 0.75, which moves the reference to 0.8 and a point
  // at 0.3 to 0.35.
  if (isScaleMultiplePoints && !isSimpleXYParamMode && selected > 1 && scaleReferencePoint.isDefined()) {
    for (int i = 0; i < selected && i < dragStartPositions.getItemCount(); ++i) {
      if (selection->getSelectedPoint(i, false) != scaleReferencePoint) continue;
      const double d = dragStartPositions[i].y - 0.5;
      if (std::fabs(d) > DBL_EPSILON) factor = (d - dragInfo.rawOffset.y / plotArea.height) / d;
    }
  }

  bool hasDragSegmentsLayer = false;
  for (int i = 0; i < selected && i < dragStartPositions.getItemCount(); ++i) {
    const CCSPointIndex index = selection->getSelectedPoint(i, false);
    CCSPointStruct* point = getPointStruct(index);
    if (!point) continue;
    CCSLayerStruct& layer = layers[index.layer];
    hasDragSegmentsLayer = hasDragSegmentsLayer || layer.isDragSegments;
    const CPoint& start = dragStartPositions[i];
    // The ends of a simple-XY curve stay put, except on the layer a running sweep moves its point on.
    const bool isEnd = isSimpleXYParamMode && !(sweep.isRunning() && index.layer == sweep.tempLayer) &&
                       (index.point == 0 || index.point == layer.pointCount - 1);
    // X is start plus offset. In simple XY mode it is held 0.001 inside the end points, then kept
    // at the minimum distance, clamped to 0..1 and to the layer's visual positions of automation 0
    // and 1.
    if (!point->isFixedX && !isEnd) {
      double nx = start.x + dx;
      if (isSimpleXYParamMode && !sweep.isRunning() && layer.pointCount > 1)
        nx = std::min(std::max(nx, layer.getPoint(0)->x + 0.001), layer.getPoint(layer.pointCount - 1)->x - 0.001);
      nx = clamp01(keepMinDistance(index, nx, false));
      nx = std::max(nx, convertAutomationToNormVisualPos(0, false, index.layer));
      nx = std::min(nx, convertAutomationToNormVisualPos(1, false, index.layer));
      point->x = nx;
      updateLayerPoint(index);
    }
    if (!point->isFixedY) {
      // Y is scaled about 0.5 when a factor applies and shifted otherwise, then limited the same
      // way as X.
      double ny = factor != 1 ? (start.y - 0.5) * factor + 0.5 : start.y - dy;
      ny = clamp01(keepMinDistance(index, ny, true));
      ny = std::max(ny, convertAutomationToNormVisualPos(0, true, index.layer));
      ny = std::min(ny, convertAutomationToNormVisualPos(1, true, index.layer));
      point->y = ny;
      updateLayerPoint(index);
    }
    // In slider-ctrl mode, the point with the same index on the linked layer gets one change
    // entry. The entry records which axes move and accumulates the negated per-move delta.
    if (isSliderCtrl) {
      const CCSPointIndex linked(getLayerByName(layer.linkedLayer), index.point);
      CCSLinkedChangeStruct* change = nullptr;
      for (int c = 0; c < linkedChanges.getItemCount(); ++c)
        if (linkedChanges[c].index == linked) change = &linkedChanges[c];
      if (!change) {
        change = &linkedChanges.add();
        *change = CCSLinkedChangeStruct();
        change->index = linked;
      }
      if (!point->isFixedX) change->moveX = true;
      if (!point->isFixedY) change->moveY = true;
      change->dx -= dragInfo.delta.x / plotArea.width;
      change->dy -= dragInfo.delta.y / plotArea.height;
    }
  }
  // Pending layers and points are reordered only after every selected point has moved.
  for (auto it = pendingLayers.begin(); it != pendingLayers.end(); ++it) reorderLayerPoints(it.key());
  for (auto it = pendingPoints.begin(); it != pendingPoints.end(); ++it) reorderLayerPoints(it.key());
  scrollToPointStart();
  // A curve whose segments are dragged shows the change at once, not at the next update tick.
  if (isSimpleXYParamMode && hasDragSegmentsLayer) {
    // Errors from this immediate push are echoed and dropped so the drag carries on.
    if (auto err = sendLayerUpdates()) {
      err->echoLines();
      err.reset();
    }
  }
}

CErrorCode C::handleSelectArea(double x, double y) {
  // The far edge gets +1 when moving right or down, so the area includes the cursor pixel.
  // Example: start 10 and cursor 20 give width 11.
  selectionCurrentX = x > selectionStartX ? x + 1 : x;
  selectionCurrentY = y > selectionStartY ? y + 1 : y;
  selectionArea = CRectangle(std::min(selectionStartX, selectionCurrentX), std::min(selectionStartY, selectionCurrentY),
                             std::fabs(selectionCurrentX - selectionStartX), std::fabs(selectionCurrentY - selectionStartY));
  changeClipRegion(selectionAreaClipRegion, selectionArea);
  // After the clip region changes, the corner marks are realigned to it and the zoom label follows
  // the area.
  getAlignedImageCoords(50, true, -1, -1, selectionAreaClipRegion, selectionMarkTopLeft50);
  getAlignedImageCoords(60, true, -1, -1, selectionAreaClipRegion, selectionMarkTopLeft60);
  getAlignedImageCoords(50, true, 1, 1, selectionAreaClipRegion, selectionMarkBottomRight50);
  getAlignedImageCoords(60, true, 1, 1, selectionAreaClipRegion, selectionMarkBottomRight60);
  if (auto err = updateZoomInLabel()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- release ------------------------------------------------------------------------------------------------

CErrorCode C::onMouseRelease(CEventParams& params) {
  const double x = getDoubleParam(params, "x", 0);
  const double y = getDoubleParam(params, "y", 0);
  const bool isAlt = getBoolParam(params, "is-alt", false);
  const bool isShift = getBoolParam(params, "is-shift", false);
  // Freehand drawing ends on any release, including a swallowed one.
  isFreehandDrawing = false;
  if (isIgnoreRelease) {
    isIgnoreRelease = false;
    return {};
  }

  bool hasReturn = false;
  CPoint returnTo;
  CGlobalSettings* settings = globalSettings.get();
  CHIDInfo* input = getHIDInfo();
  // Outside tablet mode with a hidden cursor, the return position is the dragged element plus the
  // press offset. It is used only when points were dragged.
  if (!(settings && settings->getIsTabletMode()) && input && input->isCursorHidden && getDragElementCoords(returnTo)) {
    returnTo.x += dragOffsetX;
    returnTo.y += dragOffsetY;
    hasReturn = true;
  }
  const bool wasSweep = sweep.isRunning();
  if (wasSweep) {
    if (auto err = sweep.stopSweepingMode()) return QEN_ERR(std::move(err), getFullName(), "");
  }

  const double moved = std::hypot(dragInfo.offset.x, dragInfo.offset.y);
  // A click (moved under 1 pixel, not shift-pressed, no bandwidth or dyn mode) reselects at the
  // release point. An empty click with no prior selection and no area also sets the current
  // layer's paramReset to 0.
  if (!isShiftAtPress && moved < 1.0 && !isBandwidthMode && !isDynMode) {
    const int under = getNearestDrawPoint(x, y, true, false);
    if (under < 0 || !selection->hasSelectedPointsAt(x, y)) selection->clearSelectedPoints(true);
    if (!(isSimpleXYParamMode && lastInsertedPoint != undefinedPoint)) {
      if (auto err = selection->selectPointAt(x, y, false, true)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (!isAlt && !isPressDoubleClick && !hadSelectionAtPress &&
        (selectionArea.width < 1e-5 || selectionArea.height < 1e-5) && selection->getSelectedPointCount(false) == 0 &&
        isLayerIndex(currentLayer) && layers[currentLayer].paramReset) {
      layers[currentLayer].paramReset->setRealValue(0, CSubDouble(0), -1);
    }
  }

  hadSelectionAtPress = false;
  // For a point drag, the segment selection is cleared. For an area, every editable draw point
  // inside it is added, and a lone selection without a valid active point becomes active. For a
  // zoom area, the view zooms to the release position.
  if (!isAreaSelecting) {
    selection->clearSelectedSegment();
  } else if (!isZoomAreaMode) {
    for (int i = 0; i < drawPoints.getItemCount(); ++i) {
      const CCSDrawPoint& point = drawPoints[i];
      if (!isInsideSelectionArea(point.x, point.y)) continue;
      if (!isLayerIndex(point.index.layer) || !layers[point.index.layer].isEditable) continue;
      selection->selectPoint(point.index, true);
    }
    if (selection->getSelectedPointCount(false) == 1 && !checkPointIndex(selection->getActivePoint()))
      selection->requestActivePoint(selection->getSelectedPoint(0, false));
  } else {
    const CRectangle total = getViewArea() ? getViewArea()->getTotalArea() : CRectangle();
    const CPoint end(total.width > 0 ? clamp01(x / total.width) : 0, total.height > 0 ? clamp01(y / total.height) : 0);
    if (auto err = zoomIn(end)) return QEN_ERR(std::move(err), getFullName(), "");
  }

  // A shift-click on empty space, moved under 1 pixel since press, adds a point when the layer has
  // room.
  if (isDblclickAddPoint && !isSliderMode && isShift && getNearestDrawPoint(x, y, true, false) < 0 &&
      std::hypot(x - pressX, y - pressY) < 1.0 && layers.getItemCount() > 0) {
    int count = 0, maximum = 0;
    if (auto err = getPointCount(currentLayer, count, maximum, -1)) return QEN_ERR(std::move(err), getFullName(), "");
    if (count < maximum) {
      if (auto err = insertPointAt(currentLayer, x, y, false, -1)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }

  // The count is taken before slider mode clears the selection, so the undo label still reflects
  // the drag.
  const int selectedCount = selection->getSelectedPointCount(false);
  if (isSliderMode) selection->clearSelectedPoints(true);
  if (isDraggingPoints && hasReturn) moveCursorInView(returnTo);

  changedParams.clear();
  dragInfo.stop();
  stopBandwidthMode();
  isPressed = false;
  isShiftAtPress = false;
  isAreaSelecting = false;
  isHoveredSegmentPlain = false;
  if (isZoomAreaMode) {
    isZoomAreaMode = false;
    if (CTextView* label = zoomInLabel.get()) {
      if (auto err = label->setAttribute(CString("is-hidden"), 1, true))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
  }

  if (auto err = resetFocus()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = sendLayerUpdates()) return QEN_ERR(std::move(err), getFullName(), "");
  // A sweep's undo entry is cancelled. Otherwise the label depends on whether more than one point
  // was selected.
  if (wasSweep)
    undo.submitCancelled();
  else
    undo.submit(CString(selectedCount > 1 ? "Control points group position change" : "Control point position change"));

  if (isDraggingPoints) {
    isDraggingPoints = false;
    dragPoint = undefinedPoint;
    dragSegment = -1;
  }
  listenUpdateTimer(false);
  if (auto err = unholdEditableLayers()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateExportedReadouts()) return QEN_ERR(std::move(err), getFullName(), "");
  calcWeakUpdates();
  // In simple XY mode, each layer's points are sorted after the drag ends.
  if (isSimpleXYParamMode) {
    for (int i = 0; i < layers.getItemCount(); ++i)
      if (auto err = sortSimpleXYPoints(i, true, -1, nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  lastInsertedPoint = undefinedPoint;
  // After a sweep, the selection from before the sweep is restored.
  if (wasSweep) selection->restoreStateBeforeSweep();
  // The base release runs last, after this class has reset its own press state.
  if (auto err = CControlSurfaceBase::onMouseRelease(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
