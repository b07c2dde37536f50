#pragma once
// The window to which the one-pixel poly-lines and the brush strokes clip their segments.

namespace qen {

/// An axis-aligned window in floating-point coordinates with Cohen–Sutherland clipping.
class CClipWindow {
 public:
  CClipWindow() noexcept = default;
  CClipWindow(double xmin, double ymin, double xmax, double ymax) noexcept
      : xmin(xmin), ymin(ymin), xmax(xmax), ymax(ymax) {}

  /// Cuts the segment (sx, sy) → (ex, ey) to the window in place. False when nothing of it is
  /// visible, and also when a coordinate is not finite or the window is inverted, so that what
  /// a caller converts to integers after a true result is finite and inside the window.
  bool clipSegment(double& sx, double& sy, double& ex, double& ey) const noexcept;

  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;

 private:
  int outcode(double x, double y) const noexcept {
    return (x < xmin ? 8 : 0) + (x > xmax ? 4 : 0) + (y < ymin ? 2 : 0) + (y > ymax ? 1 : 0);
  }
};

}  // namespace qen
