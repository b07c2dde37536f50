/*
 * Draws a view as a nine-cell frame: corner and edge images from the view's image around a fill
 * colour in the centre cell, or only the fill over the whole view when "has-borders" is off. A
 * layout change only sets a dirty flag. prepareDraw then recomputes the cell rectangles and the
 * image positions inside them once, and draw reads those results. The cell arrays are indexed
 * [column][row], while BorderIndices is read [row][column].
 */
#include "UI/Controls/CFrame.h"

#include <algorithm>

#include "Core/Application.h"

namespace qen {

// Read as [row][column]; the centre entry -1 makes both the draw and placement loops skip the fill
// cell.
const int CFrame::BorderIndices[3][3] = {{6, 3, 7}, {1, -1, 2}, {4, 0, 5}};

CObject* CFrame::create() { return new CFrame; }

CErrorCode CFrame::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  hasBorders = getBoolAttribute("has-borders");
  isFixedFrame = getBoolAttribute("is-fixed-frame");
  isIgnoreColorOpacity = getBoolAttribute("is-ignore-color-opacity");
  // The nine regions are created once here and updateFrameAreas only changes their rectangles, so
  // a borderless frame never uses cellClipRegions.
  if (hasBorders)
    for (auto& column : cellClipRegions)
      for (int& region : column) region = addClipRegion();
  return {};
}

CErrorCode CFrame::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CView::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  isFrameAreasDirty = true;
  return {};
}

bool CFrame::prepareDraw() {
  getFirstLayerColor(5, true, fillColor, fillShade);
  // Without borders nothing is laid out, and drawing is asked for only when there is a fill
  // colour.
  if (!hasBorders) return fillColor != nullptr;
  if (isFrameAreasDirty) {
    isFrameAreasDirty = false;
    updateFrameAreas();
    updateFrameCoords();
  }
  if (isFrameDrawable) prepareDrawImage(6, true, borderColors);
  return true;
}

void CFrame::draw(CSector& sector) const {
  if (!hasBorders) {
    if (fillColor) drawFilledRect(sector, getDefaultClipRegion(), fillColor, fillShade);
    return;
  }
  // A top-left cell without area, as in a view under 0.1 pixel wide, draws neither the borders nor
  // the fill.
  if (!isFrameDrawable) return;
  if (fillColor) drawFilledRect(sector, cellClipRegions[1][1], fillColor, fillShade);
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) {
      const int index = BorderIndices[row][column];
      if (index < 0) continue;
      drawImage(sector, index, true, borderColors, imagePositions[column][row], cellClipRegions[column][row], 1.0,
                column == 1, row == 1, isIgnoreColorOpacity);
    }
}

void CFrame::updateFrameAreas() {
  isFrameDrawable = false;
  const CViewArea* area = getViewArea();
  const CRectangle& total = area->getTotalArea();
  const CRectangle& clip = area->getClipArea();
  const CRectangle& frame = isFixedFrame ? clip : total;
  const double w = frame.width, h = frame.height;
  if (w < 0.1 || h < 0.1) return;
  int w6, h6, w5, h5, w7, h7, w4, h4;
  getFirstLayerSize(6, true, w6, h6);
  getFirstLayerSize(5, true, w5, h5);
  getFirstLayerSize(7, true, w7, h7);
  getFirstLayerSize(4, true, w4, h4);
  // Each side is as thick as the larger of its two corner images; for example, the left side takes
  // the larger width of layers 4 and 6.
  double left = std::max(w4, w6), right = std::max(w7, w5);
  double top = std::max(h7, h6), bottom = std::max(h4, h5);
  // Borders wider than the frame each lose half the excess. With w 20, left 15 and right 9, the
  // excess is 2, giving left 13 and right 7 and a middle column 0 wide.
  if (left + right > w) {
    const double excess = (left + right - w) * 0.5;
    left -= excess;
    right -= excess;
  }
  if (top + bottom > h) {
    const double excess = (top + bottom - h) * 0.5;
    top -= excess;
    bottom -= excess;
  }
  const double xs[3] = {0, left, w - right}, widths[3] = {left, w - left - right, right};
  const double ys[3] = {0, top, h - bottom}, heights[3] = {top, h - top - bottom, bottom};
  // A fixed frame is computed over the visible rectangle and then moved by that rectangle's offset
  // within the total area.
  const double dx = isFixedFrame ? clip.x - total.x : 0, dy = isFixedFrame ? clip.y - total.y : 0;
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) {
      CRectangle cell;
      // Cells 0.1 or less wide or high keep an empty rectangle, but their clip region is still
      // changed to it.
      if (widths[column] > 0.1 && heights[row] > 0.1) {
        cell = CRectangle(xs[column], ys[row], widths[column], heights[row]);
        if (column == 0 && row == 0) isFrameDrawable = true;
      }
      cell.x += dx;
      cell.y += dy;
      changeClipRegion(cellClipRegions[column][row], cell);
    }
}

void CFrame::updateFrameCoords() {
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) {
      const int index = BorderIndices[row][column];
      if (index < 0) continue;
      // The right column and bottom row align to their far edge (1), the other cells to the near
      // edge (-1).
      getAlignedImageCoords(index, true, column == 2 ? 1 : -1, row == 2 ? 1 : -1, cellClipRegions[column][row],
                            imagePositions[column][row]);
    }
}

}  // namespace qen
