#pragma once
// The nine-part frames of the interface: one picture of the whole frame is painted per scale
// and cut into the eight border images a frame view draws (relative index 0 bottom edge,
// 1 left, 2 right, 3 top, 4 bottom-left, 5 bottom-right, 6 top-left, 7 top-right corner); the
// frame view fills the middle itself with the grey of the bottom-right corner's first visible
// pixel, so the interior of every look is one flat, opaque grey.
#include <functional>

#include "Core/CErrorCode.h"
#include "artwork/CArtCanvas.h"
#include "artwork/CImageSetMaker.h"

namespace qen::artwork {

/// Cell sizes of a look at scale 1.0: the corners' widths and heights and the length of the
/// repeated edge images.
struct CFrameCells {
  int left, top, right, bottom, edge;
};

/// The look of a panel-like frame at scale 1.0: a rounded outline and a flat interior, with
/// optional bands inside the outline. Widths are rounded to whole pixels at every scale.
struct CFrameLook {
  double radius;
  double border;
  int borderGrey;
  int fillGrey = 255;
  /// A band along the bottom inside the outline (the lower edge of a raised button).
  double lip = 0;
  int lipGrey = 0;
  /// A band along the top inside the outline (the shade of a sunken field), fading downwards.
  double inset = 0;
  int insetGrey = 0;
  /// A second outline inside the first.
  double innerLine = 0;
  int innerLineGrey = 0;

  /// The look with a lip, an inset band or an inner line of the given width and grey.
  CFrameLook withLip(double width, int grey) const {
    CFrameLook look = *this;
    look.lip = width, look.lipGrey = grey;
    return look;
  }
  CFrameLook withInset(double width, int grey) const {
    CFrameLook look = *this;
    look.inset = width, look.insetGrey = grey;
    return look;
  }
  CFrameLook withInnerLine(double width, int grey) const {
    CFrameLook look = *this;
    look.innerLine = width, look.innerLineGrey = grey;
    return look;
  }
};

/// Paints a frame over the whole canvas.
using CFramePainter = std::function<void(CArtCanvas& canvas, double scale)>;

/// Paints a panel-like look over the whole canvas.
void paintFrameLook(CArtCanvas& canvas, const CFrameLook& look, double scale);
/// Paints a shadow over the whole canvas: opaque grey 255 inside, fading out over falloff
/// pixels (at scale 1.0) towards the edges, with corners of the given radius.
void paintShadow(CArtCanvas& canvas, double falloff, double radius, double scale);

/// Adds the eight border images of a look as images first … first + 7.
CErrorCode addFrameLook(CImageSetMaker& maker, int first, const CFrameCells& cells, const CFramePainter& painter);
/// Adds some of the border images: indices[relative] is the image index of each relative
/// image, or -1 for one the look leaves out.
CErrorCode addFrameImages(CImageSetMaker& maker, const int (&indices)[8], const CFrameCells& cells,
                          const CFramePainter& painter);

}  // namespace qen::artwork
