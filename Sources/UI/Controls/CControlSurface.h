#pragma once
// The creatable control surface ("ui:control-surface"): the point and curve editor on which
// the points of one or more layers, each bound to interface parameters, are edited. This class
// adds only its construction to the chain below it.
#include "UI/Controls/CControlSurfaceVisual.h"

namespace qen {

/// See the file comment. Interface thread only.
class CControlSurface : public CControlSurfaceVisual {
 public:
  /// Creator of "ui:control-surface"; null when no memory is left.
  static CObject* create();

  CControlSurface() = default;
  ~CControlSurface() override = default;
};

}  // namespace qen
