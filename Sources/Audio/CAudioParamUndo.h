#pragma once
// The undo history of parameter edits. Not made from mark-up by itself: the audio-side
// interface object derives from it.
#include <cstdint>

#include "Audio/CAudioParamUndoData.h"
#include "Audio/CAudioParamUndoState.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"
#include "Core/CSyncObject.h"

namespace qen {

class CAudioParamCollector;

/// A bounded history of undo records with a current position: moving back applies the old
/// values of records, moving forward their new values. Consecutive combinable records of one
/// combine id that touched the same slices merge into one entry. Thread-safe: the undo lock
/// guards the history and is taken before any parameter, collector or spin lock.
class CAudioParamUndo : public CObject {
 public:
  /// The first entry of the history names: the state before the first record.
  static const char* const HistoryStartName;
  /// The smallest maximum; an "undo-count-max" below 5 gives this one.
  static constexpr int DefaultMaxCount = 4;

  /// No collector, no history.
  CAudioParamUndo() = default;
  ~CAudioParamUndo() override = default;

  /// Reads "undo-count-max" (4 when absent or below 5).
  CErrorCode init() override;
  /// Called after a record was appended, after a swap and after a reported move; empty here.
  virtual void reportUndoChange();

  /// The collector whose parameters records are replayed on (not owned).
  void setCollector(CAudioParamCollector* collector) noexcept { this->collector = collector; }
  CAudioParamCollector* getCollector() const noexcept { return collector; }
  /// The most records the history keeps.
  int getMaxCount() const noexcept { return maxCount; }
  /// The undo lock.
  CSyncObject& getUndoSync() noexcept { return undoSync; }

  /// Takes ownership of a finished record and adds it after the position (dropping the redo
  /// records, and the oldest when full), or merges it into the record before the position.
  /// A record without slices is destroyed. heldLock: the caller already holds the undo lock.
  void addUndoData(CAudioParamUndoData* record, CSyncKeeper* heldLock);
  /// names gets "Undo history start" and every record's name, oldest first; position the
  /// current position (entry position of names is the state in force).
  void getUndoHistory(CStructArray<CString, 32>& names, int& position);
  /// Moves to position by replaying records; nothing for the current position or one outside
  /// the history. With report, reportUndoChange follows the move.
  void setUndoHistoryPos(int position, bool report);
  /// out receives the current history (what it held is destroyed), the history becomes what
  /// in held (in is left empty); reports.
  void swapUndoData(CPtrKeeper<CAudioParamUndoState*>& out, CPtrKeeper<CAudioParamUndoState*>& in);
  /// out becomes a deep copy of the history, or empty when there is none; does not report.
  void copyUndoData(CPtrKeeper<CAudioParamUndoState*>& out);

 private:
  CSyncObject undoSync;
  CAudioParamCollector* collector = nullptr;
  std::int32_t maxCount = DefaultMaxCount;
  CPtrKeeper<CAudioParamUndoState*> history;
};

}  // namespace qen
