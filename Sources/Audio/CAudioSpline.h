#pragma once
// Turns a few control points into evenly spaced values along a curve through them.
#include <cstdint>

#include "Core/CMemoryBlockPoolAllocator.h"

namespace qen {

/// Interpolates control points (x, y), x from 0 to 1, with a Catmull-Rom cubic or straight
/// lines, walks the curve in small steps and draws each step onto m evenly spaced output
/// positions; it can then average the result down by a whole factor. The weights are computed
/// once per init(); buildSpline() changes nothing, so a spline that init() is not rebuilding
/// can serve several threads at once.
class CAudioSpline : public CCheckedObject {
 public:
  /// A spline without a weight table: it draws every segment as one straight step.
  CAudioSpline() noexcept = default;
  /// Frees the weight table.
  ~CAudioSpline();
  CAudioSpline(const CAudioSpline&) = delete;
  CAudioSpline& operator=(const CAudioSpline&) = delete;

  /// Builds a table of n rows (t = 1/n .. 1) of straight-line or Catmull-Rom weights, in
  /// place of any previous one, and keeps density: curve steps per output position per unit
  /// of segment length. False, leaving no table, for n below 1 or when memory is exhausted.
  bool init(int n, double density, bool linear) noexcept;

  /// Writes the curve through the count points (xs, ys) into out: m values when k is 1,
  /// (m - 1) / k + 1 averaged values when k >= 2 (k below 1 counts as 1). out needs room for
  /// m values. Position p of the output is x = p / (m - 1); a position the curve does not
  /// reach gets fill. No point gives zeros, one point gives ys[0] everywhere. m below 1 writes
  /// nothing.
  void buildSpline(const double* xs, const double* ys, int count, double* out, int m, double fill,
                   int k) const noexcept;

  /// The number of rows of the weight table; 0 without one.
  int getStepCount() const noexcept { return stepCount; }
  double getDensity() const noexcept { return density; }
  /// The four weights (of P[i - 1], P[i], P[i + 1], P[i + 2]) of row 0 .. getStepCount() - 1,
  /// which holds t = (row + 1) / getStepCount(); null for any other row.
  const double* getWeights(int row) const noexcept {
    return row >= 0 && row < stepCount ? weights + 4 * row : nullptr;
  }

 private:
  void drawSegment(const double* xs, const double* ys, int count, int i, double* out, int m,
                   double& px, double& py) const noexcept;

  double* weights = nullptr;
  std::int32_t stepCount = 0;
  double density = 0.0;
};

}  // namespace qen
