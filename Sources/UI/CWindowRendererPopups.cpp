// The window renderer's standing among the windows: giving up the keyboard focus, activation
// and deactivation of the popup window, popup bookkeeping, popup and helper windows that close
// when their owner window moves, the automatic click of popup lists, and closing a window.
#include <cfloat>
#include <cmath>

#include "Core/CSyncObject.h"
#include "UI/CKeyboardHook.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/EventParams.h"

namespace qen {

// --- focus and activation ---------------------------------------------------------------------------------

CErrorCode CWindowRenderer::onFocusLost() {
  CWindowSharedData* shared = getSharedData();
  // Before the first frame nobody can have taken the focus yet; up to the guard time a
  // keyboard window that is opening for the focused field must not take its focus away.
  if (!shared || !(shared->getFrameTime() > 0) || shared->getFrameTime() <= focusLossGuardTime) return {};
  if (auto err = shared->setFocusedView(nullptr, nullptr, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::onActivateWindow() {
  CWindowSharedData* shared = getSharedData();
  CWindowRenderer* popup = shared ? shared->getPopupWindow() : nullptr;
  CObject* popupView = shared ? shared->getPopupView() : nullptr;
  if (!popup || !popupView || !getParent() || !getParent()->descendsFromOrEqual(popupView)) return {};
  if (auto err = popup->setAttribute("popup-deactivated", 0, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::onDeactivateWindow() {
  CWindowSharedData* shared = getSharedData();
  if (!shared || shared->getPopupWindow() != this) return {};
  if (auto err = setAttribute("popup-deactivated", 1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::onDeactivateTimer() {
  if (!getBoolAttribute("popup-deactivated")) return {};
  if (auto err = runEvent("close-window")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CWindowRenderer::handleDeactivation() {
  if (!rootView || rootView->getBoolAttribute("is-close-on-deact-disabled")) return;
  CWindowSharedData* shared = getSharedData();
  if (!shared || shared->getPopupWindow() != this) return;
  if (auto err = runEvent("close-window")) err->echoLines();
}

// --- popup bookkeeping ------------------------------------------------------------------------------------

CErrorCode CWindowRenderer::onPopupChanged(CEventParams& params) {
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  const CString& openerName = getTextParam(params, "opener");
  CObject* owner = openerName.isEmpty() ? nullptr : findObjectInternal(openerName);
  const CString& popupName = getTextParam(params, "popup");
  CObject* popupView = popupName.isEmpty() ? nullptr : findObjectInternal(popupName);
  const CString* windowName = popupView ? &popupView->getStringAttribute("window") : nullptr;
  CWindowRenderer* popup =
      windowName && !windowName->isEmpty() ? dynamic_cast<CWindowRenderer*>(popupView->findObjectInternal(*windowName)) : nullptr;
  shared->setPopupWindow(owner, popup);
  return {};
}

CErrorCode CWindowRenderer::onPopupClose() {
  CWindowSharedData* shared = getSharedData();
  CWindowRenderer* popup = shared ? shared->getPopupWindow() : nullptr;
  if (!popup) return {};
  if (auto err = popup->runEvent("close-window")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::onPressOutside() {
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  // A sub-list's closing may leave the list it came from open; a popup that does not close
  // ends the loop. This renderer may be one that closes: only the shared data is used.
  constexpr int MaxNestedPopups = 8;
  for (int i = 0; i < MaxNestedPopups; ++i) {
    CWindowRenderer* popup = shared->getPopupWindow();
    if (!popup) break;
    if (auto err = popup->runEvent("close-window")) return err;
    if (shared->getPopupWindow() == popup) break;
  }
  return {};
}

// --- following the owner window ---------------------------------------------------------------------------

CErrorCode CWindowRenderer::onPopupPositionTimer() {
  CWindowRenderer* owner = nullptr;
  if (isPopupWindow) {
    CWindowSharedData* shared = getSharedData();
    auto* ownerView = shared ? dynamic_cast<CView*>(shared->getPopupOwner()) : nullptr;
    owner = ownerView ? ownerView->getWindow() : nullptr;
  } else if (isHelperWindow) {
    owner = getParentWindow();
  }
  if (!owner || !owner->isWindowCreated || !owner->platformWindow) return {};
  // The content view's corner: for the embedded main window it moves with the host's window.
  int screenX = 0, screenY = 0;
  owner->platformWindow->getScreenPosition(screenX, screenY);
  const CPoint position(screenX, screenY);
  auto isZero = [](double value) { return std::fabs(value) <= DBL_EPSILON; };
  if (isZero(ownerWindowPos.x) && isZero(ownerWindowPos.y)) ownerWindowPos = position;
  if (std::fabs(position.x - ownerWindowPos.x) <= DBL_EPSILON && std::fabs(position.y - ownerWindowPos.y) <= DBL_EPSILON)
    return {};
  if (isHelperWindow) {
    if (auto err = owner->runEvent("focus-lost")) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = runEvent("close-window")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- automatic click --------------------------------------------------------------------------------------

CErrorCode CWindowRenderer::onAutoClickTimer() {
  CWindowSharedData* shared = getSharedData();
  if (!shared || !rootView) return {};
  const double now = shared->getFrameTime();
  const double timeout = rootView->getDoubleAttribute("auto-click-timeout");
  if (autoClickDeadline < 1.0) {
    autoClickDeadline = now + timeout;
    return {};
  }
  if (autoClickDeadline > now) return {};
  autoClickDeadline = now + timeout;

  const CPoint pointer = shared->getHIDInfo().mousePos;
  CView* target = shared->getViewAt(pointer.x, pointer.y, false);
  while (target && target->getIsClickThrough()) target = target->getParentCView();
  if (!target || !target->isTextView() || target->getIsDisabled()) return {};
  if (target->getWindow() != this || getBoolAttribute("is-blocked")) return {};
  CEventParams params;
  putViewCoords(params, *this, *target, pointer.x, pointer.y);
  if (auto err = target->runEvent("auto-click", params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::onResetAutoClick() {
  CWindowSharedData* shared = getSharedData();
  if (!shared || !rootView) return {};
  autoClickDeadline = shared->getFrameTime() + rootView->getDoubleAttribute("auto-click-timeout");
  return {};
}

// --- closing ----------------------------------------------------------------------------------------------

CErrorCode CWindowRenderer::onCloseWindow() {
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  if (auto err = shared->prepareCloseWindow(this)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::onCloseApp() {
  CWindowSharedData* shared = getSharedData();
  CWindowRenderer* main = shared ? shared->getMainAppWindow() : nullptr;
  // A main window inside the host's view closes with the host's editor, never by itself.
  if (!main || main->isEmbedded || !main->rootView) return {};
  if (auto err = main->rootView->runEvent("close-window")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void CWindowRenderer::handKeysToParent() {
  // The window that opened this one has the keys again, as a dialog's owner has on a desktop.
  CWindowRenderer* parent = getParentWindow();
  CWindowSharedData* shared = getSharedData();
  if (parent && shared && parent->getTakesKeys()) shared->setKeyWindow(parent);
}

CErrorCode CWindowRenderer::onPerformCloseWindow() {
  bool isPumping = false;
  {
    CSyncKeeper lock(*CWindowSharedData::WinSharedDatasSync);
    isPumping = CWindowSharedData::IsProcessingEvents;
  }
  if (isPumping) {
    // The code that pumps may still use the window: it goes at a delivery after the pump.
    isClosePending = true;
    CEventParams params;
    runEventBridged(getFullName(), "perform-close-window", params);
    return {};
  }
  if (isPopupWindow) {
    if (CWindowSharedData* shared = getSharedData()) {
      if (CObject* owner = shared->getPopupOwner()) {
        if (auto err = owner->runEvent("popup-closed")) return QEN_ERR(std::move(err), getFullName(), "");
      }
      shared->setPopupWindow(nullptr, nullptr);
    }
  }
  const bool hadKeys = !isHelperWindow && (KeyboardHook->isHookedTo(this) || !KeyboardHook->getHook());
  if (auto err = destroyWindow(true)) return QEN_ERR(std::move(err), getFullName(), "");
  isWindowClosed = true;
  if (hadKeys) handKeysToParent();
  if (rootView) rootView->releaseBridged();
  return {};
}

}  // namespace qen
