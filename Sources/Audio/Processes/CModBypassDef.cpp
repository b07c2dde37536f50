// The bypass and group-solo terminal's definition.
#include "Audio/Processes/CModBypassDef.h"

#include "Audio/Processes/CModBypass.h"

namespace qen {

CAudioProcessBase* CModBypassDef::createProcessObject() const { return new CModBypass; }

CObject* CModBypass_create() { return new CModBypassDef; }

void CModBypass_registerHandlers(CObjectHandlers& handlers) { CObject::registerHandlers(handlers); }

}  // namespace qen
