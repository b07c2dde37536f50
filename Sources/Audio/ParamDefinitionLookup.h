#pragma once
// Finding the definition that describes a parameter by its full name.
#include "Core/CPair.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CAudioParamDef;

/// The definition in the shared tree for a parameter of fullName: for the first pair (prefix,
/// replacement) whose prefix begins the name and for which it exists, the definition named
/// replacement + the rest of the name, that name being the definition's own full name (another
/// spelling of a path to it names nothing). Null when none names it.
CAudioParamDef* findParamDefinition(const CStructArray<CPair<CString, CString>, 32>& prefixes, const CString& fullName);

}  // namespace qen
