// The scroll bars: 22 pixels thick in the mark-up. Per axis a groove picture repeated along the
// bar, the thumb in five parts (body repeated along the axis, end cap, start cap, end handle,
// start handle, each centred across the bar), and the arrow buttons; then the corner piece.
#include <cmath>
#include <memory>
#include <utility>

#include "artwork/CImageSetMaker.h"
#include "artwork/FrameLooks.h"
#include "artwork/ImageSetBuilders.h"

namespace qen::artwork {

using namespace shape;

namespace {

/// Sizes at scale 1.0: the bar's thickness, the thumb's thickness, its caps and its repeated
/// body, the groove's band across the bar and its repeat along it.
constexpr double Thickness = 22, Thumb = 12, Cap = 6, Body = 8, Handle = 4, GrooveFrom = 7, GrooveTo = 15,
                 GrooveRepeat = 8;

/// (along, across) at scale 1.0 as (x, y) for a horizontal bar and (y, x) for a vertical one.
CVertex oriented(bool vertical, double along, double across) {
  return vertical ? CVertex{across, along} : CVertex{along, across};
}

/// A rectangle of a canvas given along and across the axis.
CRectangleInt orientedRect(bool vertical, int along, int across, int length, int thickness) {
  return vertical ? CRectangleInt{across, along, thickness, length} : CRectangleInt{along, across, length, thickness};
}

/// The five parts of the thumb, first … first + 4: body, end cap, start cap, end handle, start
/// handle. One rounded thumb is painted and cut into its caps and body.
CErrorCode addThumb(CImageSetMaker& maker, int first, bool vertical) {
  if (auto err = maker.add({first, first + 1, first + 2}, [vertical](double s, std::vector<CImageDraft>& images) -> CErrorCode {
        const int cap = scaledPixels(Cap, s), body = scaledPixels(Body, s), thick = scaledPixels(Thumb, s);
        const CVertex size = oriented(vertical, 2 * cap + body, thick);
        auto canvas = std::make_shared<CArtCanvas>();
        if (auto err = canvas->create(int(size.x), int(size.y))) return err;
        paintFrameLook(*canvas, CFrameLook{Thumb / 2, 1, 110}.withLip(2, 225), s);
        images[0] = {CLayerDraft{canvas, orientedRect(vertical, cap, 0, body, thick)}};
        images[1] = {CLayerDraft{canvas, orientedRect(vertical, cap + body, 0, cap, thick)}};
        images[2] = {CLayerDraft{canvas, orientedRect(vertical, 0, 0, cap, thick)}};
        return {};
      }))
    return err;
  // Grips at the thumb's ends, for bars whose handles change the visible range.
  for (int handle : {first + 3, first + 4}) {
    const CVertex size = oriented(vertical, Handle, Thumb);
    if (auto err = maker.addPicture(handle, size.x, size.y, [vertical](CArtCanvas& canvas, double s) -> CErrorCode {
          for (double along : {1.0, 3.0}) {
            const CVertex a = oriented(vertical, along, 3), b = oriented(vertical, along, Thumb - 3);
            canvas.fill(capsule(a.x * s, a.y * s, b.x * s, b.y * s, 0.5 * s), CTone::grey(120));
          }
          return {};
        }))
      return err;
  }
  return {};
}

/// The groove under the thumb, repeated along the bar.
CErrorCode addGroove(CImageSetMaker& maker, int index, bool vertical) {
  const CVertex size = oriented(vertical, GrooveRepeat, Thickness);
  return maker.addPicture(index, size.x, size.y, [vertical](CArtCanvas& canvas, double s) -> CErrorCode {
    const int from = int(std::lround(GrooveFrom * s)), to = int(std::lround(GrooveTo * s));
    const int length = vertical ? canvas.getHeight() : canvas.getWidth();
    canvas.fillRect(orientedRect(vertical, 0, from, length, to - from), CTone::grey(160), 0.55);
    canvas.fillRect(orientedRect(vertical, 0, from, length, scaledPixels(1, s)), CTone::grey(110), 0.55);
    return {};
  });
}

/// A square button face with a mark; pushed, the face darkens and the mark sinks a pixel.
CPicturePainter buttonFace(bool pushed, std::vector<std::vector<CVertex>> marks) {
  return [pushed, marks = std::move(marks)](CArtCanvas& canvas, double s) -> CErrorCode {
    paintFrameLook(canvas, {4, 1, 130, pushed ? 205 : 235}, s);
    const double sink = pushed ? s : 0;
    for (const std::vector<CVertex>& mark : marks) {
      std::vector<CVertex> points;
      for (const CVertex& v : mark) points.push_back({v.x * s + sink, v.y * s + sink});
      canvas.fill(polygon(points), CTone::grey(90));
    }
    return {};
  };
}

/// Triangles of the arrow buttons and the corner piece on a 22 × 22 face, at scale 1.0.
const std::vector<CVertex> Up{{7, 13}, {15, 13}, {11, 8}}, Down{{7, 9}, {15, 9}, {11, 14}},
    Left{{13, 7}, {13, 15}, {8, 11}}, Right{{9, 7}, {9, 15}, {14, 11}};
const std::vector<CVertex> PanUp{{8.5, 8}, {13.5, 8}, {11, 5}}, PanDown{{8.5, 14}, {13.5, 14}, {11, 17}},
    PanLeft{{8, 8.5}, {8, 13.5}, {5, 11}}, PanRight{{14, 8.5}, {14, 13.5}, {17, 11}};

}  // namespace

CErrorCode buildScrollerSet(CImageSet& set) {
  CImageSetMaker maker(set, 2);
  if (auto err = addGroove(maker, 0, true)) return err;
  if (auto err = addThumb(maker, 1, true)) return err;
  if (auto err = addGroove(maker, 10, false)) return err;
  if (auto err = addThumb(maker, 11, false)) return err;
  struct Button {
    const char* range;
    int index;
    bool pushed;
    std::vector<std::vector<CVertex>> marks;
  };
  const Button buttons[] = {
      {"VButtonNext", 6, false, {Down}},       {"VButtonPrev", 7, false, {Up}},
      {"VButtonNextPushed", 8, true, {Down}},  {"VButtonPrevPushed", 9, true, {Up}},
      {"HButtonNext", 16, false, {Right}},     {"HButtonPrev", 17, false, {Left}},
      {"HButtonNextPushed", 18, true, {Right}}, {"HButtonPrevPushed", 19, true, {Left}},
      {"Pan", 20, false, {PanUp, PanDown, PanLeft, PanRight}},
      {"PanPushed", 21, true, {PanUp, PanDown, PanLeft, PanRight}},
  };
  for (const Button& button : buttons) {
    if (auto err = maker.addPicture(button.index, Thickness, Thickness, buttonFace(button.pushed, button.marks)))
      return err;
    maker.setRange(button.range, button.index, button.index);
  }
  maker.setRanges({{"VBase", 0, 0}, {"VBar", 1, 5}, {"HBase", 10, 10}, {"HBar", 11, 15}});
  return {};
}

}  // namespace qen::artwork
