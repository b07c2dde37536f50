/*
 * Mirrors one element of an interface parameter into the "title" attribute, and builds that
 * parameter and an optional drag controller as children during init. The parameter reaches the
 * read-out only through registerParam. handleElement and updateParamState refresh the shown text.
 * checkActivity keeps the enabled state in line with the parameter's activity and the chosen
 * element. handleTextChange writes edited text back through a start/finish change pair. Mouse
 * input goes first to the controller, when there is one, and then to the text view.
 */
#include "UI/Controls/CReadOut.h"

#include "UI/CUIParam.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/EventParams.h"

namespace qen {

using C = CReadOut;

CObject* C::create() { return new CReadOut; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CTextView::registerHandlers(handlers);
  handlers.regAttr("element", &_attrElement);
}

CErrorCode C::_attrElement(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrElement(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

C::~CReadOut() = default;

// --- building ---------------------------------------------------------------------------------------------

CErrorCode C::init() {
  if (auto err = CTextView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // Starting at -1 means the handleElement call in initChilds is not skipped as "already shown"
  // for any element of 0 or more.
  element = -1;
  const CString& bridge = getStringAttribute("bridge");
  const CString& selector = getStringAttribute("group-selector");
  const CString& shared = getStringAttribute("shared-attribute");
  hasSharedAttribute = !shared.isEmpty();
  CObject* created = nullptr;
  // The parameter child is made only when it has a bridge or a shared attribute to follow.
  // Otherwise created stays null, and a controller made below gets an empty "ui-param".
  if (!bridge.isEmpty() || hasSharedAttribute) {
    CEventParams attrs;
    attrs[CString("bridge")].assignOptimal(bridge);
    attrs[CString("group-selector")].assignOptimal(selector);
    attrs[CString("shared-attribute")].assignOptimal(shared);
    const CString& sharedName = getStringAttribute("shared-attribute-name");
    if (!sharedName.isEmpty()) {
      CString reference("{*/");
      reference.append(shared);
      reference.append(CString(" "));
      reference.append(sharedName);
      reference.append(CString("}"));
      attrs[CString("shared-attribute-value")].assignOptimal(reference);
    }
    if (auto err = createChild(created, getStringAttribute("ui-param-tag"), CString("ui-param"), true, &attrs))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (getBoolAttribute("needs-ui-param-controller")) {
    CEventParams attrs;
    attrs[CString("ui-param")].assignOptimal(created ? created->getFullName() : CString());
    CObject* made = nullptr;
    if (auto err = createChild(made, getStringAttribute("ui-param-controller-tag"), CString("ui-param-controller"), true, &attrs))
      return QEN_ERR(std::move(err), getFullName(), "");
    // A child that is not a CUIParamController leaves controller null, so the mouse handlers then
    // pass input straight to the text view.
    controller = dynamic_cast<CUIParamController*>(made);
  }
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CTextView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Runs after the children are set up, so a parameter they registered is in place. Without one,
  // handleElement stores nothing and element stays -1.
  if (auto err = handleElement(getIntAttribute("element"))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- the interface parameter ------------------------------------------------------------------------------

void C::registerParam(CUIParam* registered) { param = registered; }

void C::activateParam(CUIParam* changed) {
  // Activity changes of any other parameter are ignored. Errors cannot be returned from here, so
  // they are only echoed.
  if (changed != param) return;
  if (auto err = checkActivity()) err->echoLines();
}

void C::deactivateParam(CUIParam* changed) {
  if (changed != param) return;
  if (auto err = checkActivity()) err->echoLines();
}

CErrorCode C::updateParamState(CUIParam*, int, int) {
  // Both counts are ignored and the whole text is read again. With no parameter or with element -1
  // the text stays empty, and "default-value" becomes the title.
  valueText = CString();
  if (param && element != -1) param->getStringValue(element, valueText, -1, -1, 0);
  if (valueText.isEmpty()) valueText = getStringAttribute("default-value");
  if (auto err = setAttribute(CString("title"), valueText, true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrElement(CAttribute& attribute) {
  if (auto err = handleElement(attribute.getInt(0))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::handleElement(int e) {
  // Without a parameter the element is not recorded, so a later call with the same number still
  // goes through once a parameter is registered.
  if (!param || e == element) return {};
  element = e;
  if (auto err = checkActivity()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateParamState(param, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::checkActivity() {
  if (!param) return {};
  const bool active = param->checkActiveState();
  // A negative element means nothing is shown, so the read-out is disabled even while the
  // parameter is active.
  if (auto err = setIsDisabled(!active || element < 0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- committing typed text --------------------------------------------------------------------------------

CString C::currentValueText() {
  CString text;
  if (param) param->getStringValue(element, text, -1, -1, 0);
  text = text.trim();
  return text.isEmpty() ? getStringAttribute("default-value") : text;
}

CErrorCode C::handleTextChange() {
  CTextWrapper* wrapper = getWrapper();
  CString typed;
  if (wrapper) {
    wrapper->update();
    // The wrapper is updated first so that it holds the latest typed text. Only the first
    // paragraph counts, trimmed.
    if (wrapper->getParagraphCount() > 0) typed = wrapper->getParagraph(0)->text.trim();
  }
  if (param) {
    // Both sides are trimmed before the comparison below. For example, a typed " 440 " against a
    // value text "440" sends nothing, but against "440.0" it is sent as one change.
    const CString current = currentValueText();
    if (typed.isEmpty()) typed = getStringAttribute("default-value");
    // The title is put back to the value's text before any change is sent, so rejected text
    // disappears from the screen.
    if (auto err = setAttribute(CString("title"), current, true)) return QEN_ERR(std::move(err), getFullName(), "");
    // The parameter parses the text; one it cannot use leaves the value, and so the title.
    if (typed != current) {
      param->startChange(false, -1, nullptr);
      param->setStringValue(element, typed, 0);
      param->finishChange();
    }
  } else if (!hasSharedAttribute) {
    if (auto err = setAttribute(CString("title"), typed, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (auto err = CTextView::handleTextChange()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- input ------------------------------------------------------------------------------------------------

CErrorCode C::onMousePress(CEventParams& params) {
  // A press starts a drag in shift mode on the shown element, one element wide. Move, release and
  // wheel then continue the same drag on the controller.
  if (controller) controller->startDrag(CUIParamController::ChangeModeShift, element, 1, nullptr);
  if (auto err = CTextView::onMousePress(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseMove(CEventParams& params) {
  if (controller) controller->move(getBoolParam(params, "is-shift", false), false, true);
  if (auto err = CTextView::onMouseMove(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseRelease(CEventParams& params) {
  if (controller) controller->finish();
  if (auto err = CTextView::onMouseRelease(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onMouseWheel(CEventParams& params) {
  if (controller)
    controller->shift(getDoubleParam(params, "delta", 0), element, 1, getBoolParam(params, "is-shift", false));
  if (auto err = CTextView::onMouseWheel(params)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
