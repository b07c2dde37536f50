/*
 * Paints frames as shapes whose value is negative inside, then cuts one painted canvas per scale
 * into up to eight border images. paintFrameLook paints its parts in a fixed order, each over the
 * last: outline, fill, inner line, lip, inset. addFrameImages treats the canvas as a
 * three-by-three grid of corner and edge cells and gives each requested image its cell as a layer
 * on the shared canvas.
 */
#include "artwork/FrameLooks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace qen::artwork {

using namespace shape;

namespace {

/// Points below the line y = top (negative inside, as a shape).
CShape below(double top) {
  // With y growing downwards, the value is negative for rows below the line.
  return [top](double, double y) { return top - y; };
}
/// Points above the line y = bottom.
CShape above(double bottom) {
  return [bottom](double, double y) { return y - bottom; };
}

}  // namespace

void paintFrameLook(CArtCanvas& canvas, const CFrameLook& look, double scale) {
  // The radius keeps its fractional scaled value, but the border is rounded to whole pixels.
  const double w = canvas.getWidth(), h = canvas.getHeight(), r = look.radius * scale;
  const double b = scaledPixels(look.border, scale);
  // The whole rounded rectangle gets the border grey first; the interior painted over it leaves a
  // band of width b.
  canvas.fill(roundedRect(0, 0, w, h, r), CTone::grey(look.borderGrey));
  // The inner radius shrinks by the border so the curves stay concentric, and it never drops below
  // 0.
  const CShape inner = roundedRect(b, b, w - b, h - b, std::max(0.0, r - b));
  canvas.fill(inner, CTone::grey(look.fillGrey));
  if (look.innerLine > 0) {
    const double l = b + scaledPixels(look.innerLine, scale);
    canvas.fill(subtract(inner, roundedRect(l, l, w - l, h - l, std::max(0.0, r - l))),
                CTone::grey(look.innerLineGrey));
  }
  // The lip is the part of the interior below the line lip pixels above the inner bottom edge.
  if (look.lip > 0) canvas.fill(intersect(inner, below(h - b - scaledPixels(look.lip, scale))), CTone::grey(look.lipGrey));
  if (look.inset > 0) {
    const double band = scaledPixels(look.inset, scale);
    const CTone shade = CTone::grey(look.insetGrey), fill = CTone::grey(look.fillGrey);
    // The shade fades linearly into the fill: with band 4, a row one pixel below b takes a quarter
    // of the fill.
    canvas.fill(intersect(inner, above(b + band)),
                CPaint([=](double, double y) { return CTone::mix(shade, fill, (y - b) / band); }));
  }
}

void paintShadow(CArtCanvas& canvas, double falloff, double radius, double scale) {
  const double w = canvas.getWidth(), h = canvas.getHeight(), f = falloff * scale;
  const CShape outline = roundedRect(0, 0, w, h, radius * scale);
  canvas.fillRamp(canvas.getBounds(), [&](int x, int y) {
    // The depth of each pixel centre inside the outline, divided by the falloff, is eased by
    // smoothstep: t 0.5 gives alpha 128, and t 1 or more gives full opacity.
    const double t = std::clamp(-outline(x + 0.5, y + 0.5) / f, 0.0, 1.0);
    return CArtPixel{CTone::grey(255), int(std::lround(255 * t * t * (3 - 2 * t)))};
  });
}

CErrorCode addFrameLook(CImageSetMaker& maker, int first, const CFrameCells& cells, const CFramePainter& painter) {
  int indices[8];
  for (int i = 0; i < 8; ++i) indices[i] = first + i;
  return addFrameImages(maker, indices, cells, painter);
}

CErrorCode addFrameImages(CImageSetMaker& maker, const int (&indices)[8], const CFrameCells& cells,
                          const CFramePainter& painter) {
  std::vector<int> present;
  std::vector<int> relatives;
  // Negative indices are skipped; relatives keeps each kept image's position so it can pick its
  // cell.
  for (int i = 0; i < 8; ++i)
    if (indices[i] >= 0) {
      present.push_back(indices[i]);
      relatives.push_back(i);
    }
  return maker.add(present, [&](double scale, std::vector<CImageDraft>& images) -> CErrorCode {
    // Cells with size 0 or less take no pixels at any scale.
    auto cell = [scale](int size) { return size > 0 ? scaledPixels(size, scale) : 0; };
    const int l = cell(cells.left), t = cell(cells.top), r = cell(cells.right), b = cell(cells.bottom);
    const int e = cell(cells.edge);
    auto canvas = std::make_shared<CArtCanvas>();
    // Columns are the left corner, the edge and the right corner; rows are the top corner, the
    // edge and the bottom corner.
    if (auto err = canvas->create(l + e + r, t + e + b)) return QEN_ERR(std::move(err), getFullName(), "");
    painter(*canvas, scale);
    // The entries follow the relative order in the header; relative 0, the bottom edge, is the
    // e-wide cell between the corners in the bottom row.
    const CRectangleInt areas[8] = {{l, t + e, e, b}, {0, t, l, e},     {l + e, t, r, e}, {l, 0, e, t},
                                    {0, t + e, l, b}, {l + e, t + e, r, b}, {0, 0, l, t},     {l + e, 0, r, t}};
    // images[i] belongs to present[i], so it takes the cell of relatives[i].
    for (std::size_t i = 0; i < relatives.size(); ++i)
      images[i] = {CLayerDraft{canvas, areas[relatives[i]], 0, 0, 0}};
    return {};
  });
}

}  // namespace qen::artwork
