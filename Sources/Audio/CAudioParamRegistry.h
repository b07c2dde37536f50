#pragma once
// The parameter registry ("audio:param-registry"): stores and applies presets of the parameters
// under its hierarchy. So far it offers the split of preset names, which state lists, the host
// binding and the preset interface share.
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CUpdateNotifier.h"

namespace qen {

/// Presets of the parameters whose full names begin with the registry's hierarchy.
class CAudioParamRegistry : public CObject, public CUpdateNotifier {
 public:
  /// Splits a preset name at its first ":": id the text before it, name the text after it.
  /// Without a ":" id is empty and name the whole text.
  static void separateIdAndName(const CString& fullName, CString& id, CString& name);
};

}  // namespace qen
