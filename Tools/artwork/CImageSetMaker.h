#pragma once
// Fills an image set from pictures drawn anew at every scale: each image is painted once per
// variant scale, and every layer compiled into the layer's variant of that scale.
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Core/CErrorCode.h"
#include "Core/CRectangle.h"
#include "Other/CImageSet.h"
#include "artwork/CArtCanvas.h"

namespace qen::artwork {

/// One layer of an image as painted at one scale: an area of a canvas (several layers may share
/// one canvas), the number of the view colour that tints it, and the offset of the area's
/// top-left pixel from the point at which the image is drawn.
struct CLayerDraft {
  std::shared_ptr<const CArtCanvas> canvas;
  CRectangleInt area;
  int colorNumber = 0;
  int x = 0, y = 0;
};

/// The layers of one image at one scale, drawn first to last.
using CImageDraft = std::vector<CLayerDraft>;

/// The whole canvas as a layer of the colour number, offset 0.
CLayerDraft wholeLayer(std::shared_ptr<const CArtCanvas> canvas, int colorNumber = 0);

/// Paints one image at a scale.
using CImagePainter = std::function<CErrorCode(double scale, CImageDraft& image)>;
/// Paints several images at a scale, one draft per index given to CImageSetMaker::add.
using CImagesPainter = std::function<CErrorCode(double scale, std::vector<CImageDraft>& images)>;

/// Paints a one-layer picture on a canvas already sized for the scale.
using CPicturePainter = std::function<CErrorCode(CArtCanvas& canvas, double scale)>;

/// Builds one set. Not copyable; the set must outlive it.
class CImageSetMaker {
 public:
  /// Fills set (emptied first) with layers of bytesPerPixel bytes at each of scales.
  CImageSetMaker(CImageSet& set, int bytesPerPixel, std::vector<double> scales);
  /// The same at every scale of VariantScales.
  CImageSetMaker(CImageSet& set, int bytesPerPixel);
  CImageSetMaker(const CImageSetMaker&) = delete;
  CImageSetMaker& operator=(const CImageSetMaker&) = delete;

  /// Adds the image at index, painted at every scale. Fails when painting fails, when an index
  /// is used twice, or when the layer count differs between scales.
  CErrorCode add(int index, const CImagePainter& painter);
  /// Adds the images at indices, painted together at every scale.
  CErrorCode add(const std::vector<int>& indices, const CImagesPainter& painter);
  /// Adds the one-layer image at index (colour number 0, offset 0) on a canvas of width × height
  /// pixels at scale 1.0, each side rounded at every scale (at least 1).
  CErrorCode addPicture(int index, double width, double height, const CPicturePainter& painter);
  /// A named range of image indices, first … last.
  struct CNamedRange {
    const char* name;
    int first, last;
  };
  /// Names the range first … last.
  void setRange(const char* name, int first, int last);
  /// Names every range of the list.
  void setRanges(std::initializer_list<CNamedRange> ranges);

 private:
  /// Compiles one scale's drafts into the images.
  CErrorCode compile(const std::vector<int>& indices, const std::vector<CImageDraft>& drafts, double scale, bool first);

  CImageSet& set;
  const int bytesPerPixel;
  const std::vector<double> scales;
};

}  // namespace qen::artwork
