// Container process definitions: the child lists of a container.
#include "Audio/CAudioProcessDef.h"

#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Core/ObjectCast.h"

namespace qen {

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
    // Parameter definitions, most of the children, are none of the kinds below: one test
    // passes them instead of four that fail.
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
