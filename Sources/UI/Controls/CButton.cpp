/*
 * A button view built on CFrame that mirrors an item list, an activity parameter and a shared
 * attribute in its own attributes and states. init reads the mark-up flags, binds the shared
 * attribute, global settings and item list, registers the activity parameter slot and derives the
 * disabled state. The handlers set up in registerHandlers pass through small template wrappers
 * into the member methods. The undefined and list-empty flags are recomputed whenever the title,
 * selected item or list changes, and the activity flag is kept in step with the bound parameter in
 * both directions. In picture mode, drawing, sizing and layout use one image of the image set
 * instead of the frame.
 */
#include "UI/Controls/CButton.h"

#include <cmath>

#include "Core/Application.h"
#include "Core/CSharedAttribute.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListValueList.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"

namespace qen {

using C = CButton;

namespace {

// Calls Method on the object, which must be a CButton, and wraps any failure with the object's
// full name, so each handler's error names the button that raised it.
template <CErrorCode (C::*Method)(CAttribute&)>
CErrorCode callAttr(CObject* object, CAttribute& attribute) {
  if (auto err = (static_cast<C*>(object)->*Method)(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// The same wrapper for events that take no parameters.
template <CErrorCode (C::*Method)()>
CErrorCode callEvent(CObject* object) {
  if (auto err = (static_cast<C*>(object)->*Method)()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// A picture alignment: "center" 0, the far side 1, anything else -1.
int alignmentOf(const CString& text, const char* farSide) { return text == "center" ? 0 : text == farSide ? 1 : -1; }

}  // namespace

CObject* C::create() { return new CButton; }

// CView's handlers are registered first, so the button's entries are added on top of them.
void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regAttr("image-set-index", &C::_attrImageSetIndex);
  handlers.regAttr("is-item-list-empty", &C::_attrIsItemListEmpty);
  handlers.regAttr("is-active", &C::_attrIsActive);
  handlers.regAttr("is-temp-pushed", &C::_attrIsTempPushed);
  handlers.regAttr("selected-item", &C::_attrSelectedItem);
  handlers.regAttr("title", &C::_attrTitle);
  handlers.regAttr("ui-style-shadow-hidden", &C::_attrUIStyleShadowHidden);
  handlers.regEvent("item-list-updated", &C::_onItemListUpdated);
  handlers.regEvent("popup-toggle-check-press", &C::_onPopupToggleCheckPress);
  handlers.regEvent("popup-toggle-check-release", &C::_onPopupToggleCheckRelease);
  handlers.regEvent("shared-attr-toggle", &C::_onSharedAttrToggle);
}

CErrorCode C::_attrImageSetIndex(CObject* o, CAttribute& a) { return callAttr<&C::attrImageSetIndex>(o, a); }
CErrorCode C::_attrIsItemListEmpty(CObject* o, CAttribute& a) { return callAttr<&C::attrIsItemListEmpty>(o, a); }
CErrorCode C::_attrIsActive(CObject* o, CAttribute& a) { return callAttr<&C::attrIsActive>(o, a); }
CErrorCode C::_attrIsTempPushed(CObject* o, CAttribute& a) { return callAttr<&C::attrIsTempPushed>(o, a); }
CErrorCode C::_attrSelectedItem(CObject* o, CAttribute& a) { return callAttr<&C::attrSelectedItem>(o, a); }
CErrorCode C::_attrTitle(CObject* o, CAttribute& a) { return callAttr<&C::attrTitle>(o, a); }
CErrorCode C::_attrUIStyleShadowHidden(CObject* o, CAttribute& a) { return callAttr<&C::attrUIStyleShadowHidden>(o, a); }
CErrorCode C::_onItemListUpdated(CObject* o) { return callEvent<&C::onItemListUpdated>(o); }
// This is the only event here that takes parameters, so it is wrapped by hand instead of through
// callEvent.
CErrorCode C::_onPopupToggleCheckPress(CObject* o, CEventParams& p) {
  if (auto err = static_cast<C*>(o)->onPopupToggleCheckPress(p)) return QEN_ERR(std::move(err), o->getFullName(), "");
  return {};
}
CErrorCode C::_onPopupToggleCheckRelease(CObject* o) { return callEvent<&C::onPopupToggleCheckRelease>(o); }
CErrorCode C::_onSharedAttrToggle(CObject* o) { return callEvent<&C::onSharedAttrToggle>(o); }

C::CButton() = default;

// The bindings are reset in the destructor body, so they are let go before the rest of the object
// is torn down.
C::~CButton() {
  globalSettings.reset();
  itemList.reset();
  sharedAttribute.reset();
}

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::init() {
  // The frame is built before the button reads its own attributes.
  if (auto err = CFrame::init()) return QEN_ERR(std::move(err), getFullName(), "");
  sharedAttribute.bindByAttr(this, CString("shared-attribute"), CString(), nullptr);
  globalSettings.bindRequired(this, CString("ui.global-settings"), CString(), nullptr, CString());
  // The slot number identifies this parameter in handleUIParam and is the key getBoundParam looks
  // up.
  activitySlot = registerUIParam(CString(".ui-param-activity"), true);
  isMouseWheelDisabled = getBoolAttribute("is-mouse-wheel-disabled");
  isPicture = getBoolAttribute("is-picture");
  // Extra buttons step through the list unless the mark-up says otherwise.
  isXButtonAllowed = findAttribute(CString("is-x-button-allowed")) ? getBoolAttribute("is-x-button-allowed") : true;
  // Alignments are read only for pictures: "center" gives 0, "right" or "bottom" gives 1, and
  // anything else, an empty value included, gives -1.
  if (isPicture) {
    picAlignH = alignmentOf(getStringAttribute("pic-alignment-h"), "right");
    picAlignV = alignmentOf(getStringAttribute("pic-alignment-v"), "bottom");
  }
  isInverse = getBoolAttribute("is-inverse");
  isCheckbox = getBoolAttribute("is-checkbox");
  isRightClickAllowed = getBoolAttribute("is-right-click-allowed");
  if (auto err = CDynListValueList::assignValueList(this, itemList, CString("item-list"), CString("item-list-updated"), false))
    return QEN_ERR(std::move(err), getFullName(), "");
  // This runs last, so the item list is already assigned when its emptiness is checked.
  if (auto err = updateDisabledState()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- parameters and lists ---------------------------------------------------------------------------------

CUIParam* C::getBoundParam(int slot) const {
  auto* node = slots.findNode(slot);
  // Null when no parameter is bound to slot.
  return node ? node->value.param : nullptr;
}

CDynListObject* C::getItemList() { return itemList.get(); }

int C::itemCount() {
  CDynListObject* list = itemList.get();
  // Without a list this returns -1, which selectNextItem's loop treats as no items to try.
  return list ? list->getListItemCount(0) : -1;
}

bool C::isItemEnabled(int index) {
  CDynListObject* list = itemList.get();
  if (!list) return false;
  // Reading the item generates the list, which records the item's marks.
  const CString text = list->getListItem(0, index, false);
  // An item counts as enabled only when the list has not marked it disabled and its text passes
  // CTextWrapper::getItemEnabled.
  return !list->findListItem(0, index).isDisabled && CTextWrapper::getItemEnabled(text);
}

// --- state ------------------------------------------------------------------------------------------------

CErrorCode C::handleIsDisabled(bool isDisabled) {
  // An explicit disable wins. Otherwise an inactive bound parameter disables the button, and with
  // no parameter or an active one the "is-item-list-empty" attribute decides.
  bool disabled = isDisabled;
  if (!disabled) {
    CUIParam* activity = getBoundParam(activitySlot);
    if (activity && !activity->checkActiveState())
      disabled = true;
    else
      disabled = getBoolAttribute("is-item-list-empty");
  }
  if (auto err = setIsDisabled(disabled)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updateDisabledState() {
  bool isListEmpty = false;
  if (CDynListObject* list = itemList.get()) {
    const int n = list->getListItemCount(0);
    // The list counts as empty with no items or with a single "---" placeholder. One item "---"
    // gives true; two items give false even when both are "---".
    isListEmpty = n == 0 || (n == 1 && list->getListItem(0, 0, false) == "---");
  }
  const CString& title = getStringAttribute("title");
  // The value is also undefined for a "---" or "?" title, even with a full list. The
  // "is-item-list-empty" change then reaches the disabled state through attrIsItemListEmpty.
  const bool isUndefined = isListEmpty || title == "---" || title == "?";
  if (auto err = setAttribute(CString("is-value-undefined"), isUndefined ? 1 : 0, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute(CString("is-item-list-empty"), isListEmpty ? 1 : 0, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updateShadow(bool pushed) {
  // The shadow hides when the style asks for it, while pushed, or while an active non-checkbox
  // button shows its active look; an active checkbox keeps its shadow.
  const bool hidden = getBoolAttribute("ui-style-shadow-hidden") || pushed || (isActive && !isCheckbox);
  if (auto err = setAttribute(CString("is-shadow-hidden"), hidden ? 1 : 0, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::setActiveState(bool active, bool updateParam) {
  // Repeated values return early, so the attribute set from handleUIParam does not start the
  // change again.
  if (active == isActive) return {};
  isActive = active;
  if (auto err = updateShadow(isPushed)) return QEN_ERR(std::move(err), getFullName(), "");
  // updateParam is false when the change came from the parameter itself (handleUIParam), so the
  // value is not written back to it.
  if (updateParam) {
    if (CUIParam* activity = getBoundParam(activitySlot)) {
      activity->startChange(false, -1, nullptr);
      activity->setRealValue(0, CSubDouble(active ? 1.0 : 0.0));
      activity->finishChange();
    }
  }
  // isInverse flips which value shows the "active" state: an inverse button is in that state while
  // isActive is false.
  CErrorCode err = active != isInverse ? setState(CString("active"), false) : unsetState(CString("active"), false);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::handleUIParam(const CUIParamChangeData& change) {
  if (change.slot != activitySlot || !change.param) return {};
  // The real value is rounded, so 0.4 counts as inactive and 0.6 as active.
  const bool active = std::lround(double(change.param->getRealValue(0))) != 0;
  if (active == isActive) return {};
  // The attribute is set plainly, without running attrIsActive, and setActiveState is then told
  // not to write the parameter back.
  if (auto err = setAttributePlain<int>(CString("is-active"), active ? 1 : 0, false))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setActiveState(active, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updatePushedState(int) { return {}; }

// --- attribute handlers -----------------------------------------------------------------------------------

CErrorCode C::attrIsDisabled(CAttribute& attribute) {
  if (auto err = handleIsDisabled(attribute.getBool(false))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrImageSetIndex(CAttribute& attribute) {
  // Only a picture redraws; otherwise the index is just stored for later drawing.
  imageIndex = attribute.getInt(0);
  if (isPicture) redrawAll();
  return {};
}

CErrorCode C::attrIsItemListEmpty(CAttribute&) {
  // The list-empty flag changed, so the disabled state is recomputed from the current
  // "is-disabled" attribute.
  if (auto err = handleIsDisabled(getBoolAttribute("is-disabled"))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrIsActive(CAttribute& attribute) {
  if (auto err = setActiveState(attribute.getBool(false), true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrIsTempPushed(CAttribute& attribute) {
  const bool tempPushed = attribute.getBool(false);
  if (tempPushed == isTempPushed) return {};
  isTempPushed = tempPushed;
  CErrorCode err = tempPushed ? setState(CString("temp-pushed"), false) : unsetState(CString("temp-pushed"), false);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrSelectedItem(CAttribute&) {
  if (auto err = updateDisabledState()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrTitle(CAttribute&) {
  if (auto err = updateDisabledState()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrUIStyleShadowHidden(CAttribute&) {
  if (auto err = updateShadow(isPushed)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onItemListUpdated() {
  if (auto err = updateDisabledState()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onSharedAttrToggle() {
  CSharedAttribute* shared = sharedAttribute.get();
  if (!shared) return {};
  // The shared attribute's own "attribute" attribute names the value to read. It is read as a
  // boolean, and its opposite is written back as the text "true" or "false".
  const bool value = shared->getBoolAttribute(shared->getStringAttribute("attribute"));
  if (auto err = shared->setValue(CString(value ? "false" : "true"))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- item stepping ----------------------------------------------------------------------------------------

CErrorCode C::runPopupResult(int index, bool withCombine, bool combineChanges) {
  CEventParams params;
  params[CString("index")] = index;
  // "popup-result" always gets "index", and "combine-changes" (1 or 0) only when withCombine is
  // set.
  if (withCombine) params[CString("combine-changes")] = combineChanges ? 1 : 0;
  if (auto err = runEvent(CString("popup-result"), params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::selectNextItem(int step, bool combineChanges) {
  if (!itemList.get()) return {};
  const int current = getIntAttribute("selected-item");
  const int n = itemCount();
  int item = current;
  bool found = false;
  // Steps from the selected item, wrapping to the far end rather than by remainder, and skips
  // disabled items for at most n tries. With 4 items and current 3, step 1 tries 0 first; step 2
  // also tries 0, not 1; step -1 from 0 tries 3.
  for (int tries = 0; tries < n && !found; ++tries) {
    item += step;
    if (item < 0) item = n - 1;
    if (item >= n) item = 0;
    found = isItemEnabled(item);
  }
  // Nothing is sent when every tried item is disabled or the search lands back on the current
  // item.
  if (!found || item == current) return {};
  if (auto err = runPopupResult(item, true, combineChanges)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- picture mode -----------------------------------------------------------------------------------------

CErrorCode C::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CFrame::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  // The picture's position is recomputed for the new area and stored, so draw only reads it.
  if (isPicture) getAlignedImageCoords(imageIndex, true, picAlignH, picAlignV, getDefaultClipRegion(), picturePosition);
  return {};
}

bool C::prepareDraw() {
  // Outside picture mode the frame prepares and draws as usual.
  if (!isPicture) return CFrame::prepareDraw();
  prepareDrawImage(imageIndex, true, drawData.colors);
  return true;
}

void C::draw(CSector& sector) const {
  if (!isPicture) {
    CFrame::draw(sector);
    return;
  }
  drawImage(sector, imageIndex, true, drawData.colors, picturePosition, getDefaultClipRegion(), 1.0, false, false, false);
}

CErrorCode C::updateCompactSize() {
  if (!isPicture) return CFrame::updateCompactSize();
  int width = 0, height = 0;
  // The compact size comes from the first layer of the current image, divided by LocalSettings.
  getFirstLayerSize(imageIndex, true, width, height);
  if (auto err = setAttribute(CString("compact-width"), width / LocalSettings, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute(CString("compact-height"), height / LocalSettings, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
