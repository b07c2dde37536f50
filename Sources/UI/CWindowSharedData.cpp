// The shared window data: windows and hit testing, the view roles and their events, modal
// blocking and the status line, the window roles, the update-timer groups, the frame clock
// and the nested event pump.
#include "UI/CWindowSharedData.h"

#include "Core/InitOrder.h"
#include "Platform/CMainLoop.h"
#include "UI/CFileDialog.h"
#include "UI/CKeyboardHook.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowContentView.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"

namespace qen {

// Every shared data whose initChilds has succeeded is listed here until its releaseListeners.
// processApplicationEvents reads the list to decide whether every interface still has an open
// window. Reads and writes happen under WinSharedDatasSync.
__attribute__((init_priority(InitOrder::Subsystems))) CStaticKeptWhileHostHeld<CArray<CWindowSharedData*, 32>>
    CWindowSharedData::WinSharedDatas;
// Guards both the WinSharedDatas list and IsProcessingEvents. A lock on it is held only for short
// reads or writes, never across a pump.
__attribute__((init_priority(InitOrder::Subsystems))) CStaticKeptWhileHostHeld<CSyncObject> CWindowSharedData::WinSharedDatasSync;
// True while processApplicationEvents runs a nested pump. A second processApplicationEvents
// returns at once while it is set, so pumps never nest, and onPerformCloseWindow puts off its
// close while it is set.
bool CWindowSharedData::IsProcessingEvents = false;

// Factory for the object system; the caller takes the new instance.
CObject* CWindowSharedData::create() { return new CWindowSharedData; }

CWindowSharedData::CWindowSharedData() = default;

CWindowSharedData::~CWindowSharedData() = default;

// Finds the instance by the fixed name "ui.window-shared-data" from the given object. Gives null
// when nothing has that name or the object found is of another type.
CWindowSharedData* CWindowSharedData::findFrom(const CObject& object) {
  return dynamic_cast<CWindowSharedData*>(object.findObjectInternal("ui.window-shared-data"));
}

// The base children are set up first; if that fails, the opener and closer are not bound and the
// instance never joins the global list.
CErrorCode CWindowSharedData::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  windowOpener.bind(this, CString(".window-opener"), CString(), nullptr, CString());
  windowCloser.bind(this, CString(".window-closer"), CString(), nullptr, CString());
  CSyncKeeper lock(*WinSharedDatasSync);
  WinSharedDatas->add(this);
  return {};
}

// Leaves the global list first, so a pump running on another thread no longer counts this
// interface in its open-window check while the rest is torn down.
void CWindowSharedData::releaseListeners() {
  {
    CSyncKeeper lock(*WinSharedDatasSync);
    WinSharedDatas->remove(this);
  }
  windowOpener.reset();
  windowCloser.reset();
  // A chooser of this interface would answer nobody, and its program and the main loop's watch
  // of it must not outlive the editor.
  FileDialog->endDialogsOf(getNotifyServerId());
  CObject::releaseListeners();
}

// --- names of roles ---------------------------------------------------------------------------------------

const CString& CWindowSharedData::nameOf(const CObject* object) {
  // Every role (focus, hover, hint, popup, main window) is stored as a full name rather than a
  // pointer. A null object becomes the empty string, which findView and findWindowRenderer turn
  // back into null, and a released object simply stops resolving.
  return object ? object->getFullName() : CString::EmptyString;
}

// An empty name returns null without a lookup. A name that resolves to something other than a view
// also gives null.
CView* CWindowSharedData::findView(const CString& name) const {
  return name.isEmpty() ? nullptr : dynamic_cast<CView*>(findObjectInternal(name));
}

CWindowRenderer* CWindowSharedData::findWindowRenderer(const CString& name) const {
  return name.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObjectInternal(name));
}

// --- windows ----------------------------------------------------------------------------------------------

