// The output process's definition.
#include "Audio/Processes/CModOutputDef.h"

#include "Audio/Processes/CModOutput.h"

namespace qen {

// Every call gives a new, separate process; nothing here holds on to it.
CAudioProcessBase* CModOutputDef::createProcessObject() const { return new CModOutput; }

CObject* CModOutput_create() { return new CModOutputDef; }

// Registers only the base object's handlers.
void CModOutput_registerHandlers(CObjectHandlers& handlers) { CObject::registerHandlers(handlers); }

}  // namespace qen
