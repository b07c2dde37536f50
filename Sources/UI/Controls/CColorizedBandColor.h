#pragma once
// The colour of one colorized band of the control surface: the spectrum colour under its point,
// brightened to a common luminance so that every band reads equally bright.
#include "Other/CColor.h"

namespace qen {

/// See the file comment.
struct CColorizedBandColor {
  /// Divides red, green and blue (0..1) by their luminance (the 2.2-gamma weighted sum) and
  /// clamps each to 0..1; a colour of luminance 0 stays as it is.
  static void optimizeColor(double& r, double& g, double& b);
  /// A band's colour from the spectrum colour r, g, b (0..1): optimized, as 0..255 levels.
  static void toLevels(double r, double g, double b, int& red, int& green, int& blue);

  CColorizedBandColor() { color.setOpacity(1.0); }

  CColor color;
  /// The spectrum colour the entry was made from; -1 until the first one.
  double red = -1.0, green = -1.0, blue = -1.0;
};

}  // namespace qen
