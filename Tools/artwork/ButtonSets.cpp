// The button set (three frame looks for the button states, icons, arrows and the pictures that
// text shows inline) and the picture buttons: A/B, check box and close box.
#include <algorithm>
#include <memory>

#include "artwork/FrameLooks.h"
#include "artwork/ImageSetBuilders.h"

namespace qen::artwork {

using namespace shape;

namespace {

/// Ink of icons and arrows: the tint colour itself.
const CTone Ink = CTone::grey(255);

/// A filled polygon given at scale 1.0.
CPicturePainter polygonPicture(std::initializer_list<CVertex> vertices) {
  std::vector<CVertex> points(vertices);
  return [points](CArtCanvas& canvas, double scale) -> CErrorCode {
    canvas.fill(polygon(scaledVertices(points, scale)), Ink);
    return {};
  };
}

/// A mouse seen from above, 14 × 17 at scale 1.0, with one button pressed (-1 left, 1 right,
/// 0 none) or the wheel shown. A double click splits the pressed button into two presses.
CPicturePainter mousePicture(int button, bool doubleClick, bool wheel) {
  return [=](CArtCanvas& canvas, double s) -> CErrorCode {
    const double line = 1.1 * s, split = 8.5 * s, mid = 7 * s;
    const CShape body = roundedRect(2 * s, 2 * s, 12 * s, 16 * s, 5 * s);
    canvas.fill(subtract(body, grow(body, -line)), Ink);
    canvas.fill(capsule(2.5 * s, split, 11.5 * s, split, line / 2), Ink);
    if (!wheel) canvas.fill(capsule(mid, 2.5 * s, mid, split, line / 2), Ink);
    if (button != 0) {
      const CShape pressed = intersect(body, [=](double x, double y) {
        return std::max(button < 0 ? x - mid : mid - x, y - split);
      });
      canvas.fill(pressed, Ink);
      if (doubleClick)
        canvas.erase(intersect(intersect(pressed, grow(body, -line)), capsule(0, 5.4 * s, 14 * s, 5.4 * s, 0.55 * s)));
    }
    if (wheel) canvas.fill(capsule(mid, 4.5 * s, mid, 7 * s, 1.3 * s), Ink);
    return {};
  };
}

/// A key cap, 16 × 14 at scale 1.0, with the caret that stands for the Ctrl key.
CErrorCode keyPicture(CArtCanvas& canvas, double s) {
  const CShape cap = roundedRect(0.5 * s, 0.5 * s, 15.5 * s, 13.5 * s, 3 * s);
  canvas.fill(subtract(cap, grow(cap, -1.1 * s)), Ink);
  return canvas.stroke({{5 * s, 8.8 * s}, {8 * s, 5.3 * s}, {11 * s, 8.8 * s}}, 1.5 * s, Ink);
}

/// A round lamp, 14 × 14 at scale 1.0: layer 0 its housing, layer 1 its lens, lit or not.
CImagePainter lampPicture(bool lit) {
  return [lit](double s, CImageDraft& image) -> CErrorCode {
    auto housing = std::make_shared<CArtCanvas>(), lens = std::make_shared<CArtCanvas>();
    const int size = scaledPixels(14, s);
    if (auto err = housing->create(size, size)) return err;
    if (auto err = lens->create(size, size)) return err;
    const double c = size / 2.0;
    housing->fill(disc(c, c, 6.5 * s), CTone::grey(80));
    const CTone bright = CTone::grey(lit ? 255 : 95), dim = CTone::grey(lit ? 205 : 60);
    lens->fill(disc(c, c, 4.6 * s), CPaint([=](double x, double y) {
                 return CTone::mix(bright, dim, std::clamp((x + y - 2 * c) / (9.2 * s) + 0.5, 0.0, 1.0));
               }));
    image = {wholeLayer(housing), wholeLayer(lens)};
    return {};
  };
}

/// The frame look of a button: 24 high in the mark-up, with the inner border "3 B4".
const CFrameCells ButtonCells{6, 6, 6, 7, 4};

}  // namespace

CErrorCode buildButtonSet(CImageSet& set) {
  CImageSetMaker maker(set, 2);
  // The three looks the button's view states choose: plain (a raised face with a darker lower
  // lip), pushed (a sunken face) and active (a stronger outline).
  const CFrameLook plain = CFrameLook{4, 1, 95}.withLip(2, 195);
  const CFrameLook pushed = CFrameLook{4, 1, 90, 228}.withInset(2, 185);
  const CFrameLook active = CFrameLook{4, 2, 70}.withLip(2, 195);
  for (const auto& [first, look] : {std::pair{1, plain}, std::pair{11, pushed}, std::pair{21, active}}) {
    const CFrameLook chosen = look;
    if (auto err = addFrameLook(maker, first, ButtonCells, [chosen](CArtCanvas& canvas, double scale) {
          paintFrameLook(canvas, chosen, scale);
        }))
      return err;
  }
  maker.setRanges({{"", 1, 8}, {"Pushed", 11, 18}, {"Active", 21, 28}});

  if (auto err = maker.add(30, lampPicture(true))) return err;
  if (auto err = maker.add(31, lampPicture(false))) return err;
  struct Picture {
    const char* range;
    int index;
    double width, height;
    CPicturePainter painter;
  };
  const Picture pictures[] = {
      {"Lamp", 30, 0, 0, nullptr},
      {"LampOff", 31, 0, 0, nullptr},
      {"Arrow", 32, 10, 7, polygonPicture({{1, 1.5}, {9, 1.5}, {5, 6}})},
      {"ArrowSm", 33, 7, 5, polygonPicture({{0.5, 1}, {6.5, 1}, {3.5, 4.5}})},
      {"ArrowUp", 34, 10, 7, polygonPicture({{1, 5.5}, {9, 5.5}, {5, 1}})},
      {"ArrowUpDn", 35, 8, 13,
       [](CArtCanvas& canvas, double s) -> CErrorCode {
         canvas.fill(polygon(scaledVertices({{0.5, 5.5}, {7.5, 5.5}, {4, 1.5}}, s)), Ink);
         canvas.fill(polygon(scaledVertices({{0.5, 7.5}, {7.5, 7.5}, {4, 11.5}}, s)), Ink);
         return {};
       }},
      {"ArrowRight", 36, 7, 10, polygonPicture({{1.5, 1}, {1.5, 9}, {6, 5}})},
      {"ArrowLeft", 37, 7, 10, polygonPicture({{5.5, 1}, {5.5, 9}, {1, 5}})},
      {"IconLMB", 40, 14, 17, mousePicture(-1, false, false)},
      {"IconLMBD", 41, 14, 17, mousePicture(-1, true, false)},
      {"IconRMB", 42, 14, 17, mousePicture(1, false, false)},
      {"IconRMBD", 43, 14, 17, mousePicture(1, true, false)},
      {"IconWheel", 44, 14, 17, mousePicture(0, false, true)},
      // The Command key of the interface's hints is the Ctrl key on this platform.
      {"IconCTRL", 50, 16, 14, keyPicture},
      {"IconCMD", 51, 16, 14, keyPicture},
      // A horizontal rule: a text paragraph of only this image draws a separator line.
      {"HR", 60, 256, 9,
       [](CArtCanvas& canvas, double s) -> CErrorCode {
         const int thickness = scaledPixels(1, s);
         canvas.fillRect({0, (canvas.getHeight() - thickness) / 2, canvas.getWidth(), thickness}, Ink);
         return {};
       }},
      // Beside list items that open a sub-list, and before the items of a list.
      {"DynListArrow", 70, 6, 9, polygonPicture({{1, 1}, {1, 8}, {5.5, 4.5}})},
      {"DynListCircle", 71, 9, 9,
       [](CArtCanvas& canvas, double s) -> CErrorCode {
         canvas.fill(disc(canvas.getWidth() / 2.0, canvas.getHeight() / 2.0, 2.5 * s), Ink);
         return {};
       }},
      // A swatch of the colour the text names, with a darker outline of the same colour.
      {"Color", 80, 16, 12,
       [](CArtCanvas& canvas, double s) -> CErrorCode {
         const double w = canvas.getWidth(), h = canvas.getHeight(), b = scaledPixels(1, s);
         canvas.fill(roundedRect(0, 0, w, h, 2 * s), CTone::grey(120));
         canvas.fill(roundedRect(b, b, w - b, h - b, std::max(0.0, 2 * s - b)), Ink);
         return {};
       }},
  };
  for (const Picture& picture : pictures) {
    if (picture.painter)
      if (auto err = maker.addPicture(picture.index, picture.width, picture.height, picture.painter)) return err;
    maker.setRange(picture.range, picture.index, picture.index);
  }
  return {};
}

CErrorCode buildButtonAbSet(CImageSet& set) {
  // A pill of two halves under the letters A and B: the current state's half is lit; the
  // pushed look dims both.
  CImageSetMaker maker(set, 2);
  auto look = [&](int index, int leftGrey, int rightGrey, bool pushed) {
    return maker.addPicture(index, 40, 20, [=](CArtCanvas& canvas, double s) -> CErrorCode {
      const double w = canvas.getWidth(), h = canvas.getHeight(), b = scaledPixels(1, s);
      const CFrameLook frame{5, 1, 100};
      paintFrameLook(canvas, pushed ? frame.withInset(2, 190) : frame.withLip(2, 200), s);
      const CShape inner = roundedRect(b, b, w - b, h - b, 5 * s - b);
      const double middle = w / 2;
      canvas.fill(intersect(inner, [=](double x, double) { return x - middle; }), CTone::grey(leftGrey), 0.85);
      canvas.fill(intersect(inner, [=](double x, double) { return middle - x; }), CTone::grey(rightGrey), 0.85);
      canvas.fill(capsule(middle, b + s, middle, h - b - s, 0.5 * b), CTone::grey(140));
      return {};
    });
  };
  if (auto err = look(1, 255, 200, false)) return err;
  if (auto err = look(2, 200, 255, false)) return err;
  if (auto err = look(3, 215, 215, true)) return err;
  maker.setRanges({{"", 1, 1}, {"B", 2, 2}, {"Active", 3, 3}, {"Pushed", 3, 3}});
  return {};
}

CErrorCode buildCheckboxSet(CImageSet& set) {
  // A 16 × 16 box, its pushed look, and the tick a picture lays over the box.
  CImageSetMaker maker(set, 2);
  auto box = [&](int index, const CFrameLook& look) {
    return maker.addPicture(index, 16, 16, [look](CArtCanvas& canvas, double s) -> CErrorCode {
      paintFrameLook(canvas, look, s);
      return {};
    });
  };
  if (auto err = box(1, CFrameLook{3, 1, 100}.withInset(2, 215))) return err;
  if (auto err = box(3, CFrameLook{3, 1, 90, 225}.withInset(2, 190))) return err;
  if (auto err = maker.addPicture(2, 16, 16, [](CArtCanvas& canvas, double s) {
        return canvas.stroke({{4 * s, 8.5 * s}, {7 * s, 11.5 * s}, {12.5 * s, 4.5 * s}}, 2.2 * s, Ink);
      }))
    return err;
  maker.setRanges({{"", 1, 1}, {"Active", 1, 1}, {"Tick", 2, 2}, {"Pushed", 3, 3}});
  return {};
}

CErrorCode buildCloseSet(CImageSet& set) {
  // The close box of a window, 16 × 16: a cross on a small face; pushed, the face darkens and
  // the cross sinks by a pixel.
  CImageSetMaker maker(set, 2);
  auto look = [&](int index, int fillGrey, double sink) {
    return maker.addPicture(index, 16, 16, [=](CArtCanvas& canvas, double s) -> CErrorCode {
      paintFrameLook(canvas, {3, 1, 100, fillGrey}, s);
      const double a = 5 * s, b = 11 * s, d = sink * s;
      if (auto err = canvas.stroke({{a, a + d}, {b, b + d}}, 1.8 * s, CTone::grey(70))) return err;
      return canvas.stroke({{b, a + d}, {a, b + d}}, 1.8 * s, CTone::grey(70));
    });
  };
  if (auto err = look(1, 255, 0)) return err;
  if (auto err = look(2, 215, 1)) return err;
  maker.setRanges({{"", 1, 1}, {"Pushed", 2, 2}});
  return {};
}

}  // namespace qen::artwork
