// The window renderer's input dispatch: mouse buttons paired press to release across the
// windows of the interface, moves and the wheel, leaving the window, keys with their editing
// codes, moving the keyboard focus, and moving and wrapping the mouse cursor.
#include "Core/CRectangle.h"
#include "Platform/CDesktop.h"
#include "UI/CHIDInfo.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/EventParams.h"
#include "UI/KeyCodes.h"

namespace qen {

namespace {

constexpr int ButtonLeft = CWindowContentView::ButtonLeft;
constexpr int ButtonRight = CWindowContentView::ButtonRight;
constexpr int ButtonNone = '?';

// The editing codes the window makes of Command combinations, and the keys it drops.
constexpr int KeyInsert = KeyCode::Insert;
constexpr int KeySelectAll = KeyCode::SelectAll;
constexpr int KeyCut = KeyCode::Cut;
constexpr int KeyCopy = KeyCode::Copy;
constexpr int KeyPaste = KeyCode::Paste;
constexpr int KeyUndo = KeyCode::Undo;
constexpr int KeyRedo = KeyCode::Redo;
constexpr int KeyDropped1 = KeyCode::Dropped1;
constexpr int KeyDropped2 = KeyCode::Dropped2;

// The cursor wraps from this many pixels before one edge of the screen's visible area to as
// many inside the opposite one.
constexpr double WrapMargin = 70;

// Copies the parameter name of the window event into the view's map with its type and value
// (an absent one arrives empty).
void copyParam(CEventParams& out, CEventParams& in, const char* name) { out[name] = in[name]; }

// Walks view up past click-through views; null when none is left.
CView* skipClickThrough(CView* view) {
  while (view && view->getIsClickThrough()) view = view->getParentCView();
  return view;
}

// Walks view up past decorative views; null when none is left.
CView* skipDecorative(CView* view) {
  while (view && view->getIsDecorative()) view = view->getParentCView();
  return view;
}

bool isInside(const CObject* view, const CObject* outer) { return view && outer && view->descendsFromOrEqual(outer); }

}  // namespace

void CWindowRenderer::putViewCoords(CEventParams& out, CWindowRenderer& window, const CView& view, double x, double y) {
  const CPoint origin = window.getWindowActualOrigin();
  out["x"] = x - origin.x - view.getDrawOriginX();
  out["y"] = y - origin.y - view.getDrawOriginY();
}

// --- mouse buttons ----------------------------------------------------------------------------------------

CErrorCode CWindowRenderer::onMouseButton(CEventParams& params) {
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  int button = getIntParam(params, "button", 0);
  const bool isDown = getBoolParam(params, "is-button-down", false);
  const bool isLost = !isDown && getBoolParam(params, "is-release-lost", false);
  // A second press of the held button: its release went elsewhere (a grab of another program, a
  // window hidden without the window layer noticing). The drag it began ends before a new one.
  if (isDown && button == shared->heldButton) {
    if (auto err = endLostRelease(params)) return QEN_ERR(std::move(err), getFullName(), "");
    shared = getSharedData();
    if (!shared) return {};
  }
  CHIDInfo& input = shared->getHIDInfo();
  // Where the release happened is unknown: the drag ends where it was last seen, with no step.
  if (isLost) {
    params["x"] = input.lastEventPos.x;
    params["y"] = input.lastEventPos.y;
  }
  input.updateFromMouseEvent(params);
  if (isDown)
    shared->isRightClickSimulated = getBoolParam(params, "is-right-click-simulated", false);
  else if (button == ButtonLeft && shared->isRightClickSimulated)
    button = ButtonRight;  // the release of a Control-click
  if (auto err = updateWindowOrigin()) return QEN_ERR(std::move(err), getFullName(), "");

  if (!isDown) {
    if (button != shared->heldButton) {
      // The release of a press that was ignored, or of none at all.
      if (shared->heldButton == ButtonNone) shared->setInterceptingView(nullptr);
      return {};
    }
    shared->heldButton = ButtonNone;
  } else {
    if (button == shared->heldButton) shared->heldButton = ButtonNone;  // its release was lost
    if (shared->heldButton != ButtonNone) return {};
    shared->heldButton = button;
  }
  if (auto err = dispatchMouseButton(params, button, isDown, isLost)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::endLostRelease(CEventParams& press) {
  const CHIDInfo& input = getSharedData()->getHIDInfo();
  CEventParams release;
  release["button"] = getIntParam(press, "button", 0);
  const int xbutton = getIntParam(press, "xbutton", 0);
  if (xbutton > 0) release["xbutton"] = xbutton;
  release["is-button-down"] = 0;
  release["is-release-lost"] = 1;
  release["is-double-click"] = 0;
  release["is-button-l"] = input.isButtonL ? 1 : 0;
  release["is-button-r"] = input.isButtonR ? 1 : 0;
  release["is-alt"] = input.isAlt ? 1 : 0;
  release["is-ctrl"] = input.isCtrl ? 1 : 0;
  release["is-shift"] = input.isShift ? 1 : 0;
  return onMouseButton(release);
}

CErrorCode CWindowRenderer::dispatchMouseButton(CEventParams& params, int button, bool isDown, bool isLost) {
  CWindowSharedData& shared = *getSharedData();
  const double x = getDoubleParam(params, "x", 0), y = getDoubleParam(params, "y", 0);
  // A lost release lies over no view: only the view that holds the pointer hears it.
  CView* target = isLost ? nullptr : shared.getViewAt(x, y, false);
  CView* intercepting = shared.getInterceptingView();
  CView* clicked = shared.getClickedView();
  CObject* popupOwner = shared.getPopupOwner();
  CObject* popupView = shared.getPopupView();

  if (!intercepting) {
    target = skipClickThrough(target);
    if (isDown && !target && popupView) {
      if (auto err = popupView->runEvent("close-window")) return err;
    }
  } else {
    const bool childTakesIt =
        !isLost && intercepting->getIsInterceptingAllowChilds() && (!target || isInside(target, intercepting));
    if (!childTakesIt) target = intercepting;
    if (!isDown) shared.setInterceptingView(nullptr);
  }

  if (!isDown) {
    if (clicked) {
      const bool isDragIntoPopup = !isLost && clicked == popupOwner && isInside(target, popupView);
      const bool isCancelled = target != clicked && !clicked->getIsDisabled() && !isDragIntoPopup;
      shared.setClickedView(nullptr);
      if (isCancelled) {
        if (auto err = clicked->runEvent(button == ButtonLeft ? "mouse-cancel" : "mouse-cancel-r")) return err;
      }
    }
    // The release on the control that opened a drop-down keeps the popup open.
    if (popupOwner && popupView && target == popupOwner && !target->getBoolAttribute("is-drop-down-behavior-disabled"))
      return {};
  }
  if (!target) return {};

  if (!isDown) {
    if (clicked && !popupView && target != clicked && target->descendsFrom(clicked) &&
        target->getRootView()->getStringAttribute("window").compare(clicked->getRootView()->getStringAttribute("window")) == 0)
      target = clicked;
    const bool isDropDownDrag =
        !isLost && popupOwner && popupView && clicked && isInside(clicked, popupOwner) && isInside(target, popupView);
    if (target != clicked && !isDropDownDrag) return {};
  } else if (popupOwner && popupView && !isInside(target, popupView)) {
    if (auto err = popupView->runEvent("close-window")) return err;
  }

  CWindowRenderer* window = target->getWindow();
  if (!window || window->getBoolAttribute("is-blocked")) return {};

  CEventParams out;
  putViewCoords(out, *window, *target, x, y);
  copyParam(out, params, "is-alt");
  copyParam(out, params, "is-ctrl");
  copyParam(out, params, "is-shift");
  if (isDown) {
    shared.setClickedView(target);
    if (button == ButtonLeft || (button == ButtonRight && !target->isTextView())) {
      if (!isHelperWindow) {
        if (auto err = shared.setFocusedView(this, target, false)) return err;
      }
      shared.setRealFocusedWindow(this);
    }
    if (target->getIsIntercepting()) shared.setInterceptingView(target);
    copyParam(out, params, "is-double-click");
  }

  const char* event = button == ButtonLeft ? (isDown ? "mouse-press" : "mouse-release")
                                           : (isDown ? "mouse-press-r" : "mouse-release-r");
  const int xbutton = getIntParam(params, "xbutton", 0);
  if (xbutton > 0) {
    out["xbutton"] = xbutton;
    copyParam(out, params, "is-xbutton1");
    copyParam(out, params, "is-xbutton2");
    event = isDown ? "mouse-xbutton-press" : "mouse-xbutton-release";
  }

  // A disabled view still holds the click, but hears nothing of it.
  if (target->getIsDisabled()) return {};
  if (auto err = target->runEvent(event, out)) return err;
  // Layout changes made by the view's handler show at once.
  if (auto err = target->updateDelayedOperations()) return err;

  const CPoint pointer = shared.getHIDInfo().mousePos;
  CView* hover = shared.getViewAt(pointer.x, pointer.y, false);
  if (hover != target) {
    if (auto err = shared.setHoverView(hover)) return err;
  }
  CView* hint = shared.getViewAt(pointer.x, pointer.y, true);
  if (hint != target) {
    if (auto err = shared.setHintView(hint, nullptr)) return err;
    window->isHoverActive = false;
  }
  return {};
}

CErrorCode CWindowRenderer::onMouseXButton(CEventParams& params) {
  if (auto err = onMouseButton(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- moves and the wheel ----------------------------------------------------------------------------------

CErrorCode CWindowRenderer::onMouseMove(CEventParams& params) {
  hasMouseMoved = true;
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  CHIDInfo& input = shared->getHIDInfo();
  input.updateFromMouseEvent(params);
  if (auto err = updateWindowOrigin()) return QEN_ERR(std::move(err), getFullName(), "");
  const double x = getDoubleParam(params, "x", 0), y = getDoubleParam(params, "y", 0);

  CView* target = shared->getViewAt(x, y, false);
  CView* hint = shared->getViewAt(x, y, true);
  CView* other = nullptr;
  if (CView* intercepting = shared->getInterceptingView()) {
    if (intercepting->getIsInterceptingHoverOther()) other = skipDecorative(target);
    bool childTakesIt = false;
    if (intercepting->getIsInterceptingAllowChilds()) {
      if (!target) {
        if (auto err = onMouseExit()) return QEN_ERR(std::move(err), getFullName(), "");
        return {};
      }
      childTakesIt = isInside(target, intercepting);
    }
    if (!childTakesIt) {
      target = intercepting;
      // During a drag that hides the cursor the hint stays with the dragged view.
      if (input.isCursorHidden) hint = intercepting;
    }
  } else if (!target) {
    if (auto err = onMouseExit()) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }

  target = skipDecorative(target);
  if (!target) return {};
  CWindowRenderer* window = target->getWindow();
  if (window && window->getBoolAttribute("is-blocked")) return {};

  CWindowRenderer* popup = shared->getPopupWindow();
  if (popup && window != popup && !isInside(target, shared->getPopupOwner())) {
    if (auto err = shared->setHoverView(other ? other : target)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = shared->setHintView(hint, nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (!window) return {};
  window->isHoverActive = true;

  if (!target->getIsDisabled()) {
    CEventParams out;
    out["button"] = shared->heldButton;
    copyParam(out, params, "is-button-l");
    copyParam(out, params, "is-button-r");
    copyParam(out, params, "is-alt");
    copyParam(out, params, "is-ctrl");
    copyParam(out, params, "is-shift");
    putViewCoords(out, *window, *target, x, y);
    const int delta = getIntParam(params, "delta", 0);
    if (delta != 0) {
      out["delta"] = delta < 0 ? -1 : 1;
      // A wheel step over a button's label belongs to the button, as a click on it does.
      CView* stepped = skipClickThrough(target);
      if (!stepped || stepped->getIsDisabled()) stepped = target;
      if (stepped != target) putViewCoords(out, *window, *stepped, x, y);
      if (auto err = stepped->runEvent("mouse-wheel", out)) return QEN_ERR(std::move(err), getFullName(), "");
    } else {
      if (auto err = target->runEvent("mouse-move", out)) return QEN_ERR(std::move(err), getFullName(), "");
      if (other && other != target) {
        if (auto err = other->runEvent("mouse-move", out)) return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
  }

  // Hover and hint follow the pointer also over disabled views.
  if (auto err = shared->setHoverView(other ? other : target)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = shared->setHintView(hint, nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::onMouseWheel(CEventParams& params) {
  if (auto err = onMouseMove(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

bool CWindowRenderer::handleMouseWheel(bool isDown) {
  CWindowSharedData* shared = getSharedData();
  if (!shared) return true;
  CHIDInfo& input = shared->getHIDInfo();
  input.updateFromCurrentState(false, false);
  CEventParams params;
  params["delta"] = isDown ? -1 : 1;
  params["x"] = input.mousePos.x;
  params["y"] = input.mousePos.y;
  params["is-button-l"] = input.isButtonL ? 1 : 0;
  params["is-button-r"] = input.isButtonR ? 1 : 0;
  params["is-alt"] = input.isAlt ? 1 : 0;
  params["is-ctrl"] = input.isCtrl ? 1 : 0;
  params["is-shift"] = input.isShift ? 1 : 0;
  if (auto err = runEvent("mouse-wheel", params)) err->echoLines();
  return true;
}

CErrorCode CWindowRenderer::onMouseExit() {
  CWindowSharedData* shared = getSharedData();
  if (!shared || getBoolAttribute("is-blocked") || shared->getInterceptingView()) return {};
  // A release that moved the hint elsewhere clears isHoverActive while the hover view may stay
  // on the view just clicked or dragged (a knob showing its scale): when the pointer leaves,
  // that hover ends too, as it does after a plain move.
  if (!isHoverActive && !holdsHoverView(*shared)) return {};
  isHoverActive = false;
  if (auto err = shared->setHoverView(nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = shared->setHintView(nullptr, this)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

bool CWindowRenderer::holdsHoverView(const CWindowSharedData& shared) const {
  // The hover chain runs from the view under the mouse up to its window's root view.
  const auto& chain = shared.getHoverChain();
  const int count = chain.getItemCount();
  return rootView && count > 0 && chain[count - 1] == rootView->getFullName();
}

// --- keys and the keyboard focus --------------------------------------------------------------------------

CErrorCode CWindowRenderer::onKeyPress(CEventParams& params) {
  if (auto err = handleKey(params, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::onKeyRelease(CEventParams& params) {
  if (auto err = handleKey(params, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWindowRenderer::handleKey(CEventParams& params, bool isPress) {
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  shared->getHIDInfo().updateFromKeyEvent(params);
  if (getBoolAttribute("is-blocked")) return {};
  return translateKey(params, isPress);
}

int CWindowRenderer::translateKeyCode(int keycode, bool isCtrl, bool isShift) noexcept {
  int code = keycode;
  if (isCtrl) {
    switch (keycode) {
      case 'A': case 'a': code = KeySelectAll; break;
      case 'X': case 'x': code = KeyCut; break;
      case 'C': case 'c': case KeyInsert: code = KeyCopy; break;
      case 'V': case 'v': code = KeyPaste; break;
      case 'Z': case 'z': code = KeyUndo; break;
      case 'Y': case 'y': code = KeyRedo; break;
      default: code = 0; break;
    }
  }
  if (isShift) {
    if (code == KeyInsert)
      code = KeyPaste;
    else if (code == KeyUndo)
      code = KeyRedo;
  }
  return code;
}

namespace {

// The window of a root view opened below view (a sub-list of a popup's list), the newest
// first; null when none is open.
CWindowRenderer* openWindowBelow(CObject* view) {
  if (!view) return nullptr;
  const auto& childs = view->getChilds();
  for (int i = childs.getItemCount() - 1; i >= 0; --i) {
    CObject* child = childs[i].get();
    auto* childView = dynamic_cast<CView*>(child);
    if (childView && childView->getBoolAttribute("is-root-view")) {
      const CString& name = childView->getStringAttribute("window");
      auto* window = name.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(childView->findObjectInternal(name));
      if (window && !window->getIsWindowClosed()) return window;
      continue;
    }
    if (CWindowRenderer* window = openWindowBelow(child)) return window;
  }
  return nullptr;
}

}  // namespace

CErrorCode CWindowRenderer::translateKey(CEventParams& params, bool isPress) {
  const bool isAlt = getBoolParam(params, "is-alt", false);
  const bool isCtrl = getBoolParam(params, "is-ctrl", false);
  const bool isShift = getBoolParam(params, "is-shift", false);
  const int code = translateKeyCode(getIntParam(params, "keycode", 0), isCtrl, isShift);
  if (code == 0 || code == KeyDropped1 || code == KeyDropped2) return {};
  CWindowSharedData* shared = getSharedData();
  // Escape closes the innermost thing open: a popup's sub-list, the popup, then the window.
  if (isPress && code == KeyCode::Escape && shared) {
    if (CWindowRenderer* popup = shared->getPopupWindow()) {
      while (CWindowRenderer* inner = openWindowBelow(popup->getRootView())) popup = inner;
      if (auto err = popup->runEvent("close-window")) return QEN_ERR(std::move(err), getFullName(), "");
      return {};
    }
  }
  CView* focused = shared ? shared->getFocusedView() : nullptr;
  if (!focused || focused->getWindow() != this) {
    if (!isPress || !answersKey(code)) return {};
    CEventParams none;
    if (auto err = rootView->runCommand(CString(KeyCode::windowKeyEvent(code)), &none))
      return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  CEventParams out;
  out["is-alt"] = isAlt ? 1 : 0;
  out["is-ctrl"] = isCtrl ? 1 : 0;
  out["is-shift"] = isShift ? 1 : 0;
  out["keycode"] = code;
  if (focused->getIsDisabled()) return {};
  if (auto err = focused->runEvent(isPress ? "key-press" : "key-release", out)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// True when the root view has commands bound to the key's window event.
static bool rootAnswersKey(const CView* rootView, int code) {
  const char* event = KeyCode::windowKeyEvent(code);
  return event && rootView && rootView->hasCommand(CString(event));
}

// Escape is answered also while a popup of the interface is open: it closes the popup first.
bool CWindowRenderer::answersKey(int code) const {
  if (code == KeyCode::Escape) {
    // Only looked at: the shared data is not changed.
    CWindowSharedData* shared = const_cast<CWindowRenderer*>(this)->getSharedData();
    if (shared && shared->getPopupWindow()) return true;
  }
  return rootAnswersKey(rootView, code);
}

bool CWindowRenderer::getTakesKeys() const {
  if (isMainWindow || isEmbedded || isPopupWindow || isHelperWindow) return false;
  return rootAnswersKey(rootView, KeyCode::Escape) || rootAnswersKey(rootView, KeyCode::Return);
}


CErrorCode CWindowRenderer::onChangeKeyFocus(CEventParams& params) {
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  const CString& name = getTextParam(params, "key-focus-view");
  CView* view = name.isEmpty() ? nullptr : dynamic_cast<CView*>(findObjectInternal(name));
  const bool isTab = getBoolParam(params, "is-tab", false);
  if (auto err = shared->setFocusedView(this, view, isTab)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- moving the cursor ------------------------------------------------------------------------------------

CErrorCode CWindowRenderer::onMoveMouseCursor(CEventParams& params) {
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  const CPoint point(getDoubleParam(params, "x", 0), getDoubleParam(params, "y", 0));
  CHIDInfo& input = shared->getHIDInfo();
  input.mousePos = point;
  input.lastEventPos = point;
  // Drags measure from their anchor again.
  input.notifyMouseMove();
  CDesktop::warpPointer(point.x, point.y);
  return {};
}

CErrorCode CWindowRenderer::onWrapAroundMouseCursor() {
  CWindowSharedData* shared = getSharedData();
  if (!shared) return {};
  CPoint p = shared->getHIDInfo().mousePos;
  CRectangle area;
  if (!getDesktopRectAt(p, area)) return {};
  bool wrapped = false;
  auto wrap = [&wrapped](double& value, double start, double length) {
    if (value > start + length - WrapMargin) {
      value -= length - 2 * WrapMargin;
      wrapped = true;
    }
    if (value < start + WrapMargin) {
      value += length - 2 * WrapMargin;
      wrapped = true;
    }
  };
  wrap(p.x, area.x, area.width);
  wrap(p.y, area.y, area.height);
  if (!wrapped) return {};
  CEventParams params;
  params["x"] = p.x;
  params["y"] = p.y;
  params["is-skip-update"] = 1;
  params["is-wrap-around"] = 1;
  if (auto err = runEvent("move-mouse-cursor", params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
