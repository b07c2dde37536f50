// The view's popups: the toggle that opens and closes them through the window opener, the
// creation report that records them, and the result a popup hands back.
#include "Core/Application.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/EventParams.h"

namespace qen {

namespace {

// The parameters of a toggle that place the popup; they never reach its template.
const char* const PlacementParams[] = {"do-showerror", "is-manual-coords", "is-same-width", "shift-x",
                                       "shift-y",      "tag",              "width-modif"};

}  // namespace

void CView::forgetPopupWindow(const CString& tag, const CString& windowName) {
  auto entry = popupWindows.find(tag);
  if (entry != popupWindows.end() && entry.value() == windowName) popupWindows.eraseNode(entry.node());
}

// --- toggle -----------------------------------------------------------------------------------------------

CErrorCode CView::onPopupToggle(CEventParams& params) {
  const CString tag(getTextParam(params, "popup-tag"));
  const bool isAlwaysCreate = getBoolParam(params, "is-popup-toggle-always-create", false);
  CString previous;

  // This view's own popup: a second toggle closes it.
  if (!localPopupWindow.isEmpty()) {
    CObject* window = findObjectInternal(localPopupWindow);
    if (!window) {
      localPopupWindow.clear();
      isLocalPopupOpen = false;
    } else {
      previous = window->getFullName();
      if (auto err = window->runEvent("close-window")) return QEN_ERR(std::move(err), getFullName(), "");
      if (!isAlwaysCreate) {
        localPopupWindow.clear();
        isLocalPopupOpen = false;
        return {};
      }
    }
  }

  // The open popup of the tag, whichever view opened it.
  if (CView* mainRoot = getMainWindowRootView()) {
    auto entry = mainRoot->popupWindows.find(tag);
    auto* window = entry == mainRoot->popupWindows.end()
                       ? nullptr
                       : dynamic_cast<CWindowRenderer*>(findObjectInternal(entry.value()));
    if (window) {
      previous = window->getFullName();
      if (auto err = window->runEvent("close-window")) return QEN_ERR(std::move(err), getFullName(), "");
      if (!isAlwaysCreate) return {};
    }
  }

  if (tag.isEmpty()) return {};
  CWindowRenderer* ownWindow = getWindow();
  if (!ownWindow) return {};
  const double windowX = ownWindow->getDoubleAttribute("actual-x");
  const double windowY = ownWindow->getDoubleAttribute("actual-y");

  CEventParams creation(params);
  for (const char* name : PlacementParams) creation.erase(name);
  creation["opener"].assignOptimal(getFullName());

  const double scale = LocalSettings;
  const double shiftX = getDoubleParam(params, "shift-x", 0) * scale;
  const double shiftY = getDoubleParam(params, "shift-y", 0) * scale;
  const CViewArea* area = getViewArea();
  const CRectangle rectangle = area ? area->getTotalArea() : CRectangle();
  if (getBoolParam(params, "is-manual-coords", false)) {
    creation["window-x"] = shiftX + windowX;
    creation["window-y"] = shiftY + windowY;
    creation["is-manual-coords"] = 1;
  } else {
    // Under the view.
    creation["window-x"] = windowX + rectangle.x + shiftX;
    creation["window-y"] = windowY + rectangle.y + rectangle.height + shiftY;
  }
  const double sameWidth = (getDoubleParam(params, "width-modif", 0) * scale + rectangle.width) / scale;
  if (getBoolParam(params, "is-same-width", false))
    creation["popup-width"] = sameWidth;
  else
    creation["popup-width"] = "compact";
  // A list sized to its content is still no narrower than the view that opened it.
  creation["popup-min-width"] = sameWidth;
  // A popup that sizes itself to its content stays as wide as the screen it opens on.
  CRectangle screen;
  if (ownWindow->getDesktopRectAt(CPoint(windowX + rectangle.x, windowY + rectangle.y), screen) && screen.width > 0)
    creation["popup-max-width"] = screen.width / scale;
  creation["window-tag"].assignOptimal(tag);

  CWindowSharedData* shared = getWindowSharedData();
  if (!shared)
    return QEN_ERR({}, getFullName(), "@qenstr_CView_onPopupToggle_NoSharedData Unable to find the shared window data.");
  CString popupName("popup-");
  popupName.append(CString::itos(shared->takePopupNumber()));
  const CView* parent = this;
  if (tag == "ui:spectrum-editor") {
    if (const CView* mainRoot = getMainWindowRootView()) parent = mainRoot;
  }
  if (auto err = shared->openWindowDelayed(parent->getFullName(), tag, popupName, creation, previous,
                                           getBoolParam(params, "do-showerror", false)))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- creation report, closing hook ------------------------------------------------------------------------

CErrorCode CView::onPopupCreated(CEventParams& params) {
  const CString window(getTextParam(params, "window"));
  if (getBoolParam(params, "is-local-popup", false)) {
    localPopupWindow = window;
    isLocalPopupOpen = true;
    return {};
  }
  if (CView* mainRoot = getMainWindowRootView()) mainRoot->popupWindows[getTextParam(params, "window-tag")] = window;
  return {};
}

CErrorCode CView::onPopupClosed() { return {}; }

// --- result -----------------------------------------------------------------------------------------------

CErrorCode CView::onPopupResult(CEventParams& params) {
  // A result that comes round to a view that is still handing one on would recurse for ever
  // (two views naming each other as their targets).
  const bool isOwnResult = getTextParam(params, "source") == getFullName();
  if (isOwnResult || isPopupResultRunning) {
    logLine(CString("Infinite loop caused by popup-result-target"));
    return {};
  }
  isPopupResultRunning = true;
  CErrorCode err = handOnPopupResult(params);
  isPopupResultRunning = false;
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CView::handOnPopupResult(CEventParams& params) {
  if (auto err = runCommand("popup-result", &params)) return err;
  const CString& targetName = getStringAttribute("popup-result-target");
  if (CObject* target = targetName.isEmpty() ? nullptr : findObjectInternal(targetName)) {
    CEventParams forwarded(params);
    forwarded["source"].assignOptimal(getFullName());
    if (auto err = target->runEvent("popup-result", forwarded)) return err;
  }
  CWindowRenderer* window = getWindow();
  if (!window) return {};
  return window->runEvent("popup-close");
}

}  // namespace qen
