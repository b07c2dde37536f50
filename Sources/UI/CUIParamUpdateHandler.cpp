/*
 * Routes the reports of interface parameters to their host. Until registerUIParam is called the
 * host is direct, and every perform call forwards to an overridable hook that does nothing by
 * default. Once a slot is registered, a parameter is bound to a slot by its full name. Activity
 * and disabled state are then recomputed on every registration, activation, deactivation and
 * update. Value updates reach handleUIParam, carrying the slot number, only while the host is
 * active.
 */
#include "UI/CUIParamUpdateHandler.h"

#include "Core/CObject.h"
#include "UI/CUIParam.h"
#include "UI/CViewBasePlacement.h"

namespace qen {

using C = CUIParamUpdateHandler;

namespace {

/// The host as an object, for names and error contexts (null when it is none).
const CObject* hostObject(const C* host) { return dynamic_cast<const CObject*>(host); }

CString contextOf(const C* host) {
  // Hosts that are not objects give an empty error context.
  const CObject* object = hostObject(host);
  return object ? object->getFullName() : CString();
}

}  // namespace

void C::registerParam(CUIParam*) {}
void C::activateParam(CUIParam*) {}
void C::deactivateParam(CUIParam*) {}
CErrorCode C::updateParamState(CUIParam*, int, int) { return {}; }
CErrorCode C::handleUIParam(const CUIParamChangeData&) { return {}; }
CErrorCode C::handleUIParamActivity(bool) { return {}; }

int C::registerUIParam(const CString& name, bool isRequired) {
  // Slot numbers are never reused. The first registration switches the host into slot mode for
  // every later perform call.
  const int slot = nextSlot++;
  CUIParamHandlerStruct& record = slots[slot];
  record.isRequired = isRequired;
  record.name = name;
  record.param = nullptr;
  usesSlots = true;
  return slot;
}

CUIParam* C::getUIParam(int slot) const {
  // A bound parameter is still hidden while the host as a whole is inactive.
  if (!usesSlots || !isActive) return nullptr;
  auto* node = slots.findNode(slot);
  return node ? node->value.param : nullptr;
}

CErrorCode C::checkUIParamActivity() {
  const bool wasActive = isActive;
  // The host starts out active. A required slot that is unbound (unless ignoreUnboundSlots is set)
  // or whose parameter is inactive makes it inactive. Optional slots never count, so a host
  // without required slots is active.
  isActive = true;
  for (auto it = slots.begin(); it != slots.end(); ++it) {
    CUIParamHandlerStruct& record = it.value();
    if (!record.isRequired) continue;
    if (!record.param) {
      if (ignoreUnboundSlots) continue;
      isActive = false;
      break;
    }
    if (!record.param->checkActiveState()) {
      isActive = false;
      break;
    }
  }
  if (disableWhenUnbound || disableWhenInactive) {
    auto* view = dynamic_cast<CViewBasePlacement*>(this);
    // The second pass starts from the view's own "is-disabled" attribute, so a view disabled there
    // stays disabled. For example, a required unbound slot with disableWhenUnbound set disables
    // the view, and the loop then stops.
    bool disabled = view ? view->getBoolAttribute("is-disabled") : false;
    for (auto it = slots.begin(); !disabled && it != slots.end(); ++it) {
      CUIParamHandlerStruct& record = it.value();
      if (!record.isRequired) continue;
      if (!record.param) {
        if (ignoreUnboundSlots) continue;
        if (disableWhenUnbound) disabled = true;
        continue;
      }
      if (!record.param->checkActiveState() && disableWhenInactive) disabled = true;
    }
    // Hosts that are not a CViewBasePlacement compute the flag but have nothing to disable.
    if (view) {
      if (auto err = view->setIsDisabled(disabled)) return QEN_ERR(std::move(err), contextOf(this), "");
    }
  }
  // handleUIParamActivity runs only on a change, not on every recomputation.
  if (isActive != wasActive) {
    if (auto err = handleUIParamActivity(isActive)) return QEN_ERR(std::move(err), contextOf(this), "");
  }
  return {};
}

CErrorCode C::performRegisterParam(CUIParam* param) {
  if (!usesSlots) {
    registerParam(param);
    return {};
  }
  const CObject* object = hostObject(this);
  // Slot mode needs the host to be an object, because slot names are resolved relative to it.
  if (!object)
    return QEN_ERR({}, CString(), "@qenstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
  for (auto it = slots.begin(); it != slots.end(); ++it) {
    // The slot name, built relative to the host, must equal the parameter's full name. The first
    // matching slot is bound, and a parameter that matches no slot is ignored without an error.
    if (object->buildObjectName(it.value().name).compare(param->getFullName()) != 0) continue;
    it.value().param = param;
    if (auto err = checkUIParamActivity()) return QEN_ERR(std::move(err), contextOf(this), "");
    return {};
  }
  return {};
}

CErrorCode C::performActivateParam(CUIParam* param) {
  if (!usesSlots) {
    activateParam(param);
    return {};
  }
  if (auto err = checkUIParamActivity()) return QEN_ERR(std::move(err), contextOf(this), "");
  return {};
}

CErrorCode C::performDeactivateParam(CUIParam* param) {
  if (!usesSlots) {
    deactivateParam(param);
    return {};
  }
  if (auto err = checkUIParamActivity()) return QEN_ERR(std::move(err), contextOf(this), "");
  return {};
}

CErrorCode C::performUpdateParamState(CUIParam* param, int elementOffset, int elementCount) {
  if (!usesSlots) {
    if (auto err = updateParamState(param, elementOffset, elementCount))
      return QEN_ERR(std::move(err), contextOf(this), "");
    return {};
  }
  if (auto err = checkUIParamActivity()) return QEN_ERR(std::move(err), contextOf(this), "");
  // An inactive host gets no value reports. Only the first slot bound to this parameter receives
  // the change.
  if (!isActive) return {};
  for (auto it = slots.begin(); it != slots.end(); ++it) {
    if (it.value().param != param) continue;
    CUIParamChangeData change;
    change.elementOffset = elementOffset;
    change.elementCount = elementCount;
    change.param = param;
    change.slot = it.key();
    if (auto err = handleUIParam(change)) return QEN_ERR(std::move(err), contextOf(this), "");
    return {};
  }
  return {};
}

}  // namespace qen
