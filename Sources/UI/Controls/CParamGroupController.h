#pragma once
// Whole-group operations on a set of parameters ("ui:param-group-controller"): copies the
// current channel group to another group, or resets it, for every parameter of the set as one
// undo entry. The current group follows a group selector; each child names a parameter bridge
// ("bridge") or another group controller whose bridges join the set ("object").
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CObject.h"
#include "Core/CStructArray.h"
#include "Core/CTarget.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"

namespace qen {

/// See the file comment. Interface thread only; the operations report nothing.
class CParamGroupController : public CObject {
 public:
  /// Creator of "ui:param-group-controller".
  static CObject* create();
  /// CObject's handlers, then the events "group-change", "copy-group" and "reset-group".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _onGroupChange(CObject* object, CEventParams& params);
  static CErrorCode _onCopyGroup(CObject* object, CEventParams& params);
  static CErrorCode _onResetGroup(CObject* object);

  CParamGroupController() = default;
  ~CParamGroupController() override = default;

  /// Binds the selector and the client, takes the current group (0 without a selector) and
  /// builds the set of bridges from the children, once.
  CErrorCode initChilds() override;
  /// Drops the bridge references, then CObject's release.
  void releaseListeners() override;

  /// "group-change": the current group becomes "index" (0 when it is no number).
  virtual CErrorCode onGroupChange(CEventParams& params);
  /// "copy-group": copies the current group to the group numbered (from 1) after the last ";"
  /// of "text"; nothing for no number, a negative group or the current one.
  virtual CErrorCode onCopyGroup(CEventParams& params);
  /// "reset-group": resets every element of the current group.
  virtual CErrorCode onResetGroup();

  /// The group the operations take as their source.
  int getCurrentGroup() const noexcept { return currentGroup; }
  /// The references of the set, in order.
  const CStructArray<CTarget<CParamBridge*>, 32>& getBridges() const noexcept { return bridges; }

 private:
  /// The display name of a group, from the client (its number from 1 without one).
  CString groupName(int group);
  /// The id of a new undo record of that name, -1 without a client.
  int createRecord(const CString& name);
  /// Submits a record keeping its name.
  void submitRecord(int undoId);

  CStructArray<CTarget<CParamBridge*>, 32> bridges;
  CTarget<CParamGroupSelector*> groupSelector;
  CTarget<CAudioInterfaceClient*> client;
  int currentGroup = 0;
};

}  // namespace qen
