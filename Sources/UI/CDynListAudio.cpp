/*
 * Ties a dynamic list to named interface parameters. registerParam attaches a child parameter to
 * an entry that already carries its name. Activation and deactivation update the entry and the
 * overall flag, and a value change of any attached parameter sends the list's change notification.
 * initChilds then checks that each required entry received a parameter.
 */
#include "UI/CDynListAudio.h"

#include "UI/CUIParam.h"

namespace qen {

using C = CDynListAudio;

CErrorCode C::initChilds() {
  if (auto err = CDynListObject::initChilds()) return QEN_ERR(std::move(err), getFullName(), "");
  for (auto it = paramEntries.begin(); it != paramEntries.end(); ++it) {
    const CParamListItem& entry = it.value();
    if (entry.isRequired && !entry.param)
      return QEN_ERR({}, getFullName(), "@qenstr_CDynListAudio_initChilds_NoParam Required UI parameter '%1' is not attached.",
                     entry.name);
  }
  return {};
}

void C::addParamEntry(int index, const CString& name, bool isActivityRequired, bool isRequired) {
  CParamListItem& entry = paramEntries[index];
  // The reset means a replaced entry loses its old parameter and activity.
  entry = CParamListItem();
  entry.name = name;
  entry.isActivityRequired = isActivityRequired;
  entry.isRequired = isRequired;
}

const C::CParamListItem* C::findParamEntry(int index) const {
  auto* node = paramEntries.findNode(index);
  return node ? &node->value : nullptr;
}

CUIParam* C::usableParam(int index) const {
  const CParamListItem* entry = findParamEntry(index);
  // This reads the stored flag, which changes only in assignParamActivity, so no parameter is
  // usable before an activation has set it.
  if (!areRequiredParamsActive || !entry || !entry->isActive) return nullptr;
  return entry->param;
}

void C::registerParam(CUIParam* param) {
  const CString name = param->getName();
  for (auto it = paramEntries.begin(); it != paramEntries.end(); ++it) {
    if (it.value().name != name) continue;
    // Only the first matching entry in iteration order is attached. A later parameter with the
    // same name replaces the earlier one there.
    it.value().param = param;
    return;
  }
}

void C::activateParam(CUIParam* param) {
  if (auto err = assignParamActivity(param, true)) err->echoLines();
}

void C::deactivateParam(CUIParam* param) {
  if (auto err = assignParamActivity(param, false)) err->echoLines();
}

bool C::everyRequiredActive() const {
  for (auto it = paramEntries.begin(); it != paramEntries.end(); ++it)
    if (it.value().isActivityRequired && !it.value().isActive) return false;
  return true;
}

CErrorCode C::assignParamActivity(CUIParam* param, bool isActive) {
  // Example: two entries require activity and one is active; activating the other flips the result
  // to true and announces the list. Activating an already active parameter, or one attached to no
  // entry, announces nothing.
  const bool before = everyRequiredActive();
  for (auto it = paramEntries.begin(); it != paramEntries.end(); ++it)
    if (it.value().param == param) it.value().isActive = isActive;
  areRequiredParamsActive = everyRequiredActive();
  if (areRequiredParamsActive == before) return {};
  if (auto err = notifyDynListChange()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode C::updateParamState(CUIParam* param, int, int) {
  for (auto it = paramEntries.begin(); it != paramEntries.end(); ++it) {
    // Value changes of parameters attached to no entry are ignored.
    if (it.value().param != param) continue;
    if (auto err = notifyDynListChange()) return QEN_ERR(std::move(err), getFullName(), "");
    return {};
  }
  return {};
}

}  // namespace qen
