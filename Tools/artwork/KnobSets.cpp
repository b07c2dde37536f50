// The knob: one image per value step over the whole knob view, and the backdrop of its scale
// labels; and the knob's shadow.
#include <algorithm>
#include <cmath>
#include <memory>

#include "artwork/ArtworkTables.h"
#include "artwork/CImageSetMaker.h"
#include "artwork/ImageSetBuilders.h"

namespace qen::artwork {

using namespace shape;

namespace {

/// Radii at scale 1.0: the body (inside the view's inner radius, where a press drags
/// linearly), the ring in the swatch colour around it, the value arc (inside the outer radius)
/// and the indicator line on the body.
constexpr double BodyRadius = 17, RingInner = 18.3, RingOuter = 20.3, ArcRadius = 24, ArcHalfWidth = 2;
constexpr double IndicatorFrom = 5, IndicatorTo = 14.5, IndicatorHalfWidth = 1.5;
/// The label backdrop at scale 1.0: its side and a band around the circle of the labels
/// (radius 40; labels 22 × 12), over the turn the labels span, from the value arc's outside
/// to the picture's side.
constexpr double LabelSide = 102, LabelRadius = 40, LabelHalfWidth = 11, LabelStart = 0.9, LabelLength = 0.7;

/// The centre of the knob view at a scale.
CVertex knobCentre(double s) {
  return {KnobView.width * KnobView.centerX * s, KnobView.height * KnobView.centerY * s};
}

/// A canvas the size of the knob view at a scale.
CErrorCode knobCanvas(double s, std::shared_ptr<CArtCanvas>& canvas) {
  canvas = std::make_shared<CArtCanvas>();
  return canvas->create(scaledPixels(KnobView.width, s), scaledPixels(KnobView.height, s));
}

/// The image of value step k: layer 0 (colour 0, the knob) the body and the value arc, layer 1
/// (colour 1, the indicator) the pointer at the value; image 0 adds layer 2 (colour 2, the
/// swatch colour), a ring around the body, which the knob draws from image 0 at every value.
CImagePainter knobStep(int k) {
  return [k](double s, CImageDraft& image) -> CErrorCode {
    const CVertex c = knobCentre(s);
    const double length = 1 + KnobView.zoneEnd - KnobView.zoneStart, value = double(k) / KnobView.steps;
    std::shared_ptr<CArtCanvas> body, indicator;
    if (auto err = knobCanvas(s, body)) return err;
    if (auto err = knobCanvas(s, indicator)) return err;

    body->fill(arc(c.x, c.y, ArcRadius * s, ArcHalfWidth * s, KnobView.zoneStart, length), CTone::grey(95));
    if (k > 0)
      body->fill(arc(c.x, c.y, ArcRadius * s, ArcHalfWidth * s, KnobView.zoneStart, length * value), CTone::grey(255));
    const double r = BodyRadius * s;
    body->fill(disc(c.x, c.y, r), CTone::grey(110));
    const CTone top = CTone::grey(255), bottom = CTone::grey(200);
    body->fill(disc(c.x, c.y, r - scaledPixels(1, s)),
               CPaint([=](double, double y) { return CTone::mix(top, bottom, (y - c.y + r) / (2 * r)); }));

    const CVertex d = direction(KnobView.zoneStart + length * value);
    indicator->fill(capsule(c.x + d.x * IndicatorFrom * s, c.y + d.y * IndicatorFrom * s, c.x + d.x * IndicatorTo * s,
                            c.y + d.y * IndicatorTo * s, IndicatorHalfWidth * s),
                    CTone::grey(255));
    image = {wholeLayer(body, 0), wholeLayer(indicator, 1)};
    if (k == 0) {
      std::shared_ptr<CArtCanvas> swatch;
      if (auto err = knobCanvas(s, swatch)) return err;
      swatch->fill(ring(c.x, c.y, RingInner * s, RingOuter * s), CTone::grey(255));
      image.push_back(wholeLayer(swatch, 2));
    }
    return {};
  };
}

}  // namespace

CErrorCode buildKnobSet(CImageSet& set) {
  CImageSetMaker maker(set, 2);
  for (int k = 0; k <= KnobView.steps; ++k)
    if (auto err = maker.add(k, knobStep(k))) return err;
  // Under the scale labels, which stand on a circle around the picture's centre.
  if (auto err = maker.addPicture(100, LabelSide, LabelSide, [](CArtCanvas& canvas, double s) -> CErrorCode {
        const double c = canvas.getWidth() / 2.0;
        canvas.fill(arc(c, c, LabelRadius * s, LabelHalfWidth * s, LabelStart, LabelLength), CTone::grey(255), 0.8);
        return {};
      }))
    return err;
  maker.setRanges({{"", 0, KnobView.steps}, {"LabelBG", 100, 100}});
  return {};
}

CErrorCode buildShadowKnobSet(CImageSet& set) {
  // A soft round shadow under the knob's body, a little below it, over the whole knob view.
  CImageSetMaker maker(set, 2);
  if (auto err = maker.addPicture(1, KnobView.width, KnobView.height, [](CArtCanvas& canvas, double s) -> CErrorCode {
        const CVertex c = knobCentre(s);
        canvas.fillRamp(canvas.getBounds(), [&](int x, int y) {
          const double d = std::hypot(x + 0.5 - c.x, y + 0.5 - c.y - 2.5 * s);
          const double t = std::clamp((23 * s - d) / (8 * s), 0.0, 1.0);
          return CArtPixel{CTone::grey(255), int(std::lround(190 * t * t * (3 - 2 * t)))};
        });
        return {};
      }))
    return err;
  maker.setRange("", 1, 1);
  return {};
}

}  // namespace qen::artwork
