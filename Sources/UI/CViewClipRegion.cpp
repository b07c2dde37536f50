/*
 * Recomputes a view's effective clip rectangle and splits it into one part per 128-pixel sector it
 * touches, so drawing code can look up a sector's clip by index. doUpdate must run on the parent
 * first, because it reads the parent's stored effective rectangle. getSectorDrawArea then reads
 * the stored parts and narrows one of them to a caller's area.
 */
#include "UI/CViewClipRegion.h"

#include <algorithm>

#include "UI/CSector.h"

namespace qen {

void CViewClipRegion::doUpdate() {
  effectiveRect = ownRect;
  if (parent) effectiveRect.clipBy(parent->effectiveRect);
  // Zeroed first so that every early return below leaves the region empty.
  sectorColumns = sectorRows = 0;
  // Edges are 16-bit, so their sums in int neither wrap nor span more than 256 sectors a side.
  const int x = effectiveRect.x, y = effectiveRect.y, w = effectiveRect.width, h = effectiveRect.height;
  if (w <= 0 || h <= 0) return;
  // Negative edges count as sector 0. With x 100 and w 156, x+w is 256, so the columns run from 0
  // to 2, and column 2 gets a zero-width part.
  const int firstColumn = std::max(x, 0) / CSector::Size, lastColumn = std::max(x + w, 0) >> CSector::Shift;
  const int firstRow = std::max(y, 0) / CSector::Size, lastRow = std::max(y + h, 0) >> CSector::Shift;
  const int columns = lastColumn - firstColumn + 1, rows = lastRow - firstRow + 1;
  // If the parts cannot be allocated, the region stays empty.
  if (!sectorParts.setItemCount(columns * rows)) return;
  for (int r = firstRow; r <= lastRow; ++r) {
    const int top = r * CSector::Size;
    // Clamps the vertical span into this sector row. Subtracting top below makes the part relative
    // to the sector.
    const int partTop = std::clamp(y, top, top + CSector::Size), partBottom = std::clamp(y + h, top, top + CSector::Size);
    for (int c = firstColumn; c <= lastColumn; ++c) {
      const int left = c * CSector::Size;
      const int partLeft = std::clamp(x, left, left + CSector::Size);
      const int partRight = std::clamp(x + w, left, left + CSector::Size);
      sectorParts[(r - firstRow) * columns + (c - firstColumn)] =
          CRectangleShort(std::int16_t(partLeft - left), std::int16_t(partTop - top), std::int16_t(partRight - partLeft),
                          std::int16_t(partBottom - partTop));
    }
  }
  // The origin and counts are written only after every part is filled.
  firstSectorColumn = firstColumn;
  firstSectorRow = firstRow;
  sectorColumns = columns;
  sectorRows = rows;
}

bool CViewClipRegion::getSectorDrawArea(int column, int row, const CRectangleInt& area, CRectangleInt& part) const {
  if (area.isEmpty() || sectorColumns == 0) return false;
  const int c = column - firstSectorColumn, r = row - firstSectorRow;
  if (c < 0 || c >= sectorColumns || r < 0 || r >= sectorRows) return false;
  const CRectangleShort& own = sectorParts[r * sectorColumns + c];
  if (own.isEmpty()) return false;
  const int areaRight = area.x + area.width, areaBottom = area.y + area.height;
  // Clamping into area gives a size of zero, never a negative one, when the part and area do not
  // overlap.
  const int left = std::clamp<int>(own.x, area.x, areaRight), right = std::clamp<int>(own.x + own.width, area.x, areaRight);
  const int top = std::clamp<int>(own.y, area.y, areaBottom), bottom = std::clamp<int>(own.y + own.height, area.y, areaBottom);
  part = CRectangleInt(left, top, right - left, bottom - top);
  return true;
}

}  // namespace qen
