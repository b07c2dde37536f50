// The parameter registry.
#include "Audio/CAudioParamRegistry.h"

#include <utility>

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/CAudioParamSync.h"

namespace qen {

void CAudioParamRegistry::separateIdAndName(const CString& fullName, CString& id, CString& name) {
  const int colon = fullName.findChar(':', 0);
  if (colon < 0) {
    id.clear();
    name = fullName;
    return;
  }
  // Copies first, so that fullName may be id or name itself.
  CString before = fullName.substr(0, colon);
  name = fullName.substr(colon + 1);
  id = std::move(before);
}

bool CAudioParamRegistry::addParam(const CString* name, CAudioParam* param) {
  const int prefixLength = hierarchyPrefix.getLength();
  if (name->getLength() <= prefixLength) return false;
  for (int i = 0; i < prefixLength; ++i)
    if ((*name)[i] != hierarchyPrefix[i]) return false;
  CSyncKeeper keeper(pendingSync);
  pending.add(CRegItem{param, name});
  if (presetNameParam && !isEnumerated && !isMaster && param != presetNameParam) param->addRegistry(this);
  return true;
}

void CAudioParamRegistry::processParamMap() {
  CArray<CRegItem, 48> items;
  {
    CSyncKeeper keeper(pendingSync);
    items = std::move(pending);
  }
  const int prefixLength = hierarchyPrefix.getLength();
  for (int i = items.getItemCount() - 1; i >= 0; --i) paramMap[items[i].name->substr(prefixLength)] = items[i].param;
}

bool CAudioParamRegistry::isParamStorable(CAudioParamSync& sync, bool withPersistent) const {
  const CAudioParamInfo* info = sync.getParam() ? sync.getParam()->getInfo() : nullptr;
  if (!info) return false;
  return info->isStorable || (withPersistent && info->isPersistent) || (isGlobalParamStorable && info->isGlobal);
}

void CAudioParamRegistry::enable() {}

void CAudioParamRegistry::updateEnumPresets(const CAudioParamChangeData&, const CAudioParamDist&) {}

}  // namespace qen
