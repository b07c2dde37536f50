/*
 * Collects the interface parameters that one gesture changes into a single undo record of the
 * audio client, and names that record after what really changed. setInterfaceClient opens the
 * first record. registerParamChange points each listed parameter's bridge at the open record's id,
 * so the bridge's writes land in it. submit, startCombining and submitCancelled close the record
 * and open the next one. On closing, the visual names of the bridges that report a change are
 * gathered per group name; they decide whether the record is submitted or removed, and what it is
 * called.
 */
#include "UI/CUIParamGroupUndo.h"

#include "Audio/CAudioInterfaceClient.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace qen {

using C = CUIParamGroupUndo;

void C::setInterfaceClient(CAudioInterfaceClient* newClient) {
  client = newClient;
  restart(false);
}

// Without a client the id stays -1, so bridges registered later are given -1 and close has no
// record to submit.
void C::restart(bool isCombinable) { undoDataId = client ? client->createUndoData(CString(), isCombinable, -1) : -1; }

void C::registerParamChange(CUIParam* param) {
  // A parameter already listed, or one without a bridge, is skipped, so each bridge is pointed at
  // the record only once.
  if (!param || !param->getBridge() || params.find(param) >= 0) return;
  params.add(param);
  // A single bridge that spans groups is enough for getRealUndoName to append every group name to
  // the record's name.
  if (!param->getBridge()->isSingleGroup()) isAllSingleGroup = false;
  param->getBridge()->setUndoDataId(undoDataId);
}

void C::close(const CString& name) {
  groupNames.clear();
  if (undoDataId != -1) {
    // Bridges are examined before submitting because groupNames decides both whether the record is
    // kept and what it is called.
    for (int i = 0; i < params.getItemCount(); ++i) processParam(i);
    submitUndoData(name);
    undoDataId = -1;
  }
  clearParams();
}

void C::submit(const CString& name) {
  close(name);
  restart(false);
}

void C::startCombining() {
  // The record opened after the pending one is the combinable one itself, so no empty record
  // is left open behind it.
  close(CString());
  restart(true);
}

void C::submitCancelled() {
  groupNames.clear();
  if (undoDataId != -1) {
    // groupNames was just cleared, so submitUndoData removes the record instead of adding a
    // history entry.
    submitUndoData(CString());
    undoDataId = -1;
  }
  clearParams();
  restart(false);
}

void C::clearParams() {
  for (int i = 0; i < params.getItemCount(); ++i)
    if (CParamBridge* bridge = params[i]->getBridge()) bridge->setUndoDataId(-1);
  params.clear();
  isAllSingleGroup = true;
}

const CString& C::getVisualName(int index) const {
  const CParamBridge* bridge = params[index]->getBridge();
  const CAudioParamInfo* info = bridge ? bridge->getParamInfo() : nullptr;
  return info ? info->visualName : CString::EmptyString;
}

void C::processParam(int index) {
  CUIParam* param = params[index];
  CParamBridge* bridge = param->getBridge();
  if (!bridge || !bridge->getIsChanged()) return;
  const CString groupName = client ? client->getGroupName(param->getCurrentGroup()) : CString();
  CStructArray<CString, 32>& names = groupNames[groupName];
  const CString& visualName = getVisualName(index);
  // A parameter whose visual name is already listed in the same group is counted once, for example
  // two controls of one audio parameter.
  for (int i = 0; i < names.getItemCount(); ++i)
    if (names[i].compare(visualName) == 0) return;
  names.add(visualName);
}

void C::submitUndoData(const CString& name) {
  if (!client) return;
  // No changed bridge means the record is removed rather than submitted as an empty history entry.
  if (groupNames.count == 0) {
    client->removeUndoData(undoDataId);
    return;
  }
  client->submitUndoData(undoDataId, getRealUndoName(name));
}

CString C::getRealUndoName(const CString& name) const {
  CString result = name;
  auto first = groupNames.begin();
  if (first != groupNames.end()) {
    const CStructArray<CString, 32>& names = first.value();
    // Only the first group's list is looked at. Example: name "Edit" and one changed "Cutoff"
    // gives "Cutoff change"; with changes in two groups "A" and "B" that are not all single-group,
    // it becomes "Cutoff change (A) (B)". Two names under "Edit" keep "Edit".
    if (names.getItemCount() > 0 && (name.isEmpty() || names.getItemCount() == 1)) {
      result = names[0];
      result += " change";
    }
  }
  if (!isAllSingleGroup) {
    for (auto it = groupNames.begin(); it != groupNames.end(); ++it) {
      result += " (";
      result += it.key();
      result += ")";
    }
  }
  return result;
}

}  // namespace qen
