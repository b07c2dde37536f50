/*
 * Renders preview pictures of the generated font and brush set into a grey canvas and writes it as
 * a PNG. Each variant scale is entered with a CScaleScope, and the stored set is reloaded inside
 * it, so the picture shows what loading at that scale gives. Font previews blend each glyph's
 * alpha mask at a pen position. Brush previews gather the largest stamp coverage of three paths
 * per brush in a separate buffer, then lay ink over the canvas with that coverage in one pass.
 */
#include "artwork/Preview.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Other/CBrushSet.h"
#include "Other/CFont.h"
#include "artwork/CScaleScope.h"
#include "artwork/FontBuilder.h"
#include "artwork/LayerPixels.h"
#include "artwork/PathString.h"
#include "artwork/PngFile.h"

namespace qen::artwork {

namespace {

// Grey levels: Background fills new canvases, Guide draws the font's guide lines, and Ink is used
// for glyphs and brush coverage.
constexpr int Background = 40, Guide = 90, Ink = 255;
constexpr double Pi = 3.14159265358979323846;

/// A grey picture; what falls outside is dropped.
struct CCanvas {
  int width, height;
  std::vector<unsigned char> pixels;

  // Pixels are stored row by row at y * width + x, and all start at Background.
  CCanvas(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), Background) {}
  /// Lays value over the pixel with the opacity alpha / 255.
  void blend(int x, int y, int value, int alpha) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    unsigned char& p = pixels[std::size_t(y) * width + x];
    // Integer blend. For example, p = 40, value 255 and alpha 128 give 40 + 215 * 128 / 255 = 40 +
    // 107 = 147. Alpha 0 leaves the pixel unchanged, and 255 sets it to value.
    p = static_cast<unsigned char>(p + (value - p) * alpha / 255);
  }
  void horizontalLine(int x0, int x1, int y, int value) {
    // The range is half-open: x1 itself is not drawn.
    for (int x = x0; x < x1; ++x) blend(x, y, value, 255);
  }
};

/// Draws a glyph with its pen at (x, baseline); returns its advance (0 when the font lacks it).
int drawGlyph(CCanvas& canvas, const CFont& font, int codePoint, int x, int baseline) {
  const CImage* image = font.getImage(codePoint);
  const CImageLayer* layer = image ? image->getFirstLayer() : nullptr;
  if (!layer) return 0;
  const CImageLayerData& data = layer->getData();
  const std::vector<unsigned char> alpha = layerAlpha(data);
  for (int row = 0; row < data.height; ++row)
    for (int column = 0; column < data.width; ++column)
      canvas.blend(x + data.x + column, baseline + data.y + row, Ink, alpha[std::size_t(row) * data.width + column]);
  return int(data.advance);
}

int drawText(CCanvas& canvas, const CFont& font, const char* text, int x, int baseline) {
  // Each byte is taken as a code point, so only single-byte characters map to glyphs. The cast
  // keeps bytes above 127 from turning negative. The return value is the pen position after the
  // last glyph.
  for (const char* c = text; *c; ++c) x += drawGlyph(canvas, font, static_cast<unsigned char>(*c), x, baseline);
  return x;
}

/// Stamps the brush's coverage at the point (x, y) the way the line drawer does.
void stamp(std::vector<unsigned char>& coverage, int width, int height, const CBrush& brush, double x, double y) {
  const int size = brush.getStampSize(), offsets = 1 << brush.getPrecision();
  const unsigned char* stamps = brush.getStamps();
  if (!stamps) return;
  // The stamp's corner lies the scaled width up and to the left of the point.
  const double cornerX = x - brush.getScaledWidth(), cornerY = y - brush.getScaledWidth();
  const int column = int(std::floor(cornerX)), row = int(std::floor(cornerY));
  // The fractional part of the corner, cut into 2^precision steps per axis, picks one of the
  // precomputed stamps of size × size bytes each. For example, with precision 2 and a cornerX of
  // 10.6, column is 10 and fx is int(0.6 * 4) = 2.
  const int fx = int((cornerX - column) * offsets), fy = int((cornerY - row) * offsets);
  const unsigned char* s = stamps + std::size_t(fy * offsets + fx) * std::size_t(size * size);
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j) {
      const int cx = column + j, cy = row + i;
      if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
      unsigned char& c = coverage[std::size_t(cy) * width + cx];
      // Taking the maximum rather than the sum keeps overlapping stamps from building up darker.
      c = std::max(c, s[i * size + j]);
    }
}

/// Stamps along a path given as a function of t in 0 … 1, a stamp every quarter of the nominal width.
template <class Path>
void stroke(std::vector<unsigned char>& coverage, int width, int height, const CBrush& brush, Path path) {
  // Stamps are spaced at least 0.25 pixels apart, even for brushes whose nominal width is under 1.
  const double step = std::max(0.25, 0.25 * brush.getNominalWidth());
  double t = 0.0;
  while (t <= 1.0) {
    const auto [x, y] = path(t);
    stamp(coverage, width, height, brush, x, y);
    const auto [nx, ny] = path(std::min(1.0, t + 0.001));
    // The speed is estimated by a forward difference over 0.001 of t. Dividing the step by it
    // spaces stamps about step pixels apart along the path, whatever the path's parametrisation. A
    // zero speed ends the loop.
    const double speed = std::hypot(nx - x, ny - y) / 0.001;
    t += speed > 0.0 ? step / speed : 1.0;
  }
}

}  // namespace

