// The text view's popup windows: the sub-list that a chosen item of a dynamic list opens beside
// the view, and the on-screen keyboard of an input field, whose keys come back as key presses.
#include "Core/Application.h"
#include "UI/CDynList.h"
#include "UI/CTextView.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/EventParams.h"
#include "UI/KeyCodes.h"

namespace qen {

using C = CTextView;

// --- sub-lists --------------------------------------------------------------------------------------------

CErrorCode C::openDynamicSubList(int item, bool& opened) {
  opened = false;
  CDynList* list = dynList.get();
  if (!list || !editor) return {};
  // A sub-list opened earlier closes first, whichever item is chosen now.
  if (auto err = runEvent(CString("popup-toggle"))) return QEN_ERR(std::move(err), getFullName(), "");
  if (list->getSubListId(currentListId, editor->getSelectedParagraph()) == -1) return {};
  opened = true;
  CEventParams params;
  params[CString("popup-tag")].assignOptimal(CString("ui:window-app-popup-list"));
  params[CString("is-local-popup")] = 1;
  params[CString("is-popup-window")] = 0;
  params[CString("is-same-width")] = 0;
  // Resolved in the new window, so that a chain of sub-lists reports to the view that opened
  // the first list.
  params[CString("original-opener")].assignOptimal(CString("{original-opener}"));
  params[CString("popup-dynamic-list-parent-id")] = currentListId;
  params[CString("popup-dynamic-list-parent-item")] = item;
  params[CString("popup-inner-border")].assignOptimal(CString("LR6"));
  params[CString("popup-result-target-redirect-attr")].assignOptimal(CString("original-opener"));
  params[CString("popup-text-alignment")].assignOptimal(CString("left"));
  // The sub-list is another list of the same source: its popup's list view is given the source
  // by its full name, since the view's own reference may be relative to this window.
  if (auto* source = dynamic_cast<CObject*>(list))
    params[CString("popup-text-source")].assignOptimal(source->getFullName());
  params[CString("shift-x")] = -5;
  params[CString("shift-y")] = editor->getWrapper().getParagraph(item)->top / LocalSettings;
  params[CString("window-alignment")].assignOptimal(CString("right"));
  if (auto err = runEvent(CString("popup-toggle"), params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- the virtual keyboard ---------------------------------------------------------------------------------

CErrorCode C::openVirtualKeyboard() {
  isVirtualKeyboardPending = false;
  CObject* window = findWindow();
  if (window) {
    // At most one keyboard per window: the one of the field focused before closes.
    const CString& lastName = window->getStringAttribute("last-virtual-keyboard");
    if (CObject* last = lastName.isEmpty() ? nullptr : findObjectInternal(lastName)) {
      if (auto err = last->runEvent(CString("close-window"))) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  CWindowSharedData* shared = getWindowSharedData();
  const int popupsBefore = shared ? shared->getPopupCount() : 0;
  CEventParams params;
  params[CString("popup-tag")].assignOptimal(textAttribute("virtual-keyboard-tag", "ui:virtual-keyboard"));
  params[CString("is-popup-toggle-always-create")] = 1;
  params[CString("window-alignment")].assignOptimal(CString("bottom-local-center"));
  if (auto err = runEvent(CString("popup-toggle"), params)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!window) return {};
  // The toggle asked for a window named by the next popup number below this view.
  CString requested;
  if (shared && shared->getPopupCount() != popupsBefore) {
    requested = getFullName();
    requested.append(CString(".popup-"));
    requested.append(CString::itos(shared->getPopupCount()));
  }
  if (auto err = window->setAttribute(CString("last-virtual-keyboard"), requested, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onVirtualKeyboardPress(CEventParams& params) {
  const CString key(getTextParam(params, "key"));
  if (key.isEmpty()) return {};
  const CString& capsName = getTextParam(params, "caps-button");
  CObject* capsButton = capsName.isEmpty() ? nullptr : findObjectInternal(capsName);
  const bool isCaps = capsButton && capsButton->getBoolAttribute("is-active");
  int code = 0;
  if (key == "OK") {
    code = KeyCode::Return;
  } else if (key == "Cancel") {
    code = KeyCode::Escape;
  } else if (key == "Bkspace") {
    code = KeyCode::Backspace;
  } else if (key == "Tab") {
    code = KeyCode::Tab;
  } else if (key == "CAPS") {
    if (capsButton) {
      if (auto err = capsButton->setAttribute(CString("is-active"), isCaps ? 0 : 1, true))
        return QEN_ERR(std::move(err), getFullName(), "");
      return {};
    }
    // No character: the editor ignores a negative code.
    code = -1;
  } else {
    code = int(key[0]);
    if (!isCaps && code >= 'A' && code <= 'Z') code += 'a' - 'A';
  }
  CEventParams press;
  press[CString("is-ctrl")] = 0;
  press[CString("is-shift")] = 0;
  press[CString("keycode")] = code;
  if (auto err = runEvent(CString("key-press"), press)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
