/*
 * Applies copy and reset operations to every parameter bridge in its set, for the group currently
 * chosen. initChilds binds the client and the selector and listens for the selector's
 * "group-change" to track the current group. It then collects the bridges from its children. Each
 * operation builds an undo name, opens one record, passes its id to every bridge, and submits the
 * record once.
 */
#include "UI/Controls/CParamGroupController.h"

#include "UI/EventParams.h"

namespace qen {

using C = CParamGroupController;

CObject* C::create() { return new CParamGroupController; }

void C::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regEvent("group-change", &C::_onGroupChange);
  handlers.regEvent("copy-group", &C::_onCopyGroup);
  handlers.regEvent("reset-group", &C::_onResetGroup);
}

CErrorCode C::_onGroupChange(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onGroupChange(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onCopyGroup(CObject* object, CEventParams& params) {
  if (auto err = static_cast<C*>(object)->onCopyGroup(params)) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::_onResetGroup(CObject* object) {
  if (auto err = static_cast<C*>(object)->onResetGroup()) return QEN_ERR(std::move(err), object->getFullName(), "");
  return {};
}

CErrorCode C::initChilds() {
  if (auto err = CObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  client.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, "interface-client");
  groupSelector.bindRequired(this, CString::EmptyString, CString::EmptyString, nullptr, "group-selector");
  // Routes the selector's "group-change" to this object's handler of the same name, which updates
  // currentGroup.
  groupSelector.listen("group-change", "group-change");
  // Without a selector the controller edits group 0 until a "group-change" says otherwise.
  CParamGroupSelector* selector = groupSelector.get();
  currentGroup = selector ? selector->getGroupIndex() : 0;
  const auto& children = getChilds();
  for (int i = 0; i < children.getItemCount(); ++i) {
    CObject* child = children[i];
    if (!child) continue;
    const CString& bridgeName = child->getStringAttribute("bridge");
    if (!bridgeName.isEmpty()) {
      CTarget<CParamBridge*>& target = bridges.add();
      target.bind(child, bridgeName, CString::EmptyString, nullptr, CString::EmptyString);
      continue;
    }
    const CString& objectName = child->getStringAttribute("object");
    if (objectName.isEmpty()) continue;
    // An unresolved name or an object of another type is skipped without an error.
    auto* other = dynamic_cast<CParamGroupController*>(findObject(objectName));
    if (!other) continue;
    // Only the bridges the other controller holds right now are copied, so one whose initChilds
    // has not yet run adds none.
    for (int k = 0; k < other->bridges.getItemCount(); ++k) bridges.add(other->bridges[k]);
  }
  return {};
}

void C::releaseListeners() {
  // Erases from the back so each erase leaves the indices still to visit in place.
  for (int i = bridges.getItemCount() - 1; i >= 0; --i) bridges.erase(i);
  bridges.clear();
  CObject::releaseListeners();
}

CErrorCode C::onGroupChange(CEventParams& params) {
  currentGroup = getIntParam(params, "index", 0);
  return {};
}

CString C::groupName(int group) {
  CAudioInterfaceClient* target = client.get();
  // Without a client the name is the group's number from 1 in base 10; group 2 gives "3".
  return target ? target->getGroupName(group) : CString::itos(group + 1, 0, 10);
}

int C::createRecord(const CString& name) {
  CAudioInterfaceClient* target = client.get();
  // -1 means no record. Bridges still receive -1, and submitRecord then skips it.
  return target ? target->createUndoData(name, false, -1) : -1;
}

void C::submitRecord(int undoId) {
  if (undoId == -1) return;
  if (CAudioInterfaceClient* target = client.get()) target->submitUndoData(undoId, CString());
}

CErrorCode C::onCopyGroup(CEventParams& params) {
  CString text = getTextParam(params, "text");
  // Only the part after the last ";" is read. For "Copy;3" the target becomes group 2; text
  // without a ";" is parsed whole.
  const int at = text.rfindChar(';');
  if (at >= 0) text = text.substr(at + 1);
  bool ok = false;
  const int number = text.getInt(0, &ok);
  const int target = ok ? number - 1 : -1;
  // A missing number, a negative group or the current group creates no undo record at all.
  if (target < 0 || target == currentGroup) return {};
  // With group 0 current, target 2 and no client, the name is "Group 1 to 3 copy", followed by "
  // (title)" when a title is set.
  CString name("Group ");
  name += groupName(currentGroup);
  name += " to ";
  name += groupName(target);
  name += " copy";
  const CString& title = getStringAttribute("title");
  if (!title.isEmpty()) {
    name += " (";
    name += title;
    name += ")";
  }
  const int undoId = createRecord(name);
  // Every bridge shares the one undo id, so the whole copy undoes as one entry.
  for (int i = 0; i < bridges.getItemCount(); ++i)
    if (CParamBridge* bridge = bridges[i].get()) bridge->copyGroupToGroup(currentGroup, target, undoId);
  submitRecord(undoId);
  return {};
}

CErrorCode C::onResetGroup() {
  const CString& title = getStringAttribute("title");
  CString name;
  // A title leads the name, as in "title (1) reset"; otherwise the name reads "Group 1 reset".
  if (!title.isEmpty()) {
    name = title;
    name += " (";
    name += groupName(currentGroup);
    name += ") reset";
  } else {
    name = "Group ";
    name += groupName(currentGroup);
    name += " reset";
  }
  const int undoId = createRecord(name);
  for (int i = 0; i < bridges.getItemCount(); ++i)
    if (CParamBridge* bridge = bridges[i].get()) bridge->resetParam(currentGroup, -1, undoId, false, false);
  submitRecord(undoId);
  return {};
}

}  // namespace qen