CErrorCode previewFont(const CFontRecipe& recipe, const std::string& fontFile, const std::string& pngFile) {
  const std::vector<int> codePoints = glyphCodePoints();
  constexpr int Columns = 32, Margin = 8, Gap = 6;
  // Ceiling division: for example, 100 code points give (100 + 31) / 32 = 4 rows.
  const int rows = int(codePoints.size() + Columns - 1) / Columns;
  auto lineHeight = [&](double scale) {
    return scaledMetric(recipe.ascent, scale) + scaledMetric(recipe.descent, scale) + Gap;
  };
  int height = Margin;
  // Each scale takes a label line, the glyph rows and a sample line, which is rows + 2 lines, plus
  // two gaps. The loop below advances top by the same amounts.
  for (double scale : VariantScales) height += (rows + 2) * lineHeight(scale) + 2 * Gap;
  // The column pitch comes from the last entry of VariantScales and is shared by every scale.
  const int cell = lineHeight(VariantScales[std::size(VariantScales) - 1]);
  CCanvas canvas(Columns * cell + 2 * Margin, height);

  int top = Margin;
  for (double scale : VariantScales) {
    CScaleScope scope(scale);
    CFont font;
    if (auto err = font.loadSet(pathString(fontFile))) return QEN_ERR(std::move(err), getFullName(), "");
    const int ascent = scaledMetric(recipe.ascent, scale), descent = scaledMetric(recipe.descent, scale);
    const int cap = ascent - scaledMetric(recipe.capHeightOffset, scale);
    const int line = lineHeight(scale);

    const std::string label = std::string(recipe.name) + " at " + std::to_string(std::lround(scale * 100)) + "%";
    drawText(canvas, font, label.c_str(), Margin, top + ascent);
    top += line;
    for (std::size_t i = 0; i < codePoints.size(); ++i)
      drawGlyph(canvas, font, codePoints[i], Margin + int(i % Columns) * cell, top + int(i / Columns) * line + ascent);
    top += rows * line + Gap;
    const int baseline = top + ascent;
    // The guides mark the ascent top, the cap height, the baseline and the last row of the
    // descent.
    for (int y : {baseline - ascent, baseline - cap, baseline, baseline + descent - 1})
      canvas.horizontalLine(Margin, canvas.width - Margin, y, Guide);
    drawText(canvas, font, "Hamburgefonstiv (1/4) {g|j} [Qy_] -0.25 dB @ 440 Hz", Margin, baseline);
    top += line + Gap;
  }
  return writeGreyPng(pngFile, canvas.width, canvas.height, canvas.pixels);
}

CErrorCode previewBrushes(const std::string& brushFile, const std::string& pngFile) {
  constexpr int Cell = 100, Columns = int(std::size(BrushWidths));
  CCanvas canvas(Cell * Columns, Cell * int(std::size(VariantScales)));
  std::vector<unsigned char> coverage(canvas.pixels.size(), 0);
  for (std::size_t row = 0; row < std::size(VariantScales); ++row) {
    CScaleScope scope(VariantScales[row]);
    CBrushSet set;
    if (auto err = set.loadSet(pathString(brushFile))) return QEN_ERR(std::move(err), getFullName(), "");
    // Brushes beyond the Columns cells are not drawn.
    for (int column = 0; column < set.getBrushCount() && column < Columns; ++column) {
      const CBrush& brush = *set.getBrush(column);
      // The fractional origins start the paths off the pixel grid.
      const double x0 = column * Cell + 10.3, y0 = double(row) * Cell + 10.6;
      auto circle = [&](double t) {
        return std::pair{x0 + 22 + 18 * std::cos(2 * Pi * t), y0 + 22 + 18 * std::sin(2 * Pi * t)};
      };
      auto wave = [&](double t) { return std::pair{x0 + 80 * t, y0 + 62 + 8 * std::sin(4 * Pi * t)}; };
      auto slant = [&](double t) { return std::pair{x0 + 50 + 28 * t, y0 + 4 + 40 * t}; };
      stroke(coverage, canvas.width, canvas.height, brush, circle);
      stroke(coverage, canvas.width, canvas.height, brush, wave);
      stroke(coverage, canvas.width, canvas.height, brush, slant);
    }
  }
  // Coverage from every row is applied only after all brushes have been stamped.
  for (std::size_t i = 0; i < coverage.size(); ++i)
    canvas.blend(int(i % canvas.width), int(i / canvas.width), Ink, coverage[i]);
  return writeGreyPng(pngFile, canvas.width, canvas.height, canvas.pixels);
}

}  // namespace qen::artwork
