// The undo history: adding, merging, moving and exchanging records.
#include "Audio/CAudioParamUndo.h"

#include <utility>

namespace qen {

const char* const CAudioParamUndo::HistoryStartName = "Undo history start";

CErrorCode CAudioParamUndo::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  const int count = getIntAttribute("undo-count-max");
  // Any attribute value at or below DefaultMaxCount gives DefaultMaxCount, so the limit never
  // falls under it.
  maxCount = count < DefaultMaxCount + 1 ? DefaultMaxCount : count;
  return {};
}

void CAudioParamUndo::reportUndoChange() {}

void CAudioParamUndo::addUndoData(CAudioParamUndoData* record, CSyncKeeper* heldLock) {
  CPtrKeeper<CAudioParamUndoData*> owned(record);
  // A caller that passes heldLock already holds the undo lock, so no second lock is taken here.
  CSyncKeeper keeper(heldLock ? nullptr : &undoSync);
  if (!owned || !owned->hasSlices()) return;
  if (!history) history = new CAudioParamUndoState;
  if (!history) return;
  CStructArray<CPtrKeeper<CAudioParamUndoData*>, 32>& records = history->records;
  const int position = history->position;
  if (position > 0 && owned->isCombinable) {
    CAudioParamUndoData& previous = *records[position - 1];
    // A merge keeps the history's length and position, and the records after the position.
    if (previous.isCombinable && previous.combineId == owned->combineId && previous.performCombining(*owned)) return;
  }
  // Adding drops every record after the position. With maxCount 3 and all 3 records before the
  // position, the oldest is erased and the position stays at 3. Otherwise the position moves past
  // the added record.
  records.setItemCount(position);
  if (records.getItemCount() >= maxCount)
    records.erase(0);
  else
    ++history->position;
  records.add() = owned.detach();
  reportUndoChange();
}

void CAudioParamUndo::getUndoHistory(CStructArray<CString, 32>& names, int& position) {
  CSyncKeeper keeper(undoSync);
  names.clear();
  // Names hold one more entry than records, so position 0 stands for the state before the first
  // record.
  names.add(CString(HistoryStartName));
  position = 0;
  if (!history) return;
  for (int i = 0; i < history->records.getItemCount(); ++i) names.add(history->records[i]->name);
  position = history->position;
}

void CAudioParamUndo::setUndoHistoryPos(int target, bool report) {
  CSyncKeeper keeper(undoSync);
  if (!history || target < 0 || target > history->records.getItemCount() || target == history->position) return;
  // Going forward applies new states in order; going back restores original states in reverse
  // order.
  while (history->position < target) {
    history->records[history->position]->loadNewState(collector);
    ++history->position;
  }
  while (history->position > target) {
    --history->position;
    history->records[history->position]->loadOriginalState(collector);
  }
  if (report) reportUndoChange();
}

void CAudioParamUndo::swapUndoData(CPtrKeeper<CAudioParamUndoState*>& out, CPtrKeeper<CAudioParamUndoState*>& in) {
  CSyncKeeper keeper(undoSync);
  // Out receives the current history, which may be null, and in's history replaces it.
  out = history.detach();
  history = in.detach();
  reportUndoChange();
}

void CAudioParamUndo::copyUndoData(CPtrKeeper<CAudioParamUndoState*>& out) {
  CSyncKeeper keeper(undoSync);
  out = history ? history->copy() : nullptr;
}

}  // namespace qen
