// The button's input: presses, releases and cancels of both buttons, hover, the wheel and the
// extra mouse buttons, and the drop-down protocol with its popup.
#include "UI/CDynListObject.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextWrapper.h"
#include "UI/Controls/CButton.h"
#include "UI/EventParams.h"

namespace qen {

using C = CButton;

// params may be null. The view's commands bound to eventName run, and a failure gets this button's
// name added.
CErrorCode C::runCommands(const char* eventName, CEventParams* params) {
  if (auto err = runCommand(CString(eventName), params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// names goes to setState or unsetState as one string, for example "hover pushed" from the hover
// handlers. Then updatePushedState gets 1 or 0, and updateShadow gets the same flag, so a subclass
// hook and the shadow always follow the look.
CErrorCode C::showPushed(bool pushed, const char* names) {
  CErrorCode err = pushed ? setState(CString(names), false) : unsetState(CString(names), false);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err2 = updatePushedState(pushed ? 1 : 0)) return QEN_ERR(std::move(err2), getFullName(), "");
  if (auto err2 = updateShadow(pushed)) return QEN_ERR(std::move(err2), getFullName(), "");
  return {};
}

// --- press, release, cancel -------------------------------------------------------------------------------

CErrorCode C::startPush(const char* eventName) {
  // isPushed is set before the commands so that they, and any handler they trigger, see a press in
  // progress. onPopupToggle clears it again when it opens a popup.
  isPushed = true;
  if (auto err = runCommands(eventName, nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  // The commands may have ended the press (a popup they opened, for example).
  if (!isPushed) return {};
  if (auto err = showPushed(true, "pushed")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::endPush(const char* eventName) {
  // The plain look is restored even when the button was never shown pushed. In that case
  // updatePushedState(0) is still called.
  isPushed = false;
  if (auto err = runCommands(eventName, nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = showPushed(false, "pushed")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMousePress(CEventParams&) { return startPush("mouse-press"); }
// Without isRightClickAllowed the right button's press, release and cancel do nothing and return
// no error.
CErrorCode C::onMousePressR(CEventParams&) { return isRightClickAllowed ? startPush("mouse-press-r") : CErrorCode(); }
CErrorCode C::onMouseRelease(CEventParams&) { return endPush("mouse-release"); }
CErrorCode C::onMouseReleaseR(CEventParams&) { return isRightClickAllowed ? endPush("mouse-release-r") : CErrorCode(); }
CErrorCode C::onMouseCancel() { return endPush("mouse-cancel"); }
CErrorCode C::onMouseCancelR() { return isRightClickAllowed ? endPush("mouse-cancel-r") : CErrorCode(); }

// --- hover ------------------------------------------------------------------------------------------------

CErrorCode C::onMouseEnter() {
  // A disabled button gets neither hover states nor "mouse-enter" commands.
  if (getIsDisabled()) return {};
  // Re-entering while still pressed brings back the pushed look under the names "hover pushed".
  // Otherwise only "hover" is set.
  CErrorCode err = isPushed ? showPushed(true, "hover pushed") : setState(CString("hover"), false);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err2 = runCommands("mouse-enter", nullptr)) return QEN_ERR(std::move(err2), getFullName(), "");
  return {};
}

CErrorCode C::onMouseExit() {
  if (getIsDisabled()) return {};
  // Leaving while pressed drops the pushed look but keeps isPushed. A later release or cancel
  // still ends the press through endPush.
  CErrorCode err = isPushed ? showPushed(false, "hover pushed") : unsetState(CString("hover"), false);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err2 = runCommands("mouse-exit", nullptr)) return QEN_ERR(std::move(err2), getFullName(), "");
  return {};
}

// --- wheel and extra buttons ------------------------------------------------------------------------------

CErrorCode C::onMouseWheel(CEventParams& params) {
  if (isMouseWheelDisabled) return {};
  // The mark-up always provides the settings; without them (the reference has logged) the
  // wheel is ignored.
  CGlobalSettings* settings = globalSettings.access();
  if (!settings || !settings->getIsMouseWheelOnLists()) return {};
  CEventParams xbutton;
  // A positive delta maps to extra button 1 and zero or negative to 2. For example, a delta of 120
  // gives 1, which steps the list by +1. The step also needs isXButtonAllowed, checked in
  // onMouseXButtonRelease.
  xbutton[CString("xbutton")] = getDoubleParam(params, "delta", 0) > 0 ? 1 : 2;
  if (auto err = onMouseXButtonRelease(xbutton)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseXButtonRelease(CEventParams& params) {
  if (isMouseWheelDisabled) return {};
  // The "mouse-xbutton-release" commands run even when stepping is not allowed.
  if (auto err = runCommands("mouse-xbutton-release", &params)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!isXButtonAllowed) return {};
  const int xbutton = getIntParam(params, "xbutton", 0);
  // Any other button number runs the commands but selects nothing.
  if (xbutton == 1 || xbutton == 2) {
    if (auto err = selectNextItem(xbutton == 1 ? 1 : -1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// --- drop-down --------------------------------------------------------------------------------------------

CErrorCode C::onPopupToggleCheckPress(CEventParams& params) {
  CDynListObject* list = itemList.get();
  // Lists of one or two items open no popup; onPopupToggleCheckRelease steps through them instead.
  // Without a bound list the popup always toggles.
  if (list && list->getListItemCount(0) <= 2) return {};
  if (auto err = runEvent(CString("popup-toggle"), params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onPopupToggle(CEventParams& params) {
  // The list of a button's items opens with the current choice selected.
  if (itemList.get() && params.find("selected-item") == params.end()) {
    CEventParams withChoice = params;
    withChoice[CString("selected-item")] = getIntAttribute("selected-item");
    if (auto err = CView::onPopupToggle(withChoice)) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (auto err = CView::onPopupToggle(params)) {
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Once the local popup is open, "is-active" is written with notification and the press ends
  // here. When this ran from a press's commands, startPush then sees isPushed false and skips the
  // pushed look.
  if (!getIsLocalPopupOpen()) return {};
  if (auto err = setAttribute(CString("is-active"), 1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  isPushed = false;
  if (auto err = showPushed(false, "pushed")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onPopupToggleCheckRelease() {
  CDynListObject* list = itemList.get();
  if (!list) return {};
  // Item count of list 0. Counts of 3 or more go through the popup instead.
  const int n = list->getListItemCount(0);
  // An empty list has nothing to choose (such a button is disabled anyway).
  if (n > 2 || n < 1) return {};
  int next = getIntAttribute("selected-item") + 1;
  // Wraps to the first item. With 2 items and item 1 selected, next is 2, which becomes 0. With a
  // single item, next wraps back to the selected item itself.
  if (next >= n) next = 0;
  // A disabled next item leaves the selection as it is; there is no search for a further enabled
  // item.
  if (!CTextWrapper::getItemEnabled(list->getListItem(0, next, false))) return {};
  if (auto err = runPopupResult(next, false, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onPopupClosed() {
  // Written with notification, so the active look goes away through the "is-active" handler.
  if (auto err = setAttribute(CString("is-active"), 0, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
