#pragma once
// The channel group the interface edits ("ui:param-group-selector"). The index is the value of
// the child interface parameter "ui-param-group" while that is active, else the selector's own
// "group-index"; an optional value list of active groups limits it to the groups it lists.
// Sends "group-change" whenever the resulting index changes.
#include "Audio/CAudioInterfaceClient.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CValueList.h"

namespace qen {

/// See the file comment. Interface thread only.
class CParamGroupSelector : public CObject, public CUIParamUpdateHandler {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  /// Creator of "ui:param-group-selector".
  static CObject* create();
  /// CObject's handlers, then "group-index" and the event "update-group-count".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrGroupIndex(CObject* object, CAttribute& attribute);
  static CErrorCode _onUpdateGroupCount(CObject* object);

  CParamGroupSelector() = default;
  ~CParamGroupSelector() override = default;

  /// Registers the slot ".ui-param-group" and binds the client and active-groups references.
  CErrorCode init() override;
  /// Sends "group-selector-ready".
  CErrorCode initChilds() override;

  /// "group-index": setGroupIndex with the attribute's integer (0 when it is none).
  virtual CErrorCode attrGroupIndex(CAttribute& attribute);
  /// A new group count or active-groups list: broadcasts a changed index.
  virtual CErrorCode onUpdateGroupCount();
  /// The group parameter changed: broadcasts a changed index.
  CErrorCode handleUIParam(const CUIParamChangeData& change) override;

  /// The group the interface edits (-1 while nothing set it).
  int getGroupIndex();
  /// Writes the index to the group parameter while it is active, else keeps and broadcasts it.
  CErrorCode setGroupIndex(int index);
  /// Sends "group-change" when the index differs from the one last sent.
  CErrorCode broadcastGroupIndex();
  /// The zero-based group after the last ";" of a list string: 0 without ";", -1 when the text
  /// after it is no number.
  static int extractGroupIndexFromString(const CString& text);

 private:
  CTarget<CValueList*> activeGroups;
  CTarget<CAudioInterfaceClient*> client;
  int lastBroadcastIndex = -1;
  int storedGroupIndex = -1;
  int groupSlot = -1;
};

}  // namespace qen
