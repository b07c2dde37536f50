/*
 * Rasterises glyphs with FreeType: outlines are loaded unscaled in font units, their points are
 * rewritten here into 26.6 pixel coordinates, and FreeType renders them as 8-bit grey coverage.
 * openFace must run first, since it records the heights of "H" and "x" in font units. setSize then
 * derives the horizontal scale and the piecewise vertical map from those heights, the requested
 * metrics and how far printable ASCII reaches. rasterize needs both steps, and it reuses the
 * face's single glyph slot, which each loadOutline call overwrites.
 */
#include "artwork/CFontRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>

namespace qen::artwork {

namespace {

/// Printable ASCII without the space: the characters whose ink must stay within the line.
constexpr int FirstInked = 33, LastInked = 126;

CString number(long value) { return CString::itos(int(value)); }

}  // namespace

CFontRasterizer::~CFontRasterizer() {
  // The face belongs to the library that created it, so it is released first.
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
}

CErrorCode CFontRasterizer::openFace(const std::string& path) {
  // The library is created once and kept when another face is opened; after a failed start it is
  // set back to null, so the next call tries again.
  if (!library && FT_Init_FreeType(&library) != 0) {
    library = nullptr;
    return QEN_ERR({}, getFullName(), "@qenstr_CFontRasterizer_openFace_NoFreeType FreeType cannot start.");
  }
  // The previous face is dropped before the new one loads; if loading fails, face stays null and
  // setSize and rasterize refuse to run.
  if (face) FT_Done_Face(face);
  face = nullptr;
  if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
    face = nullptr;
    return QEN_ERR({}, getFullName(), "@qenstr_CFontRasterizer_openFace_Unreadable Cannot read the face '%1'.",
                   CString(path.c_str()));
  }
  FT_BBox box;
  // The load uses FT_LOAD_NO_SCALE, so the control box is in font units; the top of "H" becomes
  // the cap height and the top of "x" the x-height.
  if (auto err = loadOutline('H')) return QEN_ERR(std::move(err), getFullName(), "");
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  capUnits = double(box.yMax);
  if (auto err = loadOutline('x')) return QEN_ERR(std::move(err), getFullName(), "");
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  xHeightUnits = double(box.yMax);
  // mapY divides by xHeightUnits and by capUnits − xHeightUnits, so both must be positive.
  if (!(xHeightUnits > 0.0 && capUnits > xHeightUnits))
    return QEN_ERR({}, getFullName(), "@qenstr_CFontRasterizer_openFace_Heights The face '%1' has no usable heights.",
                   CString(path.c_str()));
  return {};
}

CErrorCode CFontRasterizer::setSize(int ascent, int descent, int newCapHeight) {
  if (!face) return QEN_ERR({}, getFullName(), "@qenstr_CFontRasterizer_setSize_NoFace No face is open.");
  // A cap height of at least 2 keeps the x-height clamp range [1, capHeight − 1] non-empty.
  if (newCapHeight < 2 || newCapHeight > ascent || descent < 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CFontRasterizer_setSize_Metrics Unusable metrics %1, %2, %3.",
                   number(ascent), number(descent), number(newCapHeight));
  capHeight = newCapHeight;
  // Example: capUnits 1500 and capHeight 12 give 0.008 pixels per unit; xHeightUnits 1100 then
  // rounds to an x-height of 9.
  unitScale = capHeight / capUnits;
  xHeight = std::clamp(int(std::lround(xHeightUnits * unitScale)), 1, capHeight - 1);

  // How far printable ASCII reaches (by its outlines' control points, which bound the ink).
  double lowest = 0.0, highest = capUnits;
  // Every inked printable character must be in the face, or setSize fails.
  for (int c = FirstInked; c <= LastInked; ++c) {
    if (auto err = loadOutline(c)) return QEN_ERR(std::move(err), getFullName(), "");
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    lowest = std::min(lowest, double(box.yMin));
    highest = std::max(highest, double(box.yMax));
  }
  belowScale = unitScale;
  // Example: lowest −500 units at 0.008 reaches 4 pixels, and with a descent of 3 belowScale
  // becomes 3 / 500 = 0.006, so the deepest point lands exactly on −3.
  if (lowest < 0.0 && -lowest * unitScale > descent) belowScale = descent / -lowest;
  aboveScale = unitScale;
  // When ascent equals capHeight and some glyph rises above the capitals, aboveScale becomes 0 and
  // everything above the cap line flattens onto it.
  if (highest > capUnits && (highest - capUnits) * unitScale > ascent - capHeight)
    aboveScale = (ascent - capHeight) / (highest - capUnits);
  return {};
}

