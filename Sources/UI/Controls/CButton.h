#pragma once
// The one button of the interface ("ui:button-base"): push button, check box, picture button,
// scroll arrow, close box and the face of a drop-down list. It keeps its looks as view states
// ("pushed", "hover", "active", "temp-pushed") and its disabled and shadow state, and runs the
// view commands bound to its mouse events; what a click does is mark-up. Built in: toggling a
// shared attribute, stepping through an item list, and following an activity parameter.
// A frame button draws as its frame; a picture button draws one image of its image set.
#include "Core/CArray.h"
#include "Core/CRectangle.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CFrame.h"

namespace qen {

class CDynListObject;
class CGlobalSettings;
class CSharedAttribute;

/// See the file comment. Interface thread only; draw runs on the render workers and reads only
/// what prepareDraw and handleViewAreaUpdate settled.
class CButton : public CFrame, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// The picture mode's prepared colours, one per layer of the shown image.
  struct CDrawData {
    CArray<const CColor*, 32> colors;
  };

  /// Creator of "ui:button-base".
  static CObject* create();
  /// CView's handlers, then the button's attributes and events.
  static void registerHandlers(CObjectHandlers& handlers);
  /// The registered handlers: each calls the virtual of its name and adds a location line.
  static CErrorCode _attrImageSetIndex(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsItemListEmpty(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsActive(CObject* object, CAttribute& attribute);
  static CErrorCode _attrIsTempPushed(CObject* object, CAttribute& attribute);
  static CErrorCode _attrSelectedItem(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTitle(CObject* object, CAttribute& attribute);
  static CErrorCode _attrUIStyleShadowHidden(CObject* object, CAttribute& attribute);
  static CErrorCode _onItemListUpdated(CObject* object);
  static CErrorCode _onPopupToggleCheckPress(CObject* object, CEventParams& params);
  static CErrorCode _onPopupToggleCheckRelease(CObject* object);
  static CErrorCode _onSharedAttrToggle(CObject* object);

  /// Every flag cleared, the references unbound.
  CButton();
  /// Releases the references.
  ~CButton() override;

  /// After CFrame's: binds the shared attribute, the required global settings and the item
  /// list, registers the activity slot ".ui-param-activity", reads the configuration and
  /// computes the disabled and undefined state.
  CErrorCode init() override;
  /// "is-disabled": handleIsDisabled.
  CErrorCode attrIsDisabled(CAttribute& attribute) override;

  // ---- input ----
  CErrorCode onMouseCancel() override;
  CErrorCode onMouseCancelR() override;
  CErrorCode onMouseEnter() override;
  CErrorCode onMouseExit() override;
  CErrorCode onMousePress(CEventParams& params) override;
  CErrorCode onMousePressR(CEventParams& params) override;
  CErrorCode onMouseRelease(CEventParams& params) override;
  CErrorCode onMouseReleaseR(CEventParams& params) override;
  /// With wheel use on lists and the wheel allowed: a turn up is extra button 1, any other
  /// turn extra button 2. Ignored while the global settings are missing.
  CErrorCode onMouseWheel(CEventParams& params) override;
  /// Unless the wheel is disabled: runs the "mouse-xbutton-release" commands with params, then
  /// (when extra buttons are allowed) steps the item list forwards (1) or backwards (2).
  CErrorCode onMouseXButtonRelease(CEventParams& params) override;
  /// "popup-closed": the button is no longer active.
  CErrorCode onPopupClosed() override;
  /// "popup-toggle": CView's; when that opened a local popup the button shows active and
  /// unpushed.
  CErrorCode onPopupToggle(CEventParams& params) override;

  // ---- layout and drawing ----
  /// CFrame's; a picture button then aligns its image in the standard draw region.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// A picture button draws its image; a frame button its frame.
  void draw(CSector& sector) const override;
  /// A picture button prepares the colours of its image and draws; a frame button as CFrame.
  bool prepareDraw() override;

  // ---- virtual operations of the button, in slot order ----
  /// "image-set-index": the shown image of a picture button.
  virtual CErrorCode attrImageSetIndex(CAttribute& attribute);
  /// "is-item-list-empty": handleIsDisabled with the current "is-disabled".
  virtual CErrorCode attrIsItemListEmpty(CAttribute& attribute);
  /// "is-active": setActiveState(value, true).
  virtual CErrorCode attrIsActive(CAttribute& attribute);
  /// "is-temp-pushed": sets or clears the state "temp-pushed" when it changes.
  virtual CErrorCode attrIsTempPushed(CAttribute& attribute);
  /// "selected-item" and "title": updateDisabledState.
  virtual CErrorCode attrSelectedItem(CAttribute& attribute);
  virtual CErrorCode attrTitle(CAttribute& attribute);
  /// "ui-style-shadow-hidden": updateShadow(isPushed).
  virtual CErrorCode attrUIStyleShadowHidden(CAttribute& attribute);
  /// "item-list-updated": updateDisabledState.
  virtual CErrorCode onItemListUpdated();
  /// "popup-toggle-check-press": opens the popup ("popup-toggle" with params) unless the bound
  /// list has two items or fewer.
  virtual CErrorCode onPopupToggleCheckPress(CEventParams& params);
  /// "popup-toggle-check-release": a bound list of one or two items chooses its next enabled
  /// item ("popup-result") instead of a popup.
  virtual CErrorCode onPopupToggleCheckRelease();
  /// "shared-attr-toggle": stores "false" over a true setting and "true" otherwise.
  virtual CErrorCode onSharedAttrToggle();
  /// The activity slot's value rounded to an integer: non-zero makes the button active,
  /// without writing back.
  CErrorCode handleUIParam(const CUIParamChangeData& change) override;
  /// A picture button's compact size: its image's first layer in interface units.
  CErrorCode updateCompactSize() override;
  /// Runs "popup-result" with the next enabled item step items away (wrapping), when there
  /// is one other than the selected item.
  virtual CErrorCode selectNextItem(int step, bool combineChanges);
  /// Called with 1 whenever the button becomes visibly pushed and with 0 when it stops being
  /// so. Does nothing here.
  virtual CErrorCode updatePushedState(int pushed);

  // ---- state ----
  /// Disables the view for isDisabled, an inactive bound activity parameter or an empty list.
  CErrorCode handleIsDisabled(bool isDisabled);
  /// Shows active or not; with updateParam also writes 1.0 or 0.0 into a bound activity
  /// parameter, in one change. Nothing when the state does not change.
  CErrorCode setActiveState(bool active, bool updateParam);
  /// Writes "is-value-undefined" and "is-item-list-empty" from the item list and "title".
  CErrorCode updateDisabledState();
  /// Writes "is-shadow-hidden": hidden by the style, while pushed, or while active (unless a
  /// check box).
  CErrorCode updateShadow(bool pushed);

  bool getIsActive() const noexcept { return isActive; }
  bool getIsPushed() const noexcept { return isPushed; }
  bool getIsPicture() const noexcept { return isPicture; }
  bool getIsCheckbox() const noexcept { return isCheckbox; }
  int getImageIndex() const noexcept { return imageIndex; }
  const CPointInt& getPicturePosition() const noexcept { return picturePosition; }
  /// The slot of ".ui-param-activity".
  int getActivitySlot() const noexcept { return activitySlot; }
  /// The bound item list; null without one.
  CDynListObject* getItemList();

 protected:
  /// The parameter bound to a slot, active or not; null when unbound.
  CUIParam* getBoundParam(int slot) const;
  /// Runs the view commands of eventName, then adds a location line to an error.
  CErrorCode runCommands(const char* eventName, CEventParams* params);
  /// Shows the button pushed (or not): the states in names, the hook and the shadow.
  CErrorCode showPushed(bool pushed, const char* names);
  /// A press of either button: pushed, the commands of eventName, then the pushed look unless
  /// the commands ended the press.
  CErrorCode startPush(const char* eventName);
  /// A release or cancel: unpushed, the commands of eventName, then the plain look.
  CErrorCode endPush(const char* eventName);

 private:
  // The number of items of list 0 of the bound list; -1 without a list.
  int itemCount();
  // Whether item index of list 0 can be chosen.
  bool isItemEnabled(int index);
  // Runs the button's own "popup-result" for index.
  CErrorCode runPopupResult(int index, bool withCombine, bool combineChanges);

  int picAlignH = -1;
  int picAlignV = -1;
  CDrawData drawData;
  CTarget<CGlobalSettings*> globalSettings;
  int imageIndex = 0;
  bool isActive = false;
  bool isInverse = false;
  bool isCheckbox = false;
  bool isMouseWheelDisabled = false;
  bool isPicture = false;
  bool isPushed = false;
  bool isRightClickAllowed = false;
  bool isTempPushed = false;
  bool isXButtonAllowed = false;
  CTarget<CDynListObject*> itemList;
  CPointInt picturePosition;
  CTarget<CSharedAttribute*> sharedAttribute;
  int activitySlot = -1;
};

}  // namespace qen