CErrorCode CWindowSharedData::registerWindow(CWindowRenderer* window) {
  // Windows are kept by full name. The blocking is recomputed because the new window may itself be
  // modal or may open outside a modal one.
  registeredWindows.add(window->getFullName());
  if (auto err = updateModalWindowBlocking()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowSharedData::unregisterWindow(CWindowRenderer* window) {
  // Only the first entry with the name is erased here.
  const int index = registeredWindows.find(window->getFullName());
  if (index >= 0) registeredWindows.erase(index);
  // Its choosers ended with it.
  for (int held; (held = chooserHeldWindows.find(window->getFullName())) >= 0;) chooserHeldWindows.erase(held);
  if (auto err = updateModalWindowBlocking()) return QEN_ERR(std::move(err), getFullName(), "");
  // Checked after the blocking update, while the window can still be found by its name.
  if (getMainAppWindow() == window) mainAppWindow.clear();
  return {};
}

// Scans in registration order and returns the first window whose unique name matches, or null.
CWindowRenderer* CWindowSharedData::findWindow(const CString& uniqueName) const {
  for (int i = 0; i < registeredWindows.getItemCount(); ++i) {
    CWindowRenderer* window = findWindowRenderer(registeredWindows[i]);
    if (window && window->getUniqueName().compare(uniqueName) == 0) return window;
  }
  return nullptr;
}

// Takes screen coordinates. A window holds a point on the half-open span [origin, origin + size):
// with origin (100, 100) and size 200 by 150, x = 299 hits and x = 300 does not. Blocked windows
// never hit, so modal blocking also blocks hit testing.
CView* CWindowSharedData::getViewAt(double x, double y, bool forHint) const {
  CWindowRenderer* candidate = nullptr;
  CPoint origin;
  double width = 0, height = 0;
  for (int i = 0; i < registeredWindows.getItemCount(); ++i) {
    CWindowRenderer* window = findWindowRenderer(registeredWindows[i]);
    if (!window || window->getBoolAttribute("is-blocked")) continue;
    const CPoint o = window->getWindowActualOrigin();
    double w = 0, h = 0;
    window->getWindowSize(w, h);
    if (!(o.x <= x && x < o.x + w && o.y <= y && y < o.y + h)) continue;
    // The frontmost window that holds the point wins.
    if (candidate && !candidate->isBelowWindow(*window)) continue;
    candidate = window;
    origin = o;
    width = w;
    height = h;
  }
  if (!candidate) return nullptr;
  // The point becomes relative to the winning window. With a left inner border of 2, rx must be at
  // least 3, and with width 200 and a right border of 2, rx may be at most 197.
  const double rx = x - origin.x, ry = y - origin.y;
  CView* windowView = candidate->getRootView();
  const CViewArea* area = windowView ? windowView->getViewArea() : nullptr;
  double left = 0, top = 0, right = 0, bottom = 0;
  if (area) area->getInnerBorder(left, top, right, bottom);
  // The inner borders and one pixel inside them never hit.
  if (!(rx >= left + 1 && ry >= top + 1 && rx <= width - right - 1 && ry <= height - bottom - 1)) return nullptr;
  CSectorMap* map = candidate->getSectorMap();
  // The window's sector map resolves the relative point to a view; a hit on a non-view object
  // gives null.
  return map ? dynamic_cast<CView*>(map->getViewAt(rx, ry, forHint)) : nullptr;
}

// --- hover ------------------------------------------------------------------------------------------------

CErrorCode CWindowSharedData::setHoverView(CView* view) {
  // A handler running during a hover change may ask for another one. Only the newest such request
  // is kept, by name, so a view released meanwhile resolves to null and clears the hover.
  if (isHoverBusy) {
    // A handler of the running change asks: the last request runs once it has finished.
    pendingHoverView = nameOf(view);
    isHoverPending = true;
    return {};
  }
  // Nothing hovered and nothing asked for: no events.
  if (hoverChain.getItemCount() == 0 && !view) return {};
  // hoverChain[0] is the view hovered last, so hovering it again sends no events.
  if (view && hoverChain.getItemCount() > 0 && findView(hoverChain[0]) == view) return {};

  isHoverBusy = true;
  CErrorCode err = changeHover(view);
  isHoverBusy = false;
  if (err) {
    // A failed change must not turn every later one into a waiting request.
    isHoverPending = false;
    pendingHoverView.clear();
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  // The waiting request is replayed through setHoverView itself, so a handler of that change may
  // queue one more in the same way.
  if (!isHoverPending) return {};
  isHoverPending = false;
  CView* pending = findView(pendingHoverView);
  pendingHoverView.clear();
  if (auto again = setHoverView(pending)) return QEN_ERR(std::move(again), getFullName(), "");
  return {};
}

// Builds the new chain from the view up to its root. Names already in the old chain are dropped
// from a copy of it, and get no events. Of the new names, only enabled views get mouse-enter. The
// old names left over that still resolve get mouse-exit. For example, moving from button B in
// panel P (old chain B, P, R) to P gives the new chain P, R: B gets mouse-exit, nothing is
// entered, and R gets mouse-top-exit.
CErrorCode CWindowSharedData::changeHover(CView* view) {
  CStructArray<CString, 32> oldChain(hoverChain);
  CStructArray<CString, 32> newNames;
  CStructArray<CString, 32> entered;
  for (CViewBasePlacement* v = view; v; v = v->getParentView()) {
    const CString& name = v->getFullName();
    newNames.add(name);
    const int before = oldChain.find(name);
    if (before >= 0) {
      oldChain.erase(before);  // hovered before: no event
      continue;
    }
    if (!v->getIsDisabled()) entered.add(name);
  }
  CStructArray<CString, 32> exited;
  for (int i = 0; i < oldChain.getItemCount(); ++i) {
    if (!findView(oldChain[i])) continue;
    const int alsoEntered = entered.find(oldChain[i]);
    if (alsoEntered >= 0) {
      entered.erase(alsoEntered);
      continue;
    }
    exited.add(oldChain[i]);
  }
  // The stored chain is replaced before any event runs, so handlers see the new hover.
  hoverChain = newNames;
  // Each name is looked up again right before its event: a handler may release views.
  if (auto err = runOnViews(exited, "mouse-exit", nullptr)) return err;
  if (auto err = runOnViews(entered, "mouse-enter", nullptr)) return err;
  // mouse-top-exit goes to every view of the new chain except the hovered view itself, that is, to
  // its ancestors. The chain is copied because a handler may change hoverChain.
  const CStructArray<CString, 32> chain(hoverChain);
  return runOnViews(chain, "mouse-top-exit", view);
}

// Stops at the first failing handler, and the views after it get no event. A name that no longer
// resolves, and the skip view, are passed over.
CErrorCode CWindowSharedData::runOnViews(const CStructArray<CString, 32>& names, const char* event, const CView* skip) {
  for (int i = 0; i < names.getItemCount(); ++i) {
    CView* v = findView(names[i]);
    if (!v || v == skip) continue;
    if (auto err = v->runEvent(event)) return err;
  }
  return {};
}

// --- focus, click, intercept, hint ------------------------------------------------------------------------

CErrorCode CWindowSharedData::setFocusedView(CWindowRenderer* window, CView* view, bool isTab) {
  // Unlike hover, a focus request made during a running change is dropped, not kept for later.
  if (isFocusBusy) return {};
  isFocusBusy = true;
  CErrorCode err = changeFocus(window, view, isTab);
  isFocusBusy = false;
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The new focus takes these steps in order: the old view gets blur, the keyboard hook is reset,
// the focused name is cleared, and then the new view is focused and hooked, or only its window
// takes the keys.
CErrorCode CWindowSharedData::changeFocus(CWindowRenderer* window, CView* view, bool isTab) {
  CWindowRenderer* oldWindow = getFocusedWindow();
  CView* oldView = getFocusedView();
  if (oldView == view) {
    // Asking for no view while no view is focused still moves the key window, which is how
    // onFocusLost drops the keys with a null window.
    if (!view) hookKeyWindow(window);
    return {};
  }
  const CString newWindow = nameOf(window);
  // A view whose window was unregistered gets no blur, and the hook is left for the later setHook
  // or hookKeyWindow to replace.
  if (oldView && oldWindow && registeredWindows.find(oldWindow->getFullName()) >= 0) {
    if (!oldView->getIsDisabled()) {
      if (auto err = oldView->runEvent("blur")) return err;
    }
    KeyboardHook->resetHook();
  }
  focusedView.clear();
  // A view that cannot take focus, or is disabled, leaves focusedView empty, and its window gets
  // the keys only if it takes keys.
  if (view && view->getIsFocusable() && !view->getIsDisabled()) {
    focusedView = view->getFullName();
    KeyboardHook->setHook(window);
    CEventParams params;
    params["is-tab"] = isTab ? 1 : 0;
    if (auto err = view->runEvent("focus", params)) {
      // The view holds the focus all the same: its window goes with it, so that the next
      // change blurs it.
      focusedWindow = newWindow;
      return err;
    }
  } else {
    hookKeyWindow(window);
  }
  focusedWindow = newWindow;
  return {};
}

// A null window, or one that does not take keys, unhooks the keyboard.
void CWindowSharedData::hookKeyWindow(CWindowRenderer* window) {
  KeyboardHook->setHook(window && window->getTakesKeys() ? window : nullptr);
}

// Moves the keys to a window without sending blur or focus to any view; the focused view is simply
// forgotten.
void CWindowSharedData::setKeyWindow(CWindowRenderer* window) {
  focusedView.clear();
  focusedWindow = nameOf(window);
  hookKeyWindow(window);
}

CView* CWindowSharedData::getFocusedView() const { return findView(focusedView); }

CWindowRenderer* CWindowSharedData::getFocusedWindow() const { return findWindowRenderer(focusedWindow); }

// The clicked, intercepting and hint roles are stored by name too, so their getters return null
// once the view is released.
void CWindowSharedData::setClickedView(CView* view) { clickedView = nameOf(view); }

CView* CWindowSharedData::getClickedView() const { return findView(clickedView); }

void CWindowSharedData::setInterceptingView(CView* view) { interceptingView = nameOf(view); }

CView* CWindowSharedData::getInterceptingView() const { return findView(interceptingView); }

// Returns early when the view is already the hint view, including when both are null. The hint
// name is stored before any window is found, so it changes even when no window is found and the
// status line is not updated.
CErrorCode CWindowSharedData::setHintView(CView* view, CWindowRenderer* window) {
  if (getHintView() == view) return {};
  hintView = nameOf(view);
  if (view && !window) {
    const CViewBasePlacement* root = view->getRootView();
    // Without a given window, the window comes from the root view's "window" attribute; failing
    // that, the previous hint window is kept.
    if (root) window = dynamic_cast<CWindowRenderer*>(root->findObjectInternal(root->getStringAttribute("window")));
  }
  if (!window) window = getHintWindow();
  if (!window) return {};
  hintWindow = window->getFullName();
  if (auto err = updateWinStatus()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CView* CWindowSharedData::getHintView() const { return findView(hintView); }

CWindowRenderer* CWindowSharedData::getHintWindow() const { return findWindowRenderer(hintWindow); }

// --- window status and roles ------------------------------------------------------------------------------

CErrorCode CWindowSharedData::updateModalWindowBlocking() {
  CString modalView;
  for (int i = 0; i < registeredWindows.getItemCount(); ++i) {
    cptr<CWindowRenderer*> window;
    // A registered name that no longer resolves is an error and stops the pass.
    if (auto err = findObjectChecked(window, registeredWindows[i])) return QEN_ERR(std::move(err), getFullName(), "");
    const CView* view = window->getRootView();
    if (view && view->getBoolAttribute("is-modal-window")) modalView = view->getFullName();
  }
  for (int i = 0; i < registeredWindows.getItemCount(); ++i) {
    // Looked up again: an attribute handler of an earlier window may have changed the tree.
    cptr<CWindowRenderer*> window;
    if (auto err = findObjectChecked(window, registeredWindows[i])) return QEN_ERR(std::move(err), getFullName(), "");
    CView* view = window->getRootView();
    if (!view) continue;
    const bool blocked = (!modalView.isEmpty() && !view->descendsFromOrEqual(modalView)) ||
                         chooserHeldWindows.find(registeredWindows[i]) >= 0;
    if (auto err = view->setAttribute("is-blocked", blocked ? 1 : 0, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // While a modal window is open, the hint and the hover are cleared, so a now blocked window
  // keeps neither.
  if (modalView.isEmpty()) return {};
  if (auto err = setHintView(nullptr, nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setHoverView(nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Each hold adds one entry and each release removes one, so two holds need two releases. Releasing
// a window that was never held does not recompute the blocking.
CErrorCode CWindowSharedData::holdWindowForChooser(const CString& windowName, bool isHeld) {
  if (isHeld) {
    chooserHeldWindows.add(windowName);
  } else {
    const int at = chooserHeldWindows.find(windowName);
    if (at < 0) return {};
    chooserHeldWindows.erase(at);
  }
  if (auto err = updateModalWindowBlocking()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The status object is found relative to the hint window's root view, at "." plus its
// "window-status-path" attribute. Its title becomes the hint of the nearest view, going up from
// the hint view, that has a non-empty hint, or empty when there is none. A missing status object
// is an error.
CErrorCode CWindowSharedData::updateWinStatus() {
  CWindowRenderer* window = getHintWindow();
  const CView* windowView = window ? window->getRootView() : nullptr;
  if (!windowView) return {};
  CString path(".");
  path.append(windowView->getStringAttribute("window-status-path"));
  CObject* status = windowView->findObjectInternal(path);
  if (!status)
    return QEN_ERR({}, getFullName(), "@qenstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
  CString text;
  for (const CViewBasePlacement* v = getHintView(); v; v = v->getParentView()) {
    if (!v->getHint().isEmpty()) {
      text = v->getHint();
      break;
    }
  }
  if (auto err = status->setAttribute("title", text, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// Stored by name; unregisterWindow clears it when this window goes.
void CWindowSharedData::setMainAppWindow(CWindowRenderer* window) { mainAppWindow = nameOf(window); }

CWindowRenderer* CWindowSharedData::getMainAppWindow() const { return findWindowRenderer(mainAppWindow); }

// Passing null for both clears the popup role, as onPerformCloseWindow does. The main window's
// content view is asked again on every call, the clearing one included.
void CWindowSharedData::setPopupWindow(CObject* owner, CWindowRenderer* window) {
  popupOwner = nameOf(owner);
  popupWindow = nameOf(window);
  // While a popup is open, Escape inside the host's window closes it: the main window asks
  // for the key then, and gives it back to the host after.
  CWindowRenderer* main = getMainAppWindow();
  if (CWindowContentView* content = main ? main->getContentView() : nullptr) content->grabAnsweredShortcuts();
}

CWindowRenderer* CWindowSharedData::getPopupWindow() const { return findWindowRenderer(popupWindow); }

// The popup's root view, or null when there is no popup window.
CObject* CWindowSharedData::getPopupView() const {
  CWindowRenderer* window = getPopupWindow();
  return window ? window->getRootView() : nullptr;
}

// The owner may be any object, not only a view; callers cast it where they need a view.
CObject* CWindowSharedData::getPopupOwner() const {
  return popupOwner.isEmpty() ? nullptr : findObjectInternal(popupOwner);
}

// Kept apart from the focus role, by name.
void CWindowSharedData::setRealFocusedWindow(CWindowRenderer* window) { realFocusedWindow = nameOf(window); }

CWindowRenderer* CWindowSharedData::getRealFocusedWindow() const { return findWindowRenderer(realFocusedWindow); }

// --- opening and closing windows -------------------------------------------------------------------------

CErrorCode CWindowSharedData::openWindowDelayed(const CString& parentName, const CString& templateTag,
                                                const CString& childName, const CEventParams& params,
                                                const CString& waitForName, bool isShowError) {
  // There is no opener before initChilds or after releaseListeners, and the call then fails
  // instead of doing nothing.
  CWindowOpener* opener = getWindowOpener();
  if (!opener)
    return QEN_ERR({}, getFullName(), "@qenstr_CWindowSharedData_openWindowDelayed_NoOpener Unable to find the window opener.");
  if (auto err = opener->openWindowDelayed(parentName, templateTag, childName, params, waitForName, isShowError))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CWindowOpener* CWindowSharedData::getWindowOpener() { return windowOpener.get(); }

CWindowCloser* CWindowSharedData::getWindowCloser() { return windowCloser.get(); }

// Closes a window together with every registered window whose root lies within its root, itself
// included. They are collected from the last registered to the first, and modal ones are queued
// first. For example, with main, A and modal B (both under main) registered, closing main queues
// B, then A, then main.
CErrorCode CWindowSharedData::prepareCloseWindow(CWindowRenderer* window) {
  CWindowCloser* closer = getWindowCloser();
  if (!closer)
    return QEN_ERR({}, getFullName(), "@qenstr_CWindowSharedData_prepareCloseWindow_NoCloser Unable to find the window closer.");
  cptr<CWindowRenderer*> closing;
  if (auto err = findObjectChecked(closing, nameOf(window))) return QEN_ERR(std::move(err), getFullName(), "");
  const CView* closingRoot = closing->getRootView();
  CStructArray<CString, 32> modal, others;
  for (int i = registeredWindows.getItemCount() - 1; i >= 0; --i) {
    cptr<CWindowRenderer*> registered;
    if (auto err = findObjectChecked(registered, registeredWindows[i])) return QEN_ERR(std::move(err), getFullName(), "");
    const CView* root = registered->getRootView();
    if (!root || !closingRoot || !root->descendsFromOrEqual(closingRoot)) continue;
    (root->getBoolAttribute("is-modal-window") ? modal : others).add(root->getFullName());
  }
  // The queue is named after the closing window; the windows are added to it and it is run at
  // once.
  const int id = closer->startNewQueue(closing->getFullName());
  for (int i = 0; i < modal.getItemCount(); ++i) closer->addWindow(id, modal[i]);
  for (int i = 0; i < others.getItemCount(); ++i) closer->addWindow(id, others[i]);
  if (auto err = closer->runQueue(id)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- update-timer groups ----------------------------------------------------------------------------------

CErrorCode CWindowSharedData::addUpdateTimer(CUpdateTimer* timer) {
  const int interval = timer->getIntervalMs();
  CUpdateTimerGroup* group = getUpdateTimerGroup(interval);
  if (!group) {
    CEventParams attributes;
    attributes["interval"] = interval;
    if (auto err = createChild(group, CString("ui:update-timer-group"), CString("group-timer"), true, &attributes)) {
      // A group that failed to build is no group: nothing of it stays.
      if (group) group->release();
      return QEN_ERR(std::move(err), getFullName(), "");
    }
    timerGroups[interval] = group;
  }
  if (auto err = group->addUpdateTimer(timer)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// The group is looked up by the interval the timer reports now. It is released when its last timer
// leaves, after its map entry is erased.
void CWindowSharedData::removeUpdateTimer(CUpdateTimer* timer) {
  const int interval = timer->getIntervalMs();
  CUpdateTimerGroup* group = getUpdateTimerGroup(interval);
  if (!group) return;
  group->removeUpdateTimer(timer);
  if (group->getTimerCount() > 0) return;
  timerGroups.erase(interval);
  // A group emptied by one of its own ticks goes once the tick has returned.
  if (group->getIsTicking())
    group->releaseBridged();
  else
    group->release();
}

// Only the map entry is dropped, and the group is not released. The search stops at the first
// entry that holds the group.
void CWindowSharedData::forgetUpdateTimerGroup(const CUpdateTimerGroup* group) {
  for (auto it = timerGroups.begin(); it != timerGroups.end(); ++it) {
    if (it.value().get() != group) continue;
    timerGroups.erase(it.key());
    return;
  }
}

// Null when no group has that interval.
CUpdateTimerGroup* CWindowSharedData::getUpdateTimerGroup(int intervalMs) const {
  auto it = timerGroups.find(intervalMs);
  return it == timerGroups.end() ? nullptr : it.value().get();
}

// --- frame clock and event pump ---------------------------------------------------------------------------

double CWindowSharedData::updateTime() { return updateTime(CMainLoop::getMain().now()); }

// Seconds since clockStart, but never earlier than the last frame: with frameTime 2.5 and a clock
// reading of 2.4, it returns 2.5.
double CWindowSharedData::getSleepingFrameTime() const noexcept {
  const double now = CMainLoop::getMain().now() - clockStart;
  // Never behind the last frame, whatever the clocks of a changed driver say.
  return now > frameTime ? now : frameTime;
}

// Returns at once with true when a pump is already running. Otherwise it runs up to count nested
// pumps and then returns false if any listed interface has no open window. For example, with wait
// set and count 3, an idle first round waits for work, but a later round with nothing pending ends
// the loop.
bool CWindowSharedData::processApplicationEvents(bool wait, int count) {
  {
    CSyncKeeper lock(*WinSharedDatasSync);
    if (IsProcessingEvents) return true;
  }
  CMainLoop& loop = CMainLoop::getMain();
  for (int i = 0; i < count; ++i) {
    if (!loop.hasPendingWork()) {
      // Only the first request waits, and only where the loop can block.
      if (i > 0 || !wait || !loop.waitForPendingWork()) break;
    }
    {
      CSyncKeeper lock(*WinSharedDatasSync);
      // The flag is set only around pumpNested, and its lock is not held during the pump.
      IsProcessingEvents = true;
    }
    loop.pumpNested();
    // This lock lasts to the end of the round, that is, only while the flag is cleared.
    CSyncKeeper lock(*WinSharedDatasSync);
    IsProcessingEvents = false;
  }
  // The list is read under the lock, because another thread's interface may join or leave it.
  CSyncKeeper lock(*WinSharedDatasSync);
  for (int i = 0; i < WinSharedDatas->getItemCount(); ++i)
    if (!(*WinSharedDatas)[i]->hasOpenWindow()) return false;
  return true;
}

// Closed windows that are still registered do not count. An empty list gives false, so an
// interface without windows makes processApplicationEvents return false.
bool CWindowSharedData::hasOpenWindow() const {
  for (int i = 0; i < registeredWindows.getItemCount(); ++i) {
    const CWindowRenderer* window = findWindowRenderer(registeredWindows[i]);
    if (window && !window->getIsWindowClosed()) return true;
  }
  return false;
}

}  // namespace qen
