/*
 * Connects a history view to an audio interface client. initChilds finds the buttons and the list
 * and binds the client. From then on, the client's "undo-history-changed" runs onHistoryChange,
 * which copies the names, the position and the button states into the view. Clicks and popup
 * choices only send a new position to the client; the list changes only when the client reports
 * again. The static _on handlers forward the registered events to the virtual methods through
 * callEvent.
 */
#include "UI/Controls/CHistory.h"

#include "UI/EventParams.h"

namespace qen {

using C = CHistory;

namespace {

// The body of the static event handlers: the virtual method, with a location line added to its error.
template <CErrorCode (C::*Method)()>
CErrorCode callEvent(CObject* object) {
  // object is cast without a check; these handlers are registered by this class's
  // registerHandlers.
  if (auto err = (static_cast<C*>(object)->*Method)()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace

CObject* C::create() { return new CHistory; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regEvent("history-change", &C::_onHistoryChange);
  handlers.regEvent("redo-clicked", &C::_onRedoClicked);
  handlers.regEvent("undo-clicked", &C::_onUndoClicked);
}

CErrorCode C::_onHistoryChange(CObject* object) { return callEvent<&C::onHistoryChange>(object); }

CErrorCode C::_onRedoClicked(CObject* object) { return callEvent<&C::onRedoClicked>(object); }

CErrorCode C::_onUndoClicked(CObject* object) { return callEvent<&C::onUndoClicked>(object); }

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = findObjectChecked(redoButton, ".button-redo")) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = findObjectChecked(undoButton, ".button-undo")) return QEN_ERR(std::move(err), getFullName(), "");
  cptr<CValueList*> list;
  if (auto err = findObjectChecked(list, ".history-list")) return QEN_ERR(std::move(err), getFullName(), "");
  // historyList is set only after the lookup succeeds, so onHistoryChange does nothing until the
  // list is known.
  historyList = list;
  // The selector is looked up only with "is-log-enabled"; otherwise selectButton stays empty and
  // onHistoryChange skips it.
  if (getBoolAttribute("is-log-enabled")) {
    if (auto err = findObjectChecked(selectButton, ".button-select")) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Binding runs "history-change" at once, so the view shows the client's history from now on.
  interfaceClient.bindRequired(this, CString::EmptyString, "history-change", this, "interface-client");
  interfaceClient.listen("undo-history-changed", "history-change");
  return {};
}

CErrorCode C::onPopupResult(CEventParams& params) {
  // A missing or non-numeric "index" asks for position 0.
  requestPosition(getIntParam(params, "index", 0));
  return {};
}

CErrorCode C::onHistoryChange() {
  // The event may be run from outside before initChilds has found the children.
  if (!historyList || !undoButton || !redoButton) return {};
  CAudioInterfaceClient* client = interfaceClient.get();
  if (!client) return {};
  const int position = client->getUndoHistoryPos();
  // The list is refreshed before the buttons, so updateUndoRedo counts the new entries.
  if (auto err = historyList->setValues(client->getUndoHistoryNames()))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (selectButton) {
    if (auto err = selectButton->setAttribute("selected-item", position, true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = updateUndoRedo()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onRedoClicked() {
  moveInHistory(+1);
  return {};
}

CErrorCode C::onUndoClicked() {
  moveInHistory(-1);
  return {};
}

void C::moveInHistory(int delta) {
  CAudioInterfaceClient* client = interfaceClient.get();
  if (!client) return;
  // The sum is passed on unclamped, so an undo at position 0 asks for -1.
  client->setUndoHistoryPos(client->getUndoHistoryPos() + delta);
}

void C::requestPosition(int position) {
  if (CAudioInterfaceClient* client = interfaceClient.get()) client->setUndoHistoryPos(position);
}

CErrorCode C::updateUndoRedo() {
  CAudioInterfaceClient* client = interfaceClient.get();
  // Example: with 5 entries, position 4 disables only redo, position 0 only undo, and position 2
  // neither.
  const int count = historyList ? historyList->getValues(true).getItemCount() : 0;
  const int position = client ? client->getUndoHistoryPos() : -1;
  if (count != 0 && position != -1) {
    // Both buttons are dereferenced without a check, so callers need them found, as
    // onHistoryChange makes sure.
    if (auto err = redoButton->setAttribute("is-disabled", position == count - 1 ? 1 : 0, true))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = undoButton->setAttribute("is-disabled", position == 0 ? 1 : 0, true))
      return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // An empty list, or no client (position -1), disables both buttons.
  if (auto err = redoButton->setAttribute("is-disabled", 1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = undoButton->setAttribute("is-disabled", 1, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
