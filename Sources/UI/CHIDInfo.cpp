#include "UI/CHIDInfo.h"

#include "Platform/CDesktop.h"

namespace qen {

namespace {

bool boolParam(CEventParams& params, const char* name) {
  auto found = params.find(name);
  return found != params.end() && found.value().getBool(false);
}

double doubleParam(CEventParams& params, const char* name) {
  auto found = params.find(name);
  return found != params.end() ? found.value().getDouble(0) : 0.0;
}

}  // namespace

void CHIDInfo::updateFromMouseEvent(CEventParams& params) {
  mousePos = CPoint(doubleParam(params, "x"), doubleParam(params, "y"));
  isButtonL = boolParam(params, "is-button-l");
  isButtonR = boolParam(params, "is-button-r");
  updateFromKeyEvent(params);
  lastEventPos = mousePos;
}

void CHIDInfo::updateFromKeyEvent(CEventParams& params) {
  isAlt = boolParam(params, "is-alt");
  isCtrl = boolParam(params, "is-ctrl");
  isShift = boolParam(params, "is-shift");
}

void CHIDInfo::updateFromCurrentState(bool withPosition, bool setLastEvent) {
  if (withPosition) {
    const CDesktopPoint pointer = CDesktop::getPointerPosition();
    mousePos = CPoint(pointer.x, pointer.y);
  }
  const CDesktopModifiers modifiers = CDesktop::getModifiers();
  isAlt = modifiers.alt;
  isCtrl = modifiers.command;
  isShift = modifiers.shift;
  const CDesktopButtons buttons = CDesktop::getButtons();
  isButtonL = buttons.left;
  isButtonR = buttons.right;
  if (withPosition && setLastEvent) lastEventPos = mousePos;
}

bool CHIDInfo::showCursor(bool show) {
  cursorHideCount += show ? -1 : 1;
  if (cursorHideCount == 0 && isCursorHidden) {
    CDesktop::showCursor();
    isCursorHidden = false;
  } else if (cursorHideCount > 0 && !isCursorHidden) {
    CDesktop::hideCursor();
    isCursorHidden = true;
  }
  return cursorHideCount >= 0;
}

bool CHIDInfo::resetHiddenCursor() {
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
    if (updateHandlers.find(handlers[i]) >= 0) handlers[i]->handleMouseMove();
  }
}

}  // namespace qen
