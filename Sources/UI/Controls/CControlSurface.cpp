/*
 * Creates the object for "ui:control-surface" with a plain new.
 */
#include "UI/Controls/CControlSurface.h"

namespace qen {

CObject* CControlSurface::create() { return new CControlSurface; }

}  // namespace qen
