#pragma once
// The mark-up definition of the bypass and group-solo terminal ("audio:modBypass").
#include "Audio/CAudioProcessDefBase.h"

namespace qen {

class CObjectHandlers;

/// Makes CModBypass processes; reads only the attributes of every process definition.
class CModBypassDef : public CAudioProcessDefBase {
 public:
  CModBypassDef() = default;
  ~CModBypassDef() override = default;

  /// A new CModBypass without modules, owned by the caller; null when memory is exhausted.
  CAudioProcessBase* createProcessObject() const override;
};

/// Creator of "audio:modBypass": a new, empty definition.
CObject* CModBypass_create();
/// Handlers of "audio:modBypass": those of every object.
void CModBypass_registerHandlers(CObjectHandlers& handlers);

}  // namespace qen
