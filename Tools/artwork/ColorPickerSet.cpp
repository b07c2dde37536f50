// The colour picker's pictures, in colour: the two gradients laid over the field's pure hue,
// the hue strip, and the two markers the picker moves.
#include <cmath>

#include "Other/CColor.h"
#include "artwork/CImageSetMaker.h"
#include "artwork/ImageSetBuilders.h"

namespace qen::artwork {

using namespace shape;

namespace {

/// Logical sizes of the picker: the field and the strip's height, the strip's width, the
/// strip marker's height and the field marker's centre (both logical pixels).
constexpr double Field = 256, Strip = 32, StripMarker = 512, FieldMarkerCentre = 15;

const CTone White = CTone::rgb(255, 255, 255), Black = CTone::rgb(0, 0, 0), Dark = CTone::rgb(25, 25, 30);

/// A channel of 0 … 1 as a byte, rounded as the picker rounds its fill colour.
int byteOf(double channel) { return int(std::lround(channel * 255)); }

/// The outline of a marker: a dark band with a light line inside it, so that it shows on any
/// colour.
void paintMarker(CArtCanvas& canvas, const CShape& outline, double s) {
  canvas.fill(subtract(outline, grow(outline, -2.2 * s)), Dark, 0.9);
  canvas.fill(subtract(grow(outline, -0.8 * s), grow(outline, -1.6 * s)), White);
}

}  // namespace

CErrorCode buildColorPickerSet(CImageSet& set) {
  CImageSetMaker maker(set, 4);
  // White fading out from left to right: the saturation over the pure hue.
  if (auto err = maker.addPicture(1, Field, Field, [](CArtCanvas& canvas, double) -> CErrorCode {
        const double last = canvas.getWidth() - 1;
        canvas.fillRamp(canvas.getBounds(), [last](int x, int) {
          return CArtPixel{White, int(std::lround(255 * (1 - x / last)))};
        });
        return {};
      }))
    return err;
  // Black coming in from top to bottom: the brightness.
  if (auto err = maker.addPicture(2, Field, Field, [](CArtCanvas& canvas, double) -> CErrorCode {
        const double last = canvas.getHeight() - 1;
        canvas.fillRamp(canvas.getBounds(), [last](int, int y) {
          return CArtPixel{Black, int(std::lround(255 * y / last))};
        });
        return {};
      }))
    return err;
  // The hues from 1 at the top to 0 at the bottom, as the picker reads its strip.
  if (auto err = maker.addPicture(3, Strip, Field, [](CArtCanvas& canvas, double s) -> CErrorCode {
        canvas.fillRamp(canvas.getBounds(), [s](int, int y) {
          double r, g, b;
          CColor::getSpectrumColor(1 - y / (Field * s), r, g, b);
          return CArtPixel{CTone::rgb(byteOf(r), byteOf(g), byteOf(b)), 255};
        });
        return {};
      }))
    return err;
  // The strip's marker, centred on its middle row: the picker puts that row on the hue.
  if (auto err = maker.addPicture(4, Strip, StripMarker, [](CArtCanvas& canvas, double s) -> CErrorCode {
        const double middle = StripMarker / 2 * s + 0.5, w = canvas.getWidth();
        paintMarker(canvas, roundedRect(0.5 * s, middle - 4 * s, w - 0.5 * s, middle + 4 * s, 2.5 * s), s);
        return {};
      }))
    return err;
  // The field's marker, a ring centred on its pixel (15, 15): the picker puts that pixel on the
  // chosen point.
  if (auto err = maker.addPicture(5, 2 * FieldMarkerCentre + 1, 2 * FieldMarkerCentre + 1,
                                  [](CArtCanvas& canvas, double s) -> CErrorCode {
                                    const double c = FieldMarkerCentre * s + 0.5;
                                    paintMarker(canvas, disc(c, c, 7 * s), s);
                                    return {};
                                  }))
    return err;
  maker.setRanges({{"GradWhite", 1, 1},
                   {"GradBlack", 2, 2},
                   {"Spectrum", 3, 3},
                   {"SpectrumSelector", 4, 4},
                   {"GradSelector", 5, 5}});
  return {};
}

}  // namespace qen::artwork
