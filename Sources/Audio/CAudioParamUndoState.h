#pragma once
// An undo history: records oldest first and the position of the state in force.
#include <cstdint>

#include "Audio/CAudioParamUndoData.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CPtrKeeper.h"
#include "Core/CStructArray.h"

namespace qen {

/// The records of one history, owned, and the number of them whose new state is in force
/// (0: the state before the first record). Guarded by the lock of the CAudioParamUndo that
/// holds it; registries keep detached histories per program.
class CAudioParamUndoState : public CCheckedObject {
 public:
  CAudioParamUndoState() = default;
  CAudioParamUndoState(const CAudioParamUndoState&) = delete;
  CAudioParamUndoState& operator=(const CAudioParamUndoState&) = delete;

  /// A deep copy of every record and the position; null when memory is exhausted.
  CAudioParamUndoState* copy() const;

  /// Oldest first.
  CStructArray<CPtrKeeper<CAudioParamUndoData*>, 32> records;
  /// 0 <= position <= number of records.
  std::int32_t position = 0;
};

}  // namespace qen
