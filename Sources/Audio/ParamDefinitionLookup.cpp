#include "Audio/ParamDefinitionLookup.h"

#include "Audio/CAudioParamDef.h"
#include "Core/CObject.h"

namespace qen {

CAudioParamDef* findParamDefinition(const CStructArray<CPair<CString, CString>, 32>& prefixes, const CString& fullName) {
  for (int i = 0; i < prefixes.getItemCount(); ++i) {
    const CString& prefix = prefixes[i].first;
    const int length = prefix.getLength();
    if (fullName.getLength() < length || fullName.substr(0, length) != prefix) continue;
    const CString definitionName = prefixes[i].second + fullName.substr(length);
    CObject* shared = CObject::SharedObject.get();
    auto* definition = shared ? dynamic_cast<CAudioParamDef*>(shared->findObject(definitionName)) : nullptr;
    if (definition) return definition;
  }
  return nullptr;
}

}  // namespace qen
