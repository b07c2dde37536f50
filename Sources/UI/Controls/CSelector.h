#pragma once
// A row of run-time buttons of which one at most is active, like radio buttons: the base of the
// frame-rate and interface-scale selectors (no tag of its own). It makes one button per title of
// a value list (or "button-count" buttons titled "?") from run-time templates, wires each
// button's mouse events back to itself through view commands that carry the button's index, and
// marks the active button. A change of the title list rebuilds the buttons.
#include "Core/CInitArray.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/cptr.h"
#include "UI/CView.h"

namespace qen {

class CSharedAttribute;
class CValueList;

/// See the file comment. Interface thread only. Entries of the button list that a failed
/// rebuild never created stay empty, and every walk over the buttons skips them.
class CSelector : public CView {
 public:
  /// CView's handlers, then "active-button" and the button events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered handlers: each calls the virtual of its name and adds a location line.
  static CErrorCode _attrActiveButton(CObject* object, CAttribute& attribute);
  static CErrorCode _onButtonEnter(CObject* object, CEventParams& params);
  static CErrorCode _onButtonExit(CObject* object, CEventParams& params);
  static CErrorCode _onButtonCancelledR(CObject* object, CEventParams& params);
  static CErrorCode _onButtonPressedR(CObject* object, CEventParams& params);
  static CErrorCode _onButtonReleased(CObject* object, CEventParams& params);
  static CErrorCode _onButtonReleasedR(CObject* object, CEventParams& params);
  static CErrorCode _onButtonXButton(CObject* object, CEventParams& params);
  static CErrorCode _onRebuildButtons(CObject* object);

  /// No button, none selected yet (-2, so that any first selection counts as a change).
  CSelector();
  /// Releases the title-list reference.
  ~CSelector() override;

  /// After CView's: reads "separator-char", binds "button-title-list" (its "values-changed"
  /// rebuilds), builds the buttons and selects "active-button".
  CErrorCode initChilds() override;

  // ---- virtual operations of the selector, in slot order ----
  /// setActiveButton(activeButton, false).
  virtual CErrorCode refreshActiveButton();
  /// Makes button index the active one and every other inactive (their "is-active"); an index
  /// without a button leaves none active (-1). Nothing when index is already active.
  /// isUserAction tells a click from a programmatic selection; the base ignores it.
  virtual CErrorCode setActiveButton(int index, bool isUserAction);
  /// "active-button": setActiveButton(value, false).
  virtual CErrorCode attrActiveButton(CAttribute& attribute);
  /// The buttons' events ("index" = the button's index): nothing here, for subclasses.
  virtual CErrorCode onButtonEnter(CEventParams& params);
  virtual CErrorCode onButtonExit(CEventParams& params);
  virtual CErrorCode onButtonCancelledR(CEventParams& params);
  virtual CErrorCode onButtonPressedR(CEventParams& params);
  /// A button's release: setActiveButton(index, true); an index that is no integer selects none.
  virtual CErrorCode onButtonReleased(CEventParams& params);
  virtual CErrorCode onButtonReleasedR(CEventParams& params);
  virtual CErrorCode onButtonXButton(CEventParams& params);
  /// "rebuild-buttons": rebuildButtons.
  virtual CErrorCode onRebuildButtons();
  /// After a rebuild: when the value under the active position changed (or it has no button
  /// any more), the first button becomes active.
  virtual CErrorCode rebuildButtonsFinal(const CString& previousRealTitle);

  /// Replaces the buttons by new ones from the titles, keeping the active index. Stops at the
  /// first child that cannot be made; the buttons made so far stay.
  CErrorCode rebuildButtons();

  /// Index of the active button: -1 none, -2 before the first selection.
  int getActiveButton() const noexcept { return activeButton; }
  /// The buttons in order; an entry is null where a failed rebuild made none.
  const CInitArray<cptr<CObject*>, 32>& getButtons() const noexcept { return buttons; }
  /// The button at index; null outside the list or where none was made.
  CObject* getButton(int index) const noexcept;
  const CString& getSeparator() const noexcept { return separator; }

 protected:
  /// CSelector's setActiveButton; then, when a click made another existing button active,
  /// stores valueOf(that button) in the setting (nothing while the setting is missing).
  CErrorCode setActiveButtonAndStore(int index, bool isUserAction, CTarget<CSharedAttribute*>& setting,
                                     CString (*valueOf)(const CObject& button));

  int activeButton = -2;
  CInitArray<cptr<CObject*>, 32> buttons;
  CTarget<CValueList*> titleList;
  CString separator;

 private:
  // The "real-title" of the active button; empty without one.
  CString activeRealTitle() const;
  // Makes button k with its holder, parameter and view commands.
  CErrorCode createButton(int k, const CString& entry, const CEventParams& common, const CString& buttonTag);
};

}  // namespace qen
