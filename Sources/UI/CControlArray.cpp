/*
 * Builds a row of child views, one per object, from the "object-tag" template, and keeps their
 * "object-value", "object-value-title" and "object-title" attributes in step with a values
 * parameter, a dynamic value list and a title list. init reads the flags and binds the optional
 * interface client. initChilds binds the title list and sets the first object count, then
 * announces "control-array-ready". Later the count, the selection and the values follow the
 * registered parameters and list events. Popup results go the other way: a chosen list item is
 * written back into the values parameter, optionally as one combined undo step. The disabled state
 * joins the attribute with the activity of every registered parameter, and each change of it
 * refreshes the objects.
 */
#include "UI/CControlArray.h"

#include <cmath>

#include "Audio/CAudioInterfaceClient.h"
#include "UI/CDynListObject.h"
#include "UI/CDynListValueList.h"
#include "UI/CExpressionSystem.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/EventParams.h"

namespace qen {

using C = CControlArray;

namespace {

/// The nearest integer, halves away from zero.
int roundedValue(double value) { return static_cast<int>(std::round(value)); }

/// Two values count as equal within 2^-52.
bool sameValue(double a, double b) noexcept { return std::fabs(a - b) <= 0x1p-52; }

/// The text after the last "." of a full name (the whole name without one).
CString lastSegment(const CString& fullName) {
  // A name without a dot has rfindChar below zero and is returned whole; "a.b.ui-param-count"
  // gives "ui-param-count".
  const int dot = fullName.rfindChar('.');
  return dot < 0 ? fullName : fullName.substr(dot + 1);
}

}  // namespace

CObject* C::create() { return new CControlArray; }

// The base view's handlers come first, then two attributes and four events, each routed to a
// static function that casts the object back to this class.
void C::registerHandlers(CObjectHandlers& handlers) {
  CView::registerHandlers(handlers);
  handlers.regAttr("element", &C::_attrElement);
  handlers.regAttr("selected-object", &C::_attrSelectedObject);
  handlers.regEvent("object-title-list-update", &C::_onObjectTitleListUpdate);
  handlers.regEvent("object-value-list-update", &C::_onObjectValueListUpdate);
  handlers.regEvent("set-object-value-by-string", &C::_onSetObjectValueByString);
  handlers.regEvent("toggle-default-value", &C::_onToggleDefaultValue);
}

// Each static handler below casts the object, calls the member of the same name and adds this
// object's full name to any error it returns.
CErrorCode C::_attrElement(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrElement(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_attrSelectedObject(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrSelectedObject(attribute))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onObjectTitleListUpdate(CObject* object) {
  if (auto err = static_cast<C*>(object)->onObjectTitleListUpdate()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onObjectValueListUpdate(CObject* object) {
  if (auto err = static_cast<C*>(object)->onObjectValueListUpdate()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onSetObjectValueByString(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onSetObjectValueByString(params))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onToggleDefaultValue(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onToggleDefaultValue(params))
    return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

// --- building ---

CErrorCode C::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // The interface client is optional; only when one is bound does undo get a client and
  // writeChoice use combined undo.
  interfaceClient.bindByAttr(this, "interface-client", CString::EmptyString, nullptr);
  if (CAudioInterfaceClient* client = interfaceClient.get()) {
    undo.setInterfaceClient(client);
    hasUndoClient = true;
  }
  isAttrMode = getBoolAttribute("is-attr-mode");
  isCallPopupResult = getBoolAttribute("is-call-popup-result");
  isDisableValuesUpdate = getBoolAttribute("is-disable-values-update");
  isIgnoreInactiveValues = getBoolAttribute("is-ignore-inactive-values");
  isUniqueValuesOnly = getBoolAttribute("is-unique-values-only");
  unknownValueText = getStringAttribute("unknown-value-char");
  valueSeparator = getStringAttribute("value-separator-char");
  objectTag = getStringAttribute("object-tag");
  // An empty tag is refused because changeObjectCount creates every object child from this tag.
  if (objectTag.isEmpty()) return QEN_ERR({}, getFullName(), "@qenstr_CControlArray_init_NoTag Object tag not defined.");
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CView::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // A bound title list drives the object count; its "values-changed" is relayed as
  // "object-title-list-update", which recounts and retitles the objects.
  titleList.bindByAttr(this, "object-title-list", CString::EmptyString, nullptr);
  titleList.listen("values-changed", "object-title-list-update");
  if (CValueList* list = titleList.get()) {
    if (auto err = changeObjectCount(list->getValues(false).getItemCount()))
      return QEN_ERR(std::move(err), getFullName(), "");
  } else if (!countParam) {
    const int count = getIntAttribute("object-count");
    if (count != -1) {
      if (auto err = changeObjectCount(count)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  // Sent after the first objects exist, so a listener sees the initial set.
  if (auto err = sendEvent("control-array-ready", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::releaseListeners() {
  // The wrapping dynamic list is a child: its reference goes before the children do.
  valueList.reset();
  titleList.reset();
  interfaceClient.reset();
  CView::releaseListeners();
}

// --- parameters ---

void C::registerParam(CUIParam* param) {
  // Parameters are told apart only by the last segment of their full name; any other name is not
  // kept.
  const CString name = lastSegment(param->getFullName());
  if (name == "ui-param-count")
    countParam = param;
  else if (name == "ui-param-selected-object")
    selectedObjectParam = param;
  else if (name == "ui-param-values")
    valuesParam = param;
}

void C::activateParam(CUIParam*) {
  // Activation and deactivation both recompute the disabled state, which depends on each
  // registered parameter being active; errors can only be printed here because nothing is
  // returned.
  if (auto err = handleIsDisabled(getBoolAttribute("is-disabled"))) err->echoLines();
}

void C::deactivateParam(CUIParam*) {
  if (auto err = handleIsDisabled(getBoolAttribute("is-disabled"))) err->echoLines();
}

// Rounds the parameter's first value: 2.5 gives 3 and -0.4 gives 0, and a negative count is
// clamped to 0 by changeObjectCount.
CErrorCode C::updateParamState(CUIParam* param, int, int) {
  if (!param) return {};
  if (param == countParam) {
    if (auto err = changeObjectCount(roundedValue(double(param->getRealValue(0, -1)))))
      return QEN_ERR(std::move(err), getFullName(), "");
  } else if (param == selectedObjectParam) {
    if (auto err = changeSelectedObject(roundedValue(double(param->getRealValue(0, -1)))))
      return QEN_ERR(std::move(err), getFullName(), "");
  } else if (param == valuesParam) {
    if (auto err = updateFromCurrentValues()) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::attrElement(CAttribute& attribute) {
  // Selects which set in savedValues onToggleDefaultValue uses.
  element = attribute.getInt(0);
  return {};
}

CErrorCode C::attrSelectedObject(CAttribute& attribute) {
  // Once a selected-object parameter is registered it owns the selection and the attribute is
  // ignored.
  if (!selectedObjectParam) selectedObject = attribute.getInt(0);
  return {};
}

CErrorCode C::changeSelectedObject(int index) {
  selectedObject = index;
  return {};
}

// --- objects ---

CErrorCode C::changeObjectCount(int count) {
  // A count below zero (a count parameter rounding below 0) makes no object.
  if (count < 0) count = 0;
  const int current = objects.getItemCount();
  // An unchanged count makes or removes no child and skips the expression update below.
  if (count == current) return {};
  if (count > current) {
    CStructArray<CString, 32> titles;
    // Indices beyond the title list's values, or all of them without a list, get unknownValueText
    // as title.
    if (CValueList* list = titleList.get()) titles = list->getValues(false);
    // The value list is bound before any value is read, since getParamValue maps parameter values
    // through it.
    if (auto err = findDynamicLists()) return QEN_ERR(std::move(err), getFullName(), "");
    CStructArray<CString, 32> valueTexts;
    CDynListObject* values = valueList.get();
    if (values) values->getListItems(0, valueTexts, true);
    for (int i = current; i < count; ++i) {
      CEventParams attrs;
      // These attributes go to the child while it is built: for i = 2, object-index is 2,
      // object-index-incr is 3 and the name is "object2".
      attrs[CString("object-index")] = i;
      attrs[CString("object-index-incr")] = i + 1;
      attrs[CString("object-title")].assignOptimal(i < titles.getItemCount() ? titles[i] : unknownValueText);
      const int value = getParamValue(i);
      attrs[CString("object-value")] = value;
      bool isUnknown = true;
      CString valueTitle;
      // While disabled, valueTitle stays empty and isUnknown stays true, so the new object still
      // receives the error state below.
      if (!getIsDisabled()) {
        if (value >= 0 && value < valueTexts.getItemCount()) {
          valueTitle = valueTexts[value];
          isUnknown = false;
        } else {
          valueTitle = unknownValueText;
        }
      }
      attrs[CString("object-value-title")].assignOptimal(valueTitle);
      if (values) attrs[CString("object-value-list")].assignOptimal(values->getFullName());
      CString name("object");
      name += CString::itos(i);
      CObject* made = nullptr;
      // An object made despite a failed build is released here so it does not remain as a child.
      if (auto err = createChild(made, objectTag, name, true, &attrs)) {
        // An object whose building failed is not one of the array's objects.
        if (made) made->release();
        return QEN_ERR(std::move(err), getFullName(), "");
      }
      // Children must be views because the array stores them as CView pointers and hides them by
      // attribute.
      CView* view = dynamic_cast<CView*>(made);
      if (!view) {
        made->release();
        return QEN_ERR({}, getFullName(), "@qenstr_CControlArray_changeObjectCount_NotView Object is not a view.");
      }
      objects.add(view);
      if (isUnknown) {
        // The error state goes to the object named by "object-state-path" when it resolves to a
        // state view, otherwise to the object itself.
        if (CViewBaseState* stateView = stateViewOf(view)) {
          if (auto err = stateView->setState("error", true)) return QEN_ERR(std::move(err), getFullName(), "");
        }
      }
    }
  } else {
    // From the end, so that an entry goes as soon as its object is handed back.
    for (int i = current - 1; i >= count; --i) {
      CView* object = objects[i];
      // Each removed object is hidden, then its bridged reference released, then its entry
      // dropped, from the highest index down.
      if (auto err = object->setAttribute("is-hidden", "true", true)) return QEN_ERR(std::move(err), getFullName(), "");
      object->releaseBridged();
      objects.setItemCount(i);
    }
  }
  // After any change of count the expression system updates the view area, so expressions over the
  // objects see the new set.
  if (CViewArea* area = getViewArea()) {
    if (CExpressionSystem* system = area->getExpressionSystem()) system->updateObject(area);
  }
  return {};
}

CViewBaseState* C::stateViewOf(CView* object) const {
  const CString& path = object->getStringAttribute("object-state-path");
  if (!path.isEmpty()) {
    if (auto* found = dynamic_cast<CViewBaseState*>(object->findObject(path))) return found;
  }
  return object;
}

int C::getParamValue(int objectIndex) {
  // In attribute mode every object shows the array's own "object-value" attribute, whatever its
  // index.
  if (isAttrMode) return getIntAttribute("object-value");
  if (!valuesParam) return -1;
  // The value is made zero-based by subtracting the rounded minimum: value 5 with minimum 1 gives
  // 4.
  const int v = roundedValue(double(valuesParam->getRealValue(objectIndex, -1))) -
                roundedValue(valuesParam->getMinValue(0));
  CDynListObject* values = valueList.get();
  if (!values) return v;
  // The list cache is filled on demand; if it still cannot be filled, the value counts as unknown
  // (-1).
  if (!values->hasListCache(0)) values->updateListValues(0);
  if (!values->hasListCache(0)) return -1;
  const int count = values->getListItemCount(0);
  // The position of the first item whose recorded value equals v is returned: items valued 0, 4, 8
  // map v = 4 to 1, and no match gives -1.
  for (int i = 0; i < count; ++i)
    if (values->findListItem(0, i).value == v) return i;
  return -1;
}

CErrorCode C::updateFromCurrentValues() {
  // Nothing is refreshed before init stage 4.
  if (getInitStage() < 4) return {};
  if (auto err = findDynamicLists()) return QEN_ERR(std::move(err), getFullName(), "");
  // With is-ignore-inactive-values set, a missing or inactive values parameter leaves the objects
  // as they are.
  if (isIgnoreInactiveValues && !(valuesParam && valuesParam->checkActiveState())) return {};
  for (int i = 0; i < objects.getItemCount(); ++i) {
    CView* object = objects[i];
    const int value = getParamValue(i);
    if (auto err = object->setAttribute("object-value", value, true)) return QEN_ERR(std::move(err), getFullName(), "");
    CString title = unknownValueText;
    if (CDynListObject* values = valueList.get()) {
      CStructArray<CString, 32> items;
      values->getListItems(0, items, true);
      if (value >= 0 && value < items.getItemCount()) {
        title = items[value];
        // A disabled item carries DisabledPrefix; it is cut off so only the item text is shown.
        if (!CTextWrapper::getItemEnabled(title)) title = title.substr(CTextWrapper::DisabledPrefix.getLength());
        if (!valueSeparator.isEmpty()) {
          // Only the text before the last separator is shown: with separator "|", "Low|0.5"
          // becomes "Low".
          const int at = title.rfind(valueSeparator);
          if (at >= 0) title = title.substr(0, at);
        }
      }
    }
    // A disabled array shows empty titles and leaves error states alone; otherwise the error state
    // follows whether a known title was found.
    if (getIsDisabled()) {
      title = CString();
    } else if (CViewBaseState* stateView = stateViewOf(object)) {
      // The test is by text, so an item whose text equals unknownValueText also gets the error
      // state.
      if (title != unknownValueText) {
        if (auto err = stateView->unsetState("error", false)) return QEN_ERR(std::move(err), getFullName(), "");
      } else {
        if (auto err = stateView->setState("error", false)) return QEN_ERR(std::move(err), getFullName(), "");
      }
    }
    if (auto err = object->setAttribute("object-value-title", title, true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::findDynamicLists() {
  // Binding runs the list's change event, whose refresh comes back here: without a list to
  // find, binding again from inside would never end.
  if (isBindingValueList || valueList.get()) return {};
  // The flag is raised only around the binding and cleared whether or not it fails.
  isBindingValueList = true;
  CErrorCode err =
      CDynListValueList::assignValueList(this, valueList, "object-value-list", "object-value-list-update", false);
  isBindingValueList = false;
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onObjectTitleListUpdate() {
  CValueList* list = titleList.get();
  if (!list) return {};
  // The count follows the list length first, then every object is retitled, those that already
  // existed included.
  const CStructArray<CString, 32> titles = list->getValues(false);
  if (auto err = changeObjectCount(titles.getItemCount())) return QEN_ERR(std::move(err), getFullName(), "");
  for (int i = 0; i < objects.getItemCount(); ++i) {
    const CString& title = i < titles.getItemCount() ? titles[i] : unknownValueText;
    if (auto err = objects[i]->setAttribute("object-title", title, true)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onObjectValueListUpdate() {
  // In attribute mode the objects are refreshed directly; otherwise only through the values
  // parameter, as if its state had changed.
  if (isAttrMode) {
    if (auto err = updateFromCurrentValues()) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (valuesParam) {
    if (auto err = updateParamState(valuesParam, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// --- disabled state ---

CErrorCode C::handleIsDisabled(bool flag) {
  // The array counts as disabled when the flag is set or any registered parameter is inactive.
  bool disabled = flag;
  if (!disabled && countParam && !countParam->checkActiveState()) disabled = true;
  if (!disabled && selectedObjectParam && !selectedObjectParam->checkActiveState()) disabled = true;
  if (!disabled && valuesParam && !valuesParam->checkActiveState()) disabled = true;
  if (auto err = setIsDisabled(disabled)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::setIsDisabled(bool disabled) {
  // The base view changes first so that updateFromCurrentValues, through getIsDisabled, sees the
  // new state.
  if (auto err = CView::setIsDisabled(disabled)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateFromCurrentValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrIsDisabled(CAttribute& attribute) {
  if (auto err = handleIsDisabled(attribute.getBool(false))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updateCumulativeDisabledState() {
  // Refreshes the objects after the base view recomputes the inherited disabled state, so titles
  // and error states follow it.
  if (auto err = CView::updateCumulativeDisabledState()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = updateFromCurrentValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- choices ---

int C::chosenValueOf(int item) {
  // Maps a popup item position to the value the list records for it; without a list, or with a
  // recorded -1, the position itself is the value.
  CDynListObject* values = valueList.get();
  if (!values) return item;
  if (!values->hasListCache(0)) values->updateListValues(0);
  const int recorded = values->findListItem(0, item).value;
  return recorded != -1 ? recorded : item;
}

void C::writeChoice(int objectIndex, double value, bool combine) {
  // The group undo needs the interface client: without one the change is an ordinary one.
  const bool isCombined = combine && hasUndoClient;
  if (isCombined) {
    undo.startCombining();
    undo.registerParamChange(valuesParam);
  } else {
    // Without combined undo the writes are bracketed by startChange and finishChange on the
    // parameter.
    valuesParam->startChange(false, -1, nullptr);
  }
  valuesParam->setRealValue(objectIndex, value, -1);
  // With unique values only, every other object holding the same value is set to 0 inside the same
  // change.
  if (isUniqueValuesOnly) {
    for (int j = 0; j < objects.getItemCount(); ++j) {
      if (j == objectIndex) continue;
      if (sameValue(double(valuesParam->getRealValue(j, -1)), value)) valuesParam->setRealValue(j, 0.0, -1);
    }
  }
  if (isCombined)
    undo.submit(CString());
  else
    valuesParam->finishChange();
}

CErrorCode C::onPopupResult(CEventParams& params) {
  const bool combine = getBoolParam(params, "combine-changes", false);
  int objectIndex = 0;
  // The object index comes from the source's "object-index", stays 0 when no source is found, and
  // a negative one ends the handling.
  if (CObject* source = findObject(getTextParam(params, "source"))) objectIndex = source->getIntAttribute("object-index");
  if (objectIndex < 0) return {};
  const int x = chosenValueOf(getIntParam(params, "index", 0));
  if (isAttrMode) {
    if (auto err = setAttribute("object-value", x, true)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = updateFromCurrentValues()) return QEN_ERR(std::move(err), getFullName(), "");
    params[CString("object-value")] = x;
    CDynListObject* values = valueList.get();
    params[CString("object-value-string")].assignOptimal(values ? values->getListItem(0, x, false) : CString());
    if (auto err = runCommand("popup-result", &params)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  if (valuesParam && !isDisableValuesUpdate)
    writeChoice(objectIndex, double(x + roundedValue(valuesParam->getMinValue(0))), combine);
  if (isCallPopupResult) {
    // Runs "popup-result" with the params as received, with the value fields added only in
    // attribute mode.
    if (auto err = runCommand("popup-result", &params)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::onSetObjectValueByString(CEventParams& params) {
  if (auto err = findDynamicLists()) return QEN_ERR(std::move(err), getFullName(), "");
  CDynListObject* values = valueList.get();
  if (!values) return {};
  CStructArray<CString, 32> items;
  // The first item exactly equal to the text sets "object-value" to its position; no match leaves
  // the attribute as it is, but the objects are still refreshed.
  values->getListItems(0, items, false);
  const CString& text = getTextParam(params, "string");
  for (int i = 0; i < items.getItemCount(); ++i) {
    if (items[i].compare(text) != 0) continue;
    if (auto err = setAttribute("object-value", i, true)) return QEN_ERR(std::move(err), getFullName(), "");
    break;
  }
  if (auto err = updateFromCurrentValues()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onToggleDefaultValue(CEventParams& params) {
  if (!valuesParam) return {};
  const int index = getIntParam(params, "object-index", 0);
  // Only the array's own objects have elements to toggle.
  if (index < 0 || index >= objects.getItemCount()) return {};
  // At the default the saved value is restored; otherwise the current value is saved and the
  // default set.
  const double current = double(valuesParam->getRealValue(index, -1));
  // Saved values are kept per element, so each element keeps its own set.
  CMap<int, double>& saved = savedValues[element];
  // The map is filled with defaults up to the index, so a first toggle at the default restores the
  // default itself: index 2 on an empty map stores defaults for 0, 1 and 2.
  while (saved.count < index + 1) {
    const int next = saved.count;
    saved[next] = valuesParam->getDefRealValue(next, 0);
  }
  const double def = valuesParam->getDefRealValue(index, 0);
  if (sameValue(current, def)) {
    valuesParam->setRealValue(index, saved[index], -1);
  } else {
    saved[index] = current;
    valuesParam->setRealValue(index, def, -1);
  }
  return {};
}

}  // namespace qen
