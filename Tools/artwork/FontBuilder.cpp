/*
 * Builds a CFont from a recipe. The face is opened, the recipe's metrics are copied, and one
 * single-layer image is created for each code point. Then, for each variant scale, the rasterizer
 * is sized from the scaled metrics, and every glyph raster is compiled into its image's layer
 * through compileGlyph.
 */
#include "artwork/FontBuilder.h"

#include <cmath>
#include <vector>

#include "artwork/CFontRasterizer.h"

namespace qen::artwork {

namespace {

/// What a glyph's box lacks of its pixel rectangle, in both directions.
constexpr int GlyphBoxMargin = -1;

}  // namespace

CErrorCode compileGlyph(CImageLayer& layer, const CGlyphRaster& glyph, double scale) {
  // Pixels are white with the coverage as alpha; the extra pixel keeps the vector non-empty even
  // for a zero-size raster.
  std::vector<unsigned char> pixels(glyph.coverage.size() * 4 + 4, 255);
  for (std::size_t i = 0; i < glyph.coverage.size(); ++i) pixels[4 * i + 3] = glyph.coverage[i];
  // Rasters without ink get no negative margin.
  const int margin = glyph.width > 0 ? GlyphBoxMargin : 0;
  return layer.compile(0, pixels.data(), glyph.width, glyph.height, 32, glyph.left, glyph.top, margin, margin,
                       glyph.advance, 1, scale);
}

// std::lround rounds halves away from zero: 7 at scale 1.5 is 10.5, which gives 11.
int scaledMetric(int metric, double scale) { return int(std::lround(metric * scale)); }

CErrorCode buildFont(const CFontRecipe& recipe, const std::string& faceFolder, CFont& font) {
  CFontRasterizer rasterizer;
  if (auto err = rasterizer.openFace(faceFolder + "/" + recipe.face)) return QEN_ERR(std::move(err), getFullName(), "");
  font.reset();
  font.ascent = recipe.ascent;
  font.descent = recipe.descent;
  font.capHeightOffset = recipe.capHeightOffset;

  const std::vector<int> codePoints = glyphCodePoints();
  for (int codePoint : codePoints) {
    // Images and layers are created once, before the scale loop, which only adds each scale's
    // variant to them.
    CImage* image = font.createImage(codePoint);
    if (!image || !image->addLayer())
      return QEN_ERR({}, getFullName(), "@qenstr_buildFont_OutOfMemory Unable to allocate a glyph.");
  }
  for (double scale : VariantScales) {
    const int ascent = scaledMetric(recipe.ascent, scale);
    // Each metric is rounded on its own: ascent 12 and offset 3 at 1.5 give 18 − 5 = 13.
    const int capHeight = ascent - scaledMetric(recipe.capHeightOffset, scale);
    if (auto err = rasterizer.setSize(ascent, scaledMetric(recipe.descent, scale), capHeight))
      return QEN_ERR(std::move(err), getFullName(), "");
    for (int codePoint : codePoints) {
      CGlyphRaster glyph;
      if (auto err = rasterizer.rasterize(codePoint, glyph)) return QEN_ERR(std::move(err), getFullName(), "");
      if (auto err = compileGlyph(*font.getImage(codePoint)->getFirstLayer(), glyph, scale))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

}  // namespace qen::artwork
