#pragma once
// One rectangle a view may draw into, pre-split along the window's 128-pixel sector grid so that
// drawing into a sector finds its clip by one index. A view's region 0 is its visible part, every
// later region is cut by region 0.
#include "Core/CArray.h"
#include "Core/CRectangle.h"

namespace qen {

/// A clip region of a view, owned by the view. Changed on the interface thread only (doUpdate);
/// read by drawing threads afterwards.
class CViewClipRegion {
 public:
  /// An empty region: all rectangles zero, no sectors, no parent.
  CViewClipRegion() noexcept = default;
  CViewClipRegion(const CViewClipRegion&) = delete;
  CViewClipRegion& operator=(const CViewClipRegion&) = delete;

  /// The region whose effective rectangle cuts this one (not owned; null for none).
  void setParent(const CViewClipRegion* region) noexcept { parent = region; }
  /// Sets the own rectangle (window pixels); takes effect at the next doUpdate.
  void setOwnRect(const CRectangleShort& rect) noexcept { ownRect = rect; }

  /// Recomputes the effective rectangle (own rectangle cut by the parent's effective one) and
  /// its part in every sector it spans. A rectangle ending exactly on a sector edge spans one
  /// more, empty, sector. Without memory for the parts the region becomes empty.
  void doUpdate();
  /// The region's part in the sector (column, row), in sector pixels, clamped into area (sector
  /// pixels too); false when area or the part is empty or the sector lies outside the region.
  /// The result may still be empty when part and area do not meet.
  bool getSectorDrawArea(int column, int row, const CRectangleInt& area, CRectangleInt& part) const;

  const CViewClipRegion* getParent() const noexcept { return parent; }
  const CRectangleShort& getOwnRect() const noexcept { return ownRect; }
  const CRectangleShort& getEffectiveRect() const noexcept { return effectiveRect; }
  /// Sectors spanned; 0 columns means the region is empty.
  int getSectorColumns() const noexcept { return sectorColumns; }
  int getSectorRows() const noexcept { return sectorRows; }
  int getFirstSectorColumn() const noexcept { return firstSectorColumn; }
  int getFirstSectorRow() const noexcept { return firstSectorRow; }

 private:
  const CViewClipRegion* parent = nullptr;
  CRectangleShort effectiveRect;
  int sectorColumns = 0;
  int sectorRows = 0;
  int firstSectorColumn = 0;
  int firstSectorRow = 0;
  // Row-major from the first sector, in sector pixels.
  CArray<CRectangleShort, 32> sectorParts;
  CRectangleShort ownRect;
};

}  // namespace qen
