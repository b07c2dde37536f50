/*
 * A UI parameter object that must sit under a CUIParamUpdateHandler parent and reads and writes
 * one value either through a param bridge (by group and element) or, in attribute mode, as text in
 * a shared attribute or in its own "shared-attribute-value" attribute. init picks the source,
 * registers with the host and reports whether the parameter is active; initChilds then listens to
 * the bridge and asks the host for a full update. Writes open a bridge change lazily: startChange
 * only records the request, the first write opens it and the outermost finishChange closes it.
 * Host updates can be held and are then sent as merged runs of elements.
 */
#include "UI/CUIParam.h"

#include "Audio/CAudioParamConverter.h"
#include "Core/CSharedAttribute.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/EventParams.h"

namespace qen {

using C = CUIParam;

CObject* C::create() { return new CUIParam; }

// The two events receive what init and listenBridge route to: group-change from the group selector
// and param-change from the bridge.
void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("bridge", &C::_attrBridge);
  handlers.regAttr("element", &C::_attrElement);
  handlers.regAttr("shared-attribute-value", &C::_attrSharedAttributeValue);
  handlers.regEvent("group-change", &C::_onGroupChange);
  handlers.regEvent("param-change", &C::_onParamChange);
}

// In attribute mode the value is the text in textValue, so element counts and sizes are 1 and
// reads parse that text instead of asking a bridge.
bool C::isAttrMode() const noexcept { return sharedAttribute || isSimpleAttr; }

// --- building ---

