#pragma once
// Rasterises the glyphs of one font face with FreeType into coverage bytes at a size given by
// the font's pixel metrics: capitals exactly as tall as the cap height, printable ASCII within
// the ascent and the descent.
#include <string>
#include <vector>

#include "Core/CErrorCode.h"
#include "Core/CString.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace qen::artwork {

/// A glyph as coverage bytes (0 none … 255 full), its pixel rectangle trimmed to the ink, placed
/// from the pen on the baseline.
struct CGlyphRaster {
  int width = 0;
  int height = 0;
  /// Column of the first pixel, from the pen.
  int left = 0;
  /// Row of the first pixel, from the baseline; negative above it.
  int top = 0;
  /// Pen advance in pixels, as the face gives it (not rounded).
  double advance = 0.0;
  /// width × height bytes, rows top to bottom.
  std::vector<unsigned char> coverage;
};

/// One face, one size at a time. The outlines are drawn unhinted through a vertical map of our
/// own that lands the baseline, the x-height and the cap height on pixel edges and, where the
/// face reaches further, squeezes what lies below the baseline into the descent and what lies
/// above the capitals into the room the ascent leaves. Not copyable.
class CFontRasterizer {
 public:
  CFontRasterizer() noexcept = default;
  ~CFontRasterizer();
  CFontRasterizer(const CFontRasterizer&) = delete;
  CFontRasterizer& operator=(const CFontRasterizer&) = delete;

  /// Opens the face file (TrueType); fails when FreeType cannot read it or it has no "H" and "x".
  CErrorCode openFace(const std::string& path);
  /// Chooses the size: capitals capHeight pixels tall, the ink of printable ASCII no more than
  /// ascent pixels above the baseline and descent below it. Needs an open face.
  CErrorCode setSize(int ascent, int descent, int capHeight);
  /// Rasterises the glyph of a code point at the chosen size; fails when the face lacks it.
  CErrorCode rasterize(int codePoint, CGlyphRaster& glyph);

 private:
  /// Loads the unscaled outline of a code point into the face's glyph slot.
  CErrorCode loadOutline(int codePoint);
  /// Font units to pixels, vertically, through the map chosen by setSize.
  double mapY(double units) const noexcept;

  FT_LibraryRec_* library = nullptr;
  FT_FaceRec_* face = nullptr;
  /// Heights of "H" and "x" in font units.
  double capUnits = 0.0, xHeightUnits = 0.0;
  /// Pixels per font unit horizontally, below the baseline and above the capitals.
  double unitScale = 0.0, belowScale = 0.0, aboveScale = 0.0;
  /// Pixel heights of the x-height and the capitals.
  int xHeight = 0, capHeight = 0;
};

}  // namespace qen::artwork
