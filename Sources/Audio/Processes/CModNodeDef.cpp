// The fan-out node's definition.
#include "Audio/Processes/CModNodeDef.h"

#include "Audio/Processes/CModNode.h"

namespace qen {

// Each call makes a separate process and keeps no pointer to it.
CAudioProcessBase* CModNodeDef::createProcessObject() const { return new CModNode; }

CObject* CModNode_create() { return new CModNodeDef; }

// No handlers beyond the base object's.
void CModNode_registerHandlers(CObjectHandlers& handlers) { CObject::registerHandlers(handlers); }

}  // namespace qen
