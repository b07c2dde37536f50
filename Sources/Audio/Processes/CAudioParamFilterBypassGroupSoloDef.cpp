// The bypass/group-solo filter's definition.
#include "Audio/Processes/CAudioParamFilterBypassGroupSoloDef.h"

#include "Audio/CAudioParamFilterBypassGroupSolo.h"

namespace qen {

CObject* CAudioParamFilterBypassGroupSoloDef::create() { return new CAudioParamFilterBypassGroupSoloDef; }

CAudioParamFilter* CAudioParamFilterBypassGroupSoloDef::createParamFilter() const {
  // Each call returns a distinct filter, and the definition keeps no reference to it afterwards.
  return new CAudioParamFilterBypassGroupSolo;
}

}  // namespace qen
