/*
 * Builds and runs the state switch. At init it binds the objects listed in "target", walks its own
 * subtree for "ui:state-data" objects and parses each 'if' text into OR groups of AND conditions.
 * It also creates one dynamic interface parameter per bridge that a condition names. registerParam
 * enters parameters into params, and every reported change evaluates all states and applies either
 * each one that holds or the default state. Applying a state first swaps the targets for objects
 * of its tag, then writes each attribute set to the objects its key names.
 */
#include "UI/CStateSwitch.h"

#include <cmath>

#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace qen {

using C = CStateSwitch;

namespace {

/// Names a state's "state-attrs" may not list: they describe the state itself.
bool isReservedStateName(const CString& name) {
  return name == "full-name" || name == "if" || name == "state-attrs" || name == "state-tag" ||
         name == "state-target";
}

/// The nearest integer, halves away from zero.
int roundedValue(double value) { return static_cast<int>(std::round(value)); }

}  // namespace

CObject* C::create() { return new CStateSwitch; }

// --- building ---

CErrorCode C::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  CStructArray<CString, 32> names;
  // "target" is a blank-separated list of object names, each kept as a required reference. They
  // are bound before registerState so that the first replaceObject can reach them.
  getStringAttribute("target").split(names, ' ', true);
  for (int i = 0; i < names.getItemCount(); ++i) {
    CTarget<CObject*>& target = targets.add();
    target.bindRequired(this, names[i], CString::EmptyString, nullptr, CString::EmptyString);
  }
  // Read before registerState, because buildExpression needs it for conditions written as values
  // only.
  defaultBridgeName = getStringAttribute("bridge");
  if (auto err = registerState(this)) return QEN_ERR(std::move(err), getFullName(), "");
  // force skips the init-stage check in updateFromUIParam, so the first result is applied while
  // the switch is still being built.
  if (auto err = updateFromUIParam(true)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

void C::registerParam(CUIParam* param) {
  // The table is keyed by the bridge: a parameter over a shared attribute has no key.
  CParamBridge* bridge = param->getBridge();
  if (!bridge) return;
  // A later parameter over the same bridge replaces the earlier entry.
  params[bridge->getFullName()] = param;
}

void C::activateParam(CUIParam*) {}

void C::deactivateParam(CUIParam*) {}

CErrorCode C::updateParamState(CUIParam*, int, int) {
  if (auto err = updateFromUIParam(false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

// --- expressions ---

CErrorCode C::buildExpression(const CString& text, CExpression& expression) {
  // Example: "mode=1 2&vol[2]!=0|3" gives two groups. The first holds when mode is 1 or 2 and
  // element 2 of vol is not 0. The second holds when the default bridge's value is 3.
  CStructArray<CString, 32> groupTexts;
  text.split(groupTexts, '|', true);
  if (groupTexts.getItemCount() == 0)
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CStateSwitch_buildExpression_CondGroupsEmpty Condition group list cannot be empty: '%1'",
                   text);
  for (int g = 0; g < groupTexts.getItemCount(); ++g) {
    CConditionGroup& group = expression.add();
    CStructArray<CString, 32> conditionTexts;
    groupTexts[g].split(conditionTexts, '&', true);
    if (conditionTexts.getItemCount() == 0)
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CStateSwitch_buildExpression_CondsEmpty Condition list cannot be empty: '%1'",
                     groupTexts[g]);
    for (int c = 0; c < conditionTexts.getItemCount(); ++c) {
      const CString& conditionText = conditionTexts[c];
      CCondition& condition = group.add();
      CStructArray<CString, 32> sides;
      conditionText.split(sides, '=', true);
      CString name;
      CString valueText;
      // One side means the text is only the value list and the bridge comes from the "bridge"
      // attribute. Two sides are name and values; more than one '=' is an error.
      if (sides.getItemCount() == 1) {
        if (defaultBridgeName.isEmpty())
          return QEN_ERR({}, getFullName(),
                         "@qenstr_CStateSwitch_buildExpression_NoDefBridge Default bridge name is not set.");
        name = defaultBridgeName;
        valueText = sides[0].trim();
      } else if (sides.getItemCount() == 2) {
        name = sides[0].trim();
        valueText = sides[1].trim();
      } else {
        return QEN_ERR({}, getFullName(), "@qenstr_CStateSwitch_buildExpression_BadSyntax Invalid 'if' attribute syntax.");
      }
      // A trailing '!' on the name ("vol[2]!=0") negates. It is cut before the brackets are looked
      // for, so it must follow them.
      if (!name.isEmpty() && name[name.getLength() - 1] == '!') {
        condition.negated = true;
        name = name.substr(0, name.getLength() - 1).trim();
      }
      // "vol[2]" gives element 2 and name "vol", and any text after ']' is dropped. Without
      // brackets the element stays 0; an unreadable index also gives 0.
      const int open = name.findChar('[');
      const int close = open >= 0 ? name.findChar(']', open) : -1;
      if (open >= 0 && close >= 0) {
        condition.element = name.substr(open + 1, close - open - 1).getInt(0);
        name = name.substr(0, open).trim();
      }
      // A leading '!' on the values negates too. Writing both forms still gives a plain negation,
      // not a double one.
      if (!valueText.isEmpty() && valueText[0] == '!') {
        condition.negated = true;
        valueText = valueText.substr(1).trim();
      }
      condition.name = name;
      CStructArray<CString, 32> values;
      valueText.split(values, ' ', true);
      if (values.getItemCount() == 0)
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CStateSwitch_buildExpression_ValuesEmpty Value list cannot be empty: '%1'",
                       conditionText);
      // The listed values are alternatives: the condition matches when the rounded value equals
      // any one of them.
      for (int v = 0; v < values.getItemCount(); ++v) {
        if (values[v][0] == '!')
          return QEN_ERR({}, getFullName(),
                         "@qenstr_CStateSwitch_buildExpression_NotNotAllowed The '!' sign is only allowed before the "
                         "list of values: '%1'",
                         valueText);
        bool ok = false;
        const int value = values[v].getInt(0, &ok);
        if (!ok)
          return QEN_ERR({}, getFullName(),
                         "@qenstr_CStateSwitch_buildExpression_InvalidValue Invalid integer value '%1'", values[v]);
        condition.values.add(value);
      }
      // Runs for every condition; createUIParam returns at once when params already has an entry
      // under this name.
      if (auto err = createUIParam(name)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

CErrorCode C::createUIParam(const CString& name) {
  if (params.find(name) != params.end()) return {};
  cptr<CObject*> bridge;
  // The name must resolve to an object, or the whole expression fails.
  if (auto err = findObjectChecked(bridge, name)) return QEN_ERR(std::move(err), getFullName(), "");
  CEventParams attrs;
  attrs[CString("bridge")].assignOptimal(bridge->getFullName());
  // The element attribute is the literal binding text shown, and the group selector is copied from
  // the switch's own attribute.
  attrs[CString("element")].assignOptimal(CString("{*/^ element}"));
  attrs[CString("group-selector")].assignOptimal(getStringAttribute("group-selector"));
  CUIParam* param = nullptr;
  if (auto err = createChild(param, "ui:ui-param", "ui-param-dynamic", true, &attrs))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

bool C::evaluateExpression(const CExpression& expression) {
  for (int g = 0; g < expression.getItemCount(); ++g) {
    const CConditionGroup& group = expression[g];
    bool holds = true;
    // The inner loop stops at the first condition that fails. The outer loop returns at the first
    // group whose conditions all hold.
    for (int c = 0; c < group.getItemCount() && holds; ++c) {
      const CCondition& condition = group[c];
      auto found = params.find(condition.name);
      if (found == params.end()) {
        logLine("No UIParam for " + condition.name);
        continue;
      }
      CUIParam* param = found.value();
      // The real value of the condition's element is rounded before comparing, so 1.5 compares as
      // 2 and -1.5 as -2.
      const int value = roundedValue(double(param->getRealValue(condition.element, -1)));
      bool listed = false;
      for (int v = 0; v < condition.values.getItemCount() && !listed; ++v) listed = condition.values[v] == value;
      // Holds when the value is listed and not negated, or not listed and negated.
      holds = listed != condition.negated;
    }
    if (holds) return true;
  }
  return false;
}

// --- states ---

CErrorCode C::registerState(CObject* object) {
  // Only "ui:state-data" objects declare states; any other object is only walked through.
  if (object->getTag() == "ui:state-data") {
    const CString ifText = object->getStringAttribute("if");
    const CString stateTag = object->getStringAttribute("state-tag");
    const CString stateTarget = object->getStringAttribute("state-target");
    CStructArray<CString, 32> attrNames;
    object->getStringAttribute("state-attrs").split(attrNames, ' ', false);
    // An absent "state-attrs" splits into one empty piece: it names no attribute.
    if (attrNames.getItemCount() == 1 && attrNames[0].isEmpty()) attrNames.clear();
    if (attrNames.getItemCount() == 0 && stateTag.isEmpty())
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are empty in %1",
                     object->getFullName());
    CEventParams collected;
    for (int i = 0; i < attrNames.getItemCount(); ++i) {
      if (isReservedStateName(attrNames[i]))
        return QEN_ERR({}, getFullName(),
                       "@qenstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name specified in "
                       "state-attrs in %1",
                       object->getFullName());
      collected[attrNames[i]].assignOptimal(object->getStringAttribute(attrNames[i]));
    }
    // With an empty 'if' the attributes go into the default state. Several such objects therefore
    // merge, and for the same target text and attribute name the later one wins.
    CState* state = &defaultState;
    if (!ifText.isEmpty()) {
      state = &states.add();
      if (auto err = buildExpression(ifText, state->expression)) return QEN_ERR(std::move(err), getFullName(), "");
    }
    if (!stateTag.isEmpty()) state->tag = stateTag;
    // Sets are keyed by the raw state-target text, so equal texts from different declarations
    // share one set.
    CEventParams& set = state->attributeSets[stateTarget];
    for (auto it = collected.begin(); it != collected.end(); ++it) set[it.key()] = it.value();
  }
  // The walk reads the children by index: parameters created meanwhile are appended and visited.
  for (int i = 0; i < object->getChilds().getItemCount(); ++i) {
    if (auto err = registerState(object->getChilds()[i])) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::updateFromUIParam(bool force) {
  if (!force && getInitStage() < 4) return {};
  CArray<int, 32> holding;
  for (int i = 0; i < states.getItemCount(); ++i)
    if (evaluateExpression(states[i].expression)) holding.add(i);
  // The default state is applied only when no state holds; it is never combined with holding
  // states.
  if (holding.getItemCount() == 0) {
    if (auto err = setState(defaultState)) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  for (int i = 0; i < holding.getItemCount(); ++i) {
    if (auto err = setState(states[holding[i]])) return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

CErrorCode C::setState(const CState& state) {
  if (!state.tag.isEmpty()) {
    // The tag is applied before the attribute sets, so sets that name replaced targets by name are
    // written to the new objects.
    if (auto err = replaceObject(state.tag)) return QEN_ERR(std::move(err), getFullName(), "");
  }
  for (auto it = state.attributeSets.begin(); it != state.attributeSets.end(); ++it) {
    CStructArray<CString, 32> names;
    // The key is the state-target text; each blank-separated name in it gets the whole set.
    it.key().split(names, ' ', true);
    // An attribute with an empty name (two blanks in "state-attrs") is not set.
    CEventParams attrs = it.value();
    attrs.erase(CString());
    for (int i = 0; i < names.getItemCount(); ++i) {
      cptr<CObject*> object;
      // A name that does not resolve fails the update, and later names and sets are not applied.
      if (auto err = findObjectChecked(object, names[i])) return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = object->setAttributes(attrs, true)) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

CErrorCode C::replaceObject(const CString& tag) {
  // An unchanged tag leaves the current objects in place, so reapplying the same state on every
  // update does not recreate them.
  if (tag == currentTag) return {};
  for (int i = 0; i < targets.getItemCount(); ++i) {
    CTarget<CObject*>& target = targets[i];
    // An unresolved required target has been logged by the reference; the others go on.
    CObject* old = target.get();
    if (!old) continue;
    // Parent and name are read before release, since the old object may not survive it.
    CObject* parent = old->getParent();
    const CString name = old->getName();
    old->release();
    CObject* made = nullptr;
    if (auto err = parent->createChild(made, tag, name, true)) return QEN_ERR(std::move(err), getFullName(), "");
    // Rebinding to the new object's full name lets a later tag change replace this object in turn.
    target.bindRequired(this, made->getFullName(), CString::EmptyString, nullptr, CString::EmptyString);
  }
  // Set only after every target is done. After a failure midway the old tag stays, so the next
  // call with this tag tries again.
  currentTag = tag;
  return {};
}

}  // namespace qen
