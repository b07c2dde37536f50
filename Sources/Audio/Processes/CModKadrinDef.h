#pragma once
// The mark-up definition of the test-signal terminal ("audio:modKadrin").
#include "Audio/CAudioProcessDefBase.h"

namespace qen {

class CObjectHandlers;

/// Makes CModKadrin processes. Besides the attributes of every process definition it reads
/// "use-clear" (a clear of the graph restarts the idle period). Read only after building.
class CModKadrinDef : public CAudioProcessDefBase {
 public:
  CModKadrinDef() = default;
  ~CModKadrinDef() override = default;

  /// Reads the shared attributes and "use-clear" (missing or not a bool: false).
  CErrorCode init() override;
  /// A new CModKadrin without modules, owned by the caller; null when memory is exhausted.
  CAudioProcessBase* createProcessObject() const override;

  /// The modules restart their idle period when the graph is cleared.
  bool getUseClear() const noexcept { return useClear; }

 private:
  bool useClear = false;
};

/// Creator of "audio:modKadrin": a new, empty definition.
CObject* CModKadrin_create();
/// Handlers of "audio:modKadrin": those of every object.
void CModKadrin_registerHandlers(CObjectHandlers& handlers);

}  // namespace qen