CErrorCode C::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  isUpdateOnAnyGroup = getBoolAttribute("is-update-on-any-group");
  isSimpleAttr = getBoolAttribute("is-simple-attr");
  // Without a suitable parent init fails before anything is registered, which is why most later
  // methods use host without a null check.
  host = dynamic_cast<CUIParamUpdateHandler*>(getParent());
  if (!host)
    return QEN_ERR({}, getFullName(), "@qenstr_CUIParam_init_InvalidParent Parent object does not support ui-param.");
  const CString& sharedName = getStringAttribute("shared-attribute");
  // A shared attribute takes precedence: bridge, element and group selector are not looked up on
  // this path.
  if (!sharedName.isEmpty()) {
    sharedAttribute = dynamic_cast<CSharedAttribute*>(findObject(sharedName));
    if (!sharedAttribute)
      return QEN_ERR({}, getFullName(), "@qenstr_CUIParam_init_NoSharedAttribute Invalid parameter shared attribute '%1'.",
                     sharedName);
    // Attribute mode needs no param info, so the parameter is active at once.
    active = true;
  } else {
    if (auto err = findObjectByAttr(bridge, "bridge", false)) return QEN_ERR(std::move(err), getFullName(), "");
    element = getIntAttribute("element");
    cptr<CParamGroupSelector*> selector;
    if (auto err = findObjectByAttr(selector, "group-selector", false)) return QEN_ERR(std::move(err), getFullName(), "");
    groupSelector = selector;
    // With no selector currentGroup stays 0; with one, it starts at the selector's group and
    // follows its group-change events.
    if (groupSelector) {
      currentGroup = groupSelector->getGroupIndex();
      listenObject(groupSelector->getFullName(), "group-change", "group-change");
    } else {
      currentGroup = 0;
    }
  }
  // Registration comes first so the host already knows the parameter when the activate or
  // deactivate report below reaches it.
  if (auto err = host->performRegisterParam(this)) return QEN_ERR(std::move(err), getFullName(), "");
  if (bridge) {
    // A bridge counts as active only when it has param info; either state is reported. A simple
    // attribute without a bridge reports nothing here.
    active = bridge->getParamInfo() != nullptr;
    if (auto err = reportActiveState()) return QEN_ERR(std::move(err), getFullName(), "");
  } else if (sharedAttribute) {
    if (auto err = host->performActivateParam(this)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Offset 0 and count 0 is the same request used when everything was marked changed while updates
  // were held.
  if (bridge) listenBridge(true);
  if (auto err = host->performUpdateParamState(this, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = sendEvent("ui-param-ready", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::reportActiveState() {
  if (active) return host->performActivateParam(this);
  return host->performDeactivateParam(this);
}

void C::listenBridge(bool listen) {
  if (!bridge) return;
  if (listen)
    listenObject(bridge->getFullName(), "param-change", "param-change");
  else
    unlistenObject(bridge->getFullName(), "param-change");
}

// --- state ---

bool C::checkActiveState() {
  // Recomputes activity and reports only a change; a report error is printed, not returned, so
  // callers get just the flag.
  const bool now = isAttrMode() || (bridge && element >= 0 && bridge->getParamInfo());
  if (now == active) return active;
  active = now;
  if (host) {
    if (auto err = reportActiveState()) err->echoLines();
  }
  return active;
}

int C::getElementCount(int group) {
  if (isAttrMode()) return 1;
  if (!bridge || !checkActiveState()) return 0;
  return bridge->getElementCount(groupOf(group));
}

int C::getElementSize() {
  if (isAttrMode()) return 1;
  if (!bridge || !checkActiveState()) return 0;
  return bridge->getElementSize();
}

double C::getMinValue(int valueIndex) {
  // The bound is parsed from attribute text, 0.0 when it does not parse; a shared attribute
  // without a bridge falls through to 0.0.
  if (isSimpleAttr) return getStringAttribute("simple-min-value").getDouble(0.0);
  if (bridge && checkActiveState()) {
    const CAudioParamInfo* info = bridge->getParamInfo();
    // A valueIndex outside the info's list gives 0.0 rather than failing.
    if (valueIndex >= 0 && valueIndex < info->minValues.getItemCount()) return info->minValues[valueIndex];
  }
  return 0.0;
}

double C::getMaxValue(int valueIndex) {
  if (isSimpleAttr) return getStringAttribute("simple-max-value").getDouble(0.0);
  if (bridge && checkActiveState()) {
    const CAudioParamInfo* info = bridge->getParamInfo();
    if (valueIndex >= 0 && valueIndex < info->maxValues.getItemCount()) return info->maxValues[valueIndex];
  }
  return 0.0;
}

// --- reads ---

CSubDouble C::getRealValue(int elementOffset, int group) {
  CSubDouble result;
  if (!checkActiveState()) return result;
  // Text that does not parse as a number reads as 0.0.
  if (isAttrMode()) return CSubDouble(textValue.getDouble(0.0));
  if (bridge) bridge->getRealValue(groupOf(group), element + elementOffset, result);
  return result;
}

CSubDouble C::getAutomationValue(int elementOffset, int group) {
  CSubDouble result;
  if (!checkActiveState()) return result;
  if (isAttrMode()) return CSubDouble(textValue.getDouble(0.0));
  if (bridge) bridge->getAutomationValue(groupOf(group), element + elementOffset, result);
  return result;
}

void C::getStringValue(int elementOffset, CString& out, int formatMode, int group, int valueIndex) {
  out.clear();
  if (!checkActiveState()) return;
  if (isAttrMode()) {
    out = textValue;
    return;
  }
  // A negative format mode is passed to the bridge as 0.
  if (bridge)
    bridge->getStringValue(groupOf(group), element + elementOffset, valueIndex, out, formatMode < 0 ? 0 : formatMode);
}

const CByteBuffer* C::getRawDataValue(int elementOffset, int valueIndex) {
  if (!checkActiveState() || !bridge) return nullptr;
  // Raw data always uses currentGroup, and only the upper end of the element index is checked.
  if (element + elementOffset >= bridge->getElementCount(currentGroup)) return nullptr;
  return &bridge->getRawDataValue(currentGroup, element + elementOffset, valueIndex);
}

// The default and display conversions skip the active check and give 0.0 or empty text when there
// is no bridge.
double C::getDisplayValue(double automation, int valueIndex) const {
  return bridge ? bridge->convertAutomationToDisplayValue(automation, valueIndex) : 0.0;
}

double C::getDefRealValue(int elementOffset, int valueIndex) const {
  return bridge ? bridge->getDefRealValue(element + elementOffset, valueIndex) : 0.0;
}

double C::getDefAutomationValue(int elementOffset, int valueIndex) const {
  return bridge ? bridge->getDefAutomationValue(element + elementOffset, valueIndex) : 0.0;
}

CString C::getDefStringValue(int elementOffset, int valueIndex, int formatMode) const {
  if (!bridge) return CString();
  return bridge->convertAutomationToStringValue(bridge->getDefAutomationValue(element + elementOffset, valueIndex),
                                                valueIndex, formatMode);
}

// --- writes ---

void C::storeNumber(double value) {
  CString text;
  // The value is scaled and rounded to an integer before it becomes text: 0.5 becomes 5000.
  text.convertIntToStringDec(CAudioParamConverter::nearest(value * 10000.0), 4);
  if (auto err = setAttrValue(text, false)) err->echoLines();
}

void C::setRealValue(int elementOffset, CSubDouble value, int group) {
  // A pending start is consumed even when the parameter turns out inactive; it only opens a bridge
  // change when active.
  doStartChange();
  if (!checkActiveState()) return;
  if (isAttrMode()) {
    storeNumber(value);
    return;
  }
  if (bridge) bridge->setRealValue(groupOf(group), element + elementOffset, value);
}

void C::setAutomationValue(int elementOffset, CSubDouble value, int group) {
  doStartChange();
  if (!checkActiveState()) return;
  if (isAttrMode()) {
    storeNumber(value);
    return;
  }
  if (bridge) bridge->setAutomationValue(groupOf(group), element + elementOffset, value);
}

void C::setAutomationValues(int elementOffset, int count, const CSubDouble* values, bool isReplacing, int group) {
  doStartChange();
  if (!checkActiveState()) return;
  if (isAttrMode()) {
    // Attribute mode keeps one value, so only the first of count values is stored.
    if (count >= 1 && values) storeNumber(values[0]);
    return;
  }
  if (bridge) bridge->setAutomationValues(groupOf(group), element + elementOffset, count, values, isReplacing);
}

void C::setStringValue(int elementOffset, const CString& text, int valueIndex) {
  doStartChange();
  if (!checkActiveState()) return;
  if (isAttrMode()) {
    if (auto err = setAttrValue(text, false)) err->echoLines();
    return;
  }
  // String and raw-data writes go to currentGroup; they take no group argument.
  if (bridge) bridge->setStringValue(currentGroup, element + elementOffset, valueIndex, text);
}

void C::moveRawDataValue(int elementOffset, int valueIndex, CByteBuffer& bytes) {
  doStartChange();
  if (!checkActiveState()) return;
  if (bridge && !isAttrMode()) bridge->moveRawDataValue(currentGroup, element + elementOffset, valueIndex, bytes);
}

void C::reset(int elementOffset, bool doCreateUndo, bool useFirstElement, int group, int undoId) {
  // A bridge parameter is reset only while active; attribute mode instead restores its default
  // text and passes true for callHandler, unlike ordinary writes.
  if (bridge && !isAttrMode()) {
    if (checkActiveState())
      bridge->resetParam(groupOf(group), element + elementOffset, undoId, doCreateUndo, useFirstElement);
    return;
  }
  CString text;
  if (sharedAttribute)
    text = sharedAttribute->getStringAttribute("def-value");
  else if (isSimpleAttr)
    text = getStringAttribute("simple-def-value");
  else
    return;
  if (auto err = setAttrValue(text, true)) err->echoLines();
}

void C::copyToGroup(int group) {
  // Nothing is copied onto the current group itself, without a bridge or while inactive.
  if (group == currentGroup || !bridge || !checkActiveState()) return;
  // The copy is bracketed by one start and finish on the target group.
  bridge->startParamChange(group, false, -1, nullptr);
  if (bridge->getParamInfo()->storageInfo.hasItems()) {
    // Item ids would turn into other numbers on a round trip through automation values.
    bridge->copyGroupToGroup(currentGroup, group, bridge->getUndoDataId());
  } else {
    // Every element of the current group is read as an automation value and written to the target
    // with replacing set.
    const int n = bridge->getElementCount(currentGroup);
    CArray<CSubDouble, 32> values;
    values.setItemCount(n);
    for (int e = 0; e < n; ++e) bridge->getAutomationValue(currentGroup, e, values[e]);
    bridge->setAutomationValues(group, 0, n, n > 0 ? &values[0] : nullptr, true);
  }
  bridge->finishParamChange();
}

CErrorCode C::setAttrValue(const CString& text, bool callHandler) {
  if (sharedAttribute) {
    if (auto err = sharedAttribute->setValue(text)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // With neither a shared attribute nor a simple attribute this is a no-op.
  if (!isSimpleAttr) return {};
  if (auto err = setAttribute("shared-attribute-value", text, callHandler))
    return QEN_ERR(std::move(err), getFullName(), "");
  // textValue is set and value-changed sent only after setAttribute succeeded.
  textValue = text;
  if (auto err = sendEvent("value-changed", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- changes ---

void C::startChange(bool isCombinable, int combineId, const CArray<int, 32>* groups) {
  // Only the outermost startChange records the arguments; nested calls just deepen the count.
  if (changeDepth == 0) {
    isStartPending = true;
    pendingCombinable = isCombinable;
    pendingCombineId = combineId;
    if (groups)
      pendingGroups = *groups;
    else
      pendingGroups.clear();
  }
  ++changeDepth;
}

void C::doStartChange() {
  // A bridge change is opened at most once per recorded start, and the pending state is cleared
  // even when none was opened.
  if (!isStartPending) return;
  if (bridge && checkActiveState()) {
    bridge->startParamChange(currentGroup, pendingCombinable, pendingCombineId, &pendingGroups);
    isBridgeChangeStarted = true;
  }
  isStartPending = false;
  pendingCombinable = false;
  pendingCombineId = -1;
  pendingGroups.clear();
}

void C::finishChange() {
  // Extra finishChange calls at depth 0 leave it at 0; the bridge change closes only when
  // doStartChange actually opened one.
  if (changeDepth > 0) --changeDepth;
  if (changeDepth != 0) return;
  if (bridge && checkActiveState() && isBridgeChangeStarted) {
    bridge->finishParamChange();
    isBridgeChangeStarted = false;
    isStartPending = false;
    pendingCombinable = false;
    pendingCombineId = -1;
  }
}

void C::holdUpdates() {
  // Holding again while held keeps the marks already collected.
  if (isHeld) return;
  isHeld = true;
  heldElements.clear();
}

void C::markHeld(int first, int count) {
  // A negative first marks the whole parameter under key -1, which unholdUpdates turns into one
  // full update.
  if (first < 0) {
    heldElements[-1] = true;
    return;
  }
  // Count 0 marks nothing.
  for (int e = first; e < first + count; ++e) heldElements[e] = true;
}

CErrorCode C::unholdUpdates() {
  if (!isHeld) return {};
  isHeld = false;
  // The marks are copied and cleared before the host runs, so the updates work on a snapshot.
  CMap<int, bool> marks;
  marks = heldElements;
  heldElements.clear();
  // A whole-parameter mark makes every element mark redundant.
  if (marks.findNode(-1)) {
    if (auto err = host->performUpdateParamState(this, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  // Keys that follow one another in the map's order are merged into runs: marks 2, 3, 4 and 7 give
  // updates (2, 3) and (7, 1). The first failing update stops the rest.
  auto it = marks.begin();
  while (it != marks.end()) {
    const int first = it.key();
    int length = 1;
    ++it;
    while (it != marks.end() && it.key() == first + length) {
      ++length;
      ++it;
    }
    if (auto err = host->performUpdateParamState(this, first, length))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

// --- handlers ---

CErrorCode C::attrBridge(CAttribute&) {
  // Before init stage 3 init does the lookup itself. Listening moves from the old bridge to the
  // new one, and the host is told the new state and asked for a full update.
  if (getInitStage() < 3) return {};
  listenBridge(false);
  if (auto err = findObjectByAttr(bridge, "bridge", false)) return QEN_ERR(std::move(err), getFullName(), "");
  active = bridge && bridge->getParamInfo();
  if (auto err = reportActiveState()) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = host->performUpdateParamState(this, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
  listenBridge(true);
  return {};
}

CErrorCode C::attrElement(CAttribute& attribute) {
  const int newElement = attribute.getInt(0);
  if (newElement == element) return {};
  element = newElement;
  // Before init has found a host there is nothing to update.
  if (!host) return {};
  if (auto err = host->performUpdateParamState(this, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrSharedAttributeValue(CAttribute& attribute) {
  textValue = attribute.getString();
  // While held, a change of the text marks the whole parameter instead of updating.
  if (isHeld) {
    markHeld(-1, 0);
    return {};
  }
  if (!host) return {};
  if (auto err = host->performUpdateParamState(this, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onGroupChange(CEventParams& params) {
  bool ok = false;
  // An index that does not parse becomes group -1.
  int group = getTextParam(params, "index").getInt(-1, &ok);
  if (!ok) group = -1;
  if (group == currentGroup) return {};
  currentGroup = group;
  checkActiveState();
  if (isHeld) {
    markHeld(-1, 0);
    return {};
  }
  if (auto err = host->performUpdateParamState(this, 0, 0)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onParamChange(CEventParams& params) {
  const int group = getIntParam(params, "group", 0);
  const bool isSingle = bridge && bridge->isSingleGroup();
  // Changes to other groups are ignored unless the param updates on any group, the bridge has a
  // single group, or the group is NewLayoutGroup.
  if (group != currentGroup && !isUpdateOnAnyGroup && !isSingle && group != CAudioParamStorage::NewLayoutGroup)
    return {};
  checkActiveState();
  const bool isReplacing = getBoolParam(params, "is-replacing", false);
  const int offset = getIntParam(params, "element-offset", 0);
  // A replacing change has count 0, the full-update request; while held it marks nothing, unlike a
  // ranged change.
  const int count = isReplacing ? 0 : getIntParam(params, "element-count", 0);
  if (isHeld) {
    if (!isReplacing) markHeld(offset, count);
    return {};
  }
  if (auto err = host->performUpdateParamState(this, offset, count)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
