#pragma once
// The mark-up object (tag "brushset") that owns one brush set, loaded from the resource named
// by its attribute "file" while the shared tree is built.
#include "Core/CAttribute.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Other/CBrushSet.h"

namespace qen {

/// Holds one brush set or none; read-only, with its set, once the shared tree is built.
class CBrushSetObject : public CObject {
 public:
  /// A new object without a set; null when memory runs out.
  static CObject* create();
  /// CObject's handlers plus the setter of "file".
  static void registerHandlers(CObjectHandlers& handlers);
  /// Setter of "file": runs attrFile.
  static CErrorCode _attrFile(CObject* object, CAttribute& attribute);

  /// Frees the set.
  ~CBrushSetObject() override = default;

  /// Loads a new set from the resource the attribute names (see replaceSetFromFile); on failure
  /// the set held before stays and the error carries the object's full name.
  virtual CErrorCode attrFile(CAttribute& attribute);

  /// The set held, or null.
  CBrushSet* getBrushSet() const noexcept { return brushSet.get(); }

 private:
  CPtrKeeper<CBrushSet*> brushSet;
};

}  // namespace qen
