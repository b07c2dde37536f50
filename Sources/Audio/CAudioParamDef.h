#pragma once
// A parameter definition in mark-up ("audio:param"): fills the description of one parameter from
// its attributes once, when the shared tree is built; afterwards it is only read.
#include "Audio/CAudioParamInfo.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace qen {

/// Owns the description of the parameter named by the definition's own full name. Its
/// attributes: "element-size", "data-type", "is-single-group", "is-single-element",
/// "is-persistent", "is-storable", "is-global", "visual-name", "param-registry", "converter"
/// ("converter2" ... per further position), "min-values", "max-values", "state-names",
/// "def-values".
class CAudioParamDef : public CObject {
 public:
  /// An empty definition with an empty description.
  static CObject* create();

  CAudioParamDef() = default;
  ~CAudioParamDef() override = default;

  /// Fills the description from the attributes; the first failure is returned and the
  /// description is then unusable.
  CErrorCode init() override;
  /// Fills the description's state names and short names from a "state-names" text: an inline
  /// list ("Long|Short;Other"), or "@key" ("@/key" for the global store) naming an "alst"
  /// settings item whose first bank's preset names are the states.
  CErrorCode parseStateNames(const CString& text);

  /// The description; complete once init succeeded.
  const CAudioParamInfo& getParamInfo() const noexcept { return paramInfo; }

 private:
  // Reads the state names from the first bank of an "alst" payload.
  CErrorCode parseStateNamesFromList(const CByteBuffer& payload);

  CAudioParamInfo paramInfo;
};

}  // namespace qen
