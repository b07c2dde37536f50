/*
 * Two helpers on an undo history: one tells whether every entry after the start is the host's
 * channel-label import, the other drops all stored undo states.
 */
#include "Audio/CAudioWrapperHostRecords.h"

#include "Audio/CAudioParamUndo.h"
#include "Audio/CAudioParamUndoState.h"
#include "Core/CPtrKeeper.h"
#include "Core/CStructArray.h"

namespace qen {

bool isHistoryUntouchedByUser(CAudioParamUndo& history) {
  CStructArray<CString, 32> names;
  int position = 0;
  history.getUndoHistory(names, position);
  // Entry 0 is the history's start.
  for (int i = 1; i < names.getItemCount(); ++i)
    if (names[i] != ChannelLabelImportName) return false;
  return true;
}

void restartHistory(CAudioParamUndo& history) {
  CPtrKeeper<CAudioParamUndoState*> none, old;
  history.swapUndoData(old, none);
}

}  // namespace qen
