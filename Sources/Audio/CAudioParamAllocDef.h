#pragma once
// A parameter slot of a process ("audio:param-alloc"): binds one numbered slot of the process to
// a parameter named relative to the process, and says how the process follows it.
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CString.h"

namespace qen {

/// Read once in init from "param-name" (required), "index" (0 or more; 0 when absent),
/// "use-all-groups", "use-all-elements" and "is-smooth-update"; only read afterwards.
class CAudioParamAllocDef : public CObject {
 public:
  /// Creator of "audio:param-alloc": an empty slot definition.
  static CObject* create();

  CAudioParamAllocDef() = default;
  ~CAudioParamAllocDef() override = default;

  /// Reads and checks the attributes.
  CErrorCode init() override;

  /// The parameter's name relative to the process ("period").
  const CString& getParamName() const noexcept { return paramName; }
  /// The process's parameter slot.
  int getIndex() const noexcept { return index; }
  /// The process follows every group of the parameter instead of its own.
  bool getUseAllGroups() const noexcept { return useAllGroups; }
  /// The process follows every element instead of its own element index.
  bool getUseAllElements() const noexcept { return useAllElements; }
  /// A terminal process rebuilds its modules and crossfades on a change instead of updating them.
  bool getIsSmoothUpdate() const noexcept { return isSmoothUpdate; }

 private:
  CString paramName;
  int index = 0;
  bool useAllGroups = false;
  bool useAllElements = false;
  bool isSmoothUpdate = false;
};

}  // namespace qen
