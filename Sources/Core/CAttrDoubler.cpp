#include "Core/CAttrDoubler.h"

namespace qen {

CObject* CAttrDoubler::create() { return new CAttrDoubler; }

void CAttrDoubler::registerHandlers(CObjectHandlers& handlers) {
  CObject::registerHandlers(handlers);
  handlers.regAttr("value", &CAttrDoubler::_attrValue);
}

CErrorCode CAttrDoubler::_attrValue(CObject* object, CAttribute& value) {
  if (auto err = static_cast<CAttrDoubler*>(object)->attrValue(value)) return QEN_ERR(std::move(err), qen::getFullName(), "");
  return {};
}

CErrorCode CAttrDoubler::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  CStructArray<CString, 32> pieces;
  getStringAttribute("target").split(pieces, ' ', true);
  if (pieces.getItemCount() == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAttrDoubler_init_NoTargets No target objects specified.");
  for (int i = 0; i < pieces.getItemCount(); ++i) {
    CObject* found = findObjectInternal(pieces[i]);
    if (!found)
      return QEN_ERR({}, getFullName(), "@qenstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.",
                     pieces[i]);
    targets.add(cptr<CObject*>(found));
    const bool shared = found->getRoot() != getRoot();
    targetNames.add(shared ? CString("shared::") + found->getFullName() : CString(found->getFullName()));
  }
  attributeName = getStringAttribute("attr");
  return {};
}

bool CAttrDoubler::isAlive(int index) const {
  const CObject* target = targets[index];
  // An ancestor is released only after this object, so it is always there.
  for (const CObject* o = getParent(); o; o = o->getParent())
    if (o == target) return true;
  // Roots have no name to be found by; a root that is not ours is the shared tree's.
  if (targetNames[index].isEmpty() || targetNames[index].compare("shared::") == 0)
    return target == getRoot() || target == SharedObject.get();
  return findObjectInternal(targetNames[index]) == target;
}

CErrorCode CAttrDoubler::attrValue(CAttribute&) {
  if (attributeName.isEmpty()) return {};
  for (int i = 0; i < targets.getItemCount(); ++i) {
    if (!isAlive(i)) continue;
    // Passed as text, so the target narrows it again and expands its references itself; a
    // copy, since the target's setter may set this object's value in turn.
    const CString text = getStringAttribute("value");
    if (auto err = targets[i]->setAttribute(attributeName, text, true))
      return QEN_ERR(std::move(err), getFullName(), "");
  }
  return {};
}

}  // namespace qen
