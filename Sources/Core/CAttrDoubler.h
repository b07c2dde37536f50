#pragma once
// An object (tag "core:attr-doubler") that copies its own attribute "value" into the attribute
// named by its "attr" on every object named in its "target", each time "value" is set. With a
// scheme link on "value" it relays one object's attribute to attributes of other objects.
#include "Core/CErrorCode.h"
#include "Core/CInitArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/cptr.h"

namespace qen {

class CAttrDoubler : public CObject {
 public:
  /// A new doubler with no targets and no attribute name; null when memory runs out.
  static CObject* create();
  /// CObject's handlers plus the setter of "value".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Setter of "value": forwards the value to the targets.
  static CErrorCode _attrValue(CObject* object, CAttribute& value);

  /// Resolves the blank-separated names of "target" (all must exist) and takes the text of
  /// "attr" as the attribute to set; a failure keeps the targets found before it.
  CErrorCode init() override;
  /// Sets the attribute on every target still alive, in the order of "target", to the text
  /// of "value" (set at once); the first error stops the forwarding and is returned.
  virtual CErrorCode attrValue(CAttribute& value);

  /// The targets resolved by init, in order (not owned).
  const CInitArray<cptr<CObject*>, 32>& getTargets() const noexcept { return targets; }
  /// The name of the attribute set on the targets; empty before init or without "attr".
  const CString& getAttributeName() const noexcept { return attributeName; }

 private:
  /// A target is not watched; it is used only while the name it had at init still denotes it.
  bool isAlive(int index) const;

  CInitArray<cptr<CObject*>, 32> targets;
  CString attributeName;
  // Per target: the name that finds it again from this object's tree, so that a target
  // released before the doubler is noticed without touching it.
  CStructArray<CString, 32> targetNames;
};

}  // namespace qen
