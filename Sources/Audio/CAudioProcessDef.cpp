// Container process definitions: the child lists of a container.
#include "Audio/CAudioProcessDef.h"

#include <type_traits>
#include <typeinfo>

#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Core/ObjectCast.h"

namespace qen {

namespace {

// True when the object is exactly of one of the classes (no search of the class hierarchy).
template <class... Kinds>
bool isExactlyOneOf(const CObject* object) {
  const std::type_info& type = typeid(*object);
  return ((type == typeid(Kinds)) || ...);
}

// The definitions the base class takes: none of them is of a kind this class takes.
template <class Kind>
constexpr bool isTakenByTheBaseOnly = !std::is_base_of_v<CAudioProcessDefBase, Kind> &&
                                      !std::is_base_of_v<CAudioProcessLinkDef, Kind> &&
                                      !std::is_base_of_v<CAudioProcessLinkStateDef, Kind> &&
                                      !std::is_base_of_v<CAudioProcessBypassStateDef, Kind>;
static_assert(isTakenByTheBaseOnly<CAudioParamDef> && isTakenByTheBaseOnly<CAudioParamAllocDef> &&
              isTakenByTheBaseOnly<CAudioParamRemapDef>);

}  // namespace

CObject* CAudioProcessDef::create() { return new CAudioProcessDef; }

CErrorCode CAudioProcessDef::initChilds() {
  if (auto err = CAudioProcessDefBase::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  isAutoLinks = getBoolAttribute("is-auto-links");
  processDefs.clear();
  linkDefs.clear();
  linkStateDefs.clear();
  bypassStateDefs.clear();
  const auto& children = getChilds();
  for (int i = 0; i < children.getItemCount(); ++i) {
    const CObject* child = children[i];
    // Parameter, allocation and remap definitions, most of the children, are none of the kinds
    // below: their exact class passes them instead of four searches that fail.
    if (isExactlyOneOf<CAudioParamDef, CAudioParamAllocDef, CAudioParamRemapDef>(child)) continue;
    if (objectCast<CAudioParamDef>(child)) continue;
    if (const auto* process = objectCast<CAudioProcessDefBase>(child))
      processDefs.add(process);
    else if (const auto* link = objectCast<CAudioProcessLinkDef>(child))
      linkDefs[link->getStateId()].add(link);
    else if (const auto* linkState = objectCast<CAudioProcessLinkStateDef>(child))
      linkStateDefs.add(linkState);
    else if (const auto* bypassState = objectCast<CAudioProcessBypassStateDef>(child))
      bypassStateDefs.add(bypassState);
  }
  return {};
}

CAudioProcessBase* CAudioProcessDef::createProcessObject() const { return new CAudioProcess; }

}  // namespace qen
