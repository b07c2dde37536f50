// Link state definitions of container processes.
#include "Audio/CAudioProcessLinkStateDef.h"

namespace qen {

CObject* CAudioProcessLinkStateDef::create() { return new CAudioProcessLinkStateDef; }

CErrorCode CAudioProcessLinkStateDef::init() {
  if (auto err = CObject::init()) return QEN_ERR(std::move(err), getFullName(), "");
  paramName = getStringAttribute("param");
  // An empty "param" fails. The name is kept as written, with no expansion against any process.
  if (paramName.isEmpty())
    return QEN_ERR({}, getFullName(), "@qenstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
  return {};
}

}  // namespace qen
