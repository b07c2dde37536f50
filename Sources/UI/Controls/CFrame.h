#pragma once
// A nine-part frame drawn from the view's image set ("ui:frame", "ui:shadow"): four corners,
// four edges repeated along their side and a flat colour fill in the middle. A shadow is a
// frame whose mark-up carries a shadow image set and overlay placement.
#include "Core/CRectangle.h"
#include "UI/CView.h"

namespace qen {

/// See the file comment. The cells are laid out lazily in prepareDraw after a layout change;
/// draw only reads what prepareDraw settled, so render workers may share it.
class CFrame : public CView {
 public:
  /// Creator of "ui:frame" and "ui:shadow".
  static CObject* create();

  /// Border image of each cell, by row then column, relative to the current range; -1 is the
  /// fill cell.
  static const int BorderIndices[3][3];

  CFrame() = default;
  ~CFrame() override = default;

  /// Reads "has-borders", "is-fixed-frame" and "is-ignore-color-opacity" once; a frame with
  /// borders adds one clip region per cell.
  CErrorCode init() override;
  /// Marks the cells for a new layout at the next prepareDraw.
  CErrorCode handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) override;
  /// Picks the fill colour, lays the cells out when dirty and prepares the border colours;
  /// false only for a borderless frame without fill colour.
  bool prepareDraw() override;
  /// The fill, then the eight border images (or only the fill without borders).
  void draw(CSector& sector) const override;

  /// Lays out the nine cells over the total (or, fixed, the visible) rectangle.
  virtual void updateFrameAreas();
  /// Places each border image in its cell: right column and bottom row hug their far edges.
  virtual void updateFrameCoords();

  bool getIsFrameDrawable() const noexcept { return isFrameDrawable; }
  /// The clip region of cell [column][row].
  int getCellClipRegion(int column, int row) const noexcept { return cellClipRegions[column][row]; }
  const CPointInt& getImagePosition(int column, int row) const noexcept { return imagePositions[column][row]; }

 private:
  const CColor* fillColor = nullptr;
  int fillShade = 0;
  CPreparedColors borderColors;
  int cellClipRegions[3][3] = {};
  CPointInt imagePositions[3][3] = {};
  bool hasBorders = true;
  bool isFixedFrame = false;
  bool isFrameDrawable = false;
  bool isIgnoreColorOpacity = false;
  bool isFrameAreasDirty = true;
};

}  // namespace qen
