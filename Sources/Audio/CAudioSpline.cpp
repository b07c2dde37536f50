#include "Audio/CAudioSpline.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qen {

namespace {

// An output position holds the marker while no step has drawn into it.
constexpr double UnsetMarker = 1e30;
constexpr double UnsetAbove = 1e29;
// Keeps the table's byte count well inside the allocator's range.
constexpr int MaxStepCount = 1 << 24;

bool isUnset(double value) noexcept { return value > UnsetAbove; }

// Draws the straight step from (px, py) to (qx, qy) into the still unset positions it
// crosses, in output positions of scale per unit of x. The step's far end position is left
// to the next step. Ends are kept as doubles until they are known to lie inside the output,
// so points far outside 0 to 1 (or NaN) cannot overflow an int.
void drawStep(double* out, int m, double scale, double px, double py, double qx, double qy) noexcept {
  double ua = px * scale, ub = qx * scale;
  double a = std::round(ua), b = std::round(ub);
  if (a == b) {
    if (a >= 0 && a < m && isUnset(out[int(a)])) out[int(a)] = qy;
    return;
  }
  double ya = py, yb = qy;
  if (a > b) {
    std::swap(a, b);
    std::swap(ua, ub);
    std::swap(ya, yb);
  }
  if (!(a < m && b > 0)) return;
  const double slope = (yb - ya) / (ub - ua);
  double value = ya - (ua - a) * slope;  // the line at position a
  if (a < 0) {
    value -= a * slope;
    a = 0;
  }
  const int start = int(a);
  const int end = int(std::min(double(m), b));
  for (int x = start; x < end; ++x)
    if (isUnset(out[x])) out[x] = value + (x - start) * slope;
}

// Averages the m values of out down by k (k >= 2) in place into (m - 1) / k + 1 values. The
// two end windows are half windows padded with the end value; where a window reaches past
// the m values (m below (k + 1) / 2), the end value stands in for the missing ones.
void averageDown(double* out, int m, int k) noexcept {
  const int half = (k + 1) / 2;
  const int last = (m - 1) / k;
  auto at = [out, m](int x) { return out[std::clamp(x, 0, m - 1)]; };
  double head = out[0] * (k - half);
  for (int x = 0; x < half; ++x) head += at(x);
  out[0] = head / k;
  for (int j = 1; j < last; ++j) {
    double sum = 0.0;
    for (int x = half + (j - 1) * k; x < half + j * k; ++x) sum += out[x];
    out[j] = sum / k;
  }
  double tail = out[m - 1] * (k - half);
  for (int x = m - half; x < m; ++x) tail += at(x);
  out[last] = tail / k;
}

}  // namespace

CAudioSpline::~CAudioSpline() { CMemoryBlockPoolAllocator::freemem(weights); }

bool CAudioSpline::init(int n, double newDensity, bool linear) noexcept {
  density = newDensity;
  CMemoryBlockPoolAllocator::freemem(weights);
  weights = nullptr;
  stepCount = 0;
  if (n < 1 || n > MaxStepCount) return false;
  weights = static_cast<double*>(CMemoryBlockPoolAllocator::allocmem(std::uint64_t(n) * 4 * sizeof(double)));
  if (!weights) return false;
  stepCount = n;
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n;
    double* row = weights + 4 * (i - 1);
    if (linear) {
      row[0] = 0.0;
      row[1] = 1.0 - t;
      row[2] = t;
      row[3] = 0.0;
    } else {
      const double t2 = t * t, t3 = t2 * t;
      row[0] = -0.5 * t3 + t2 - 0.5 * t;
      row[1] = 1.5 * t3 - 2.5 * t2 + 1.0;
      row[2] = -1.5 * t3 + 2.0 * t2 + 0.5 * t;
      row[3] = 0.5 * t3 - 0.5 * t2;
    }
  }
  return true;
}

void CAudioSpline::buildSpline(const double* xs, const double* ys, int count, double* out, int m,
                               double fill, int k) const noexcept {
  if (m < 1) return;
  k = std::max(k, 1);
  if (count < 2) {
    const double value = count == 1 ? ys[0] : 0.0;
    std::fill(out, out + (m - 1) / k + 1, value);
    return;
  }
  std::fill(out, out + m, UnsetMarker);
  double px = xs[0], py = ys[0];
  for (int segment = 0; segment + 1 < count; ++segment) drawSegment(xs, ys, count, segment, out, m, px, py);
  const double lastPosition = std::round(xs[count - 1] * (m - 1));
  if (lastPosition >= 0 && lastPosition < m && isUnset(out[int(lastPosition)]))
    out[int(lastPosition)] = ys[count - 1];
  for (int x = 0; x < m; ++x)
    if (isUnset(out[x])) out[x] = fill;
  if (k >= 2) averageDown(out, m, k);
}

// Walks segment i (control point i to i + 1) in steps along the weight table and draws each
// step from the previous curve point (px, py), which it leaves at the segment's last point.
void CAudioSpline::drawSegment(const double* xs, const double* ys, int count, int i, double* out, int m,
                               double& px, double& py) const noexcept {
  const double scale = m - 1;
  const double dx = xs[i + 1] - xs[i], dy = ys[i + 1] - ys[i];
  const double steps = std::round(density * m * std::sqrt(dx * dx + dy * dy));
  if (stepCount == 0) {
    // Without a table the segment is the one straight step every table gives at t = 1.
    drawStep(out, m, scale, px, py, xs[i + 1], ys[i + 1]);
    px = xs[i + 1];
    py = ys[i + 1];
    return;
  }
  int stepTotal = stepCount;
  double increment = 1.0;
  if (!(steps > 1)) {  // also a NaN length
    stepTotal = 1;
    increment = stepCount;
  } else if (steps < stepCount) {
    stepTotal = int(steps);
    increment = stepCount / steps;
  }
  const int i0 = std::max(i - 1, 0), i2 = std::min(i + 1, count - 1), i3 = std::min(i + 2, count - 1);
  double position = 0.0;
  for (int step = 0; step < stepTotal; ++step) {
    position += increment;
    const int row = std::clamp(int(std::round(position)) - 1, 0, stepCount - 1);
    const double* w = weights + 4 * row;
    const double qx = w[0] * xs[i0] + w[1] * xs[i] + w[2] * xs[i2] + w[3] * xs[i3];
    const double qy = w[0] * ys[i0] + w[1] * ys[i] + w[2] * ys[i2] + w[3] * ys[i3];
    drawStep(out, m, scale, px, py, qx, qy);
    px = qx;
    py = qy;
  }
}

}  // namespace qen
