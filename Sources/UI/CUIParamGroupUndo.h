#pragma once
// Collects the interface parameters one gesture changes together into a single undo record of
// the audio side and names the record from what really changed. A plain class held by value
// in its owner; from setInterfaceClient on one record is always open.
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CAudioInterfaceClient;
class CUIParam;

/// See the file comment. Interface thread only; reports nothing. Parameters are not owned.
class CUIParamGroupUndo {
 public:
  CUIParamGroupUndo() = default;
  CUIParamGroupUndo(const CUIParamGroupUndo&) = delete;
  CUIParamGroupUndo& operator=(const CUIParamGroupUndo&) = delete;

  /// Stores the client and opens the first record; before any other call.
  void setInterfaceClient(CAudioInterfaceClient* client);
  /// Lists a parameter before it is written: its bridge's writes then go into the open record.
  void registerParamChange(CUIParam* param);
  /// Closes what is pending without a name and opens a combinable record, so successive steps
  /// (wheel turns) merge into one history entry.
  void startCombining();
  /// Closes the record under the name of what changed (removed when nothing changed) and opens
  /// the next one.
  void submit(const CString& name);
  /// Drops the record without a history entry and opens the next one.
  void submitCancelled();
  /// The open record's id, -1 for none.
  int getUndoDataId() const noexcept { return undoDataId; }

 private:
  /// Closes the open record (submitted or removed) and forgets the listed parameters.
  void close(const CString& name);
  void restart(bool isCombinable);
  void clearParams();
  void processParam(int index);
  const CString& getVisualName(int index) const;
  void submitUndoData(const CString& name);
  CString getRealUndoName(const CString& name) const;

  CArray<CUIParam*, 32> params;
  CAudioInterfaceClient* client = nullptr;
  CMap<CString, CStructArray<CString, 32>> groupNames;
  bool isAllSingleGroup = true;
  int undoDataId = -1;
};

}  // namespace qen
