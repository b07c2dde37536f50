#pragma once
// The raised-cosine crossfade oscillator of the delay lines and the module crossfades.

namespace qen {

/// One recursive cosine oscillator: at the i-th sample of a crossfade of length L, next()
/// gives x = 0.5·cos(i·π/L), from 0.5 down to -0.5, with two multiplications and no
/// trigonometric call per sample. A crossfade weighs the new signal by 0.5 - x and the old one
/// by 0.5 + x.
struct CDSPModXFade {
  double value = 0.5;
  double previous = 0.5;
  double coefficient = 2.0;

  /// Starts a crossfade over length samples (length >= 1).
  void start(int length) noexcept;
  /// Starts the oscillator at x = 0.5·sin(phase), stepping the phase by π/length per sample
  /// (length >= 1): phase π/2 is start(length), 3π/2 runs from -0.5 up to 0.5.
  void startAt(double phase, int length) noexcept;
  /// The current x; moves on to the next sample.
  double next() noexcept {
    const double x = value;
    value = coefficient * value - previous;
    previous = x;
    return x;
  }
};

}  // namespace qen
