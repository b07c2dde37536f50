#pragma once
// The mark-up definition of the fan-out node ("audio:modNode").
#include "Audio/CAudioProcessDefBase.h"

namespace qen {

class CObjectHandlers;

/// Makes CModNode processes. A container recognises its node children by this tag and makes
/// no process of them.
class CModNodeDef : public CAudioProcessDefBase {
 public:
  CModNodeDef() = default;
  ~CModNodeDef() override = default;

  /// A new CModNode, owned by the caller; null when memory is exhausted.
  CAudioProcessBase* createProcessObject() const override;
};

/// Creator of "audio:modNode": a new, empty definition.
CObject* CModNode_create();
/// Handlers of "audio:modNode": those of every object.
void CModNode_registerHandlers(CObjectHandlers& handlers);

}  // namespace qen
