/*
 * Keeps the device record current from event parameters or from a desktop query, balances cursor
 * hide and show requests with a count so the desktop cursor changes only when the count crosses
 * zero, and tells registered handlers about programmatic moves.
 */
#include "UI/CHIDInfo.h"

#include "Platform/CDesktop.h"
#include "UI/EventParams.h"

namespace qen {

void CHIDInfo::updateFromMouseEvent(CEventParams& params) {
  mousePos = CPoint(getDoubleParam(params, "x", 0), getDoubleParam(params, "y", 0));
  isButtonL = getBoolParam(params, "is-button-l", false);
  isButtonR = getBoolParam(params, "is-button-r", false);
  // A mouse event carries the modifier keys too, so they are read from the same parameters.
  updateFromKeyEvent(params);
  lastEventPos = mousePos;
}

void CHIDInfo::updateFromKeyEvent(CEventParams& params) {
  isAlt = getBoolParam(params, "is-alt", false);
  isCtrl = getBoolParam(params, "is-ctrl", false);
  isShift = getBoolParam(params, "is-shift", false);
}

void CHIDInfo::updateFromCurrentState(bool withPosition, bool setLastEvent) {
  if (withPosition) {
    const CDesktopPoint pointer = CDesktop::getPointerPosition();
    mousePos = CPoint(pointer.x, pointer.y);
  }
  const CDesktopModifiers modifiers = CDesktop::getModifiers();
  isAlt = modifiers.alt;
  // The desktop's command modifier is the one recorded as isCtrl.
  isCtrl = modifiers.command;
  isShift = modifiers.shift;
  const CDesktopButtons buttons = CDesktop::getButtons();
  isButtonL = buttons.left;
  isButtonR = buttons.right;
  if (withPosition && setLastEvent) lastEventPos = mousePos;
}

bool CHIDInfo::showCursor(bool show) {
  // Example: hide, hide, show leaves the count at 1, so the cursor stays hidden; a second show
  // brings it to 0 and the cursor reappears.
  cursorHideCount += show ? -1 : 1;
  if (cursorHideCount == 0 && isCursorHidden) {
    CDesktop::showCursor();
    isCursorHidden = false;
  } else if (cursorHideCount > 0 && !isCursorHidden) {
    CDesktop::hideCursor();
    isCursorHidden = true;
  }
  // A show with no hide before it drops the count to -1 and returns false; the cursor is left as
  // it was.
  return cursorHideCount >= 0;
}

bool CHIDInfo::resetHiddenCursor() {
  // A negative count left by unbalanced shows is kept as it is.
  if (cursorHideCount <= 0) return false;
  CDesktop::showCursor();
  cursorHideCount = 0;
  isCursorHidden = false;
  return true;
}

void CHIDInfo::addUpdateHandler(CHIDInfoUpdateHandler* handler) { updateHandlers.addUnique(handler); }

void CHIDInfo::removeUpdateHandler(CHIDInfoUpdateHandler* handler) { updateHandlers.remove(handler); }

void CHIDInfo::notifyMouseMove() {
  // A handler may take itself out while it is told.
  const CArray<CHIDInfoUpdateHandler*, 32> handlers(updateHandlers);
  for (int i = 0; i < handlers.getItemCount(); ++i) {
    // A handler removed during an earlier handler's call is skipped, because each one is looked up
    // in the live list just before it is told.
    if (updateHandlers.find(handlers[i]) >= 0) handlers[i]->handleMouseMove();
  }
}

}  // namespace qen
