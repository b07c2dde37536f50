// The window renderer: handler registration, the three building steps, the making and
// destruction of the platform window, release, and the queries other objects use.
#include "UI/CWindowRenderer.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Core/CObjectEventBridge.h"
#include "Core/Application.h"
#include "Core/CAppData.h"
#include "Core/CSystem.h"
#include "Platform/CDesktop.h"
#include "Platform/CPlatformDisplay.h"
#include "UI/CFileDialog.h"
#include "UI/CGlobalSettings.h"
#include "UI/CKeyboardHook.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowContentView.h"
#include "UI/CWindowPlacement.h"
#include "UI/CWindowRendererThread.h"
#include "UI/CWindowSharedData.h"
#include "UI/CWindowTopLevel.h"
#include "UI/EventParams.h"

namespace qen {

namespace {

// The bodies of the static handlers: the virtual method, with a location line added to its error.
template <CErrorCode (CWindowRenderer::*Method)()>
CErrorCode callEvent(CObject* object) {
  // Casts the object to CWindowRenderer without a check, so each handler registered with this body
  // must only be called for a window renderer. A non-empty error from the method comes back
  // wrapped with the object's full name; an empty one comes back empty.
  if (auto err = (static_cast<CWindowRenderer*>(object)->*Method)()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// Same as callEvent, for events that carry parameters: the parameter block is passed on by
// reference, so anything the method writes into it stays visible to the sender.
template <CErrorCode (CWindowRenderer::*Method)(CEventParams&)>
CErrorCode callEventParams(CObject* object, CEventParams& params) {
  if (auto err = (static_cast<CWindowRenderer*>(object)->*Method)(params))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

int toPixels(double value) { return int(std::lround(value)); }

}  // namespace

// Factory for the object system; the new renderer is bare until init, initAttrs and initChilds
// have run in that order.
CObject* CWindowRenderer::create() { return new CWindowRenderer; }

// The base class's handlers go in first. Each event name is later matched against the handler name
// passed to listenObject, so a timer's "tick" arrives here as the name given in listenTimer, such
// as "render-timer".
void CWindowRenderer::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  // Both coordinates share one handler: attrOrigin rereads both attributes, so a change to either
  // one moves the window along both axes at once.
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
  handlers.regEvent("press-outside", &_onPressOutside);
  handlers.regEvent("popup-position-timer", &_onPopupPositionTimer);
  handlers.regEvent("render-timer", &_onRenderTimer);
  handlers.regEvent("reset-auto-click", &_onResetAutoClick);
  handlers.regEvent("update-window-bounds", &_onUpdateWindowBounds);
  handlers.regEvent("update-window-origin", &_onUpdateWindowOrigin);
  handlers.regEvent("wrap-around-mouse-cursor", &_onWrapAroundMouseCursor);
}

// Same wrapping as callEvent, for the attribute handler; the changed attribute itself is passed on
// but attrOrigin does not read it.
CErrorCode CWindowRenderer::_attrOrigin(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<CWindowRenderer*>(object)->attrOrigin(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}
// Each static handler only picks the virtual method for callEvent or callEventParams; events
// without parameters take only the object.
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
CErrorCode CWindowRenderer::_onPressOutside(CObject* o) { return callEvent<&CWindowRenderer::onPressOutside>(o); }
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

CGlobalSettings* CWindowRenderer::getGlobalSettings() { return globalSettings.get(); }

// The order of steps matters: later steps use the root view, sector map and shared data found by
// earlier ones. Any failure returns at once, keeping what was set up so far.
CErrorCode CWindowRenderer::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // snprintf cuts the text to fit the 1024-byte buffer, so a long line is shortened rather than
  // overrunning it.
  char line[1024];
  std::snprintf(line, sizeof line, "Open window on: %f s", CSystem::getClockDiffSec(CSystem::AppInitClock));
  logLine(CString(line));

  // A count of zero or below skips the loop, so no drawing worker is added.
  const int threads = getIntAttribute("num-threads");
  for (int i = 0; i < threads; ++i) {
    // Each worker is given this renderer; the destructor waits for all of them before any member
    // goes.
    if (auto err = workers.addWorker(new CWindowRendererThread(this))) return QEN_ERR(std::move(err), getFullName(), "");
  }
  frameCounter = 0;
  sharedData.bindRequired(this, "ui.window-shared-data", CString(), nullptr, CString());
  globalSettings.bindRequired(this, "ui.global-settings", CString(), nullptr, CString());
  isMainWindow = getBoolAttribute("is-main-window");

  // The renderer must be a direct child of a CView; any other parent makes dynamic_cast give null,
  // and init fails.
  rootView = dynamic_cast<CView*>(getParent());
  if (!rootView) return QEN_ERR({}, getFullName(), "@qenstr_CWindow_init_NoRootView Unable to find root view.");
  // getParentWindow reads this "window" attribute on a root view to find that view's renderer by
  // name, so it must be set before other windows look for this one.
  if (auto err = rootView->setAttribute("window", getFullName(), true)) return QEN_ERR(std::move(err), getFullName(), "");
  uniqueName = rootView->getStringAttribute("unique-name");
  // The sector map is resized with the window's size in createWindow and updateWindowBounds; both
  // return early without it.
  sectorMap = rootView->getSectorMap();
  if (!sectorMap) return QEN_ERR({}, getFullName(), "@qenstr_CWindow_init_NoSectorMap Unable to find sector map.");

  cptr<CWindowSharedData*> shared;
  // findObjectChecked turns a missing shared-data object into an error, so registerWindow is only
  // called on a real object.
  if (auto err = findObjectChecked(shared, "ui.window-shared-data")) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = shared->registerWindow(this)) return QEN_ERR(std::move(err), getFullName(), "");

  pthread_t bridgeThread{};
  CObjectEventBridge* bridge = nullptr;
  // The check stops at the first failing step: pthread_equal runs only when a non-null bridge was
  // found, and init fails unless that bridge runs on the calling thread.
  if (!locateEventBridge(bridgeThread, bridge) || !bridge || !pthread_equal(bridgeThread, pthread_self()))
    return QEN_ERR({}, getFullName(), "@qenstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");

  // window-x and window-y are the origin asked for; updateWindowAlignment starts from them again
  // each time it runs.
  windowX = rootView->getIntAttribute("window-x");
  windowY = rootView->getIntAttribute("window-y");
  // updateWindowBounds does nothing while getInitStage() is below 3, so these writes cannot resize
  // or move the window this early.
  if (auto err = setAttribute("x", windowX, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("y", windowY, false)) return QEN_ERR(std::move(err), getFullName(), "");
  // Until windows are aligned and their positions stored, the origin is the one asked for.
  originX = actualOriginX = windowX;
  originY = actualOriginY = windowY;

  isHelperWindow = rootView->getBoolAttribute("is-helper-window");
  isPopupWindow = rootView->getBoolAttribute("is-popup-window");
  // An empty "opener" name registers the popup with a null opener instead of looking up an object.
  if (isPopupWindow) {
    const CString& opener = rootView->getStringAttribute("opener");
    shared->setPopupWindow(opener.isEmpty() ? nullptr : rootView->findObjectInternal(opener), this);
  }
  // These two flags gate restoreWindowPosition and storeWindowPosition; the global one picks the
  // store passed to appDataStore.
  isWindowPositionStored = rootView->getBoolAttribute("is-window-position-stored");
  isWindowPositionStoredGlobally = rootView->getBoolAttribute("is-window-position-stored-globally");
  return {};
}

// Runs after the base attributes are set. A main window registers itself with the shared data,
// unless the shared data pointer is null.
CErrorCode CWindowRenderer::initAttrs() {
  if (auto err = CObject::initAttrs()) return QEN_ERR(std::move(err), getFullName(), "");
  if (isMainWindow) {
    if (CWindowSharedData* shared = getSharedData()) shared->setMainAppWindow(this);
  }
  return {};
}

// Timers are looked up only after the children exist. The auto-click timer is needed only for a
// positive timeout and the deactivate timer only for popups. The render timer is always required,
// and a missing one is an error.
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

// May be null; every caller in this file checks the result.
CWindowSharedData* CWindowRenderer::getSharedData() { return sharedData.get(); }

// --- the platform window ----------------------------------------------------------------------------------

CErrorCode CWindowRenderer::createWindow() {
  // Nothing happens before init stage 3 or without root view or sector map. A size below one pixel
  // on either side, as 0.5 x 200, or NaN (which fails both comparisons), returns no error and
  // makes no window.
  if (getInitStage() < 3 || !rootView || !sectorMap) return {};
  double width = 0, height = 0;
  getWindowSize(width, height);
  if (!(width >= 1 && height >= 1)) return {};
  // A window that already exists is only resized: apply is false, so the frame change is left
  // pending for updateWindowBoundsReal.
  if (isWindowCreated) {
    if (auto err = updateWindowBounds(false)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // A popup clears the focused view before its window appears.
  if (isPopupWindow) {
    if (CWindowSharedData* shared = getSharedData()) {
      if (auto err = shared->setFocusedView(nullptr, nullptr, false)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  // Order matters. Alignment sets the origin from window-x/y and the opener; a stored position may
  // then replace it; placeInWorkArea moves it last. The platform window is made at the final
  // origin.
  if (auto err = updateWindowAlignment()) return QEN_ERR(std::move(err), getFullName(), "");
  // Reset here so that placeInWorkArea only sees a position restored by this call.
  isPositionRestored = false;
  if (auto err = restoreWindowPosition()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = placeInWorkArea()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = sectorMap->resize(rootView, width, height)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = createPlatformWindow(width, height)) return QEN_ERR(std::move(err), getFullName(), "");
  // Only a top-level window can be made modal; an embedded view is never.
  if (rootView->getBoolAttribute("is-modal-window") && topLevelWindow) topLevelWindow->makeModalQenWindow();
  // Null timers are skipped by listenTimer, so optional timers that were not found need no check
  // here.
  listenTimer(autoClickTimer, "auto-click-timer");
  listenTimer(deactivateTimer, "deactivate-timer");
  listenTimer(renderTimer, "render-timer");
  // The idle tick listener is removed again in destroyWindow and in releaseListeners.
  if (renderTimer) renderTimer->addIdleTickListener(this);
  // Set only once every step above has succeeded; an error before this leaves the flag false, so
  // the next call tries again from the start.
  isWindowCreated = true;
  // A dialog that answers keys has them from the start, as a new dialog on a desktop has.
  if (getTakesKeys()) {
    if (CWindowSharedData* shared = getSharedData()) {
      if (auto err = shared->setFocusedView(this, nullptr, false)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  // Only an embedded view takes the shortcuts it answers; a top-level window does not.
  if (isEmbedded && embeddedView) embeddedView->grabAnsweredShortcuts();
  return {};
}

// Only a main window may be embedded: it takes the host from the root's "ParentWindow" pointer
// attribute. A non-null host makes the window an embedded child view, and otherwise it becomes a
// top-level window at the current origin.
CErrorCode CWindowRenderer::createPlatformWindow(double width, double height) {
  hostWindow = nullptr;
  if (isMainWindow) {
    const CAttribute* parent = getRoot() ? getRoot()->findAttribute("ParentWindow") : nullptr;
    if (parent) hostWindow = parent->getPointer();
  }
  isEmbedded = hostWindow != nullptr;
  // The tree's own display (the editor's X connection), else the installed window factory.
  const CAttribute* displayAttribute = getRoot() ? getRoot()->findAttribute(CPlatformDisplay::AttributeName) : nullptr;
  // A missing display attribute gives a null display, which is passed on as is.
  auto* display = static_cast<CPlatformDisplay*>(displayAttribute ? displayAttribute->getPointer() : nullptr);
  // A child of the host's window sits at its top-left corner.
  if (isEmbedded)
    embeddedView = CWindowContentView::create(this, hostWindow, 0, 0, toPixels(width), toPixels(height), display);
  else
    topLevelWindow = CWindowTopLevel::create(this, toPixels(originX), toPixels(originY), toPixels(width), toPixels(height),
                                             display);
  // At most one of the two views exists at this point, and the platform window is taken from
  // whichever does.
  platformWindow = embeddedView ? embeddedView->getPlatformWindow()
                   : topLevelWindow ? topLevelWindow->getPlatformWindow()
                                    : nullptr;
  // On failure the host and embedded flag are reset, so a later call starts clean. The message
  // shows the rounded size, as 640 x 481 for 640.4 x 480.6.
  if (!platformWindow) {
    hostWindow = nullptr;
    isEmbedded = false;
    return QEN_ERR({}, getFullName(), "@qenstr_CWindow_createWindow_NoPlatformWindow Unable to create the window of size %1 x %2.",
                   CString::itos(toPixels(width), 0, 10), CString::itos(toPixels(height), 0, 10));
  }
  // Popups and virtual keyboards stay plain windows that follow their opener; the other own
  // windows are dialogs the desktop knows.
  if (topLevelWindow && !isPopupWindow && !isHelperWindow && !rootView->getBoolAttribute("is-local-popup")) {
    // A window without parent window gives a null platform window as the dialog's parent.
    const CWindowRenderer* parent = getParentWindow();
    topLevelWindow->makeDialogQenWindow(*rootView, parent ? parent->getPlatformWindow() : nullptr);
  }
  // A popup closes on a press anywhere else, also outside the interface's windows.
  if (topLevelWindow && isPopupWindow) platformWindow->watchPressesOutside();
  // Only popups and helper windows get the timer that keeps them placed against their opener.
  if (!isPopupWindow && !isHelperWindow) return {};
  // The timer's first tick runs at once inside createPopupPositionTimer, so its error covers the
  // first placement too.
  if (auto err = createPopupPositionTimer()) {
    // A window that cannot follow its opener is not shown at all.
    releasePlatformWindow();
    // Reset after release, as on the failure above, so isEmbedded never describes a window that is
    // gone.
    hostWindow = nullptr;
    isEmbedded = false;
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// Creates a child timer of the tag named by "timer-tag", with its "fps" attribute set from the
// text given. The handler is subscribed and called once right away, so the popup is placed before
// it is first drawn. On any error the timer is unsubscribed and released again, if it was made.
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

// The idle listener and frame clock are cleared even when no window exists. With unlistenTimers
// false, the timer pointers and their subscriptions are left as they are.
CErrorCode CWindowRenderer::destroyWindow(bool unlistenTimers) {
  if (renderTimer) renderTimer->removeIdleTickListener(this);
  frameClock = nullptr;
  if (!isWindowCreated) return {};
  // Looked up without a log line: the shared data may be gone on the release path.
  if (CWindowSharedData* shared = CWindowSharedData::findFrom(*this)) {
    // A true result from resetHiddenCursor is written to the log.
    if (shared->getHIDInfo().resetHiddenCursor()) logLine(CString("Cursor is hidden at destroyWindow()"));
  }
  if (unlistenTimers) {
    unlistenTimer(autoClickTimer);
    unlistenTimer(deactivateTimer);
    unlistenTimer(renderTimer);
    autoClickTimer = nullptr;
    deactivateTimer = nullptr;
    renderTimer = nullptr;
  }
  // Helper windows leave the keyboard hook alone; every other window resets it when it goes.
  if (!isHelperWindow) KeyboardHook->resetHook();
  // A file chooser tied to the window ends with it: no choice arrives for a window that is gone.
  if (!isMainWindow && rootView) FileDialog->endDialogsOfWindow(getNotifyServerId(), rootView->getFullName());
  // The host is cleared and the created flag reset after release, so a later createWindow builds a
  // new platform window instead of only resizing.
  releasePlatformWindow();
  hostWindow = nullptr;
  isWindowCreated = false;
  return {};
}

// Subscribes to the timer's "tick" under the given handler name, which must be one registered in
// registerHandlers. A null timer is skipped.
void CWindowRenderer::listenTimer(CUpdateTimer* timer, const char* handlerEvent) {
  if (timer) listenObject(timer->getFullName(), "tick", CString(handlerEvent));
}

// Removes the "tick" subscription made by listenTimer; a null timer is skipped.
void CWindowRenderer::unlistenTimer(CUpdateTimer* timer) {
  if (timer) unlistenObject(timer->getFullName(), "tick");
}

// platformWindow belongs to one of the two views, so it is cleared before they are destroyed and
// never points at a window that is gone.
void CWindowRenderer::releasePlatformWindow() {
  // The renderer ends its window itself: the content view owes it no "close-window".
  if (embeddedView) embeddedView->setDontNeedDestroyQenWindow();
  if (topLevelWindow) topLevelWindow->getContent().setDontNeedDestroyQenWindow();
  platformWindow = nullptr;
  CWindowContentView::destroy(std::move(embeddedView));
  CWindowTopLevel::destroyQenWindow(std::move(topLevelWindow));
}

// --- release ----------------------------------------------------------------------------------------------

void CWindowRenderer::releaseListeners() {
  if (renderTimer) renderTimer->removeIdleTickListener(this);
  renderTimer = nullptr;
  frameClock = nullptr;
  CObject::releaseListeners();
}

// The position is stored first, while the platform window still exists, because
// getWindowActualOrigin reads the on-screen position from it. Errors on this path are only
// printed, so release always runs to the end.
void CWindowRenderer::performRelease() {
  storeWindowPosition();
  forgetPopupRecord();
  if (CWindowSharedData* shared = CWindowSharedData::findFrom(*this)) {
    if (auto err = shared->unregisterWindow(this)) err->echoLines();
  }
  if (auto err = destroyWindow(false)) err->echoLines();
  CObject::performRelease();
}

// Does nothing for a window without "window-tag". The record is dropped from the main window's
// root view, found through getMainWindow.
void CWindowRenderer::forgetPopupRecord() {
  const CString tag = rootView ? rootView->getStringAttribute("window-tag") : CString();
  if (tag.isEmpty()) return;
  CWindowRenderer* main = getMainWindow();
  CView* mainRoot = main ? main->getRootView() : nullptr;
  // A newer popup of the tag may have been recorded meanwhile: it stays.
  if (mainRoot) mainRoot->forgetPopupWindow(tag, getFullName());
}

// --- queries ----------------------------------------------------------------------------------------------

void CWindowRenderer::getWindowSize(double& width, double& height) const {
  // The size is the root view's clip area; without a root view it is 0 x 0, which every caller
  // treats as "too small to show".
  if (!rootView) {
    width = height = 0;
    return;
  }
  const CRectangle clip = rootView->getClipArea();
  width = clip.width;
  height = clip.height;
}

// Steps out of the own tree: parent view, its root, that root's parent view, and that view's root.
// The renderer is then looked up by that root's "window" attribute, which init sets. A null at any
// step, or a found object that is not a renderer, gives null.
CWindowRenderer* CWindowRenderer::getParentWindow() const {
  const auto* view = dynamic_cast<const CView*>(getParent());
  const CView* root = view ? view->getRootCView() : nullptr;
  const auto* outer = root ? dynamic_cast<const CView*>(root->getParent()) : nullptr;
  const CView* outerRoot = outer ? outer->getRootCView() : nullptr;
  if (!outerRoot) return nullptr;
  return dynamic_cast<CWindowRenderer*>(outerRoot->findObjectInternal(outerRoot->getStringAttribute("window")));
}

// Follows parent windows up to the top; a window without parent window is its own main window. The
// loop stops after 1000 steps at most.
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

// --- geometry ---------------------------------------------------------------------------------------------

namespace {

// The value of DBL_EPSILON, used as the tolerance below which constrainWindowToScreen leaves a
// coordinate alone.
constexpr double Epsilon = 2.220446049250313e-16;

CRectangle toRectangle(const CDesktopRect& rect) { return CRectangle(rect.x, rect.y, rect.width, rect.height); }

// The total rectangle of a view (window pixels); empty without view area.
CRectangle totalAreaOf(const CView* view) {
  // A null view or one without view area gives an empty rectangle, so callers get zero offsets and
  // sizes.
  const CViewArea* area = view ? view->getViewArea() : nullptr;
  return area ? area->getTotalArea() : CRectangle();
}

// The start of a window side along an axis of the visible area. A side that fits stays inside;
// a longer one may stand anywhere from its start on the area's start to its end on the
// area's end, so that a drag brings every part of the window into view.
double constrainAxis(double low, double length, double start, double size) {
  // Fits inside: area start 0, length 1000, side 300 and start 900 give 700, and a start of -50
  // gives 0. Longer: side 1200 with start 100 gives 0, and start -300 gives -200.
  if (size <= length) return std::fmax(low, std::fmin(start, low + length - size));
  return std::fmin(low, std::fmax(start, low + length - size));
}

// The two blank-separated numbers of a stored position; false unless there are exactly two.
bool parseStoredOffsets(const CString& text, int& dx, int& dy) {
  // Splits on spaces only, so "  3   4 " gives 3 and 4 and "12 -5" gives 12 and -5. "1 2 3" fails
  // on its third word, and an empty text fails with a count of zero.
  CString parts[2];
  int count = 0;
  for (int i = 0, n = text.getLength(); i < n;) {
    while (i < n && text[i] == ' ') ++i;
    if (i >= n) break;
    int end = i;
    while (end < n && text[end] != ' ') ++end;
    if (count == 2) return false;
    parts[count++] = text.substr(i, end - i);
    i = end;
  }
  if (count != 2) return false;
  dx = parts[0].getInt(0);
  dy = parts[1].getInt(0);
  return true;
}

}  // namespace

// Writes the current origin to "x" and "y" so that other objects read the same position as the
// renderer.
CErrorCode CWindowRenderer::publishOrigin() {
  if (auto err = setAttribute("x", originX, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("y", originY, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// With a platform window, the on-screen position replaces both the origin asked for and the actual
// one. Without it, the last stored values are written again.
CErrorCode CWindowRenderer::updateWindowOrigin() {
  if (platformWindow) {
    int x = 0, y = 0;
    platformWindow->getScreenPosition(x, y);
    originX = actualOriginX = x;
    originY = actualOriginY = y;
  }
  if (auto err = setAttribute("actual-x", actualOriginX, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("actual-y", actualOriginY, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = publishOrigin()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Refreshes the origin first; an error is only printed, and the last known values are returned
// anyway.
CPoint CWindowRenderer::getWindowActualOrigin() {
  if (auto err = updateWindowOrigin()) err->echoLines();
  return CPoint(actualOriginX, actualOriginY);
}

// Same early returns as createWindow. The sector map is resized even for an embedded view, which
// then stops, leaving its size to the is-winsize path. Other windows redo their alignment and mark
// the frame as pending; with apply false it is only applied by a later updateWindowBoundsReal.
CErrorCode CWindowRenderer::updateWindowBounds(bool apply) {
  if (getInitStage() < 3 || !rootView || !sectorMap) return {};
  double width = 0, height = 0;
  getWindowSize(width, height);
  if (!(width >= 1 && height >= 1)) return {};
  if (auto err = sectorMap->resize(rootView, width, height)) return QEN_ERR(std::move(err), getFullName(), "");
  if (isEmbedded) return {};
  if (auto err = updateWindowAlignmentVertical()) return QEN_ERR(std::move(err), getFullName(), "");
  if (rootView->getBoolAttribute("is-window-alignment-auto")) {
    if (auto err = updateWindowAlignment()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  isBoundsUpdatePending = true;
  if (!apply) return {};
  if (auto err = updateWindowBoundsReal()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The pending flag is cleared first, even when there is no platform window, so each request is
// applied at most once. An embedded view keeps its own x and y, and a top-level window moves to
// the rounded origin.
CErrorCode CWindowRenderer::updateWindowBoundsReal() {
  if (!isBoundsUpdatePending) return {};
  isBoundsUpdatePending = false;
  double width = 0, height = 0;
  getWindowSize(width, height);
  if (!platformWindow) return {};
  const int w = toPixels(width), h = toPixels(height);
  const int x = isEmbedded ? platformWindow->getX() : toPixels(originX);
  const int y = isEmbedded ? platformWindow->getY() : toPixels(originY);
  const int widthBefore = platformWindow->getWidth(), heightBefore = platformWindow->getHeight();
  bool sized = platformWindow->setFrame(x, y, w, h);
  // A window manager may refuse the width; one pixel less is asked for once.
  if (sized && !isEmbedded && platformWindow->getWidth() != w) sized = platformWindow->setFrame(x, y, w - 1, h);
  if (!sized)
    return QEN_ERR({}, getFullName(), "@qenstr_CWindow_updateWindowBounds_NoSize Unable to give the window the size %1 x %2.",
                   CString::itos(w, 0, 10), CString::itos(h, 0, 10));
  // The listener hears only of a real change: the size is compared with the one from before
  // setFrame.
  if (sizeListener && (platformWindow->getWidth() != widthBefore || platformWindow->getHeight() != heightBefore))
    sizeListener(sizeListenerContext, platformWindow->getWidth(), platformWindow->getHeight());
  return {};
}

// An empty "opener" name, or an object that is not a CView, gives null.
CView* CWindowRenderer::findOpener() const {
  if (!rootView) return nullptr;
  const CString& name = rootView->getStringAttribute("opener");
  return name.isEmpty() ? nullptr : dynamic_cast<CView*>(findObjectInternal(name));
}

// Validates the root view's "window-alignment" first: a name outside the list, as "top", is an
// error. The origin always starts again from window-x/y, so repeated calls do not add up.
CErrorCode CWindowRenderer::updateWindowAlignment() {
  double width = 0, height = 0;
  getWindowSize(width, height);
  if (!(width >= 1 && height >= 1)) return {};
  const CString alignment = rootView->getStringAttribute("window-alignment");
  static const char* const Alignments[] = {"bottom", "bottom-center", "bottom-local-center", "center",
                                           "center-overlay", "left", "right", "cursor"};
  bool known = false;
  for (const char* name : Alignments) known = known || alignment == name;
  if (!known)
    return QEN_ERR({}, getFullName(), "@qenstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'",
                   alignment);
  originX = windowX;
  originY = windowY;
  // With the pointer at (400, 300) the origin becomes (405, 303). Without shared data the origin
  // stays at window-x/y, which is then published.
  if (alignment == "cursor") {
    if (CWindowSharedData* shared = getSharedData()) {
      const CPoint& pointer = shared->getHIDInfo().mousePos;
      originX = pointer.x + 5;
      originY = pointer.y + 3;
    }
    if (auto err = publishOrigin()) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // "bottom" never looks up the opener, so its horizontal origin stays at window-x and only the
  // vertical step can move it.
  const CView* opener = alignment == "bottom" ? nullptr : findOpener();
  if (opener) {
    const CRectangle o = totalAreaOf(opener);
    const CRectangle openerRoot = totalAreaOf(opener->getRootCView());
    const CRectangle own = totalAreaOf(rootView);
    // The two bottom alignments leave the vertical origin to updateWindowAlignmentVertical.
    const bool changesY = alignment != "bottom-center" && alignment != "bottom-local-center";
    if (alignment == "bottom-center" || alignment == "center") {
      originX = windowX + openerRoot.width / 2 - o.x - own.width / 2;
      if (changesY) originY = windowY + openerRoot.height / 2 - o.y - o.height - own.height / 2;
    } else if (alignment == "bottom-local-center" || alignment == "center-overlay") {
      originX = windowX + o.width / 2 - own.width / 2;
      if (changesY) originY = windowY + o.height / 2 - own.height / 2;
    } else if (alignment == "left") {
      originX = windowX - o.x - own.width;
      originY = windowY - o.y - o.height;
    } else {  // "right"
      // With window-x 100, an opener root 800 wide and the opener at x 50, the origin becomes 100
      // + 800 - 50 = 850.
      originX = windowX + openerRoot.width - o.x;
      originY = windowY - o.y - o.height;
    }
    if (auto err = setAttribute("x", originX, false)) return QEN_ERR(std::move(err), getFullName(), "");
    if (changesY) {
      if (auto err = setAttribute("y", originY, false)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (auto err = updateWindowAlignmentVertical()) return QEN_ERR(std::move(err), getFullName(), "");
  // Only a top-level main window publishes both coordinates here; other windows had theirs written
  // above.
  if (isMainWindow && !isEmbedded) {
    if (auto err = publishOrigin()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// Only popups aligned "bottom" or "bottom-local-center" are moved, and only when the opener's
// window and screen are known. The lowest allowed bottom edge is 50 pixels above the screen's
// visible bottom.
CErrorCode CWindowRenderer::updateWindowAlignmentVertical() {
  if (!isPopupWindow || !rootView) return {};
  const CString alignment = rootView->getStringAttribute("window-alignment");
  if (alignment != "bottom" && alignment != "bottom-local-center") return {};
  double width = 0, height = 0;
  getWindowSize(width, height);
  if (!(width >= 1 && height >= 1)) return {};
  const CView* opener = findOpener();
  const CWindowRenderer* openerWindow = opener ? opener->getWindow() : nullptr;
  if (!openerWindow) return {};
  const CRectangle o = totalAreaOf(opener);
  const double openerRootHeight = totalAreaOf(opener->getRootCView()).height;
  CRectangle desktop, openerRect;
  if (!openerWindow->getWindowAndDesktopRect(desktop, openerRect)) return {};
  const double limit = desktop.y + desktop.height - 50;
  double newY = 0;
  bool move = false;
  if (rootView->getBoolAttribute("is-manual-coords")) {
    // Manual coordinates: on a visible area from 0 to 1080 the limit is 1030. With window-y 1000
    // and height 200 the bottom would reach 1200, so the popup moves up to 800.
    newY = windowY - height;
    move = windowY + height > limit;
  } else {
    // The popup's bottom edge on the opener's top edge.
    newY = o.y + openerRect.y - height;
    // The popup goes above the opener when the opener's middle lies in the lower half of its root
    // view, or when below it would pass the limit.
    move = o.y + o.height / 2 > openerRootHeight / 2 || originY + height > limit;
  }
  // A new top less than 50 pixels below the visible area's top, as 30 on an area starting at 0,
  // leaves the popup where it was.
  if (!move || desktop.y + 50 > newY) return {};
  originY = newY;
  if (auto err = setAttribute("y", originY, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Rereads both coordinates whichever one changed, then applies the frame at once (apply is true).
CErrorCode CWindowRenderer::attrOrigin(CAttribute&) {
  originX = getIntAttribute("x");
  originY = getIntAttribute("y");
  if (auto err = updateWindowBounds(true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The flag is not read. Embedded views, or windows whose screen cannot be found, are left alone.
// Only coordinates that move by more than Epsilon are written back.
CErrorCode CWindowRenderer::constrainWindowToScreen(bool) {
  CRectangle desktop, window;
  if (isEmbedded || !getWindowAndDesktopRect(desktop, window)) return {};
  const double x = constrainAxis(desktop.x, desktop.width, window.x, window.width);
  const double y = constrainAxis(desktop.y, desktop.height, window.y, window.height);
  if (std::fabs(x - window.x) > Epsilon) {
    if (auto err = setAttribute("x", x, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (std::fabs(y - window.y) > Epsilon) {
    if (auto err = setAttribute("y", y, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// False without platform window, or when no screen is found for the window's on-screen frame. The
// desktop rectangle is that screen's visible frame.
bool CWindowRenderer::getWindowAndDesktopRect(CRectangle& desktop, CRectangle& window) const {
  if (!platformWindow) return false;
  int x = 0, y = 0;
  platformWindow->getScreenPosition(x, y);
  const CDesktopRect frame{double(x), double(y), double(platformWindow->getWidth()), double(platformWindow->getHeight())};
  CDesktopScreen screen;
  if (!CDesktop::getScreenOf(frame, screen)) return false;
  desktop = toRectangle(screen.visibleFrame);
  window = toRectangle(frame);
  return true;
}

bool CWindowRenderer::getDesktopRectAt(const CPoint& point, CRectangle& rect) const {
  CDesktopScreen screen;
  if (!CDesktop::getScreenAt(point.x, point.y, screen)) return false;
  rect = toRectangle(screen.visibleFrame);
  return true;
}

// An embedded view is passed to CDesktop as a null window.
bool CWindowRenderer::isBelowWindow(const CWindowRenderer& other) const {
  const CPlatformWindow* own = isEmbedded ? nullptr : platformWindow;
  const CPlatformWindow* others = other.isEmbedded ? nullptr : other.platformWindow;
  return CDesktop::isWindowBelow(own, others);
}

// A parent "settings" and an own id "colors" give "winpos-settings-colors", and a window without
// parent window gives "winpos-colors". With the check, an empty parent id is only logged and
// leaves isKnown false, while an empty own id is an error. Without it, empty ids are used as they
// are. Callers check rootView before calling.
CErrorCode CWindowRenderer::getWindowPositionKey(bool withIdCheck, CString& key, bool& isKnown) const {
  isKnown = false;
  key = CString("winpos-");
  if (const CWindowRenderer* parent = getParentWindow()) {
    const CView* parentRoot = parent->getRootView();
    const CString parentId = parentRoot ? parentRoot->getStringAttribute("window-position-id") : CString();
    if (parentId.isEmpty() && withIdCheck) {
      logLine(CString("Parent window position ID is empty."));
      return {};
    }
    key.append(parentId);
    key.append(CString("-"));
  }
  const CString& id = rootView->getStringAttribute("window-position-id");
  if (id.isEmpty() && withIdCheck)
    return QEN_ERR({}, getFullName(), "@qenstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
  key.append(id);
  isKnown = true;
  return {};
}

CPoint CWindowRenderer::getParentOrigin() const {
  // A window without parent window measures from the main display's top-left corner.
  CWindowRenderer* parent = getParentWindow();
  return parent ? parent->getWindowActualOrigin() : CPoint();
}

// Nothing is restored unless storing is on for this window and enabled on its root view. Stored
// offsets are relative to the parent window's actual origin and scaled by LocalSettings. A missing
// key or text that is not exactly two numbers leaves the origin and isPositionRestored unchanged.
CErrorCode CWindowRenderer::restoreWindowPosition() {
  if (!isWindowPositionStored || !rootView || !rootView->getBoolAttribute("is-window-position-storing-enabled")) return {};
  CString key;
  bool isKnown = false;
  if (auto err = getWindowPositionKey(true, key, isKnown)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!isKnown) return {};
  CAppData& store = appDataStore(isWindowPositionStoredGlobally);
  int dx = 0, dy = 0;
  if (!parseStoredOffsets(store.getString(key, CString()), dx, dy)) return {};
  const CPoint parent = getParentOrigin();
  if (auto err = setAttribute("x", dx * LocalSettings + parent.x, false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("y", dy * LocalSettings + parent.y, true)) return QEN_ERR(std::move(err), getFullName(), "");
  isPositionRestored = true;
  return {};
}

// Only a window the user has moved, with the mouse moved over it, writes its position. The value
// is the inverse of restoreWindowPosition: offsets from the parent origin divided by
// LocalSettings, written with no decimals and one space between them. The key is built without the
// id check, so empty ids still give a key.
void CWindowRenderer::storeWindowPosition() {
  if (!isWindowPositionStored || !hasMouseMoved || !isMovedByUser || !rootView) return;
  CString key;
  bool isKnown = false;
  if (auto err = getWindowPositionKey(false, key, isKnown)) err->echoLines();
  if (!isKnown) return;
  CAppData& store = appDataStore(isWindowPositionStoredGlobally);
  const CPoint parent = getParentOrigin();
  const CPoint own = getWindowActualOrigin();
  CString value = CString::ftos((own.x - parent.x) / LocalSettings, 0);
  value.append(CString(" "));
  value.append(CString::ftos((own.y - parent.y) / LocalSettings, 0));
  if (auto err = store.setString(key, value, nullptr)) err->echoLines();
}

// The view's area is in window pixels; adding the window's on-screen origin turns it into screen
// coordinates. The result is false when the view has no window or its screen is unknown.
bool CWindowRenderer::getViewAndDesktopRect(const CView& view, CRectangle& desktop, CRectangle& viewRect) {
  const CWindowRenderer* window = view.getWindow();
  CRectangle windowRect;
  if (!window || !window->getWindowAndDesktopRect(desktop, windowRect)) return false;
  viewRect = totalAreaOf(&view);
  viewRect.setOrigin(viewRect.x + windowRect.x, viewRect.y + windowRect.y);
  return true;
}

// Embedded, main and popup windows keep the origin they have. A restored position is first pulled
// into the work area of its screen, and helper windows stop there.
CErrorCode CWindowRenderer::placeInWorkArea() {
  if (isEmbedded || isMainWindow || isPopupWindow || !rootView) return {};
  double width = 0, height = 0;
  getWindowSize(width, height);
  if (isPositionRestored) {
    if (auto err = keepRestoredPositionInWorkArea(width, height)) return QEN_ERR(std::move(err), getFullName(), "");
    if (isHelperWindow) return {};
  }
  CRectangle area;
  std::vector<CRectangle> keep;
  CPoint corner(originX, originY);
  const CView* opener = findOpener();
  if (isHelperWindow) {
    // An on-screen keyboard: beside the dialog of its field where there is room, else below
    // the field (above it when there is no room below), never over the field.
    CRectangle field, dialog;
    if (!opener || !getViewAndDesktopRect(*opener, area, field) ||
        !getViewAndDesktopRect(*opener->getRootCView(), area, dialog))
      return {};
    // The dialog holding the field is the only rectangle findBeside must keep clear for a helper
    // window.
    keep.push_back(dialog);
    if (!CWindowPlacement::findBeside(keep, area, width, height, corner)) {
      corner = CWindowPlacement::fitInto(area, CPoint(originX, field.bottom()), width, height);
      if (CWindowPlacement::overlaps(CRectangle(corner.x, corner.y, width, height), field))
        corner = CWindowPlacement::fitInto(area, CPoint(originX, field.y - height), width, height);
    }
  } else {
    // One of the interface's own windows, known by its position id (not a message or a
    // confirmation, which stay over what asked): the editor and the window that opened it stay
    // visible where there is room.
    if (rootView->getStringAttribute("window-position-id").isEmpty() || rootView->getBoolAttribute("is-modal-window") ||
        rootView->getBoolAttribute("is-local-popup"))
      return {};
    CWindowRenderer* main = getMainWindow();
    CRectangle editor;
    // Nothing is moved when this is the main window or when the main window's screen is unknown;
    // area then holds the editor's visible screen.
    if (main == this || !main->getWindowAndDesktopRect(area, editor)) return {};
    // A remembered place stays unless it covers the editor (stored beside an editor that now
    // stands elsewhere, or at another scale).
    if (isPositionRestored && !CWindowPlacement::overlaps(CRectangle(originX, originY, width, height), editor))
      return {};
    // Beside the window it was opened from first (a window of the settings beside the settings),
    // then beside the editor.
    CRectangle openerRect, ignored;
    CWindowRenderer* parent = getParentWindow();
    // The parent window is kept clear only when it is not the main window itself, so the editor is
    // never listed twice.
    if (parent && parent != main && parent->getWindowAndDesktopRect(ignored, openerRect)) keep.push_back(openerRect);
    keep.push_back(editor);
    if (!CWindowPlacement::findBeside(keep, area, width, height, corner)) {
      // Without room beside them the remembered place is as good as any.
      if (isPositionRestored) return {};
      // With the parent window in the list, all kept rectangles are weighed; otherwise only the
      // editor's.
      corner = keep.size() > 1 ? CWindowPlacement::coverLeast(keep, area, corner, width, height)
                               : CWindowPlacement::coverLeast(editor, area, corner, width, height);
    }
  }
  // Reached with a new corner from one of the branches above, which is published so that
  // createPlatformWindow opens the window there.
  originX = corner.x;
  originY = corner.y;
  if (auto err = publishOrigin()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::keepRestoredPositionInWorkArea(double width, double height) {
  // A position stored on a larger screen, at another scale or under a window manager's frame
  // may lie partly off this screen: the window stays as near to it as the work area of the
  // screen it falls on allows, and one taller or wider than that area opens at its top or left
  // edge, so that its title and close button are in reach.
  CDesktopScreen screen;
  // No screen found for the stored rectangle leaves the origin as it is.
  if (!CDesktop::getScreenOf(CDesktopRect{originX, originY, width, height}, screen)) return {};
  const CPoint corner =
      CWindowPlacement::fitInto(toRectangle(screen.visibleFrame), CPoint(originX, originY), width, height);
  // Nothing is published when fitInto keeps the corner unchanged.
  if (corner.x == originX && corner.y == originY) return {};
  originX = corner.x;
  originY = corner.y;
  if (auto err = publishOrigin()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// createWindow may make no window, as when the content is still smaller than one pixel; this event
// then ends without drawing. The first frame is drawn before the window is raised and kept on
// screen.
CErrorCode CWindowRenderer::onContentReady() {
  if (auto err = createWindow()) return QEN_ERR(std::move(err), getFullName(), "");
  if (!isWindowCreated) return {};
  if (auto err = render()) return QEN_ERR(std::move(err), getFullName(), "");
  if (platformWindow && !isEmbedded) platformWindow->raise();
  if (auto err = constrainWindowToScreen(false)) return QEN_ERR(std::move(err), getFullName(), "");
  // Cleared after the constraint so the window starts out as not moved by the user.
  isMovedByUser = false;
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  CEventParams params;
  params["x"] = shared->getHIDInfo().mousePos.x;
  params["y"] = shared->getHIDInfo().mousePos.y;
  // This move only finds the view under the resting pointer; the pointer has not moved over
  // the window, so it does not make the window's position worth storing.
  const bool hadMouseMoved = hasMouseMoved;
  CErrorCode err = onMouseMove(params);
  hasMouseMoved = hadMouseMoved;
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Any bounds change updates the layout and marks the frame as pending. Only an "is-winsize" event
// applies it: the pending flag is forced on, so an embedded view, which updateWindowBounds leaves
// unmarked, is resized too. The frame is then applied after drawing and the result kept on screen.
CErrorCode CWindowRenderer::onUpdateWindowBounds(CEventParams& params) {
  if (auto err = updateWindowBounds(false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!getBoolParam(params, "is-winsize", false)) return {};
  isBoundsUpdatePending = true;
  if (isWindowCreated) {
    if (auto err = render()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = updateWindowBoundsReal()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = constrainWindowToScreen(false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Reads the window's on-screen position and publishes it as both the actual and the asked-for
// origin.
CErrorCode CWindowRenderer::onUpdateWindowOrigin() {
  if (auto err = updateWindowOrigin()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Keeps the window inside the visible area of its screen, as after a move or a change of screens.
CErrorCode CWindowRenderer::onConstrainWindow() {
  if (auto err = constrainWindowToScreen(false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
