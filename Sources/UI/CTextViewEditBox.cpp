// The text view's edit boxes: a temporary child from a template that lies over one paragraph
// and holds a focused, editable read-out; its text comes back when the read-out loses the
// focus. A second click on the selected paragraph opens one after a delay.
#include "Core/Application.h"
#include "UI/CTextView.h"
#include "UI/CViewArea.h"
#include "UI/EventParams.h"

namespace qen {

using C = CTextView;

namespace {

const char* const EditBoxChildName = "temp-editbox";
const char* const EditDelayChildName = "editbox-timer";

}  // namespace

// --- the delay after a re-click ---------------------------------------------------------------------------

CErrorCode C::startEditDelay() {
  CEventParams attrs;
  attrs[CString("interval")] = doubleAttribute("paragraph-click-edit-delay", 0.5);
  CObject* timer = nullptr;
  if (auto err = createChild(timer, textAttribute("interval-timer-tag", "ui:interval-timer"), CString(EditDelayChildName), true, &attrs))
    return QEN_ERR(std::move(err), getFullName(), "");
  editDelayTimer = timer;
  listenObject(timer->getFullName(), CString("tick"), CString("editbox-timer"));
  return {};
}

void C::stopEditDelay(bool isFromTick) {
  if (!editDelayTimer) return;
  CObject* timer = editDelayTimer;
  editDelayTimer = nullptr;
  unlistenObject(timer->getFullName(), CString("tick"));
  // From its own tick the timer is still running its code; from anywhere else it goes at once,
  // so that a new delay of the same name never meets the old one.
  if (isFromTick)
    timer->releaseBridged();
  else
    timer->release();
}

CErrorCode C::onEditBoxTimer() {
  stopEditDelay(true);
  if (auto err = showEditBox(-1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- opening and closing ----------------------------------------------------------------------------------

CErrorCode C::showEditBox(int paragraph, bool askRename) {
  const CString& renameEvent = getStringAttribute("editbox-can-rename-event");
  if (askRename && !renameEvent.isEmpty()) {
    // The target decides and, allowing the rename, asks for the box itself.
    const CString& targetName = getStringAttribute("editbox-can-rename-target");
    CObject* target = targetName.isEmpty() ? nullptr : findObjectInternal(targetName);
    if (!target) return {};
    if (auto err = target->runEvent(renameEvent)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  requestedEditParagraph = paragraph;
  isEditBoxPending = true;
  if (CViewArea* area = getViewArea()) area->requestUpdate();
  return {};
}

CErrorCode C::doShowEditBox() {
  if (!editor) return {};
  hideEditBox();
  // A box released from its own read-out's blur may still be on its way out; the new one, of
  // the same name, waits for the next layout update.
  if (getNamedChild(CString(EditBoxChildName))) {
    isEditBoxPending = true;
    if (CViewArea* area = getViewArea()) area->requestUpdate();
    return {};
  }
  CTextWrapper& wrapper = editor->getWrapper();
  const int e = requestedEditParagraph >= 0 ? requestedEditParagraph : editor->getSelectedParagraph();
  editedParagraph = e;
  const CTextWrapper::CParagraph* paragraph = wrapper.getParagraph(e);

  CEventParams attrs;
  attrs[CString("accept-chars")].assignOptimal(getStringAttribute("accept-chars"));
  attrs[CString("virtual-keyboard-tag")].assignOptimal(textAttribute("virtual-keyboard-tag", "ui:virtual-keyboard"));
  attrs[CString("max-paragraph-length")] = maxParagraphLength;
  attrs[CString("paragraph-index")] = e;
  attrs[CString("placement")].assignOptimal(textAttribute("editbox-placement", "match"));
  attrs[CString("placement-match")].assignOptimal(getFullName());
  attrs[CString("readout-placement")].assignOptimal(textAttribute("editbox-readout-placement", "match"));
  attrs[CString("readout-placement-match")].assignOptimal(getFullName());
  attrs[CString("tab-group")].assignOptimal(getStringAttribute("tab-group"));
  attrs[CString("text-alignment")].assignOptimal(textAttribute("text-alignment", "left"));
  attrs[CString("temp-editbox-owner")].assignOptimal(getFullName());
  // The box is an input field: it shows the paragraph as the user reads it, mark-up undone.
  const CString shown = CTextWrapper::unescapeMarkup(paragraph->text);
  attrs[CString("title")].assignOptimal(shown.isEmpty() ? CString(" ") : shown);
  attrs[CString("z-index")] = getIntAttribute("z-index") + 10000;
  if (boolAttribute("is-editbox-full", true)) {
    attrs[CString("width")].assignOptimal(CString("100%"));
    attrs[CString("height")].assignOptimal(CString("100%"));
  } else {
    double left = 0, top = 0, right = 0, bottom = 0;
    if (const CViewArea* area = getViewArea()) area->getInnerBorder(left, top, right, bottom);
    // Both in interface units: the box scales its borders again.
    CString border("L");
    border.append(CString::ftos(left / LocalSettings, 4));
    border.append(CString(" T"));
    border.append(CString::ftos(paragraph->top / LocalSettings, 4));
    attrs[CString("outer-border")].assignOptimal(border);
    attrs[CString("width")].assignOptimal(CString("compact"));
    attrs[CString("height")].assignOptimal(CString("compact"));
  }
  CObject* box = nullptr;
  if (auto err = createChild(box, getStringAttribute("editbox-popup-tag"), CString(EditBoxChildName), true, &attrs)) {
    editedParagraph = -1;
    return QEN_ERR(std::move(err), getFullName(), "");
  }
  editBoxName = box->getFullName();
  CString readout = editBoxName;
  readout.append(CString(".readout"));
  listenObject(readout, CString("editbox-text-changed"), CString("editbox-text-changed"));
  if (auto err = changeFocus(readout, true)) return QEN_ERR(std::move(err), getFullName(), "");
  editor->handleMouseMove(-1, -1, false);
  redrawAll();
  return {};
}

void C::hideEditBox() {
  if (CObject* box = editBoxName.isEmpty() ? nullptr : findObjectInternal(editBoxName)) {
    CString readout = editBoxName;
    readout.append(CString(".readout"));
    unlistenObject(readout, CString("editbox-text-changed"));
    box->releaseBridged();
  }
  editBoxName = CString();
  editedParagraph = -1;
  redrawAll();
}

// --- the text that comes back -----------------------------------------------------------------------------

CErrorCode C::onEditBoxTextChanged(CEventParams& params) {
  isClickConsumed = true;
  hideEditBox();
  if (!editor || getBoolParam(params, "is-cancelled", false)) return {};
  CString typed = CString(getTextParam(params, "text")).trim();
  if (typed.isEmpty()) typed = getStringAttribute("editbox-empty-value").trim();
  // What was typed is text, never mark-up.
  const CString text = CTextWrapper::escapeMarkup(typed);
  const int d = isEditBoxOnDblClick || isEditBoxOnSingleClick ? 0 : getIntParam(params, "paragraph-index", -1);
  CTextWrapper& wrapper = editor->getWrapper();
  const CString stored = d >= 0 && d < wrapper.getParagraphCount() ? wrapper.getParagraph(d)->text.trim() : CString();
  if (text == stored) return {};
  // The list may have shrunk while the box was open: a paragraph that is gone changes nothing
  // and nobody hears of a rename that did not happen.
  if (!wrapper.changeParagraph(d, text)) return {};
  if (auto err = updateCompactSize()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = handleTextChange()) return QEN_ERR(std::move(err), getFullName(), "");
  redrawAll();
  if (auto err = redrawScrollers()) return QEN_ERR(std::move(err), getFullName(), "");
  CEventParams changed;
  changed[CString("paragraph-index")] = d;
  if (auto err = sendEvent("paragraph-text-changed", changed, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
