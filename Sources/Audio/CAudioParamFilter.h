#pragma once
// A parameter filter: derives the values of destination parameters from source parameters.
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

class CAudioParamSync;
struct CAudioParamChangeData;
struct CAudioParamDist;

/// Base of the filters a parameter calls after each change of its values. Not owned by the
/// parameters it is attached to.
class CAudioParamFilter : public CCheckedObject {
 public:
  virtual ~CAudioParamFilter() = default;

  /// Called by a source parameter after change was applied (and once per group when the
  /// filter is attached), with the caller's lock scope on that parameter and the change's
  /// distribution.
  virtual void filterChange(CAudioParamSync& sync, const CAudioParamChangeData& change, const CAudioParamDist& dist) = 0;
};

}  // namespace qen
