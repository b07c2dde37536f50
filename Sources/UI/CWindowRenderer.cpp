// The window renderer: handler registration, the three building steps, the making and
// destruction of the platform window, release, and the queries other objects use.
#include "UI/CWindowRenderer.h"

#include <cmath>
#include <cstdio>

#include "Core/CFPUState.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CSystem.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CWindowRendererThread.h"
#include "UI/CWindowSharedData.h"

namespace qen {

namespace {

// The bodies of the static handlers: the virtual method, with a location line added to its error.
template <CErrorCode (CWindowRenderer::*Method)()>
CErrorCode callEvent(CObject* object) {
  if (auto err = (static_cast<CWindowRenderer*>(object)->*Method)()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

template <CErrorCode (CWindowRenderer::*Method)(CEventParams&)>
CErrorCode callEventParams(CObject* object, CEventParams& params) {
  if (auto err = (static_cast<CWindowRenderer*>(object)->*Method)(params))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

int toPixels(double value) { return int(std::lround(value)); }

}  // namespace

CObject* CWindowRenderer::create() { return new CWindowRenderer; }

void CWindowRenderer::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("x", &_attrOrigin);
  handlers.regAttr("y", &_attrOrigin);
  handlers.regEvent("activate-window", &_onActivateWindow);
  handlers.regEvent("auto-click-timer", &_onAutoClickTimer);
  handlers.regEvent("change-key-focus", &_onChangeKeyFocus);
  handlers.regEvent("close-app", &_onCloseApp);
  handlers.regEvent("close-window", &_onCloseWindow);
  handlers.regEvent("constrain-window", &_onConstrainWindow);
  handlers.regEvent("content-ready", &_onContentReady);
  handlers.regEvent("deactivate-timer", &_onDeactivateTimer);
  handlers.regEvent("deactivate-window", &_onDeactivateWindow);
  handlers.regEvent("focus-lost", &_onFocusLost);
  handlers.regEvent("key-press", &_onKeyPress);
  handlers.regEvent("key-release", &_onKeyRelease);
  handlers.regEvent("mouse-button", &_onMouseButton);
  handlers.regEvent("mouse-exit", &_onMouseExit);
  handlers.regEvent("mouse-move", &_onMouseMove);
  handlers.regEvent("mouse-wheel", &_onMouseWheel);
  handlers.regEvent("mouse-xbutton", &_onMouseXButton);
  handlers.regEvent("move-mouse-cursor", &_onMoveMouseCursor);
  handlers.regEvent("paint", &_onPaint);
  handlers.regEvent("perform-close-window", &_onPerformCloseWindow);
  handlers.regEvent("popup-changed", &_onPopupChanged);
  handlers.regEvent("popup-close", &_onPopupClose);
  handlers.regEvent("popup-position-timer", &_onPopupPositionTimer);
  handlers.regEvent("render-timer", &_onRenderTimer);
  handlers.regEvent("reset-auto-click", &_onResetAutoClick);
  handlers.regEvent("update-window-bounds", &_onUpdateWindowBounds);
  handlers.regEvent("update-window-origin", &_onUpdateWindowOrigin);
  handlers.regEvent("wrap-around-mouse-cursor", &_onWrapAroundMouseCursor);
}

CErrorCode CWindowRenderer::_attrOrigin(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CWindowRenderer*>(object)->attrOrigin(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
CErrorCode CWindowRenderer::_onActivateWindow(CObject* o) { return callEvent<&CWindowRenderer::onActivateWindow>(o); }
CErrorCode CWindowRenderer::_onAutoClickTimer(CObject* o) { return callEvent<&CWindowRenderer::onAutoClickTimer>(o); }
CErrorCode CWindowRenderer::_onChangeKeyFocus(CObject* o, CEventParams& p) {
  return callEventParams<&CWindowRenderer::onChangeKeyFocus>(o, p);
}
CErrorCode CWindowRenderer::_onCloseApp(CObject* o) { return callEvent<&CWindowRenderer::onCloseApp>(o); }
CErrorCode CWindowRenderer::_onCloseWindow(CObject* o) { return callEvent<&CWindowRenderer::onCloseWindow>(o); }
CErrorCode CWindowRenderer::_onConstrainWindow(CObject* o) { return callEvent<&CWindowRenderer::onConstrainWindow>(o); }
CErrorCode CWindowRenderer::_onContentReady(CObject* o) { return callEvent<&CWindowRenderer::onContentReady>(o); }
CErrorCode CWindowRenderer::_onDeactivateTimer(CObject* o) { return callEvent<&CWindowRenderer::onDeactivateTimer>(o); }
CErrorCode CWindowRenderer::_onDeactivateWindow(CObject* o) { return callEvent<&CWindowRenderer::onDeactivateWindow>(o); }
CErrorCode CWindowRenderer::_onFocusLost(CObject* o) { return callEvent<&CWindowRenderer::onFocusLost>(o); }
CErrorCode CWindowRenderer::_onKeyPress(CObject* o, CEventParams& p) { return callEventParams<&CWindowRenderer::onKeyPress>(o, p); }
CErrorCode CWindowRenderer::_onKeyRelease(CObject* o, CEventParams& p) {
  return callEventParams<&CWindowRenderer::onKeyRelease>(o, p);
}
CErrorCode CWindowRenderer::_onMouseButton(CObject* o, CEventParams& p) {
  return callEventParams<&CWindowRenderer::onMouseButton>(o, p);
}
CErrorCode CWindowRenderer::_onMouseExit(CObject* o) { return callEvent<&CWindowRenderer::onMouseExit>(o); }
CErrorCode CWindowRenderer::_onMouseMove(CObject* o, CEventParams& p) { return callEventParams<&CWindowRenderer::onMouseMove>(o, p); }
CErrorCode CWindowRenderer::_onMouseWheel(CObject* o, CEventParams& p) {
  return callEventParams<&CWindowRenderer::onMouseWheel>(o, p);
}
CErrorCode CWindowRenderer::_onMouseXButton(CObject* o, CEventParams& p) {
  return callEventParams<&CWindowRenderer::onMouseXButton>(o, p);
}
CErrorCode CWindowRenderer::_onMoveMouseCursor(CObject* o, CEventParams& p) {
  return callEventParams<&CWindowRenderer::onMoveMouseCursor>(o, p);
}
CErrorCode CWindowRenderer::_onPaint(CObject* o, CEventParams& p) { return callEventParams<&CWindowRenderer::onPaint>(o, p); }
CErrorCode CWindowRenderer::_onPerformCloseWindow(CObject* o) { return callEvent<&CWindowRenderer::onPerformCloseWindow>(o); }
CErrorCode CWindowRenderer::_onPopupChanged(CObject* o, CEventParams& p) {
  return callEventParams<&CWindowRenderer::onPopupChanged>(o, p);
}
CErrorCode CWindowRenderer::_onPopupClose(CObject* o) { return callEvent<&CWindowRenderer::onPopupClose>(o); }
CErrorCode CWindowRenderer::_onPopupPositionTimer(CObject* o) { return callEvent<&CWindowRenderer::onPopupPositionTimer>(o); }
CErrorCode CWindowRenderer::_onRenderTimer(CObject* o) { return callEvent<&CWindowRenderer::onRenderTimer>(o); }
CErrorCode CWindowRenderer::_onResetAutoClick(CObject* o) { return callEvent<&CWindowRenderer::onResetAutoClick>(o); }
CErrorCode CWindowRenderer::_onUpdateWindowBounds(CObject* o, CEventParams& p) {
  return callEventParams<&CWindowRenderer::onUpdateWindowBounds>(o, p);
}
CErrorCode CWindowRenderer::_onUpdateWindowOrigin(CObject* o) { return callEvent<&CWindowRenderer::onUpdateWindowOrigin>(o); }
CErrorCode CWindowRenderer::_onWrapAroundMouseCursor(CObject* o) {
  return callEvent<&CWindowRenderer::onWrapAroundMouseCursor>(o);
}

CWindowRenderer::CWindowRenderer() = default;

CWindowRenderer::~CWindowRenderer() {
  // The drawing threads call back into the renderer: they end before any member goes.
  workers.finishAll();
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode CWindowRenderer::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  char line[1024];
  std::snprintf(line, sizeof line, "Open window on: %f s", CSystem::getClockDiffSec(CSystem::AppInitClock));
  logLine(CString(line));

  const int threads = getIntAttribute("num-threads");
  for (int i = 0; i < threads; ++i) {
    if (auto err = workers.addWorker(new CWindowRendererThread(this))) return QEN_ERR(std::move(err), getFullName(), "");
  }
  frameCounter = 0;
  sharedData.bindRequired(this, "ui.window-shared-data", CString(), nullptr, CString());
  isMainWindow = getBoolAttribute("is-main-window");

  rootView = dynamic_cast<CView*>(getParent());
  if (!rootView) return QEN_ERR({}, getFullName(), "@qenstr_CWindow_init_NoRootView Unable to find root view.");
  if (auto err = rootView->setAttribute("window", getFullName(), true)) return QEN_ERR(std::move(err), getFullName(), "");
  uniqueName = rootView->getStringAttribute("unique-name");
  sectorMap = rootView->getSectorMap();
  if (!sectorMap) return QEN_ERR({}, getFullName(), "@qenstr_CWindow_init_NoSectorMap Unable to find sector map.");

  cptr<CWindowSharedData*> shared;
  if (auto err = findObjectChecked(shared, "ui.window-shared-data")) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = shared->registerWindow(this)) return QEN_ERR(std::move(err), getFullName(), "");

  pthread_t bridgeThread{};
  CObjectEventBridge* bridge = nullptr;
  if (!locateEventBridge(bridgeThread, bridge) || !bridge || !pthread_equal(bridgeThread, pthread_self()))
    return QEN_ERR({}, getFullName(), "@qenstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");

  windowX = rootView->getIntAttribute("window-x");
  windowY = rootView->getIntAttribute("window-y");
  if (auto err = setAttribute("x", windowX, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("y", windowY, false)) return QEN_ERR(std::move(err), getFullName(), "");
  // Until windows are aligned and their positions stored, the origin is the one asked for.
  originX = actualOriginX = windowX;
  originY = actualOriginY = windowY;

  isHelperWindow = rootView->getBoolAttribute("is-helper-window");
  isPopupWindow = rootView->getBoolAttribute("is-popup-window");
  if (isPopupWindow) {
    const CString& opener = rootView->getStringAttribute("opener");
    shared->setPopupWindow(opener.isEmpty() ? nullptr : rootView->findObjectInternal(opener), this);
  }
  isWindowPositionStored = rootView->getBoolAttribute("is-window-position-stored");
  isWindowPositionStoredGlobally = rootView->getBoolAttribute("is-window-position-stored-globally");
  return {};
}

CErrorCode CWindowRenderer::initAttrs() {
  if (auto err = CObject::initAttrs()) return QEN_ERR(std::move(err), getFullName(), "");
  if (isMainWindow) {
    if (CWindowSharedData* shared = getSharedData()) shared->setMainAppWindow(this);
  }
  return {};
}

CErrorCode CWindowRenderer::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  if (rootView && rootView->getDoubleAttribute("auto-click-timeout") > 0) {
    if (auto err = findObjectChecked(autoClickTimer, ".auto-click-timer")) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (isPopupWindow) {
    if (auto err = findObjectChecked(deactivateTimer, ".deactivate-timer")) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = findObjectChecked(renderTimer, ".render-timer")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CWindowSharedData* CWindowRenderer::getSharedData() { return sharedData.get(); }

// --- the platform window ----------------------------------------------------------------------------------

CErrorCode CWindowRenderer::createWindow() {
  if (getInitStage() < 3 || !rootView || !sectorMap) return {};
  double width = 0, height = 0;
  getWindowSize(width, height);
  if (!(width >= 1 && height >= 1)) return {};
  if (isWindowCreated) {
    if (auto err = updateWindowBounds(false)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (isPopupWindow) {
    if (CWindowSharedData* shared = getSharedData()) {
      if (auto err = shared->setFocusedView(nullptr, nullptr, false)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (auto err = sectorMap->resize(rootView, width, height)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = createPlatformWindow(width, height)) return QEN_ERR(std::move(err), getFullName(), "");
  if (rootView->getBoolAttribute("is-modal-window") && !isEmbedded) platformWindow->setStaysOnTop();
  listenTimer(autoClickTimer, "auto-click-timer");
  listenTimer(deactivateTimer, "deactivate-timer");
  listenTimer(renderTimer, "render-timer");
  isWindowCreated = true;
  return {};
}

CErrorCode CWindowRenderer::createPlatformWindow(double width, double height) {
  hostWindow = nullptr;
  if (isMainWindow) {
    const CAttribute* parent = getRoot() ? getRoot()->findAttribute("ParentWindow") : nullptr;
    if (parent) hostWindow = parent->getPointer();
  }
  isEmbedded = hostWindow != nullptr;
  // A child of the host's window sits at its top-left corner.
  platformWindow = isEmbedded ? CPlatformWindow::create(platformClient, hostWindow, 0, 0, toPixels(width), toPixels(height))
                              : CPlatformWindow::create(platformClient, nullptr, toPixels(originX), toPixels(originY),
                                                        toPixels(width), toPixels(height));
  if (!platformWindow) {
    hostWindow = nullptr;
    isEmbedded = false;
    return QEN_ERR({}, getFullName(), "@qenstr_CWindow_createWindow_NoPlatformWindow Unable to create the window of size %1 x %2.",
                   CString::itos(toPixels(width), 0, 10), CString::itos(toPixels(height), 0, 10));
  }
  if (!isPopupWindow && !isHelperWindow) return {};
  if (auto err = createPopupPositionTimer()) {
    // A window that cannot follow its opener is not shown at all.
    platformWindow.reset();
    hostWindow = nullptr;
    isEmbedded = false;
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode CWindowRenderer::createPopupPositionTimer() {
  CEventParams attributes;
  attributes["fps"].assignOptimal(CString("{*/^ fps}"));
  CUpdateTimer* timer = nullptr;
  CErrorCode err = createChild(timer, getStringAttribute("timer-tag"), CString("popup-position-timer"), true, &attributes);
  if (!err) {
    listenTimer(timer, "popup-position-timer");
    err = onPopupPositionTimer();
  }
  if (!err) return {};
  if (timer) {
    unlistenTimer(timer);
    timer->release();
  }
  return QEN_ERR(std::move(err), getFullName(), "");
}

CErrorCode CWindowRenderer::destroyWindow(bool unlistenTimers) {
  if (!isWindowCreated) return {};
  // Showing a hidden cursor again comes with the input state.
  if (unlistenTimers) {
    unlistenTimer(autoClickTimer);
    unlistenTimer(deactivateTimer);
    unlistenTimer(renderTimer);
    autoClickTimer = nullptr;
    deactivateTimer = nullptr;
    renderTimer = nullptr;
  }
  // The keyboard hook of a window that is not a helper is reset here once the input state has it.
  platformWindow.reset();
  hostWindow = nullptr;
  isWindowCreated = false;
  return {};
}

CErrorCode CWindowRenderer::updateWindowBounds(bool) {
  if (!platformWindow) return {};
  double width = 0, height = 0;
  getWindowSize(width, height);
  const int x = isEmbedded ? 0 : toPixels(originX), y = isEmbedded ? 0 : toPixels(originY);
  if (!platformWindow->setFrame(x, y, toPixels(width), toPixels(height)))
    return QEN_ERR({}, getFullName(), "@qenstr_CWindow_updateWindowBounds_NoSize Unable to give the window the size %1 x %2.",
                   CString::itos(toPixels(width), 0, 10), CString::itos(toPixels(height), 0, 10));
  return {};
}

CErrorCode CWindowRenderer::updateWindowOrigin() {
  actualOriginX = originX;
  actualOriginY = originY;
  return {};
}

CPoint CWindowRenderer::getWindowActualOrigin() {
  if (auto err = updateWindowOrigin()) err->echoLines();
  return CPoint(actualOriginX, actualOriginY);
}

void CWindowRenderer::listenTimer(CUpdateTimer* timer, const char* handlerEvent) {
  if (timer) listenObject(timer->getFullName(), "tick", CString(handlerEvent));
}

void CWindowRenderer::unlistenTimer(CUpdateTimer* timer) {
  if (timer) unlistenObject(timer->getFullName(), "tick");
}

void CWindowRenderer::CPlatformClient::paintPlatformWindow(double x, double y, double width, double height) {
  const CFPUState guard;
  CEventParams params;
  params["x"] = x;
  params["y"] = y;
  params["width"] = width;
  params["height"] = height;
  if (auto err = owner.runEvent("paint", params)) err->echoLines();
}

// --- release ----------------------------------------------------------------------------------------------

void CWindowRenderer::performRelease() {
  // Storing the position and forgetting a popup of the main window come with the geometry and
  // the popups.
  if (CWindowSharedData* shared = CWindowSharedData::findFrom(*this)) {
    if (auto err = shared->unregisterWindow(this)) err->echoLines();
  }
  if (auto err = destroyWindow(false)) err->echoLines();
  CObject::performRelease();
}

// --- queries ----------------------------------------------------------------------------------------------

void CWindowRenderer::getWindowSize(double& width, double& height) const {
  if (!rootView) {
    width = height = 0;
    return;
  }
  const CRectangle clip = rootView->getClipArea();
  width = clip.width;
  height = clip.height;
}

bool CWindowRenderer::isBelowWindow(const CWindowRenderer&) const {
  // The windows' stacking order comes with the geometry; until then the later one wins.
  return true;
}

CWindowRenderer* CWindowRenderer::getParentWindow() const {
  const auto* view = dynamic_cast<const CView*>(getParent());
  const CView* root = view ? view->getRootCView() : nullptr;
  const auto* outer = root ? dynamic_cast<const CView*>(root->getParent()) : nullptr;
  const CView* outerRoot = outer ? outer->getRootCView() : nullptr;
  if (!outerRoot) return nullptr;
  return dynamic_cast<CWindowRenderer*>(outerRoot->findObjectInternal(outerRoot->getStringAttribute("window")));
}

CWindowRenderer* CWindowRenderer::getMainWindow() {
  CWindowRenderer* window = this;
  // A cycle of windows cannot be built from a tree; the bound only guards against a broken one.
  for (int depth = 0; depth < 1000; ++depth) {
    CWindowRenderer* parent = window->getParentWindow();
    if (!parent) break;
    window = parent;
  }
  return window;
}

// --- handlers ---------------------------------------------------------------------------------------------

CErrorCode CWindowRenderer::attrOrigin(CAttribute&) {
  originX = getDoubleAttribute("x");
  originY = getDoubleAttribute("y");
  return {};
}

CErrorCode CWindowRenderer::onContentReady() {
  if (auto err = createWindow()) return QEN_ERR(std::move(err), getFullName(), "");
  if (!isWindowCreated) return {};
  if (auto err = render()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

bool CWindowRenderer::handleMouseWheel(bool isDown) {
  // The pointer position and modifiers of the step come with the input state.
  CEventParams params;
  params["delta"] = isDown ? -1 : 1;
  if (auto err = runEvent("mouse-wheel", params)) err->echoLines();
  return true;
}

// Input dispatch, activation, popups, auto-click, closing and geometry give these their work.
CErrorCode CWindowRenderer::onActivateWindow() { return {}; }
CErrorCode CWindowRenderer::onAutoClickTimer() { return {}; }
CErrorCode CWindowRenderer::onChangeKeyFocus(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onCloseApp() { return {}; }
CErrorCode CWindowRenderer::onCloseWindow() { return {}; }
CErrorCode CWindowRenderer::onConstrainWindow() { return {}; }
CErrorCode CWindowRenderer::onDeactivateTimer() { return {}; }
CErrorCode CWindowRenderer::onDeactivateWindow() { return {}; }
CErrorCode CWindowRenderer::onFocusLost() { return {}; }
CErrorCode CWindowRenderer::onKeyPress(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onKeyRelease(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onMouseButton(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onMouseExit() { return {}; }
CErrorCode CWindowRenderer::onMouseMove(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onMouseWheel(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onMouseXButton(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onMoveMouseCursor(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onPerformCloseWindow() { return {}; }
CErrorCode CWindowRenderer::onPopupChanged(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onPopupClose() { return {}; }
CErrorCode CWindowRenderer::onPopupPositionTimer() { return {}; }
CErrorCode CWindowRenderer::onResetAutoClick() { return {}; }
CErrorCode CWindowRenderer::onUpdateWindowBounds(CEventParams&) { return {}; }
CErrorCode CWindowRenderer::onUpdateWindowOrigin() { return {}; }
CErrorCode CWindowRenderer::onWrapAroundMouseCursor() { return {}; }

}  // namespace qen
