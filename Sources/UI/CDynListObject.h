#pragma once
// The mark-up form of a dynamic list: an object first and a CDynList second, the base of every
// list object that consumers name by an attribute and follow through "dynamic-list-updated".
#include "Core/CObject.h"
#include "UI/CDynList.h"

namespace qen {

/// See the file comment. Interface thread only.
class CDynListObject : public CObject, public CDynList {
 public:
  using CObject::operator new;
  using CObject::operator delete;

  CDynListObject() = default;
  ~CDynListObject() override = default;

  /// Forgets the marks of every list, then sends "dynamic-list-updated"; returns the send's error.
  CErrorCode notifyDynListChange();
};

}  // namespace qen
