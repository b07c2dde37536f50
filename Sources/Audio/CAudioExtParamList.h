#pragma once
// The list of host-automation parameters ("audio:ext-param-list"): its position in the list is
// each entry's host index.
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"

namespace qen {

class CAudioExtParam;

/// Keeps its CAudioExtParam children in the order they were added (the object tree owns them);
/// other children stay out of the list.
class CAudioExtParamList : public CObject {
 public:
  /// Creator of "audio:ext-param-list": an empty list.
  static CObject* create();

  CAudioExtParamList() = default;
  ~CAudioExtParamList() override = default;

  /// Appends a host-automation parameter child; never fails.
  CErrorCode performAddChild(CObject* child) override;
  /// Takes the child out of the list, then out of the tree.
  void removeChild(CObject* child) override;

  /// The number of entries.
  int getCount() const noexcept { return entries.getItemCount(); }
  /// Entry i, 0 <= i < getCount() (not checked).
  CAudioExtParam* operator[](int i) const noexcept { return entries[i]; }
  /// Applies the host values that wait for their parameters (see
  /// CAudioExtParam::applyHandedOffValue); true when none waits any more. // audio thread
  bool applyHandedOffValues();
  /// Applies every host value that waits, waiting for the parameters as any change on the
  /// calling thread does (see CAudioExtParam::settleHandedOffValue). Main thread.
  void settleHandedOffValues();

 private:
  CArray<CAudioExtParam*, 32> entries;
};

}  // namespace qen
