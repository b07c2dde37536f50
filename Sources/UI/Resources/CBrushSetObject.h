#pragma once
// The mark-up object (tag "brushset") that owns one brush set, loaded from the resource named
// by its attribute "file" when the set is first asked for.
#include "Core/CAttribute.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Other/CBrushSet.h"
#include "UI/Resources/ResourceSetFile.h"

namespace qen {

/// Holds one brush set or none. Building the object reads nothing; the set is read and checked
/// at its first use, from any thread, and then only read.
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

  /// Names the resource the set's next use loads (see CSetOnFirstUse::setFile); reads nothing.
  virtual CErrorCode attrFile(CAttribute& attribute);

  /// The set, loaded from the named resource at the first use since it was named; null when
  /// there is none. A load that fails keeps the set held before; its error, carrying the
  /// object's full name, is written to the log once and kept (getLoadError).
  CBrushSet* getBrushSet() const;
  /// The kept failure of the set's last load, or null.
  const CErrorCodeInfo* getLoadError() const noexcept { return brushSet.getLoadError(); }
  /// Has the set's next use load it again, at the interface scale set then.
  void reloadOnNextUse() noexcept { brushSet.reloadOnNextUse(); }

 private:
  CSetOnFirstUse<CBrushSet> brushSet;
};

}  // namespace qen
