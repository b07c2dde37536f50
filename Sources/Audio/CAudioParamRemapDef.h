#pragma once
// Parameter name remaps of a process definition ("audio:param-remap"): names of the process's
// own parameters that stand for other parameters.
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CPair.h"
#include "Core/CString.h"
#include "Core/CStructArray.h"

namespace qen {

/// The pairs (old name, new name), relative to the process definition that holds the object,
/// in declaration order: first the pair of the attributes "orig" and "new" (when both are
/// given), then the items "old = new" of the text content, separated by ";" when the text holds
/// one, else by blanks. Built once in initChilds, only read afterwards.
class CAudioParamRemapDef : public CObject {
 public:
  /// Creator of "audio:param-remap": an object without pairs.
  static CObject* create();

  CAudioParamRemapDef() = default;
  ~CAudioParamRemapDef() override = default;

  /// Builds the pair list; fails on a text item that is not two names around one "=" and when
  /// no pair is declared at all.
  CErrorCode initChilds() override;

  /// The pairs (old name, new name) in declaration order.
  const CStructArray<CPair<CString, CString>, 32>& getRemaps() const noexcept { return remaps; }

 private:
  // Appends the pairs of one text content.
  CErrorCode parseRemapText(const CString& text);

  CStructArray<CPair<CString, CString>, 32> remaps;
};

}  // namespace qen
