/*
 * Computes coverage stamps for round brush footprints and fills the embedded brush set from the
 * tables. buildBrushSet makes one brush per BrushWidths entry and calls addBrushVariant once per
 * BrushVariantScales entry. Each variant gets its stamp side from brushStampSize and every stamp
 * byte from discCoverage. setNominal must run before addBrushVariant, because the variant reads
 * the nominal width and precision back from the brush.
 */
#include "artwork/BrushBuilder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "artwork/ArtworkTables.h"

namespace qen::artwork {

namespace {

/// Columns of the midpoint sum across one pixel; the chord in y is exact.
constexpr int CoverageSteps = 256;

}  // namespace

int brushStampSize(double diameter) {
  // A product such as 2.5 × 0.8 may land a hair above the integer it stands for.
  return int(std::ceil(diameter - 1e-9)) + 2;
}

// Midpoint rule: each of the 256 column slices takes the disc's vertical chord cy ± √(r² − x²) and
// adds its overlap with row … row + 1. A radius of 0, the first brush width, covers nothing.
double discCoverage(double cx, double cy, double radius, int column, int row) {
  if (radius <= 0.0) return 0.0;
  double area = 0.0;
  for (int i = 0; i < CoverageSteps; ++i) {
    const double x = column + (i + 0.5) / CoverageSteps - cx;
    const double chord = radius * radius - x * x;
    if (chord <= 0.0) continue;
    const double half = std::sqrt(chord);
    // A chord that misses the row gives a negative overlap, which is skipped.
    const double covered = std::min(double(row + 1), cy + half) - std::max(double(row), cy - half);
    if (covered > 0.0) area += covered;
  }
  return area / CoverageSteps;
}

void addBrushVariant(CBrush& brush, double scale) {
  const int offsets = 1 << brush.getPrecision();
  const double diameter = brush.getNominalWidth() * scale;
  // Example: diameter 2 gives scaledWidth 1.5 and size 4. At offset 0 the disc spans 0.5 … 2.5,
  // and at offset 15/16 it spans about 1.44 … 3.44, so it stays inside the stamp.
  const double scaledWidth = (diameter + 1.0) / 2.0;
  const int size = brushStampSize(diameter);
  // Layout: fy outermost, then fx, then rows and columns. Precision 4 gives 16 × 16 offsets of
  // size × size bytes each.
  std::vector<unsigned char> stamps(std::size_t(size * size * offsets * offsets));
  auto out = stamps.begin();
  for (int fy = 0; fy < offsets; ++fy)
    for (int fx = 0; fx < offsets; ++fx) {
      const double cx = double(fx) / offsets + scaledWidth, cy = double(fy) / offsets + scaledWidth;
      for (int row = 0; row < size; ++row)
        for (int column = 0; column < size; ++column)
          *out++ = static_cast<unsigned char>(
              std::lround(std::clamp(discCoverage(cx, cy, diameter / 2.0, column, row), 0.0, 1.0) * 255.0));
    }
  brush.setVariant(scale, size, scaledWidth, stamps.data(), int(stamps.size()));
}

CErrorCode buildBrushSet(CBrushSet& set) {
  // Cleared first, so calling this again replaces the brushes instead of appending to them.
  set.clear();
  for (double nominal : BrushWidths) {
    auto* brush = new CBrush;
    if (!brush) return QEN_ERR({}, getFullName(), "@qenstr_buildBrushSet_OutOfMemory Unable to allocate a brush.");
    brush->setNominal(nominal, BrushPrecision);
    for (double scale : BrushVariantScales) addBrushVariant(*brush, scale);
    set.addBrush(brush);
  }
  return {};
}

}  // namespace qen::artwork
