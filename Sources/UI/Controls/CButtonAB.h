#pragma once
// The A/B button ("ui:button-ab"): swaps the plug-in between its two comparison states. A click
// flips the state, writes it into the A/B state parameter and asks the plug-in control
// "ui.plugin-control" for the swap ("on-ab"). The state shows as the view state "b-state" on
// the button and on its copy button, and as the bold letter of its two labels. A change of the
// parameter from elsewhere (undo, preset, host) is followed without a swap.
#include "Core/CTarget.h"
#include "Core/cptr.h"
#include "UI/Controls/CButton.h"

namespace qen {

class CPluginControl;

/// See the file comment. Interface thread only.
class CButtonAB : public CButton {
 public:
  /// Creator of "ui:button-ab".
  static CObject* create();
  /// CButton's handlers, then the event "copy-button-ready".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Calls onCopyButtonReady and adds a location line to its error.
  static CErrorCode _onCopyButtonReady(CObject* object);

  /// State A, nothing found yet.
  CButtonAB();
  /// Releases the copy-button reference.
  ~CButtonAB() override;

  /// After CButton's: unbound slots count for nothing, registers ".ui-param-ab-state", binds
  /// the copy button by "copy-button-path" (waiting for its "view-ready" while it does not
  /// exist yet) and finds "ui.plugin-control". Fails when that object is missing or of
  /// another class.
  CErrorCode init() override;
  /// After CView's: finds ".labels", ".labels.a" and ".labels.b" (failing without one), then
  /// shows the current state.
  CErrorCode initChilds() override;
  /// Flips the state with a swap, then CButton's release.
  CErrorCode onMouseRelease(CEventParams& params) override;
  /// CButton's; then a value of the A/B slot that rounds to 0 shows state A, any other state B,
  /// without a swap.
  CErrorCode handleUIParam(const CUIParamChangeData& change) override;
  /// Moves the letters with the pushed image: ".labels" gets "inner-border" "LT1" while pushed,
  /// "BR1" otherwise.
  CErrorCode updatePushedState(int pushed) override;

  /// "copy-button-ready": the copy button now exists and shows the current state.
  virtual CErrorCode onCopyButtonReady();

  /// Shows state A or B; on a change with notify also writes 0.0 (A) or 1.0 (B) into the
  /// bound A/B parameter and runs "on-ab" on the plug-in control.
  CErrorCode setABState(bool isA, bool notify);

  bool getIsStateA() const noexcept { return isStateA; }
  /// The slot of ".ui-param-ab-state".
  int getABSlot() const noexcept { return abSlot; }

 private:
  CTarget<CButton*> copyButton;
  bool isStateA = true;
  cptr<CView*> labels;
  cptr<CView*> labelA;
  cptr<CView*> labelB;
  CPluginControl* pluginControl = nullptr;
  int abSlot = -1;
};

}  // namespace qen
