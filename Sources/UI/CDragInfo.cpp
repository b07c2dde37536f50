/*
 * Turns pointer events into per-step drag deltas. start records the anchor and registers this
 * record with the view's input record. update measures the last event position minus lastPos, or
 * copies a parent drag's delta and lastPos, and passes the result through applyDeltaLimits. stop
 * unregisters the record and restores the cursor. The limit setters choose between cutting each
 * step at a limit (setMinMax) and clamping the summed offset (the others). A child drag copies
 * whatever delta its parent last computed, so it sees the current motion only after the parent has
 * been updated.
 */
#include "UI/CDragInfo.h"

#include <cmath>

#include "UI/CGlobalSettings.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace qen {

CDragInfo::CDragInfo() = default;

// stop runs while the settings reference is still bound, because its tablet-mode check reads the
// settings through it.
CDragInfo::~CDragInfo() {
  stop();
  globalSettings.reset();
}

CHIDInfo* CDragInfo::getHIDInfo() const { return view ? view->getHIDInfo() : nullptr; }

// Without a view the settings are not consulted, so tablet mode reads as off.
bool CDragInfo::isTabletMode() {
  CGlobalSettings* settings = view ? globalSettings.get() : nullptr;
  return settings && settings->getIsTabletMode();
}

// With no view or no settings the factor is 1.0, so fine moves are not scaled.
double CDragInfo::getFineFactor() {
  CGlobalSettings* settings = view ? globalSettings.get() : nullptr;
  return settings ? settings->getShiftFactor() : 1.0;
}

CErrorCode CDragInfo::start(CView* newView, CDragInfo* newParent, bool vertical, bool hideCursor, bool returnCursor) {
  // A restart of a running drag carries over no limit, freeze or cursor flag from the previous
  // drag.
  hasMinX = hasMinY = hasMaxX = hasMaxY = false;
  isStepLimited = false;
  isFrozenX = isFrozenY = false;
  isCursorHidden = false;
  view = newView;
  parent = newParent;
  isVertical = vertical;
  isHideCursor = hideCursor;
  isCursorReturned = returnCursor;
  delta = offset = rawOffset = totalOffset = CPoint();
  if (view) globalSettings.bind(view, CString("ui.global-settings"), CString(), nullptr, CString());
  CHIDInfo* input = getHIDInfo();
  // A child drag starts from its parent's anchor, so both return the cursor to the same point.
  anchor = parent ? parent->anchor : input ? input->lastEventPos : CPoint();
  if (input) input->addUpdateHandler(this);
  // Starting lastPos at the anchor makes the first update measure from where the drag began.
  lastPos = anchor;
  isActive = true;
  return {};
}

void CDragInfo::stop() {
  if (!isActive) return;
  CHIDInfo* input = getHIDInfo();
  // The parent and deltas are cleared before the early return, so an inactive record keeps no
  // pointer into another drag.
  parent = nullptr;
  delta = offset = CPoint();
  isActive = false;
  // Without its interface's input record the drag has nothing left to put back.
  if (!input) {
    isCursorHidden = false;
    return;
  }
  input->removeUpdateHandler(this);
  // The cursor is hidden first (when the drag hides it), so the jump to the anchor is not seen;
  // the check below then shows it again.
  if (isCursorReturned && !isTabletMode()) {
    hideCursorForReturn();
    view->moveCursor(anchor);
  }
  if (isCursorHidden) {
    view->showCursor(true);
    isCursorHidden = false;
  }
}

void CDragInfo::hideCursorForReturn() {
  if (!isHideCursor || isCursorHidden) return;
  view->showCursor(false);
  isCursorHidden = true;
}

void CDragInfo::update(bool isFine) {
  if (!isActive) return;
  if (parent) {
    // A child ignores isFine and takes the parent's delta as already scaled and limited, then
    // applies its own limits on top.
    delta = parent->delta;
    lastPos = parent->lastPos;
  } else {
    CHIDInfo* input = getHIDInfo();
    if (!input) return;
    const double factor = isFine ? getFineFactor() : 1.0;
    // Example: lastPos (100, 50), event at (110, 44), fine factor 0.1: delta becomes (1, -0.6),
    // while lastPos moves to the unscaled (110, 44).
    delta = CPoint((input->lastEventPos.x - lastPos.x) * factor, (input->lastEventPos.y - lastPos.y) * factor);
    lastPos = input->lastEventPos;
  }
  applyDeltaLimits();
  // The cursor is hidden at the first update rather than at start, and never in tablet mode.
  if (isHideCursor && !isCursorHidden && view && !isTabletMode()) {
    view->showCursor(false);
    isCursorHidden = true;
  }
}

namespace {

// One axis of applyDeltaLimits' step-limited cut: the step towards a limit the raw offset has
// passed goes only as far as the limit, and the offset is set to the limit.
void cutStepAtMax(double raw, double limit, double& step, double& offsetOnAxis) {
  if (raw <= limit) return;
  // Example: limit 10, offset 8: the step becomes 2; with the offset already at 10 it becomes 0.
  // Because the test uses the uncut raw offset, steps back are swallowed until the raw offset
  // returns under the limit.
  step = std::fmax(limit - offsetOnAxis, 0.0);
  offsetOnAxis = limit;
}

void cutStepAtMin(double raw, double limit, double& step, double& offsetOnAxis) {
  if (raw >= limit) return;
  // Mirror of cutStepAtMax: the step is never positive while the raw offset stays below the limit.
  step = std::fmin(limit - offsetOnAxis, 0.0);
  offsetOnAxis = limit;
}

// One axis of applyDeltaLimits' freeze: a frozen axis makes no step and takes the owner's
// offset and total; the new offset of the axis is returned.
double freezeAxis(bool frozen, double rawStep, double offsetOnAxis, double frozenOffset, double frozenTotal,
                  double& step, double& total) {
  if (!frozen) {
    // The total grows by the uncut step, so totalOffset follows raw motion even when the step was
    // cut.
    total += rawStep;
    return offsetOnAxis + step;
  }
  step = 0;
  total = frozenTotal;
  return frozenOffset;
}

}  // namespace

