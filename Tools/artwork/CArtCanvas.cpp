/*
 * Implements the canvas on two CLinearBitmaps kept in step. Shape fills and erases sample the
 * signed distance at each pixel centre, turn it into a 16.16 weight and pass it to blendRun for
 * both bitmaps. Strokes and glyph layers go through the bitmap's own drawers, called twice: with
 * the tone for the colour bitmap and with white for the coverage bitmap. Strokes take round
 * brushes that roundBrush builds once per width and caches. getPixel and join read the two bitmaps
 * back and divide the colour by the coverage. create must run first, because every size comes from
 * the colour bitmap.
 */
#include "artwork/CArtCanvas.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "Core/CBuffer.h"
#include "Other/CBrushSet.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "artwork/ArtworkTables.h"
#include "artwork/BrushBuilder.h"

namespace qen::artwork {

namespace {

/// Full weight of CLinearBitmap::drawLineH.
constexpr int FullWeight = 65536;

/// A colour whose shade 255 is the tone itself.
CColor colorOf(const CTone& tone) {
  CColor color;
  color.assignLinear(tone.r, tone.g, tone.b);
  return color;
}

/// The weight of a coverage on the 16.16 scale.
int weightOf(double coverage) { return int(std::lround(std::clamp(coverage, 0.0, 1.0) * FullWeight)); }

/// A round brush of the given width at one scale, made once and kept for the run: a set of one
/// brush with the single variant 1.0, stored and read back so that the brush holds its stamps
/// as drawing needs them.
const CBrush* roundBrush(double width, CErrorCode& err) {
  // Keyed by the exact width, so widths that differ only by rounding get separate brushes. Entries
  // live for the whole run. Nothing is stored when building fails, so the next call for that width
  // tries again.
  static std::map<double, std::unique_ptr<CBrushSet>> brushes;
  auto found = brushes.find(width);
  if (found != brushes.end()) return found->second->getBrush(0);
  CBrushSet made;
  auto* brush = new CBrush;
  brush->setNominal(width, BrushPrecision);
  addBrushVariant(*brush, 1.0);
  made.addBrush(brush);
  CByteBuffer bytes;
  auto loaded = std::make_unique<CBrushSet>();
  // On a failed store or load, err holds the cause and the null return makes stroke wrap and
  // return it.
  if ((err = made.storeSet(bytes))) return nullptr;
  if ((err = loaded->loadSet(bytes))) return nullptr;
  if (loaded->getBrushCount() != 1) {
    err = QEN_ERR({}, getFullName(), "@qenstr_CArtCanvas_roundBrush_Lost The brush of width %1 did not load.",
                  CString::ftos(width, 3));
    return nullptr;
  }
  // The map owns the loaded set, so the returned brush pointer stays usable for later strokes.
  return (brushes[width] = std::move(loaded))->getBrush(0);
}

}  // namespace

// Examples: 14 at 1.25 is 17.5, which rounds to 18; 0.4 at 0.8 is 0.32, which rounds to 0 and is
// raised to 1.
int scaledPixels(double size, double scale) { return std::max(1, int(std::lround(size * scale))); }

CTone CTone::mix(const CTone& a, const CTone& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  // Example: channel 0 to 255 at t = 0.5 is 127.5, which rounds to 128.
  auto channel = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

// If the second resize fails, the colour bitmap is already resized but not cleared.
CErrorCode CArtCanvas::create(int width, int height) {
  if (auto err = paint.resize(width, height)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = cover.resize(width, height)) return QEN_ERR(std::move(err), getFullName(), "");
  const CColor black = colorOf(CTone::grey(0));
  // Black at full weight sets colour 0 and coverage 0 in both bitmaps, which is a transparent
  // pixel.
  paint.drawFilledRect(paint.getBounds(), &black, 255, 1.0);
  cover.drawFilledRect(cover.getBounds(), &black, 255, 1.0);
  return {};
}

// Both bitmaps blend with the same alpha, so colour and coverage move together. coverLevel 255
// raises coverage toward full, and 0 (erase) lowers it together with the colour.
void CArtCanvas::blendRun(int x1, int x2, int y, const CTone& tone, int coverLevel, int alpha) {
  paint.drawLineH(x1, x2, y, tone.r, tone.g, tone.b, alpha);
  cover.drawLineH(x1, x2, y, coverLevel, coverLevel, coverLevel, alpha);
}

void CArtCanvas::paintShape(const shape::CShape& shape, const CPaint* paintPerPixel, const CTone& tone,
                            double opacity) {
  for (int y = 0; y < getHeight(); ++y)
    for (int x = 0; x < getWidth(); ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      // A centre on the outline (d = 0) gets half weight, 32768. At d ≤ −0.5 the weight is full,
      // and pixels at d ≥ 0.5 are skipped, so the per-pixel paint is evaluated only where
      // something is drawn.
      const int alpha = weightOf((0.5 - shape(cx, cy)) * opacity);
      if (alpha > 0) blendRun(x, x, y, paintPerPixel ? (*paintPerPixel)(cx, cy) : tone, 255, alpha);
    }
}

void CArtCanvas::fill(const shape::CShape& shape, const CTone& tone, double opacity) {
  paintShape(shape, nullptr, tone, opacity);
}

void CArtCanvas::fill(const shape::CShape& shape, const CPaint& tone, double opacity) {
  paintShape(shape, &tone, CTone(), opacity);
}

void CArtCanvas::fillRect(const CRectangleInt& rect, const CTone& tone, double opacity) {
  CRectangleInt area = rect;
  area.clipBy(getBounds());
  const int alpha = weightOf(opacity);
  for (int y = area.y; y < area.y + area.height; ++y) blendRun(area.x, area.x + area.width - 1, y, tone, 255, alpha);
}

void CArtCanvas::fillRamp(const CRectangleInt& rect, const std::function<CArtPixel(int x, int y)>& pixel) {
  CRectangleInt area = rect;
  area.clipBy(getBounds());
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      const CArtPixel p = pixel(x, y);
      // Pixel alpha 0 … 255 is mapped to 0 … 1 before weightOf; 255 gives 65536.
      blendRun(x, x, y, p.tone, 255, weightOf(p.alpha / 255.0));
    }
}

void CArtCanvas::erase(const shape::CShape& shape, double amount) {
  for (int y = 0; y < getHeight(); ++y)
    for (int x = 0; x < getWidth(); ++x) {
      const int alpha = weightOf((0.5 - shape(x + 0.5, y + 0.5)) * amount);
      // Blending toward black and coverage 0 with one weight keeps the colour premultiplied.
      // Amount 1 inside the shape clears the pixel completely.
      if (alpha > 0) blendRun(x, x, y, CTone::grey(0), 0, alpha);
    }
}

CErrorCode CArtCanvas::stroke(const std::vector<CPoint>& points, double width, const CTone& tone, double opacity) {
  CErrorCode err;
  const CBrush* brush = roundBrush(width, err);
  if (!brush) return QEN_ERR(std::move(err), getFullName(), "");
  const CColor color = colorOf(tone), white = colorOf(CTone::grey(255));
  const int count = int(points.size());
  paint.drawPolyLine(points.data(), count, 0, 0, brush, getBounds(), &color, 255, opacity);
  // White into the coverage bitmap records the same coverage the line put into the colour bitmap.
  cover.drawPolyLine(points.data(), count, 0, 0, brush, getBounds(), &white, 255, opacity);
  return {};
}

void CArtCanvas::drawLayer(const CImageLayer& layer, int x, int y, const CTone& tone, double opacity) {
  const CColor color = colorOf(tone), white = colorOf(CTone::grey(255));
  paint.drawImageLayer(&layer, x, y, getBounds(), &color, opacity, false);
  // Drawn in white for the same reason as stroke: the coverage follows the glyph's weights.
  cover.drawImageLayer(&layer, x, y, getBounds(), &white, opacity, false);
}

CArtPixel CArtCanvas::getPixel(int x, int y) const {
  CArtPixel pixel;
  if (x < 0 || y < 0 || x >= getWidth() || y >= getHeight()) return pixel;
  const unsigned char* p = paint.getPixels() + y * paint.getStride() + 4 * x;
  // The coverage bitmap is grey, so its first byte is the coverage.
  const int alpha = cover.getPixels()[y * cover.getStride() + 4 * x];
  pixel.alpha = alpha;
  // A pixel with no coverage returns tone 0 and avoids a division by zero.
  if (alpha == 0) return pixel;
  // Rounding division, capped at 255. Example: value 64 at alpha 128 gives (16320 + 64) / 128 =
  // 128.
  auto unmultiply = [alpha](int value) { return std::min(255, (value * 255 + alpha / 2) / alpha); };
  pixel.tone = {unmultiply(p[0]), unmultiply(p[1]), unmultiply(p[2])};
  return pixel;
}

std::vector<unsigned char> CArtCanvas::join(const CRectangleInt& area) const {
  std::vector<unsigned char> pixels;
  // Negative sizes reserve nothing, and the loops below then do not run.
  pixels.reserve(std::size_t(std::max(0, area.width)) * std::size_t(std::max(0, area.height)) * 4);
  for (int y = area.y; y < area.y + area.height; ++y)
    for (int x = area.x; x < area.x + area.width; ++x) {
      // Positions outside the canvas come back as four zero bytes, so the area may reach past the
      // canvas.
      const CArtPixel p = getPixel(x, y);
      pixels.insert(pixels.end(), {static_cast<unsigned char>(p.tone.b), static_cast<unsigned char>(p.tone.g),
                                   static_cast<unsigned char>(p.tone.r), static_cast<unsigned char>(p.alpha)});
    }
  return pixels;
}

}  // namespace qen::artwork
