#pragma once
// The undo-history list ("ui:history"): a small view that shows the audio side's undo history,
// as the audio client last received it, in its value list ".history-list", keeps its undo and
// redo buttons (".button-undo", ".button-redo") enabled only where a move is possible, shows the
// current entry on an optional selector button (".button-select", with "is-log-enabled"), and
// asks the audio side to move in the history. It keeps no history of its own: what it shows
// changes only when the audio side reports the history again.
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CTarget.h"
#include "Core/cptr.h"
#include "UI/CValueList.h"
#include "UI/CView.h"

namespace qen {

/// See the file comment. Attributes read at set-up: "interface-client" (the audio client,
/// required) and "is-log-enabled". Interface thread only.
class CHistory : public CView {
 public:
  /// Creator of "ui:history".
  static CObject* create();
  /// CView's handlers, then the events "history-change", "redo-clicked" and "undo-clicked".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Each calls the virtual method of its name and adds a location line to its error.
  static CErrorCode _onHistoryChange(CObject* object);
  static CErrorCode _onRedoClicked(CObject* object);
  static CErrorCode _onUndoClicked(CObject* object);

  /// No children found, the client unbound.
  CHistory() = default;
  ~CHistory() override = default;

  /// After CView's: finds the buttons and the list (the first missing or mistyped one fails),
  /// binds the client and shows its history at once; from then on every
  /// "undo-history-changed" of the client shows the history again.
  CErrorCode initChilds() override;
  /// A choice in a popup of history entries: asks the audio side to move to entry "index"
  /// (0 when missing or not a number). Does not hand the result on as CView does.
  CErrorCode onPopupResult(CEventParams& params) override;

  /// "history-change": shows the client's history in the list, the current position on the
  /// selector button and the buttons' states. Nothing without a client.
  virtual CErrorCode onHistoryChange();
  /// "redo-clicked": asks for the next entry. Always succeeds.
  virtual CErrorCode onRedoClicked();
  /// "undo-clicked": asks for the previous entry. Always succeeds.
  virtual CErrorCode onUndoClicked();

  /// Asks the audio side to move delta entries from the client's current position; nothing
  /// without a client.
  void moveInHistory(int delta);
  /// Disables redo at the newest entry and undo at the first; both in an empty history or at
  /// position -1. Redo is set first; its error ends the update.
  CErrorCode updateUndoRedo();

 private:
  /// Asks the audio side to move to position; nothing without a client.
  void requestPosition(int position);

  cptr<CObject*> undoButton;
  cptr<CObject*> selectButton;
  cptr<CObject*> redoButton;
  CValueList* historyList = nullptr;
  CTarget<CAudioInterfaceClient*> interfaceClient;
};

}  // namespace qen
