/*
 * Tracks which channel group the interface edits and sends "group-change" with the new index
 * whenever the effective index differs from the one last sent. The candidate index comes from the
 * child parameter ".ui-param-group" while it resolves, otherwise from the stored "group-index". A
 * non-empty active-groups list then narrows it to a listed group. Client and list notifications
 * both arrive as "update-group-count". Those notifications, and parameter changes through
 * handleUIParam, all funnel into broadcastGroupIndex.
 */
#include "UI/CParamGroupSelector.h"

#include "Audio/CAudioParamConverter.h"
#include "UI/CUIParam.h"

namespace qen {

using C = CParamGroupSelector;

CObject* C::create() { return new CParamGroupSelector; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("group-index", &C::_attrGroupIndex);
  handlers.regEvent("update-group-count", &C::_onUpdateGroupCount);
}

CErrorCode C::_attrGroupIndex(CObject* object, CAttribute& attribute) {
  if (auto err = static_cast<C*>(object)->attrGroupIndex(attribute)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onUpdateGroupCount(CObject* object) {
  if (auto err = static_cast<C*>(object)->onUpdateGroupCount()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  disableWhenUnbound = false;
  groupSlot = registerUIParam(".ui-param-group", true);
  lastBroadcastIndex = -1;
  storedGroupIndex = -1;
  // Both references raise "update-group-count", so a client notice and an edit of the
  // active-groups list take the same path to broadcastGroupIndex.
  client.bindRequired(this, CString::EmptyString, CString::EmptyString, this, "interface-client");
  client.listen("update-group-count", "update-group-count");
  activeGroups.bind(this, CString::EmptyString, "update-group-count", this, "active-groups-list");
  activeGroups.listen("values-changed", "update-group-count");
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  // Resolves the active-groups target before "group-selector-ready" is announced.
  activeGroups.get();
  if (auto err = sendEvent("group-selector-ready", false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::attrGroupIndex(CAttribute& attribute) {
  if (auto err = setGroupIndex(attribute.getInt(0))) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::onUpdateGroupCount() {
  if (auto err = broadcastGroupIndex()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::handleUIParam(const CUIParamChangeData&) {
  if (auto err = broadcastGroupIndex()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

int C::getGroupIndex() {
  int candidate = storedGroupIndex;
  if (CUIParam* param = getUIParam(groupSlot)) {
    // The parameter's real value is rounded to the nearest integer, e.g. 2.4 gives group 2.
    candidate = int(CAudioParamConverter::nearest(double(param->getRealValue(0, -1))));
  } else if (candidate < 0) {
    // Nothing ever set an index: -1 is returned without consulting the list.
    return candidate;
  }
  CValueList* list = activeGroups.get();
  if (!list || list->getValues(false).getItemCount() == 0) return candidate;
  const CStructArray<CString, 32>& titles = list->getValues(false);
  int firstListed = -1;
  for (int i = 0; i < titles.getItemCount(); ++i) {
    const int group = extractGroupIndexFromString(titles[i]);
    if (group < 0) continue;
    if (firstListed < 0) firstListed = group;
    if (group == candidate) return candidate;
  }
  // A candidate not in the list falls back to the first listed group, e.g. titles "A;1" and "B;3"
  // give groups 0 and 2, so candidate 1 yields 0; a list whose titles all fail to parse yields 0.
  return firstListed >= 0 ? firstListed : 0;
}

CErrorCode C::setGroupIndex(int index) {
  if (CUIParam* param = getUIParam(groupSlot)) {
    param->setRealValue(0, CSubDouble(double(index)), -1);
    // No broadcast here: the parameter's change reaches handleUIParam, which broadcasts.
    return {};
  }
  storedGroupIndex = index;
  if (auto err = broadcastGroupIndex()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::broadcastGroupIndex() {
  const int index = getGroupIndex();
  // Starting at -1 makes the first real index always send; an index still -1 sends nothing.
  if (index == lastBroadcastIndex) return {};
  lastBroadcastIndex = index;
  CEventParams params;
  params[CString("index")] = index;
  if (auto err = sendEvent("group-change", params, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

int C::extractGroupIndexFromString(const CString& text) {
  const int at = text.rfindChar(';');
  if (at < 0) return 0;
  bool ok = false;
  const int number = text.substr(at + 1).getInt(0, &ok);
  // Titles count groups from 1, e.g. "Bass;3" gives 2.
  return ok ? number - 1 : -1;
}

}  // namespace qen
