// The test-signal terminal's definition.
#include "Audio/Processes/CModKadrinDef.h"

#include "Audio/Processes/CModKadrin.h"

namespace qen {

CErrorCode CModKadrinDef::init() {
  // If the base init fails, its error is returned wrapped with this definition's full name, and
  // useClear stays false.
  if (auto err = CAudioProcessDefBase::init()) return QEN_ERR(std::move(err), getFullName(), "");
  // Each module copies this flag in its init, so it must be read before any process is built.
  useClear = getBoolAttribute("use-clear");
  return {};
}

CAudioProcessBase* CModKadrinDef::createProcessObject() const { return new CModKadrin; }

CObject* CModKadrin_create() { return new CModKadrinDef; }

void CModKadrin_registerHandlers(CObjectHandlers& handlers) { CObject::registerHandlers(handlers); }

}  // namespace qen
