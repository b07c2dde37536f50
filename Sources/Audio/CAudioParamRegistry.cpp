// The parameter registry.
#include "Audio/CAudioParamRegistry.h"

#include <utility>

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

}  // namespace qen
