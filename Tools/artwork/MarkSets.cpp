// Small marks: the outline list's arrow and the ruler's ticks.
#include "artwork/CImageSetMaker.h"
#include "artwork/ImageSetBuilders.h"

namespace qen::artwork {

CErrorCode buildListOutlineSet(CImageSet& set) {
  // An open chevron pointing right, 8 × 10.
  CImageSetMaker maker(set, 2);
  if (auto err = maker.addPicture(10, 8, 10, [](CArtCanvas& canvas, double s) {
        return canvas.stroke({{2.5 * s, 1.8 * s}, {5.8 * s, 5 * s}, {2.5 * s, 8.2 * s}}, 1.6 * s, CTone::grey(255));
      }))
    return err;
  maker.setRange("Arrow", 10, 10);
  return {};
}

CErrorCode buildRulerSet(CImageSet& set) {
  // Ticks one pixel thick: images 0 … 11 upright, 2 … 13 pixels tall, for a horizontal scale;
  // images 12 … 23 lying, 2 … 13 pixels long, for a vertical one.
  CImageSetMaker maker(set, 2);
  for (int i = 0; i < 24; ++i) {
    const double length = 2 + i % 12;
    const bool upright = i < 12;
    if (auto err = maker.addPicture(i, upright ? 1 : length, upright ? length : 1, [](CArtCanvas& canvas, double) {
          canvas.fillRect(canvas.getBounds(), CTone::grey(255));
          return CErrorCode();
        }))
      return err;
  }
  maker.setRange("", 0, 23);
  return {};
}

}  // namespace qen::artwork
