#pragma once
// The mark-up definition of the bypass/group-solo filter ("audio:param-filter-bypass-group-solo").
#include "Audio/CAudioParamFilterDef.h"

namespace qen {

/// Makes CAudioParamFilterBypassGroupSolo filters: "src" names the solo list, "dst" the switch
/// that is 1 while no group is soloed.
class CAudioParamFilterBypassGroupSoloDef : public CAudioParamFilterDef {
 public:
  /// Creator of the tag: a new, empty definition (its handlers are those of every object).
  static CObject* create();

  CAudioParamFilterBypassGroupSoloDef() = default;
  ~CAudioParamFilterBypassGroupSoloDef() override = default;

  /// A new filter, owned by the caller; null when memory is exhausted.
  CAudioParamFilter* createParamFilter() const override;
};

}  // namespace qen
