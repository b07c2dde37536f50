#pragma once
// A link state of a container process: the parameter whose rounded value selects which of the
// container's state-dependent links exist.
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace qen {

/// One link state definition among the children of a container's definition. This system's
/// creators table registers no tag for it; a container handles such children all the same.
/// Read once by init, read only afterwards.
class CAudioProcessLinkStateDef : public CObject {
 public:
  /// A definition without a parameter name.
  static CObject* create();

  CAudioProcessLinkStateDef() = default;
  ~CAudioProcessLinkStateDef() override = default;

  /// Reads "param"; fails when it is empty.
  CErrorCode init() override;

  /// The full name of the selecting parameter, as written (not expanded against a process).
  const CString& getParamName() const noexcept { return paramName; }

 private:
  CString paramName;
};

}  // namespace qen
