#pragma once
// The run-time link state of a container: its own copy of the selecting parameter and the
// rounded value that selects the state-dependent links.
#include <cstdint>

#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

class CAudioProcessLinkStateDef;
struct CAudioParamChangeData;

/// Owned by the container that made it for one link state definition; changed only through
/// update, on the audio thread.
class CAudioProcessLinkState : public CCheckedObject {
 public:
  /// The value before the first update: it selects no state-dependent link.
  static constexpr int NoValue = -99999;

  CAudioProcessLinkState(const CAudioProcessLinkStateDef* def, int groupIndex) noexcept
      : groupIndex(groupIndex), def(def) {}

  /// Applies one change of the selecting parameter and reports whether value changed: value is
  /// element 0 of the container's group (group 0 for a single-group parameter), or the first
  /// default value, rounded; NoValue while the copy has no layout. Allocates nothing once the
  /// copy holds the group. // audio thread
  bool update(const CAudioParamChangeData& change) noexcept;

  /// The container's group index.
  const std::int32_t groupIndex;
  /// The current state value.
  std::int32_t value = NoValue;
  /// The definition (not owned).
  const CAudioProcessLinkStateDef* const def;
  /// The container's copy of the selecting parameter.
  CAudioParamStorageP storage;
};

}  // namespace qen
