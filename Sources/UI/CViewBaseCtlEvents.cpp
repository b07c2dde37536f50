/*
 * Registers the input, state and command events a view answers to, plus its click-through
 * attribute. Each event goes through a static handler that casts the object back to this class,
 * calls a virtual method and adds a location line to any error. init reads the input flags from
 * attributes after the state layer has built itself. The default handlers either do nothing or run
 * the commands bound under the event's own name, and mouse enter and exit also set and clear the
 * hover state.
 */
#include "UI/CViewBaseCtlEvents.h"

namespace qen {

namespace {

// The bodies of the static handlers: the virtual method, with a location line (no object
// name) added to its error.
template <CErrorCode (CViewBaseCtlEvents::*Method)()>
CErrorCode callEvent(CObject* object) {
  // The cast assumes the object is of this class; the registration below binds these handlers to
  // objects of it.
  if (auto err = (static_cast<CViewBaseCtlEvents*>(object)->*Method)()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Same as callEvent for handlers that take event parameters, which are passed on unchanged.
template <CErrorCode (CViewBaseCtlEvents::*Method)(CEventParams&)>
CErrorCode callEventParams(CObject* object, CEventParams& params) {
  if (auto err = (static_cast<CViewBaseCtlEvents*>(object)->*Method)(params))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace

CViewBaseCtlEvents::CViewBaseCtlEvents() = default;

CViewBaseCtlEvents::~CViewBaseCtlEvents() = default;

// --- registration ------------------------------------------------------------------------------------

void CViewBaseCtlEvents::registerHandlers(CObjectHandlers& handlers) {
  // The placement layer registers its handlers first; the state events follow, bound to
  // CViewBaseState's static handlers.
  CViewBasePlacement::registerHandlers(handlers);
  handlers.regEvent("set-state", &CViewBaseState::_onSetState);
  handlers.regEvent("timer", &CViewBaseState::_onTimer);
  handlers.regEvent("unset-state", &CViewBaseState::_onUnsetState);
  // Lets the click-through flag change after init through the attribute.
  handlers.regAttr("is-click-through", &_attrIsClickThrough);
  handlers.regEvent("blur", &_onBlur);
  handlers.regEvent("focus", &_onFocus);
  handlers.regEvent("key-press", &_onKeyPress);
  handlers.regEvent("key-release", &_onKeyRelease);
  handlers.regEvent("mouse-cancel", &_onMouseCancel);
  handlers.regEvent("mouse-cancel-r", &_onMouseCancelR);
  handlers.regEvent("mouse-enter", &_onMouseEnter);
  handlers.regEvent("mouse-exit", &_onMouseExit);
  handlers.regEvent("mouse-top-exit", &_onMouseTopExit);
  handlers.regEvent("mouse-move", &_onMouseMove);
  handlers.regEvent("mouse-press", &_onMousePress);
  handlers.regEvent("mouse-press-r", &_onMousePressR);
  handlers.regEvent("mouse-release", &_onMouseRelease);
  handlers.regEvent("mouse-release-r", &_onMouseReleaseR);
  handlers.regEvent("mouse-wheel", &_onMouseWheel);
  handlers.regEvent("mouse-xbutton-press", &_onMouseXButtonPress);
  handlers.regEvent("mouse-xbutton-release", &_onMouseXButtonRelease);
}

using E = CViewBaseCtlEvents;
// Written out like callEvent, because the attribute handler takes the attribute instead of event
// parameters.
CErrorCode E::_attrIsClickThrough(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<E*>(object)->attrIsClickThrough(attribute)) return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}
// Each static handler forwards to the virtual method of the same event, so subclasses override the
// virtual method, not these.
CErrorCode E::_onBlur(CObject* o) { return callEvent<&E::onBlur>(o); }
CErrorCode E::_onFocus(CObject* o, CEventParams& p) { return callEventParams<&E::onFocus>(o, p); }
CErrorCode E::_onKeyPress(CObject* o, CEventParams& p) { return callEventParams<&E::onKeyPress>(o, p); }
CErrorCode E::_onKeyRelease(CObject* o, CEventParams& p) { return callEventParams<&E::onKeyRelease>(o, p); }
CErrorCode E::_onMouseCancel(CObject* o) { return callEvent<&E::onMouseCancel>(o); }
CErrorCode E::_onMouseCancelR(CObject* o) { return callEvent<&E::onMouseCancelR>(o); }
CErrorCode E::_onMouseEnter(CObject* o) { return callEvent<&E::onMouseEnter>(o); }
CErrorCode E::_onMouseExit(CObject* o) { return callEvent<&E::onMouseExit>(o); }
CErrorCode E::_onMouseTopExit(CObject* o) { return callEvent<&E::onMouseTopExit>(o); }
CErrorCode E::_onMouseMove(CObject* o, CEventParams& p) { return callEventParams<&E::onMouseMove>(o, p); }
CErrorCode E::_onMousePress(CObject* o, CEventParams& p) { return callEventParams<&E::onMousePress>(o, p); }
CErrorCode E::_onMousePressR(CObject* o, CEventParams& p) { return callEventParams<&E::onMousePressR>(o, p); }
CErrorCode E::_onMouseRelease(CObject* o, CEventParams& p) { return callEventParams<&E::onMouseRelease>(o, p); }
CErrorCode E::_onMouseReleaseR(CObject* o, CEventParams& p) { return callEventParams<&E::onMouseReleaseR>(o, p); }
CErrorCode E::_onMouseWheel(CObject* o, CEventParams& p) { return callEventParams<&E::onMouseWheel>(o, p); }
CErrorCode E::_onMouseXButtonPress(CObject* o, CEventParams& p) { return callEventParams<&E::onMouseXButtonPress>(o, p); }
CErrorCode E::_onMouseXButtonRelease(CObject* o, CEventParams& p) {
  return callEventParams<&E::onMouseXButtonRelease>(o, p);
}

// --- building ------------------------------------------------------------------------------------------

CErrorCode CViewBaseCtlEvents::init() {
  // The state layer is built first; a failure returns before any flag is read.
  if (auto err = CViewBaseState::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // is-click-through can also change later through its attribute handler.
  isClickThrough = getBoolAttribute("is-click-through");
  isFocusable = getBoolAttribute("is-focusable");
  isIntercepting = getBoolAttribute("is-intercepting");
  isInterceptingAllowChilds = getBoolAttribute("is-intercepting-allow-childs");
  isInterceptingHoverOther = getBoolAttribute("is-intercepting-hover-other");
  return {};
}

CErrorCode CViewBaseCtlEvents::resetFocus() {
  // Finds the window by name; without one nothing happens and the call succeeds.
  CObject* window = findObject(getWindowName());
  if (!window) return {};
  // The window itself handles the loss of focus through its focus-lost event.
  if (auto err = window->runEvent("focus-lost")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- handlers ------------------------------------------------------------------------------------------

CErrorCode CViewBaseCtlEvents::runCommandsOf(const char* eventName, CEventParams* params) {
  // Runs the commands bound to the event name, with the parameters or null, and adds the location
  // to their error.
  if (auto err = runCommand(eventName, params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBaseCtlEvents::attrIsClickThrough(CAttribute& attribute) {
  // Reads the attribute as a boolean, with false as the default passed to getBool.
  isClickThrough = attribute.getBool(false);
  return {};
}

// The blur, focus, key, wheel and extra-button handlers do nothing in this layer.
CErrorCode CViewBaseCtlEvents::onBlur() { return {}; }
CErrorCode CViewBaseCtlEvents::onFocus(CEventParams&) { return {}; }
CErrorCode CViewBaseCtlEvents::onKeyPress(CEventParams&) { return {}; }
CErrorCode CViewBaseCtlEvents::onKeyRelease(CEventParams&) { return {}; }
// The cancel handlers only run the commands of their event.
CErrorCode CViewBaseCtlEvents::onMouseCancel() { return runCommandsOf("mouse-cancel", nullptr); }
CErrorCode CViewBaseCtlEvents::onMouseCancelR() { return runCommandsOf("mouse-cancel-r", nullptr); }

CErrorCode CViewBaseCtlEvents::onMouseEnter() {
  // Commands run before hover is set; their error already carries a location, so it is returned as
  // is and hover stays unset.
  if (auto err = runCommandsOf("mouse-enter", nullptr)) return err;
  if (auto err = setState("hover", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBaseCtlEvents::onMouseExit() {
  // Likewise, a failing command returns before hover is cleared.
  if (auto err = runCommandsOf("mouse-exit", nullptr)) return err;
  if (auto err = unsetState("hover", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CViewBaseCtlEvents::onMouseTopExit() { return {}; }
// Move, press and release run the commands of their event's name and pass the parameters on.
CErrorCode CViewBaseCtlEvents::onMouseMove(CEventParams& params) { return runCommandsOf("mouse-move", &params); }
CErrorCode CViewBaseCtlEvents::onMousePress(CEventParams& params) { return runCommandsOf("mouse-press", &params); }
CErrorCode CViewBaseCtlEvents::onMousePressR(CEventParams& params) { return runCommandsOf("mouse-press-r", &params); }
CErrorCode CViewBaseCtlEvents::onMouseRelease(CEventParams& params) { return runCommandsOf("mouse-release", &params); }
CErrorCode CViewBaseCtlEvents::onMouseReleaseR(CEventParams& params) {
  return runCommandsOf("mouse-release-r", &params);
}
CErrorCode CViewBaseCtlEvents::onMouseWheel(CEventParams&) { return {}; }
CErrorCode CViewBaseCtlEvents::onMouseXButtonPress(CEventParams&) { return {}; }
CErrorCode CViewBaseCtlEvents::onMouseXButtonRelease(CEventParams&) { return {}; }

}  // namespace qen
