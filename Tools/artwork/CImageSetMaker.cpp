/*
 * Fills an image set by calling painters once per variant scale and compiling each layer's canvas
 * area into the matching layer variant. add checks that no target index is already used, then
 * gives the painter a fresh set of drafts at each scale and hands them to compile. The first scale
 * creates the images and their layers, and every later scale must give the same layer count. The
 * constructor empties the set and keeps a reference to it.
 */
#include "artwork/CImageSetMaker.h"

#include <utility>

#include "Core/CString.h"
#include "artwork/ArtworkTables.h"

namespace qen::artwork {

// The bounds are read before the canvas pointer is moved into the draft.
CLayerDraft wholeLayer(std::shared_ptr<const CArtCanvas> canvas, int colorNumber) {
  const CRectangleInt area = canvas->getBounds();
  return CLayerDraft{std::move(canvas), area, colorNumber, 0, 0};
}

CImageSetMaker::CImageSetMaker(CImageSet& target, int bytes, std::vector<double> variantScales)
    : set(target), bytesPerPixel(bytes), scales(std::move(variantScales)) {
  // After the set is emptied, getImage in add finds only images this maker created.
  set.reset();
}

CImageSetMaker::CImageSetMaker(CImageSet& target, int bytes)
    : CImageSetMaker(target, bytes, {std::begin(VariantScales), std::end(VariantScales)}) {}

CErrorCode CImageSetMaker::add(int index, const CImagePainter& painter) {
  // The single painter fills images[0], the only draft.
  return add(std::vector<int>{index}, [&painter](double scale, std::vector<CImageDraft>& images) {
    return painter(scale, images[0]);
  });
}

CErrorCode CImageSetMaker::add(const std::vector<int>& indices, const CImagesPainter& painter) {
  // All indices are checked before any painting, so a used index adds nothing.
  for (int index : indices)
    if (set.getImage(index))
      return QEN_ERR({}, getFullName(), "@qenstr_CImageSetMaker_add_Twice Image %1 is painted twice.",
                     CString::itos(index));
  // Images are created only on the first pass; if scales is empty, add creates nothing and
  // succeeds.
  bool first = true;
  for (double scale : scales) {
    // Drafts are rebuilt at every scale and matched to indices by position.
    std::vector<CImageDraft> drafts(indices.size());
    if (auto err = painter(scale, drafts)) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = compile(indices, drafts, scale, first)) return QEN_ERR(std::move(err), getFullName(), "");
    first = false;
  }
  return {};
}

CErrorCode CImageSetMaker::compile(const std::vector<int>& indices, const std::vector<CImageDraft>& drafts,
                                   double scale, bool first) {
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const CImageDraft& draft = drafts[i];
    CImage* image = first ? set.createImage(indices[i]) : set.getImage(indices[i]);
    if (!image) return QEN_ERR({}, getFullName(), "@qenstr_CImageSetMaker_compile_OutOfMemory Unable to allocate an image.");
    // The first scale's draft fixes each image's layer count; a later scale with another count, or
    // an empty draft, fails below.
    if (first)
      for (std::size_t k = 0; k < draft.size(); ++k)
        if (!image->addLayer())
          return QEN_ERR({}, getFullName(), "@qenstr_CImageSetMaker_compile_OutOfMemory Unable to allocate an image.");
    if (draft.empty() || int(draft.size()) != image->getLayerCount())
      return QEN_ERR({}, getFullName(),
                     "@qenstr_CImageSetMaker_compile_Layers Image %1 has %2 layers at scale %3, other scales differ.",
                     CString::itos(indices[i]), CString::itos(int(draft.size())), CString::ftos(scale, 2));
    for (std::size_t k = 0; k < draft.size(); ++k) {
      const CLayerDraft& layer = draft[k];
      // The area's pixels, the layer's offset and the maker's bytes per pixel go into the layer's
      // variant for this scale.
      const std::vector<unsigned char> pixels = layer.canvas->join(layer.area);
      if (auto err = image->getLayer(int(k))->compile(layer.colorNumber, pixels.data(), layer.area.width,
                                                     layer.area.height, 32, layer.x, layer.y, 0, 0, 0.0,
                                                     bytesPerPixel, scale))
        return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  return {};
}

CErrorCode CImageSetMaker::addPicture(int index, double width, double height, const CPicturePainter& painter) {
  // The canvas is shared so that the layer draft keeps it alive until compile has read it.
  return add(index, [&](double scale, CImageDraft& image) -> CErrorCode {
    auto canvas = std::make_shared<CArtCanvas>();
    if (auto err = canvas->create(scaledPixels(width, scale), scaledPixels(height, scale)))
      return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = painter(*canvas, scale)) return QEN_ERR(std::move(err), getFullName(), "");
    image = {wholeLayer(canvas)};
    return {};
  });
}

void CImageSetMaker::setRange(const char* name, int first, int last) { set.setRange(CString(name), first, last); }

void CImageSetMaker::setRanges(std::initializer_list<CNamedRange> ranges) {
  for (const CNamedRange& range : ranges) setRange(range.name, range.first, range.last);
}

}  // namespace qen::artwork
