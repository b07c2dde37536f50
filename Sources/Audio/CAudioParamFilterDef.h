#pragma once
// The mark-up definition of a parameter filter: the names of its sources and destinations, and
// the filter class it makes.
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

class CAudioParamFilter;

/// Base of the filter definitions. Reads "src" and "dst", each a list of parameter names
/// (relative to the process that makes the filter) separated by ",", empty pieces dropped.
/// Built once with the mark-up tree, only read afterwards.
class CAudioParamFilterDef : public CObject {
 public:
  CAudioParamFilterDef() = default;
  ~CAudioParamFilterDef() override = default;

  /// Reads the name lists; fails when either gives no name.
  CErrorCode init() override;
  /// A new filter of the definition's class, owned by the caller (null when memory is exhausted).
  virtual CAudioParamFilter* createParamFilter() const = 0;

  /// The source names in declaration order.
  const CStructArray<CString, 32>& getSourceNames() const noexcept { return sourceNames; }
  /// The destination names in declaration order.
  const CStructArray<CString, 32>& getDestinationNames() const noexcept { return destinationNames; }

 private:
  CStructArray<CString, 32> sourceNames;
  CStructArray<CString, 32> destinationNames;
};

}  // namespace qen
