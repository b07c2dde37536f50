// Undo histories.
#include "Audio/CAudioParamUndoState.h"

namespace qen {

CAudioParamUndoState* CAudioParamUndoState::copy() const {
  auto* state = new CAudioParamUndoState;
  if (!state) return nullptr;
  // Each record goes through the record copy constructor, so the copy owns separate records,
  // buffers and tables.
  for (int i = 0; i < records.getItemCount(); ++i) state->records.add() = new CAudioParamUndoData(*records[i]);
  state->position = position;
  return state;
}

}  // namespace qen
