#pragma once
// Builds the embedded brush set: per nominal width and variant scale, coverage stamps of a
// round footprint at every sub-pixel offset.
#include "Core/CErrorCode.h"
#include "Other/CBrushSet.h"

namespace qen::artwork {

/// Side of the stamps of a footprint of diameter pixels: room for the footprint at every
/// sub-pixel offset, plus the half pixel the scaled width keeps free on each side.
int brushStampSize(double diameter);
/// Fraction of the pixel square (column … column + 1, row … row + 1) that a disc of radius
/// centred at (cx, cy) covers, 0 … 1.
double discCoverage(double cx, double cy, double radius, int column, int row);
/// Adds to the brush (nominal width and precision set) the variant of scale: coverage stamps of
/// a round footprint of diameter nominal × scale, as buildBrushSet describes them.
void addBrushVariant(CBrush& brush, double scale);
/// Fills an empty set with one brush per BrushWidths entry, precision BrushPrecision, a variant
/// per BrushVariantScales entry: footprint diameter nominal × scale, scaled width (diameter + 1) / 2,
/// stamp (fx, fy) covering the disc centred fx / 2^p + scaled width across and fy / 2^p +
/// scaled width down from its corner. Fails only when memory runs out.
CErrorCode buildBrushSet(CBrushSet& set);

}  // namespace qen::artwork
