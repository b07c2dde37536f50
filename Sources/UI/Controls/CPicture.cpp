/*
 * Draws image 0 of the view's image set, aligned in the view's area or in a cropped clip region of
 * its own, optionally tiled along either axis. init reads the alignment, tiling and crop
 * attributes and picks the clip region. handleViewAreaUpdate resizes the crop region and
 * recomputes the aligned position whenever the area changes. prepareDraw and draw then use that
 * stored position and region. The compact size is taken from image 0's first layer.
 */
#include "UI/Controls/CPicture.h"

#include "Core/Application.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"

namespace qen {

CObject* CPicture::create() { return new CPicture; }

CErrorCode CPicture::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  const CString& h = getStringAttribute("pic-alignment-h");
  // "center" gives 0 and "right" gives 1; any other value, empty included, gives -1 (left). The
  // vertical code below maps "bottom" to 1 in the same way.
  alignH = h == "center" ? 0 : h == "right" ? 1 : -1;
  const CString& v = getStringAttribute("pic-alignment-v");
  alignV = v == "center" ? 0 : v == "bottom" ? 1 : -1;
  isTilingX = getBoolAttribute("is-tiling-x");
  isTilingY = getBoolAttribute("is-tiling-y");
  const CString& crop = getStringAttribute("crop");
  // An empty crop or "0" means no crop, and the picture draws in the default clip region.
  hasCrop = !crop.isEmpty() && crop != "0";
  if (hasCrop) {
    convertStringToBorders(crop, cropLeft, cropTop, cropRight, cropBottom, false, true);
    // The area is not known yet, so the region's rectangle is only set in handleViewAreaUpdate.
    pictureClipRegion = addClipRegion();
  } else {
    pictureClipRegion = getDefaultClipRegion();
  }
  return {};
}

CErrorCode CPicture::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CView::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  // With a 200×100 area and crop borders 10, 5, 10, 5, the region becomes x 10, y 5, width 180,
  // height 90.
  if (hasCrop)
    changeClipRegion(pictureClipRegion, CRectangle(cropLeft, cropTop, total.width - cropLeft - cropRight,
                                                   total.height - cropTop - cropBottom));
  // Runs after the region change, so the image is aligned inside the cropped rectangle rather than
  // the whole area.
  getAlignedImageCoords(0, true, alignH, alignV, pictureClipRegion, picturePosition);
  return {};
}

bool CPicture::prepareDraw() {
  prepareDrawImage(0, true, layerColors);
  return true;
}

void CPicture::draw(CSector& sector) const {
  drawImage(sector, 0, true, layerColors, picturePosition, pictureClipRegion, 1.0, isTilingX, isTilingY, false);
}

CErrorCode CPicture::updateCompactSize() {
  const CImage* image = getImageNoContext(0, true);
  const CImageLayer* layer = image ? image->getFirstLayer() : nullptr;
  const double width = layer ? layer->getData().width : 0;
  const double height = layer ? layer->getData().height : 0;
  // Without an image or layer, both compact sizes are written as 0.
  if (auto err = setAttribute("compact-width", width / LocalSettings, true)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = setAttribute("compact-height", height / LocalSettings, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
