/*
 * Seeds the recursion x[n+1] = 2cos(w)·x[n] − x[n−1] with two consecutive samples of 0.5·sin, so
 * that next() continues the sine at phase, phase + w and onward without calling a trigonometric
 * function.
 */
#include "Audio/CDSPModXFade.h"

#include <cmath>

namespace qen {

namespace {

constexpr double Pi = 3.14159265358979323846;

}  // namespace

void CDSPModXFade::start(int length) noexcept { startAt(Pi / 2, length); }

void CDSPModXFade::startAt(double phase, int length) noexcept {
  const double w = Pi / length;
  value = 0.5 * std::sin(phase);
  previous = 0.5 * std::sin(phase - w);
  coefficient = 2.0 * std::cos(w);
}

}  // namespace qen
