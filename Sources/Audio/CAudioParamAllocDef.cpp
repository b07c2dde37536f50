// Parameter slots of processes.
#include "Audio/CAudioParamAllocDef.h"

namespace qen {

CObject* CAudioParamAllocDef::create() { return new CAudioParamAllocDef; }

CErrorCode CAudioParamAllocDef::init() {
  // The base object's init runs first, and its failure is passed on under this object's full name.
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  paramName = getStringAttribute("param-name");
  if (paramName.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
  // A negative index fails, and the parameter name appears in that message, which is why the name
  // is read and checked first.
  index = getIntAttribute("index");
  if (index < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' specified.",
                   paramName, CString::itos(index, 0, 10));
  // The three flags are taken as read and never fail, so init succeeds whenever the name and index
  // pass.
  useAllGroups = getBoolAttribute("use-all-groups");
  useAllElements = getBoolAttribute("use-all-elements");
  isSmoothUpdate = getBoolAttribute("is-smooth-update");
  return {};
}

}  // namespace qen
