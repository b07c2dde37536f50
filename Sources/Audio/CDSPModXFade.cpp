#include "Audio/CDSPModXFade.h"

#include <cmath>

namespace qen {

namespace {

constexpr double Pi = 3.14159265358979323846;

}  // namespace

void CDSPModXFade::start(int length) noexcept {
  const double w = Pi / length;
  value = 0.5 * std::sin(Pi / 2);
  previous = 0.5 * std::sin(Pi / 2 - w);
  coefficient = 2.0 * std::cos(w);
}

}  // namespace qen