// Piecewise linear and continuous: 0, xHeightUnits and capUnits map to the integers 0, xHeight and
// capHeight. Example with 1100 → 9 and 1500 → 12: 1300 units gives 9 + 200 × 3 / 400 = 10.5.
double CFontRasterizer::mapY(double units) const noexcept {
  if (units < 0.0) return units * belowScale;
  if (units < xHeightUnits) return units * xHeight / xHeightUnits;
  if (units < capUnits) return xHeight + (units - xHeightUnits) * (capHeight - xHeight) / (capUnits - xHeightUnits);
  return capHeight + (units - capUnits) * aboveScale;
}

// Index 0 means the face has no glyph for the code point; non-outline glyphs are refused because
// rasterize edits the outline's points.
CErrorCode CFontRasterizer::loadOutline(int codePoint) {
  const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(codePoint));
  if (index == 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CFontRasterizer_loadOutline_Missing The face has no glyph for %1.",
                   number(codePoint));
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return QEN_ERR({}, getFullName(), "@qenstr_CFontRasterizer_loadOutline_Unreadable The outline of %1 is unusable.",
                   number(codePoint));
  return {};
}

CErrorCode CFontRasterizer::rasterize(int codePoint, CGlyphRaster& glyph) {
  // capHeight stays 0 until a setSize call succeeds.
  if (!face || capHeight == 0) return QEN_ERR({}, getFullName(), "@qenstr_CFontRasterizer_rasterize_NoSize No size is set.");
  if (auto err = loadOutline(codePoint)) return QEN_ERR(std::move(err), getFullName(), "");
  // The raster is cleared only after loading succeeds; an outline without points or without ink
  // then yields a zero-size raster that carries just the advance.
  glyph = CGlyphRaster();
  // horiAdvance is in font units because of FT_LOAD_NO_SCALE.
  glyph.advance = double(face->glyph->metrics.horiAdvance) * unitScale;

  // Font units become 26.6 pixels: x scaled, y through the vertical map.
  FT_Outline& outline = face->glyph->outline;
  if (outline.n_points == 0) return {};
  for (int i = 0; i < outline.n_points; ++i) {
    // The points are changed in the glyph slot itself; each rasterize call reloads the outline, so
    // a previous scaling is never applied twice.
    outline.points[i].x = FT_Pos(std::lround(double(outline.points[i].x) * unitScale * 64.0));
    outline.points[i].y = FT_Pos(std::lround(mapY(double(outline.points[i].y)) * 64.0));
  }
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  // The arithmetic shift floors negative values too: yMin −70 (−1.09 px) gives −2; the +63 on the
  // right and top rounds up.
  const long left = box.xMin >> 6, bottom = box.yMin >> 6;  // floor
  const long right = (box.xMax + 63) >> 6, top = (box.yMax + 63) >> 6;
  const int width = int(right - left), height = int(top - bottom);
  if (width <= 0 || height <= 0) return {};
  // The translation puts the box's bottom-left pixel corner at the origin, so the outline fits the
  // width × height bitmap.
  FT_Outline_Translate(&outline, -left * 64, -bottom * 64);

  // The buffer starts at zero, so pixels the renderer leaves untouched read as no ink.
  std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height), 0);
  FT_Bitmap bitmap;
  FT_Bitmap_Init(&bitmap);
  bitmap.rows = unsigned(height);
  bitmap.width = unsigned(width);
  bitmap.pitch = width;  // positive: the first row is the top one
  bitmap.buffer = pixels.data();
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  if (FT_Outline_Get_Bitmap(library, &outline, &bitmap) != 0)
    return QEN_ERR({}, getFullName(), "@qenstr_CFontRasterizer_rasterize_Render FreeType cannot draw %1.",
                   number(codePoint));

  // Trim rows and columns without ink, so the rectangle is the ink's.
  auto inkAt = [&](int x, int y) { return pixels[std::size_t(y) * width + x] != 0; };
  // The minimums start past the far edge and the maximums at −1, so x1 is still −1 when no pixel
  // got ink.
  int x0 = width, x1 = -1, y0 = height, y1 = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (inkAt(x, y)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  glyph.width = x1 - x0 + 1;
  glyph.height = y1 - y0 + 1;
  // Bitmap row 0 is the row just below y = top. Example: top 9 and y0 1 give glyph.top −8, eight
  // rows above the baseline.
  glyph.left = int(left) + x0;
  glyph.top = -int(top) + y0;
  glyph.coverage.reserve(std::size_t(glyph.width) * std::size_t(glyph.height));
  // Only columns x0 … x1 of each inked row are copied, so coverage is exactly width × height
  // bytes.
  for (int y = y0; y <= y1; ++y)
    glyph.coverage.insert(glyph.coverage.end(), pixels.begin() + std::ptrdiff_t(y) * width + x0,
                          pixels.begin() + std::ptrdiff_t(y) * width + x1 + 1);
  return {};
}

}  // namespace qen::artwork
