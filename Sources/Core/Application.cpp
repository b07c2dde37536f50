#include "Core/Application.h"

namespace qen {

double LocalSettings = 1.0;

}  // namespace qen
