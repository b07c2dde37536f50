/*
 * Holds the interface scale in one file-local value that both functions read and write.
 */
#include "UI/InterfaceScale.h"

namespace qen {

namespace {
double InterfaceScale = 1.0;
}  // namespace

double getInterfaceScale() noexcept { return InterfaceScale; }

void setInterfaceScale(double scale) noexcept { InterfaceScale = scale; }

}  // namespace qen
