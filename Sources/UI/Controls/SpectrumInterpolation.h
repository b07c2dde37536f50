#pragma once
// Interpolation between the levels of neighbouring spectrum bins: a monotone cubic with
// Steffen's derivatives, averaged with a fixed four-point cubic.

namespace qen {

/// The Steffen derivative at a point between slopes a and b: (sgn a + sgn b)·min(|a|, |b|,
/// |a + b|/4), where 0 counts as positive. Zero where the slopes differ in sign, so the curve
/// never overshoots its points.
double calcInterpDerivSteffen(double a, double b) noexcept;

/// The value at t (0 ≤ t < 1) between y0 and y1, with neighbours y_1 before and y2 after:
/// y0 at t = 0 and y1 at t = 1.
double calcInterp3p4Spec(double t, double y_1, double y0, double y1, double y2) noexcept;

/// calcInterp3p4Spec at a fractional index into count levels (count ≥ 1); the index's whole
/// part is kept within the levels, and missing neighbours repeat the nearest point: y_1 = y0
/// at index 0, y2 = y1 one before the end, y1 = y2 = y0 at the end.
double interpolateLevels(const double* levels, int count, double position) noexcept;

}  // namespace qen
