// The text view's answers to the pointer, the keyboard, the focus and the clipboard: hover and
// selection of paragraphs, results of a choice, Tab in a tab group and the end of an edit.
#include "Core/CTarget.h"
#include "UI/CDynList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextView.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/EventParams.h"
#include "UI/KeyCodes.h"

namespace qen {

using C = CTextView;

namespace {

// Compared with the "keycode" parameter in onKeyPress.
constexpr int KeyTab = 0x7F05;
constexpr int KeyReturn = 0x7F06;

}  // namespace

// The window is the object named by the root view's "window" attribute; the result is null when
// there is no root, the name is empty, or the lookup fails.
CObject* C::findWindow() const {
  CView* root = getRootCView();
  if (!root) return nullptr;
  const CString& name = root->getStringAttribute("window");
  return name.isEmpty() ? nullptr : root->findObjectInternal(name);
}

// Gives -1 without an editor, or when the editor reports an index at or past the paragraph count,
// so any non-negative result can index a paragraph.
int C::hoveredParagraph() const {
  if (!editor) return -1;
  const int hovered = editor->getHoveredParagraph();
  return hovered >= editor->getWrapper().getParagraphCount() ? -1 : hovered;
}

// Runs "change-key-focus" on the window; an empty viewName is passed on as it is. With no window
// nothing happens and no error is returned.
CErrorCode C::changeFocus(const CString& viewName, bool isTab) {
  CObject* window = findWindow();
  if (!window) return {};
  CEventParams params;
  params[CString("key-focus-view")].assignOptimal(viewName);
  params[CString("is-tab")] = isTab ? 1 : 0;
  if (auto err = window->runEvent(CString("change-key-focus"), params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- hover ------------------------------------------------------------------------------------------------

CErrorCode C::onMouseEnter() {
  if (auto err = setState(CString("hover"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = runCommand(CString("mouse-enter"), nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseExit() {
  if (auto err = unsetState(CString("hover"), false)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = runCommand(CString("mouse-exit"), nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  // Moving the editor to (-1, -1) is the same call used on a top exit and after opening an edit
  // box.
  if (editor) editor->handleMouseMove(-1, -1, false);
  return {};
}

CErrorCode C::onMouseTopExit() {
  if (editor) editor->handleMouseMove(-1, -1, false);
  return {};
}

CErrorCode C::onMouseMove(CEventParams& params) {
  if (!editor) return {};
  const int before = hoveredParagraph();
  // A drag is passed on only while this view saw the press and the left button is reported down.
  editor->handleMouseMove(getDoubleParam(params, "x", 0), getDoubleParam(params, "y", 0),
                          isMousePressed && getBoolParam(params, "is-button-l", false));
  // Auto-click is reset on the window only when the hovered paragraph actually changes.
  if (hoveredParagraph() != before) {
    if (CObject* window = findWindow()) {
      if (auto err = window->runEvent(CString("reset-auto-click"))) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  if (auto err = runCommand(CString("mouse-move"), &params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- clicks -----------------------------------------------------------------------------------------------

CErrorCode C::onMousePress(CEventParams& params) {
  if (!editor) return {};
  isMousePressed = true;
  const double x = getDoubleParam(params, "x", 0), y = getDoubleParam(params, "y", 0);
  const bool isDouble = getBoolParam(params, "is-double-click", false);
  // In read-only mode, a single click opens the edit box when that is enabled. A double click on
  // an enabled position either opens the box or sends "paragraph-dbl-clicked". In the second case
  // isClickConsumed keeps the release that follows from starting the edit delay.
  if (editor->getIsReadOnly()) {
    if (isEditBoxOnSingleClick && !isDouble) {
      if (auto err = showEditBox(0, true)) return QEN_ERR(std::move(err), getFullName(), "");
    } else if (isDouble && !editor->isPositionDisabled(x, y)) {
      if (isEditBoxOnDblClick) {
        if (auto err = showEditBox(0, true)) return QEN_ERR(std::move(err), getFullName(), "");
      } else {
        isClickConsumed = true;
        if (auto err = sendEvent("paragraph-dbl-clicked", false)) return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
  }
  // The editor handles the press after all of the above, in every case.
  editor->handleMousePress(x, y, isDouble);
  if (auto err = runCommand(CString("mouse-press"), &params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseRelease(CEventParams& params) {
  if (!editor) return {};
  isMousePressed = false;
  const double x = getDoubleParam(params, "x", 0), y = getDoubleParam(params, "y", 0);
  // A release on a disabled position reports nothing and runs no command, but isMousePressed is
  // already cleared.
  if (editor->isPositionDisabled(x, y)) return {};
  const int before = editor->getSelectedParagraph();
  editor->handleMouseRelease(x, y);
  const int after = editor->getSelectedParagraph();
  const int hovered = hoveredParagraph();
  // A re-click means the selection did not change, a paragraph is selected, and the hovered
  // paragraph is enabled.
  const bool reClick = before == after && after >= 0 && hovered >= 0 && !editor->getWrapper().getParagraph(hovered)->disabled;
  if (auto err = reportRelease(before, after, reClick)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = runCommand(CString("mouse-release"), &params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::reportRelease(int before, int after, bool reClick) {
  // With isSendSameResult, the result is reported even when the selection stayed the same.
  if (after != before || isSendSameResult) {
    if (auto err = sendEvent("selected-paragraph-changed", false)) return QEN_ERR(std::move(err), getFullName(), "");
    const CString& targetName = getStringAttribute("result-target");
    CObject* target = targetName.isEmpty() ? nullptr : findObjectInternal(targetName);
    bool opened = false;
    if (auto err = openDynamicSubList(after, opened)) return QEN_ERR(std::move(err), getFullName(), "");
    // When a dynamic sub-list opens for the paragraph, no result goes to the target.
    if (!opened && target) {
      const CString& indexAttr = getStringAttribute("result-target-index-attr");
      if (!indexAttr.isEmpty()) {
        if (auto err = target->setAttribute(indexAttr, after, true)) return QEN_ERR(std::move(err), getFullName(), "");
      }
      const CString& redirectAttr = getStringAttribute("result-target-redirect-attr");
      // The receiver is found in two steps: redirectAttr names an attribute of the target, and
      // that attribute's value names the receiver; an empty value at either step sends no
      // "popup-result".
      const CString& receiverName = redirectAttr.isEmpty() ? CString::EmptyString : target->getStringAttribute(redirectAttr);
      CObject* receiver = receiverName.isEmpty() ? nullptr : target->findObjectInternal(receiverName);
      if (receiver) {
        CEventParams result;
        CDynList* list = dynList.get();
        if (list) {
          CMap<CString, CString> attrs;
          if (auto err = list->getListItemAttrs(currentListId, after, attrs)) return QEN_ERR(std::move(err), getFullName(), "");
          // The list item's attributes are copied first, so "list-id", "index" and "text", set
          // afterwards, replace any of the same name.
          for (auto it = attrs.begin(); it != attrs.end(); ++it) result[it.key()].assignOptimal(it.value());
        }
        result[CString("list-id")] = list ? currentListId : -1;
        result[CString("index")] = after;
        // The text comes from itemTexts when the index is in its range, and otherwise from the
        // paragraph.
        const CString text = after >= 0 && after < itemTexts.getItemCount() ? itemTexts[after]
                                                                             : editor->getWrapper().getParagraph(after)->text;
        result[CString("text")].assignOptimal(text);
        if (auto err = receiver->runEvent(CString("popup-result"), result)) return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
  }
  if (reClick && getBoolAttribute("is-selected-paragraph-click-cancels")) {
    CDynList* list = dynList.get();
    // A re-click closes the window only when the paragraph has no sub-list.
    if (!list || list->getSubListId(currentListId, after) == -1) {
      if (auto err = runEvent(CString("close-window"))) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  // Every release stops a pending delay, so only the latest re-click can start one; a consumed
  // click is cleared here once, and it blocks that one delay.
  stopEditDelay(false);
  if (isClickConsumed) {
    isClickConsumed = false;
  } else if (reClick && isEditBoxOnClick) {
    if (auto err = startEditDelay()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onMouseReleaseR(CEventParams& params) {
  // A right release acts as a left release only when the attribute is set; the command runs either
  // way.
  if (getBoolAttribute("is-right-click-selects")) {
    if (auto err = onMouseRelease(params)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = runCommand(CString("mouse-release-r"), &params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseWheel(CEventParams& params) {
  if (!getIsScrollable() || getInitStage() < 3 || !editor) return {};
  if (auto err = resendWheelEventToScroller(params)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
  CPoint point;
  // After the scroll, the hover is recomputed from the cursor, but only while the cursor lies
  // inside the view.
  getCursorCoords(point, false);
  if (point.x >= 0 && point.y >= 0 && point.x < getDrawSizeX() && point.y < getDrawSizeY())
    editor->handleMouseMove(point.x, point.y, false);
  return {};
}

// Like a release, but it sends no events: it only opens a sub-list when the selection changes.
CErrorCode C::onAutoClick(CEventParams& params) {
  if (!editor) return {};
  const int before = editor->getSelectedParagraph();
  editor->handleMouseRelease(getDoubleParam(params, "x", 0), getDoubleParam(params, "y", 0));
  const int after = editor->getSelectedParagraph();
  if (after != before) {
    bool opened = false;
    if (auto err = openDynamicSubList(after, opened)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// --- focus ------------------------------------------------------------------------------------------------

CErrorCode C::onFocus(CEventParams& params) {
  if (!editor) return {};
  isFocused = true;
  CTextWrapper& wrapper = editor->getWrapper();
  // The first paragraph's text at focus time; onBlur restores it as the title when the edit is
  // cancelled.
  titleAtFocus = wrapper.getParagraphCount() > 0 ? wrapper.getParagraph(0)->text : CString();
  if (CView* root = getRootCView()) {
    // The cursor timer is heard only while focused; its name is kept so that onBlur can stop
    // listening.
    cursorTimerName = root->buildObjectName(CString(".window-renderer.cursor-timer"));
    listenObject(cursorTimerName, CString("tick"), CString("cursor-timer"));
  }
  if (auto err = updateDelayedOperations()) return QEN_ERR(std::move(err), getFullName(), "");
  // Everything is selected when isSelectAllOnFocus is set or the focus came by Tab.
  editor->handleFocus(isSelectAllOnFocus || getBoolParam(params, "is-tab", false), isSelectAllOnFocus);
  CGlobalSettings* settings = globalSettings.get();
  if (isVirtualKeyboardAllowed && settings && settings->getIsShowVirtualKeyboard()) {
    isVirtualKeyboardPending = true;
    // The keyboard's window, opening, must not take the focus away from this field.
    auto* renderer = dynamic_cast<CWindowRenderer*>(findWindow());
    CWindowSharedData* shared = getWindowSharedData();
    // The guard lasts until 0.2 past the current frame time.
    if (renderer && shared) renderer->setFocusLossGuardTime(shared->getFrameTime() + 0.2);
    if (CViewArea* area = getViewArea()) area->requestUpdate();
  }
  if (auto err = runCommand(CString("focus"), &params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onBlur() {
  if (!editor) return {};
  CGlobalSettings* settings = globalSettings.get();
  if (isVirtualKeyboardAllowed && settings && settings->getIsShowVirtualKeyboard()) {
    // Runs "popup-toggle" under the same conditions in which onFocus set the keyboard pending.
    if (auto err = runEvent(CString("popup-toggle"))) return QEN_ERR(std::move(err), getFullName(), "");
  }
  isFocused = false;
  editor->handleBlur();
  if (!cursorTimerName.isEmpty()) unlistenObject(cursorTimerName, CString("tick"));
  cursorTimerName = CString();
  // Read before the "blur" command runs; it decides between restoring the title and handling the
  // text change.
  const bool cancelled = editor->getIsCancelled();
  if (auto err = runCommand(CString("blur"), nullptr)) return QEN_ERR(std::move(err), getFullName(), "");
  if (cancelled) {
    if (auto err = setAttribute("title", titleAtFocus, true)) return QEN_ERR(std::move(err), getFullName(), "");
  } else {
    if (auto err = handleTextChange()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  CTextWrapper& wrapper = editor->getWrapper();
  CEventParams params;
  // These are the parameters the owner's onEditBoxTextChanged reads: the first paragraph's text,
  // the "paragraph-index" attribute the box was created with, and whether the edit was cancelled.
  params[CString("text")].assignOptimal(wrapper.getParagraphCount() > 0 ? wrapper.getParagraph(0)->text : CString());
  params[CString("paragraph-index")] = intAttribute("paragraph-index", -1);
  params[CString("is-cancelled")] = cancelled ? 1 : 0;
  if (auto err = sendEvent("editbox-text-changed", params, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onCursorTimer() {
  if (editor) editor->handleCursorTimer();
  return {};
}

// --- keys and tab groups ----------------------------------------------------------------------------------

CErrorCode C::onKeyPress(CEventParams& params) {
  if (!editor) return {};
  const int key = getIntParam(params, "keycode", 0);
  const bool ctrl = getBoolParam(params, "is-ctrl", false), shift = getBoolParam(params, "is-shift", false);
  // With isAcceptEnter, Return ends the edit by moving the focus to an empty view name.
  if (isAcceptEnter && key == KeyReturn) {
    if (auto err = changeFocus(CString(), false)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // Ctrl+Tab is not handled here; it goes to the editor like any other key.
  if (key == KeyTab && !ctrl) {
    if (auto err = processTabKey(shift)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  bool finished = false;
  editor->handleKeyPress(key, ctrl, shift, finished);
  if (auto err = updateCompactSize()) return QEN_ERR(std::move(err), getFullName(), "");
  if (finished) {
    // When the editor reports the edit finished, the focus-loss guard is set to zero before the
    // focus is reset.
    if (auto* renderer = dynamic_cast<CWindowRenderer*>(findWindow())) renderer->setFocusLossGuardTime(0);
    if (auto err = resetFocus()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::processTabKey(bool isShift) {
  // Inside a temporary edit box the tab group is its owner's, found through "temp-editbox-owner".
  C* owner = this;
  const CString& ownerName = getStringAttribute("temp-editbox-owner");
  if (!ownerName.isEmpty()) {
    if (auto* named = dynamic_cast<C*>(findObjectInternal(ownerName))) owner = named;
  }
  CValueList* list = owner->findTabGroupList();
  if (!list) return {};
  const CStructArray<CString, 32>& titles = list->getValues(false);
  const int n = titles.getItemCount();
  if (n < 2) return {};
  int position = -1;
  for (int i = 0; i < n; ++i)
    if (titles[i] == owner->getFullName()) position = i;
  if (position < 0) return {};
  C* target = nullptr;
  for (int step = 0; step < 2 * n && !target; ++step) {
    // Adding n - 1 modulo n steps backwards; for example, with n = 4 and position 0, Shift gives
    // (0 + 3) % 4 = 3.
    position = (position + (isShift ? n - 1 : 1)) % n;
    auto* candidate = dynamic_cast<C*>(findObjectInternal(titles[position]));
    // The owner, this view, objects that are not text views, hidden views and disabled views are
    // skipped; the 2 * n bound ends the search when none fits.
    if (!candidate || candidate == owner || candidate == this) continue;
    const CViewArea* area = candidate->getViewArea();
    if (!area || !area->getIsCumulativelyVisible() || candidate->getIsDisabled()) continue;
    target = candidate;
  }
  if (!target) return {};
  // A target that edits through a box opens its box instead of taking the focus.
  if (target->isEditBoxOnDblClick || target->isEditBoxOnSingleClick) {
    if (auto err = target->showEditBox(0, true)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  if (auto err = changeFocus(target->getFullName(), true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- clipboard --------------------------------------------------------------------------------------------

CErrorCode C::onCopy() {
  if (!editor) return {};
  // The whole text is copied, whatever was selected before, and the selection is then reset.
  editor->selectAll(false);
  editor->copyToClipboard();
  editor->resetSelection(true);
  return {};
}

CErrorCode C::onPaste() {
  if (!editor) return {};
  // Before the paste, an empty paragraph is appended, everything is selected and the selection is
  // cleared; the text change is then handled as for a typed edit.
  editor->getWrapper().addParagraph(CString());
  editor->selectAll(false);
  editor->clearSelection(true);
  editor->pasteFromClipboard();
  if (auto err = handleTextChange()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
