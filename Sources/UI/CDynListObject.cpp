/*
 * Drops the cached list state first, then sends "dynamic-list-updated", adding this object's name
 * to any error.
 */
#include "UI/CDynListObject.h"

namespace qen {

CErrorCode CDynListObject::notifyDynListChange() {
  clearListCache();
  CEventParams params;
  if (auto err = sendEvent("dynamic-list-updated", params, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
