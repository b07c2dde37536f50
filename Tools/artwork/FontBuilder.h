#pragma once
// Builds the embedded fonts: every code point of the font at every variant scale, rasterised
// from a DejaVu face and compiled into one-byte alpha layers.
#include <string>

#include "Core/CErrorCode.h"
#include "Other/CFont.h"
#include "artwork/ArtworkTables.h"
#include "artwork/CFontRasterizer.h"

namespace qen::artwork {

/// Compiles a raster into the layer's variant of scale (its current data for scale 0) as one
/// byte of alpha per pixel, the coverage; glyph boxes are a pixel smaller than the raster.
CErrorCode compileGlyph(CImageLayer& layer, const CGlyphRaster& glyph, double scale);

/// A metric as the text layout uses it at an interface scale: multiplied and rounded to the
/// nearest integer, halves away from zero.
int scaledMetric(int metric, double scale);

/// Fills an empty font from the face recipe names in faceFolder: the metrics, and per code point
/// of glyphCodePoints() one image of one layer with a variant per VariantScales entry. Each
/// variant is drawn at its own size: capitals reach the scaled ascent minus the scaled cap
/// offset, printable ASCII stays within the scaled ascent and descent.
CErrorCode buildFont(const CFontRecipe& recipe, const std::string& faceFolder, CFont& font);

}  // namespace qen::artwork
