#pragma once
// The object that owns one palette loaded from the resource named by "file". No mark-up creates
// it and its "file" has no registered setter: only code that calls attrFile loads a palette.
#include "Core/CAttribute.h"
#include "Core/CErrorCode.h"
#include "Core/CObject.h"
#include "Core/CPtrKeeper.h"
#include "Other/CPalette.h"

namespace qen {

/// Holds one palette or none.
class CPaletteObject : public CObject {
 public:
  /// Frees the palette.
  ~CPaletteObject() override = default;

  /// Loads a new palette from the resource the attribute names (see replaceSetFromFile); on
  /// failure the palette held before stays and the error carries the object's full name.
  virtual CErrorCode attrFile(CAttribute& attribute);

  /// The palette held, or null.
  CPalette* getPalette() const noexcept { return palette.get(); }

 private:
  CPtrKeeper<CPalette*> palette;
};

}  // namespace qen
