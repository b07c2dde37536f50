#pragma once
// The run-time bypass state of a container: its own copies of the state's parameters and the
// evaluation of the state's condition.
#include <cstdint>

#include "Audio/CAudioParamStorage.h"
#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

class CAudioProcessBypassStateDef;
struct CAudioParamChangeData;

/// Owned by the container that made it for one bypass state definition; changed only through
/// update, on the audio thread. Evaluation never fails: a copy without values reads 0.0.
class CAudioProcessBypassState : public CCheckedObject {
 public:
  CAudioProcessBypassState(const CAudioProcessBypassStateDef* def, int groupIndex) noexcept
      : groupIndex(groupIndex), def(def) {}

  /// Applies one change to andStorage (isAnd) or to storage. // audio thread
  void update(const CAudioParamChangeData& change, bool isAnd) noexcept;
  /// Whether the definition's condition holds for the given element index (the container
  /// passes its own), inverted when the definition says so. // audio thread
  bool isEnabled(int element) const noexcept;

  /// The container's group index.
  const std::int32_t groupIndex;
  /// The definition (not owned).
  const CAudioProcessBypassStateDef* const def;
  /// The container's copy of the "param" parameter.
  CAudioParamStorageP storage;
  /// The container's copy of the "and-param" parameter; mirrors no parameter without one.
  CAudioParamStorageP andStorage;

 private:
  // The value of a copy at (group, element) as the condition reads it.
  double valueOf(const CAudioParamStorage& copy, int element) const noexcept;
};

}  // namespace qen
