#pragma once
// A picture of the artwork tool, drawn with the framework's bitmap. That bitmap has no alpha
// channel, so the canvas holds two: the colour, premultiplied by the coverage, and the coverage
// itself as grey. Every operation draws into both with the same weights, which is exactly
// "paint over" for premultiplied colour; joining divides the colour by the coverage again.
#include <functional>
#include <vector>

#include "Core/CErrorCode.h"
#include "Core/CRectangle.h"
#include "Other/CLinearBitmap.h"
#include "artwork/ArtShapes.h"

namespace qen {
class CImageLayer;
}

namespace qen::artwork {

/// A colour of the artwork: red, green, blue 0 … 255. Grey layers use the grey as the tint
/// colour's shade level (255 the colour itself, lower darker).
struct CTone {
  int r = 0, g = 0, b = 0;

  static CTone grey(int level) { return {level, level, level}; }
  static CTone rgb(int red, int green, int blue) { return {red, green, blue}; }
  /// The tone a fraction t (limited to 0 … 1) of the way from a to b, rounded.
  static CTone mix(const CTone& a, const CTone& b, double t);
};

/// A whole number of pixels for a size at scale 1.0: rounded, at least 1.
int scaledPixels(double size, double scale);

/// A tone that varies over the canvas: the tone at the pixel centre (x, y).
using CPaint = std::function<CTone(double x, double y)>;

/// One pixel of a canvas, joined: its colour (no longer premultiplied) and its alpha.
struct CArtPixel {
  CTone tone;
  int alpha = 0;
};

/// A picture being drawn. Not copyable; one thread.
class CArtCanvas {
 public:
  CArtCanvas() = default;
  CArtCanvas(const CArtCanvas&) = delete;
  CArtCanvas& operator=(const CArtCanvas&) = delete;

  /// Sizes the canvas and makes every pixel transparent; fails when the bitmaps cannot be had.
  CErrorCode create(int width, int height);
  int getWidth() const noexcept { return paint.getWidth(); }
  int getHeight() const noexcept { return paint.getHeight(); }
  CRectangleInt getBounds() const noexcept { return paint.getBounds(); }

  /// Paints the shape in the tone at opacity (0 … 1), its edges anti-aliased.
  void fill(const shape::CShape& shape, const CTone& tone, double opacity = 1.0);
  /// Paints the shape with a tone per pixel.
  void fill(const shape::CShape& shape, const CPaint& tone, double opacity = 1.0);
  /// Paints whole pixels of a rectangle (cut to the canvas).
  void fillRect(const CRectangleInt& rect, const CTone& tone, double opacity = 1.0);
  /// Paints every pixel of the rectangle with its own tone and opacity (a per-pixel ramp).
  void fillRamp(const CRectangleInt& rect, const std::function<CArtPixel(int x, int y)>& pixel);
  /// Makes the shape transparent again by amount (0 … 1): what lies under it fades out.
  void erase(const shape::CShape& shape, double amount = 1.0);
  /// Strokes the poly-line with the framework's line drawer and a round brush of width pixels.
  /// Fails only when the brush cannot be made.
  CErrorCode stroke(const std::vector<CPoint>& points, double width, const CTone& tone, double opacity = 1.0);
  /// Draws a one-byte image layer (a glyph; its current data) with its drawing point at (x, y)
  /// in the tone, as the interface draws text.
  void drawLayer(const CImageLayer& layer, int x, int y, const CTone& tone, double opacity = 1.0);

  /// The pixel at (x, y), joined; transparent outside the canvas.
  CArtPixel getPixel(int x, int y) const;
  /// The pixels of area, joined, as CImageLayer::compile reads 32-bit sources: blue, green, red,
  /// alpha (a grey picture has the grey in all three).
  std::vector<unsigned char> join(const CRectangleInt& area) const;

 private:
  /// Paints the coverage of the shape, pixel by pixel, with the tone of each pixel.
  void paintShape(const shape::CShape& shape, const CPaint* paintPerPixel, const CTone& tone, double opacity);
  /// Blends one run of pixels of row y in both bitmaps: the colour bitmap towards tone, the
  /// coverage bitmap towards cover, with the weight alpha on the 16.16 scale.
  void blendRun(int x1, int x2, int y, const CTone& tone, int cover, int alpha);

  CLinearBitmap paint;
  CLinearBitmap cover;
};

}  // namespace qen::artwork
