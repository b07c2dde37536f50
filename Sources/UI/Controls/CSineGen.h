#pragma once
// A recursive sine oscillator: one multiplication and one subtraction per sample instead of a
// sine, for the window weights of the spectrum curve.
#include <cmath>

namespace qen {

/// With amplitude a, the samples are a/2 + a/2·sin(phase + k·step) for k = 0, 1, 2, ...
class CSineGen {
 public:
  /// Starts the oscillator at phase, advancing by step per sample.
  void init(double step, double amplitude, double phase) noexcept {
    offset = amplitude / 2;
    current = offset * std::sin(phase);
    previous = offset * std::sin(phase - step);
    coefficient = 2 * std::cos(step);
  }
  /// The current sample; then the oscillator advances by one step.
  double next() noexcept {
    const double sample = offset + current;
    const double following = coefficient * current - previous;
    previous = current;
    current = following;
    return sample;
  }

  double current = 0.0;
  double previous = 0.0;
  double offset = 0.0;
  double coefficient = 0.0;
};

}  // namespace qen
