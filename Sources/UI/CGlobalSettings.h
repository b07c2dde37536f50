#pragma once
// The interface's global preferences as ready-to-use values (tag "ui:global-settings", the
// interface's object "ui.global-settings"). Holds what the view layer's drags need: tablet
// mode and the fine-adjustment factor; controls read the members whenever they need them.
#include "Core/CObject.h"

namespace qen {

class CGlobalSettings : public CObject {
 public:
  /// Tablet mode off, the fine-adjustment factor 0.
  static CObject* create();
  /// CObject's handlers, then "shift-key-precision" and "tablet-mode".
  static void registerHandlers(CObjectHandlers& handlers);
  static CErrorCode _attrShiftKeyPrecision(CObject* object, CAttribute& attribute);
  static CErrorCode _attrTabletMode(CObject* object, CAttribute& attribute);

  /// "shift-key-precision" s (0 when unreadable): the fine-adjustment factor becomes
  /// 1 / (1.5 × (20/3)^s), about 0.6667 at 0 and 0.1 at 1. Never fails.
  virtual CErrorCode attrShiftKeyPrecision(CAttribute& attribute);
  /// "tablet-mode": drags never hide, move, centre or wrap the cursor while it is true.
  virtual CErrorCode attrTabletMode(CAttribute& attribute);

  /// The factor a drag multiplies pointer motion by while fine adjustment is asked for.
  double getShiftFactor() const noexcept { return shiftFactor; }
  bool getIsTabletMode() const noexcept { return isTabletMode; }

 private:
  bool isTabletMode = false;
  double shiftFactor = 0;
};

}  // namespace qen