void CDragInfo::applyDeltaLimits() {
  // The uncut delta is kept in d, because the step cut rewrites delta in place while rawOffset and
  // totalOffset need the uncut step.
  const CPoint d = delta;
  rawOffset.x += d.x;
  rawOffset.y += d.y;
  if (isStepLimited) {
    if (hasMaxX) cutStepAtMax(rawOffset.x, maxX, delta.x, offset.x);
    if (hasMaxY) cutStepAtMax(rawOffset.y, maxY, delta.y, offset.y);
    if (hasMinX) cutStepAtMin(rawOffset.x, minX, delta.x, offset.x);
    if (hasMinY) cutStepAtMin(rawOffset.y, minY, delta.y, offset.y);
  }
  CPoint next(freezeAxis(isFrozenX, d.x, offset.x, frozenOffset.x, frozenTotal.x, delta.x, totalOffset.x),
             freezeAxis(isFrozenY, d.y, offset.y, frozenOffset.y, frozenTotal.y, delta.y, totalOffset.y));
  // Clamp mode limits the offset, not the step. Example: minX 0, offset.x 3, delta.x -5: next.x is
  // -2 and is clamped to 0, while delta.x stays -5.
  if (!isStepLimited) {
    if (hasMinX) next.x = std::fmax(next.x, minX);
    if (hasMaxX) next.x = std::fmin(next.x, maxX);
    if (hasMinY) next.y = std::fmax(next.y, minY);
    if (hasMaxY) next.y = std::fmin(next.y, maxY);
  }
  offset = next;
}

// The next delta is measured from the anchor instead of the position before the move, so a move
// onto the anchor adds no delta.
void CDragInfo::handleMouseMove() { lastPos = anchor; }

void CDragInfo::wrapAroundCursor() {
  if (!isActive || !view || isTabletMode()) return;
  CHIDInfo* input = getHIDInfo();
  if (!input) return;
  if (CWindowRenderer* window = view->getWindow()) {
    if (auto err = window->runEvent("wrap-around-mouse-cursor")) err->echoLines();
  }
  // lastPos is re-read after the wrap event, so the next delta starts from the input record's
  // position at that point.
  lastPos = input->lastEventPos;
}

void CDragInfo::moveCursorToOrigin() {
  if (!isActive || !view || !getHIDInfo() || isTabletMode()) return;
  hideCursorForReturn();
  view->moveCursor(anchor);
}

void CDragInfo::center(const CRectangle& rect) {
  if (!view || isTabletMode()) return;
  CHIDInfo* input = getHIDInfo();
  if (!input) return;
  view->moveCursorInView(CPoint(rect.x + 0.5 * rect.width, rect.y + 0.5 * rect.height));
  // The anchor is the input record's position after the move, not the computed centre, which is in
  // view coordinates rather than screen pixels.
  anchor = input->lastEventPos;
}

double CDragInfo::getCursorDistance() const {
  CHIDInfo* input = getHIDInfo();
  if (!input) return 0;
  return std::hypot(anchor.x - input->lastEventPos.x, anchor.y - input->lastEventPos.y);
}

void CDragInfo::setMinMax(double min, double max) {
  isStepLimited = true;
  // Only the main axis is limited; the limits of the other axis are dropped.
  hasMinX = hasMinY = hasMaxX = hasMaxY = false;
  if (isVertical) {
    minY = min;
    maxY = max;
    hasMinY = hasMaxY = true;
  } else {
    minX = min;
    maxX = max;
    hasMinX = hasMaxX = true;
  }
}

void CDragInfo::setMinMaxAuto() {
  // Example, horizontal, offset.x 7: maxX becomes 7, so the offset can fall back towards and past
  // 0 but not rise above 7. With offset.x -7 or 0, minX takes that value instead.
  const double v = isVertical ? offset.y : offset.x;
  isStepLimited = false;
  hasMinX = hasMinY = hasMaxX = hasMaxY = false;
  double& limit = v > 0 ? (isVertical ? maxY : maxX) : (isVertical ? minY : minX);
  bool& has = v > 0 ? (isVertical ? hasMaxY : hasMaxX) : (isVertical ? hasMinY : hasMinX);
  limit = v;
  has = true;
}

void CDragInfo::setMinMaxFromRect(const CRectangle& bounds, const CRectangle& rect) {
  isStepLimited = false;
  // Example: bounds x 0, width 100; rect x 40, width 20: minX is -60 and maxX is 60, the offsets
  // at which rect's right edge meets the left edge of bounds, or its left edge meets the right
  // edge of bounds.
  minX = bounds.x - rect.x - rect.width;
  minY = bounds.y - rect.y - rect.height;
  maxX = bounds.x + bounds.width - rect.x;
  maxY = bounds.y + bounds.height - rect.y;
  hasMinX = hasMinY = hasMaxX = hasMaxY = true;
}

}  // namespace qen
