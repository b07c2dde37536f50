/*
 * A two-state comparison button built on CButton, with every path going through setABState. A
 * click flips the state with notify on, so the state parameter is written and "on-ab" runs. A
 * change of the parameter from elsewhere, initChilds and "copy-button-ready" pass notify off, so
 * they only redraw "b-state" and the two labels. init must run before initChilds: the slot, copy
 * button and plug-in control are bound first, and the labels are found only in initChilds.
 */
#include "UI/Controls/CButtonAB.h"

#include <cmath>

#include "UI/CPluginControl.h"
#include "UI/CUIParam.h"

namespace qen {

using C = CButtonAB;

CObject* C::create() { return new CButtonAB; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CButton::registerHandlers(handlers);
  handlers.regEvent("copy-button-ready", &C::_onCopyButtonReady);
}

CErrorCode C::_onCopyButtonReady(CObject* object) {
  if (auto err = static_cast<C*>(object)->onCopyButtonReady()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

C::CButtonAB() = default;

// Unbinds the copy button's target before the members are destroyed.
C::~CButtonAB() { copyButton.reset(); }

CErrorCode C::init() {
  if (auto err = CButton::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // The activity slot is never bound here, and a missing A/B parameter must not disable the
  // button either.
  ignoreUnboundSlots = true;
  abSlot = registerUIParam(CString(".ui-param-ab-state"), true);
  // Binds the button named by "copy-button-path" if it already exists. When no path is given,
  // copyButton stays empty and only this button shows "b-state".
  copyButton.bindByAttr(this, CString("copy-button-path"), CString(), nullptr);
  const CString& copyPath = getStringAttribute("copy-button-path");
  // The path is set but its view does not exist yet. Its "view-ready" is forwarded to this object
  // as "copy-button-ready", so onCopyButtonReady paints the copy once it appears.
  if (!copyPath.isEmpty() && !copyButton.get())
    listenObject(buildObjectName(copyPath), CString("view-ready"), CString("copy-button-ready"));
  cptr<CPluginControl*> control;
  // init fails here when "ui.plugin-control" is missing or is not a CPluginControl. So
  // pluginControl is set after a successful init, and stays null only before one.
  if (auto err = findObjectChecked(control, CString("ui.plugin-control"))) return QEN_ERR(std::move(err), getFullName(), "");
  pluginControl = control;
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = findObjectChecked(labels, CString(".labels"))) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = findObjectChecked(labelA, CString(".labels.a"))) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = findObjectChecked(labelB, CString(".labels.b"))) return QEN_ERR(std::move(err), getFullName(), "");
  // isA equals isStateA, so no parameter write or "on-ab" happens here. This call only makes the
  // labels and view states match the current state.
  if (auto err = setABState(isStateA, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onCopyButtonReady() {
  if (auto err = setABState(isStateA, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseRelease(CEventParams& params) {
  // The state flips before CButton's release runs, so the "mouse-release" commands already see the
  // new state and the written parameter.
  if (auto err = setABState(!isStateA, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CButton::onMouseRelease(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::handleUIParam(const CUIParamChangeData& change) {
  if (auto err = CButton::handleUIParam(change)) return QEN_ERR(std::move(err), getFullName(), "");
  // Changes of other slots, and changes that carry no parameter, were already handled by CButton
  // and end here.
  if (change.slot != abSlot || !change.param) return {};
  const double value = change.param->getRealValue(0);
  // A value near 0 means A, anything else B. For example, 0.4 rounds to 0 and gives A, while 0.6
  // or 1.0 gives B. notify is off, so nothing is written back and there is no swap.
  if (auto err = setABState(std::lround(value) == 0, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updatePushedState(int pushed) {
  // labels is found only in initChilds; before that a pushed-state change does nothing.
  if (!labels) return {};
  if (auto err = labels->setAttribute(CString("inner-border"), pushed ? "LT1" : "BR1", true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::setABState(bool isA, bool notify) {
  // The parameter write and "on-ab" happen only on a real change. The display code below runs
  // every time, so calls with the current state act as a repaint.
  if (isA != isStateA) {
    isStateA = isA;
    if (notify) {
      // 0.0 for A and 1.0 for B, matching the rounding in handleUIParam. An unbound slot gives a
      // null parameter and skips the write.
      if (CUIParam* state = getUIParam(abSlot)) state->setRealValue(0, CSubDouble(isA ? 0.0 : 1.0));
      if (pluginControl) {
        if (auto err = pluginControl->runEvent(CString("on-ab"))) return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
  }
  const CString bState("b-state");
  // "b-state" is set while in state B and cleared in state A, on this button and then on its copy.
  CErrorCode err = isA ? unsetState(bState, false) : setState(bState, false);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  if (CButton* copy = copyButton.get()) {
    err = isA ? copy->unsetState(bState, false) : copy->setState(bState, false);
    if (err) return QEN_ERR(std::move(err), getFullName(), "");
  }
  // Guarded because this can run before initChilds has found the labels, for example from
  // handleUIParam or onCopyButtonReady. The current letter gets "[B]" tags and the other is plain.
  if (labelA && labelB) {
    if (auto err2 = labelA->setAttribute(CString("title"), isA ? "[B]A[/B]" : "A", true))
      return QEN_ERR(std::move(err2), getFullName(), "");
    if (auto err2 = labelB->setAttribute(CString("title"), isA ? "B" : "[B]B[/B]", true))
      return QEN_ERR(std::move(err2), getFullName(), "");
  }
  return {};
}

}  // namespace qen
