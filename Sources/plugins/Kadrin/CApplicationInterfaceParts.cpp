// The parts of the module's shared tree that only the interface reads: the version history,
// the brush set, the fonts and the image sets. The audio side, a host's scan and the project's
// description never look below them.
#include "Core/CApplication.h"

namespace qen {

const char* const CApplication::InterfaceParts[] = {"whatsnew", "bs", "font", "is", nullptr};

}  // namespace qen
