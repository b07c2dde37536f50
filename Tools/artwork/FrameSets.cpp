// The sets of one frame look (frames, popups, edit boxes, the status bar, the two shadows, the
// group caption) and the three-part history strip.
#include <memory>

#include "Core/CString.h"

#include "artwork/FrameLooks.h"
#include "artwork/ImageSetBuilders.h"

namespace qen::artwork {

namespace {

/// A set of one panel-like look in the default range, images 1 … 8.
CErrorCode buildPanelSet(CImageSet& set, const CFrameCells& cells, const CFrameLook& look) {
  CImageSetMaker maker(set, 2);
  if (auto err = addFrameLook(maker, 1, cells, [&](CArtCanvas& canvas, double scale) {
        paintFrameLook(canvas, look, scale);
      }))
    return err;
  maker.setRange("", 1, 8);
  return {};
}

/// A shadow set: soft towards the frame's edges over falloff pixels, opaque inside.
CErrorCode buildShadowSet(CImageSet& set, int cell, double falloff, double radius) {
  CImageSetMaker maker(set, 2);
  if (auto err = addFrameLook(maker, 1, {cell, cell, cell, cell, 4}, [&](CArtCanvas& canvas, double scale) {
        paintShadow(canvas, falloff, radius, scale);
      }))
    return err;
  maker.setRange("", 1, 8);
  return {};
}

/// The group caption: the top edge and the two top corners of a rounded outline (images 4, 7
/// and 8, relative 3, 6 and 7 of the look that starts at 1); the frame draws no fill, since
/// the look has no bottom-right corner. The pushed range shows the same images.
CErrorCode buildGroupCaptionSet(CImageSet& set) {
  CImageSetMaker maker(set, 2);
  const int indices[8] = {-1, -1, -1, 4, -1, -1, 7, 8};
  if (auto err = addFrameImages(maker, indices, {6, 6, 6, 0, 4}, [](CArtCanvas& canvas, double scale) {
        const double w = canvas.getWidth(), tall = 3.0 * canvas.getHeight(), r = 5 * scale;
        const double b = scaledPixels(1, scale);
        canvas.fill(shape::subtract(shape::roundedRect(0, 0, w, tall, r), shape::roundedRect(b, b, w - b, tall, r - b)),
                    CTone::grey(150));
      }))
    return err;
  maker.setRanges({{"", 1, 8}, {"Pushed", 1, 8}});
  return {};
}

}  // namespace

CErrorCode buildFrameSet(const std::string& name, CImageSet& set) {
  if (name == "frame") return buildPanelSet(set, {5, 5, 5, 5, 4}, {3, 1, 130});
  if (name == "popup") return buildPanelSet(set, {6, 6, 6, 6, 4}, {4, 1, 90});
  if (name == "popup2") return buildPanelSet(set, {5, 5, 5, 5, 4}, CFrameLook{2, 1, 110}.withInnerLine(1, 215));
  if (name == "editbox") return buildPanelSet(set, {5, 5, 5, 5, 4}, CFrameLook{2, 1, 110}.withInset(2, 215));
  if (name == "statusbar") return buildPanelSet(set, {4, 4, 4, 4, 4}, {2, 1, 165});
  if (name == "shadow") return buildShadowSet(set, 14, 11, 6);
  if (name == "shadowhard") return buildShadowSet(set, 5, 3, 2);
  if (name == "groupcaption") return buildGroupCaptionSet(set);
  return QEN_ERR({}, getFullName(), "@qenstr_buildFrameSet_Unknown There is no frame set '%1'.", CString(name.c_str()));
}

CErrorCode buildHistorySet(CImageSet& set) {
  // A pill in three parts, left cap, middle (repeated) and right cap, per look.
  CImageSetMaker maker(set, 2);
  auto strip = [&](int first, const CFrameLook& look) {
    return maker.add({first, first + 1, first + 2}, [&](double scale, std::vector<CImageDraft>& images) -> CErrorCode {
      const int cap = scaledPixels(8, scale), middle = scaledPixels(4, scale);
      auto canvas = std::make_shared<CArtCanvas>();
      if (auto err = canvas->create(2 * cap + middle, scaledPixels(20, scale))) return err;
      paintFrameLook(*canvas, look, scale);
      const int h = canvas->getHeight();
      images[0] = {CLayerDraft{canvas, {0, 0, cap, h}}};
      images[1] = {CLayerDraft{canvas, {cap, 0, middle, h}}};
      images[2] = {CLayerDraft{canvas, {cap + middle, 0, cap, h}}};
      return {};
    });
  };
  if (auto err = strip(1, {9, 1, 120})) return err;
  if (auto err = strip(4, {9, 2, 80, 230})) return err;
  maker.setRanges({{"", 1, 3}, {"Active", 4, 6}, {"Pushed", 4, 6}});
  return {};
}

}  // namespace qen::artwork
