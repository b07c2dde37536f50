/*
 * Defines the display's virtual destructor out of line.
 */
#include "Platform/CPlatformDisplay.h"

namespace qen {

CPlatformDisplay::~CPlatformDisplay() = default;

}  // namespace qen
