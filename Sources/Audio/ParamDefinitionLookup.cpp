#include "Audio/ParamDefinitionLookup.h"

#include "Audio/CAudioParamDef.h"
#include "Core/CObject.h"

namespace qen {

CAudioParamDef* findParamDefinition(const CStructArray<CPair<CString, CString>, 32>& prefixes, const CString& fullName) {
  for (int i = 0; i < prefixes.getItemCount(); ++i) {
    const CString& prefix = prefixes[i].first;
    if (!fullName.isBeginningEqual(prefix)) continue;
    const CString definitionName = prefixes[i].second + fullName.substr(prefix.getLength());
    CObject* shared = CObject::SharedObject.get();
    auto* definition = shared ? dynamic_cast<CAudioParamDef*>(shared->findObject(definitionName)) : nullptr;
    // The look-up reads the name as a path, so countless spellings reach a definition; a
    // parameter belongs to it only under the definition's own name.
    if (definition && definition->getFullName() == definitionName) return definition;
  }
  return nullptr;
}

}  // namespace qen
