#pragma once
// The mark-up definition of the output process ("audio:modOutput").
#include "Audio/CAudioProcessDefBase.h"

namespace qen {

class CObjectHandlers;

/// Makes CModOutput processes; the host integration makes "plugin.modOutput" from the shared
/// definition "shared::audio.modOutput".
class CModOutputDef : public CAudioProcessDefBase {
 public:
  CModOutputDef() = default;
  ~CModOutputDef() override = default;

  /// A new CModOutput, owned by the caller; null when memory is exhausted.
  CAudioProcessBase* createProcessObject() const override;
};

/// Creator of "audio:modOutput": a new, empty definition.
CObject* CModOutput_create();
/// Handlers of "audio:modOutput": those of every object.
void CModOutput_registerHandlers(CObjectHandlers& handlers);

}  // namespace qen
