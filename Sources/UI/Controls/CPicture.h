#pragma once
// One image of the view's image set ("ui:picture"): image 0 of the current range, aligned in
// the view's area or in a cropped part of it, optionally tiled along either axis. Its compact
// size is the image's, so an inline picture takes exactly the room of its image.
#include "Core/CArray.h"
#include "Core/CRectangle.h"
#include "UI/CView.h"

namespace qen {

/// See the file comment. Configured once in init; draw runs on the render workers and only
/// reads.
class CPicture : public CView {
 public:
  /// Creator of "ui:picture".
  static CObject* create();

  CPicture() = default;
  ~CPicture() override = default;

  /// Reads "pic-alignment-h", "pic-alignment-v", "crop", "is-tiling-x" and "is-tiling-y"; a
  /// crop other than "0" adds a clip region of the picture's own.
  CErrorCode init() override;
  /// Sets the crop rectangle and aligns the image in the picture's region.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// Prepares one colour per layer of image 0.
  bool prepareDraw() override;
  /// Draws image 0 at the aligned position, tiled where asked.
  void draw(CSector& sector) const override;
  /// "compact-width" and "compact-height": image 0's first layer in interface units.
  CErrorCode updateCompactSize() override;

  const CPointInt& getPicturePosition() const noexcept { return picturePosition; }
  int getPictureClipRegion() const noexcept { return pictureClipRegion; }
  bool getHasCrop() const noexcept { return hasCrop; }

 private:
  CPointInt picturePosition;
  int alignH = -1;
  int alignV = -1;
  double cropBottom = 0, cropLeft = 0, cropRight = 0, cropTop = 0;
  CPreparedColors layerColors;
  bool hasCrop = false;
  bool isTilingX = false;
  bool isTilingY = false;
  int pictureClipRegion = 0;
};

}  // namespace qen
