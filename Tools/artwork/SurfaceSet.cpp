// The control surface's pictures. The surface draws a point's image at the point's pixel and
// its slider parts at the slider's pixels, centring them by their size (its hit areas, margins
// and track clips are all centred on those pixels), so these images are centred on their
// drawing point: their offset is minus half their size. Points and their overlays come in
// fours: plain (an odd size, centred on the point's pixel), one pixel wider and one pixel taller
// (centred between two pixels, for points that lie half-way), and both. Besides the images the
// surface draws, the set holds a square point look (80 … 83) and two corner handles (51, 61)
// for surfaces of other plug-ins.
#include <cmath>
#include <functional>
#include <memory>

#include "artwork/CImageSetMaker.h"
#include "artwork/FrameLooks.h"
#include "artwork/ImageSetBuilders.h"

namespace qen::artwork {

using namespace shape;

namespace {

/// The odd number of pixels nearest size × scale.
int oddPixels(double size, double scale) { return 2 * int(std::lround((size * scale - 1) / 2)) + 1; }

/// Paints a picture centred at (cx, cy) on its canvas.
using CCentredPainter = std::function<CErrorCode(CArtCanvas& canvas, double cx, double cy, double s)>;

/// The image at index on a canvas of width(s) × height(s) pixels, offset so that its drawing
/// point lies on the centre of its plain-size pixel grid: -(plain - 1) / 2 on each axis, where
/// the plain size is the size less the extra pixels of the wider and taller variants.
CErrorCode addCentred(CImageSetMaker& maker, int index, std::function<int(double)> width,
                      std::function<int(double)> height, int extraX, int extraY, const CCentredPainter& painter) {
  return maker.add(index, [=](double s, CImageDraft& image) -> CErrorCode {
    const int w = width(s) + extraX, h = height(s) + extraY;
    auto canvas = std::make_shared<CArtCanvas>();
    if (auto err = canvas->create(w, h)) return err;
    if (auto err = painter(*canvas, w / 2.0, h / 2.0, s)) return err;
    image = {CLayerDraft{canvas, canvas->getBounds(), 0, -(w - extraX - 1) / 2, -(h - extraY - 1) / 2}};
    return {};
  });
}

/// A point look of plain size (at scale 1.0): images first … first + 3.
CErrorCode addPointLook(CImageSetMaker& maker, int first, double size, const CCentredPainter& painter) {
  auto side = [size](double s) { return oddPixels(size, s); };
  for (int variant = 0; variant < 4; ++variant)
    if (auto err = addCentred(maker, first + variant, side, side, variant & 1, variant >> 1, painter)) return err;
  return {};
}

/// The diamond of half-diagonal r around (cx, cy).
CShape diamond(double cx, double cy, double r) { return polygon({{cx - r, cy}, {cx, cy - r}, {cx + r, cy}, {cx, cy + r}}); }

/// A filled mark with a darker rim.
CCentredPainter filledMark(std::function<CShape(double cx, double cy, double r)> outline, double radius) {
  return [=](CArtCanvas& canvas, double cx, double cy, double s) -> CErrorCode {
    canvas.fill(outline(cx, cy, radius * s), CTone::grey(110));
    canvas.fill(outline(cx, cy, radius * s - scaledPixels(1, s)), CTone::grey(255));
    return {};
  };
}

/// An outline between the radii inner and outer.
CCentredPainter outlineMark(std::function<CShape(double cx, double cy, double r)> outline, double inner, double outer) {
  return [=](CArtCanvas& canvas, double cx, double cy, double s) -> CErrorCode {
    canvas.fill(subtract(outline(cx, cy, outer * s), outline(cx, cy, inner * s)), CTone::grey(255));
    return {};
  };
}

/// Sizes of the sliders at scale 1.0: the thumb across and along the track, the track's
/// thickness and cap length, and the length of the track picture, longer than any track.
constexpr double ThumbAcross = 17, ThumbAlong = 11, Track = 5, TrackCap = 3, TrackLength = 512;

/// The slider images base … base + 5 of one orientation: thumb, selected thumb, near cap,
/// track (from the near end on, centred across only), far cap, thumb shadow.
CErrorCode addSlider(CImageSetMaker& maker, int base, bool vertical) {
  using CSize = std::function<int(double)>;
  auto along = [](double size) -> CSize { return [size](double s) { return oddPixels(size, s); }; };
  auto pick = [vertical](const CSize& horizontal, const CSize& upright) { return vertical ? upright : horizontal; };
  auto thumb = [](int borderPixels, int borderGrey) {
    return [=](CArtCanvas& canvas, double, double, double s) -> CErrorCode {
      paintFrameLook(canvas, {3, double(borderPixels), borderGrey}, s);
      const double w = canvas.getWidth(), h = canvas.getHeight(), grip = 3 * s;
      if (w < h)
        canvas.fill(capsule(w / 2, h / 2 - grip, w / 2, h / 2 + grip, 0.6 * s), CTone::grey(150));
      else
        canvas.fill(capsule(w / 2 - grip, h / 2, w / 2 + grip, h / 2, 0.6 * s), CTone::grey(150));
      return {};
    };
  };
  // The pit of the track: a shaded line along its near edge across the axis.
  auto pit = [vertical](int grey) {
    return CPaint([=](double x, double y) {
      const double across = vertical ? x : y;
      return across < 1 ? CTone::grey(grey / 2 + 20) : CTone::grey(grey);
    });
  };
  auto trackPart = [=](double from, double to, int grey) {
    return [=](CArtCanvas& canvas, double, double, double) -> CErrorCode {
      const double w = canvas.getWidth(), h = canvas.getHeight(), t = vertical ? w : h;
      const double length = vertical ? h : w;
      const CShape bar = vertical ? roundedRect(0, from * length, w, to * length, t / 2)
                                  : roundedRect(from * length, 0, to * length, h, t / 2);
      canvas.fill(bar, pit(grey));
      return {};
    };
  };
  const auto thumbW = pick(along(ThumbAlong), along(ThumbAcross)), thumbH = pick(along(ThumbAcross), along(ThumbAlong));
  const auto capW = pick(along(TrackCap), along(Track)), capH = pick(along(Track), along(TrackCap));
  const CSize trackLong = [](double s) { return scaledPixels(TrackLength, s); };
  const auto trackW = pick(trackLong, along(Track)), trackH = pick(along(Track), trackLong);

  if (auto err = addCentred(maker, base, thumbW, thumbH, 0, 0, thumb(1, 100))) return err;
  if (auto err = addCentred(maker, base + 1, thumbW, thumbH, 0, 0, thumb(2, 60))) return err;
  if (auto err = addCentred(maker, base + 2, capW, capH, 0, 0, trackPart(0, 2, 200))) return err;
  if (auto err = addCentred(maker, base + 4, capW, capH, 0, 0, trackPart(-1, 1, 200))) return err;
  // The track starts at the near end and runs along the axis: centred across only.
  if (auto err = maker.add(base + 3, [=](double s, CImageDraft& image) -> CErrorCode {
        const int w = trackW(s), h = trackH(s);
        auto canvas = std::make_shared<CArtCanvas>();
        if (auto err = canvas->create(w, h)) return err;
        canvas->fill([](double, double) { return -1.0; }, pit(200));
        image = {CLayerDraft{canvas, canvas->getBounds(), 0, vertical ? -(w - 1) / 2 : 0, vertical ? 0 : -(h - 1) / 2}};
        return {};
      }))
    return err;
  const auto shadowW = [thumbW](double s) { return thumbW(s) + 2 * scaledPixels(2, s); };
  const auto shadowH = [thumbH](double s) { return thumbH(s) + 2 * scaledPixels(2, s); };
  return addCentred(maker, base + 5, shadowW, shadowH, 0, 0, [](CArtCanvas& canvas, double, double, double s) {
    paintShadow(canvas, 3, 4, s);
    canvas.erase([](double, double) { return -1.0; }, 0.55);
    return CErrorCode();
  });
}

}  // namespace

CErrorCode buildSurfaceSet(CImageSet& set) {
  CImageSetMaker maker(set, 2);
  const auto circle = [](double cx, double cy, double r) { return disc(cx, cy, r); };
  const auto square = [](double cx, double cy, double r) { return roundedRect(cx - r, cy - r, cx + r, cy + r, r / 3); };
  struct Look {
    int first;
    double size;
    CCentredPainter painter;
  };
  const Look looks[] = {
      {0, 11, filledMark(circle, 4.5)},         // point of kind "point"
      {10, 15, outlineMark(circle, 5.6, 7)},    // its selection
      {20, 17, outlineMark(circle, 5.8, 8)},    // its active look
      {30, 11, filledMark(diamond, 5)},        // point of kind "anchor"
      {40, 15, outlineMark(diamond, 6.6, 7.5)},  // its selection
      {70, 17, outlineMark(diamond, 6.6, 8.5)},  // its active look
      {80, 11, filledMark(square, 4)},         // a square point kind, for surfaces of other plug-ins
  };
  for (const Look& look : looks)
    if (auto err = addPointLook(maker, look.first, look.size, look.painter)) return err;
  // The dashed edges of the selection rectangle, repeated along them.
  for (const auto& [index, wide] : {std::pair{50, true}, std::pair{60, false}}) {
    if (auto err = maker.addPicture(index, wide ? 4 : 1, wide ? 1 : 4, [wide = wide](CArtCanvas& canvas, double) {
          const int w = canvas.getWidth(), h = canvas.getHeight();
          canvas.fillRect(wide ? CRectangleInt{0, 0, (w + 1) / 2, h} : CRectangleInt{0, 0, w, (h + 1) / 2},
                          CTone::grey(255));
          return CErrorCode();
        }))
      return err;
  }
  // Handles at the selection rectangle's corners, for surfaces of other plug-ins.
  for (int index : {51, 61})
    if (auto err = addCentred(maker, index, [](double s) { return oddPixels(5, s); },
                              [](double s) { return oddPixels(5, s); }, 0, 0,
                              [](CArtCanvas& canvas, double, double, double s) -> CErrorCode {
                                const double w = canvas.getWidth(), b = scaledPixels(1, s);
                                canvas.fillRect(canvas.getBounds(), CTone::grey(110));
                                canvas.fill(roundedRect(b, b, w - b, w - b, 0), CTone::grey(255));
                                return {};
                              }))
      return err;
  if (auto err = addSlider(maker, 100, true)) return err;
  return addSlider(maker, 200, false);
}

}  // namespace qen::artwork
