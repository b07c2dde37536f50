// The sector grid: its rebuilding, the views listed per sector, dirty marking and hit tests.
#include "UI/CSectorMap.h"

#include <cmath>
#include <cstdint>

#include "Core/CTickWork.h"
#include "UI/CSector.h"
#include "UI/CViewBasePlacement.h"

namespace qen {

namespace {

// A window coordinate rounded to whole pixels, halves away from zero; kept far inside the int
// range so that the shifts and sums below cannot overflow.
int nearestPixel(double value) {
  constexpr double Limit = 1e9;
  if (std::isnan(value)) return 0;
  if (value > Limit) return int(Limit);
  if (value < -Limit) return int(-Limit);
  return int(std::lround(value));
}

// Sectors per side of a window side of length pixels.
int sectorsFor(double length) {
  const int pixels = nearestPixel(length);
  return (pixels < 0 ? 0 : pixels >> CSector::Shift) + 1;
}

// The rectangle of a sector in window pixels.
CRectangle sectorArea(const CPointInt& index) {
  return CRectangle(index.x * CSector::Size, index.y * CSector::Size, CSector::Size, CSector::Size);
}

// Left <= x < right and top <= y < bottom, on the exact coordinates.
bool hits(const CRectangle& clip, double x, double y) {
  return clip.x <= x && x < clip.x + clip.width && clip.y <= y && y < clip.y + clip.height;
}

}  // namespace

CSectorMap::~CSectorMap() {
  for (int i = 0; i < sectors.getItemCount(); ++i) delete sectors[i];
}

template <class Visit>
void CSectorMap::forRange(const CRange& range, Visit visit) const {
  for (int column = range.firstColumn; column <= range.lastColumn; ++column)
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
      const CPointInt index(column, row);
      if (CSector* sector = getSector(index)) visit(index, *sector);
    }
}

void CSectorMap::markDirty(const CPointInt& index) {
  dirtySectors.addUnique(index);
  CTickWork::raise();
}

// --- the grid ----------------------------------------------------------------------------------------

CErrorCode CSectorMap::resize(CViewBasePlacement* rootView, double width, double height) {
  const int newColumns = sectorsFor(width);
  const int newRows = sectorsFor(height);
  if (newColumns == columns && newRows == rows) return {};
  // Far beyond any screen; keeps the sector count and its bitmaps within reach.
  constexpr std::int64_t MaxSectors = 1 << 20;
  if (std::int64_t(newColumns) * newRows > MaxSectors)
    return QEN_ERR({}, getFullName(), "@qenstr_CSectorMap_resize_TooLarge A window of %1 x %2 pixels is too large.",
                   CString::ftos(width, 0), CString::ftos(height, 0));

  isResizing = true;
  const auto wasInGrid = [this](int column, int row) { return column < columns && row < rows; };
  // Every new sector is made before the map changes, so a failure leaves the old grid whole.
  CArray<CSector*, 32> next;
  auto giveUp = [&](int made, CErrorCode err) {
    for (int i = 0; i < made; ++i)
      if (!wasInGrid(i % newColumns, i / newColumns)) delete next[i];
    isResizing = false;
    return QEN_ERR(std::move(err), getFullName(), "");
  };
  if (!next.setItemCount(newColumns * newRows))
    return giveUp(0, QEN_ERR({}, getFullName(), "@qenstr_CSectorMap_resize_OutOfMemory Out of memory for the sectors."));
  for (int i = 0; i < newColumns * newRows; ++i) {
    const int column = i % newColumns, row = i / newColumns;
    if (wasInGrid(column, row)) {
      next[i] = sectors[column + columns * row];
      continue;
    }
    auto* sector = new CSector;
    if (!sector)
      return giveUp(i, QEN_ERR({}, getFullName(), "@qenstr_CSectorMap_resize_OutOfMemory Out of memory for the sectors."));
    if (auto err = sector->init()) {
      delete sector;
      return giveUp(i, std::move(err));
    }
    next[i] = sector;
  }

  for (int i = 0; i < sectors.getItemCount(); ++i) {
    const int column = i % columns, row = i / columns;
    if (column >= newColumns || row >= newRows) delete sectors[i];
  }
  sectors = std::move(next);
  columns = newColumns;
  rows = newRows;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      const CPointInt index(column, row);
      CSector* sector = sectors[column + columns * row];
      sector->staticViews.clear();
      sector->viewsByZ.clear();
      if (rootView) populateSector(index, rootView);
      markDirty(index);
    }
  isResizing = false;
  return {};
}

void CSectorMap::populateSector(const CPointInt& index, CViewBasePlacement* view) {
  CSector* sector = getSector(index);
  if (!sector) return;
  const CViewArea* area = view->getViewArea();
  if (area && area->getIsCumulativelyVisible() && convertAreaToSectorRange(area->getClipArea()).contains(index.x, index.y))
    sector->addView(view);
  view->forEachChildView([this, &index](CViewBasePlacement* child) {
    if (child->getParentView()) populateSector(index, child);
    return true;
  });
}

CSector* CSectorMap::getSector(const CPointInt& index) const {
  if (index.x < 0 || index.y < 0 || index.x >= columns || index.y >= rows) return nullptr;
  return sectors[index.x + columns * index.y];
}

CSectorMap::CRange CSectorMap::convertAreaToSectorRange(const CRectangle& rectangle) const {
  CRange range;
  if (rectangle.isEmpty() || columns == 0 || rows == 0) return range;
  auto toSector = [](double edge, int count) {
    int pixel = nearestPixel(edge);
    if (pixel < 0) pixel = 0;
    pixel >>= CSector::Shift;
    return pixel > count - 1 ? count - 1 : pixel;
  };
  range.firstColumn = toSector(rectangle.x, columns);
  range.lastColumn = toSector(rectangle.x - 1 + rectangle.width, columns);
  range.firstRow = toSector(rectangle.y, rows);
  range.lastRow = toSector(rectangle.y - 1 + rectangle.height, rows);
  return range;
}

// --- dirty marking and the views of each sector ------------------------------------------------------

void CSectorMap::updateSectors(const CRectangle& rectangle, CViewBasePlacement* view) {
  if (rectangle.isEmpty()) return;
  forRange(convertAreaToSectorRange(rectangle), [&](const CPointInt& index, CSector& sector) {
    if (getIsViewStatic(index, view)) sector.staticViews.clear();
    sector.dirtyRect.expandBy(rectangle);
    markDirty(index);
  });
}

void CSectorMap::moveView(CViewBasePlacement* view, const CRectangle& previous, const CRectangle& next) {
  const CRange before = convertAreaToSectorRange(previous);
  const CRange after = convertAreaToSectorRange(next);
  forRange(before, [&](const CPointInt& index, CSector& sector) {
    sector.dirtyRect.expandBy(previous);
    markDirty(index);
  });
  if (after == before) return;
  // The sectors newly reached are marked by the redraw request that follows the move.
  forRange(after, [&](const CPointInt& index, CSector& sector) {
    if (!before.contains(index.x, index.y)) sector.addView(view);
  });
  forRange(before, [&](const CPointInt& index, CSector& sector) {
    if (!after.contains(index.x, index.y)) takeViewOut(index, sector, view, previous);
  });
}

void CSectorMap::takeViewOut(const CPointInt& index, CSector& sector, CViewBasePlacement* view,
                             const CRectangle& rectangle) {
  if (sector.viewsByZ.find(view->getZIndex()) == sector.viewsByZ.end()) return;
  // A static view is part of the snapshot, which must go; otherwise its pixels are redrawn.
  if (getIsViewStatic(index, view))
    sector.staticViews.clear();
  else
    sector.dirtyRect.expandBy(rectangle);
  markDirty(index);
  sector.removeView(view);
}

void CSectorMap::deleteView(CViewBasePlacement* view, const CRectangle& rectangle) {
  forRange(convertAreaToSectorRange(rectangle),
           [&](const CPointInt& index, CSector& sector) { takeViewOut(index, sector, view, rectangle); });
  // The view is going: no sector may keep its pointer, also where the rectangle does not say.
  for (int i = 0; i < sectors.getItemCount(); ++i) {
    if (!sectors[i]->forgetView(view)) continue;
    const CPointInt index(i % columns, i / columns);
    sectors[i]->dirtyRect.expandBy(sectorArea(index));
    markDirty(index);
  }
}

void CSectorMap::clearSnapshot(const CRectangle& rectangle, const CViewBasePlacement* view) {
  if (rectangle.isEmpty()) return;
  forRange(convertAreaToSectorRange(rectangle), [&](const CPointInt& index, CSector& sector) {
    if (sector.staticViews.find(view) >= 0) sector.staticViews.clear();
    markDirty(index);
  });
}

bool CSectorMap::getIsViewStatic(const CPointInt& index, const CViewBasePlacement* view) const {
  if (view->getIsDynamic()) return false;
  const CSector* sector = getSector(index);
  return sector && sector->staticViews.find(view) >= 0;
}

// --- hit test ------------------------------------------------------------------------------------------

CViewBasePlacement* CSectorMap::getViewAt(double x, double y, bool forHint) const {
  // The sector is chosen by the rounded point, the views are tested on the exact one.
  const int column = nearestPixel(x), row = nearestPixel(y);
  if (column < 0 || row < 0) return nullptr;
  const CSector* sector = getSector(CPointInt(column >> CSector::Shift, row >> CSector::Shift));
  if (!sector) return nullptr;
  for (auto entry = sector->viewsByZ.back(); entry != sector->viewsByZ.end(); --entry) {
    const CSector::CViewList& views = entry.value();
    for (int i = views.getItemCount() - 1; i >= 0; --i) {
      CViewBasePlacement* view = views[i];
      const CViewArea* area = view->getViewArea();
      if (!area || !area->getIsCumulativelyVisible()) continue;
      if (view->getIsDecorative() && !(forHint && !view->getHint().isEmpty())) continue;
      if (!hits(area->getClipArea(), x, y)) continue;
      CViewBasePlacement* result = view;
      if (forHint) {
        while (result && result->getHint().isEmpty()) result = result->getParentView();
        if (!result) continue;
      }
      const CString& redirect = result->getRedirectViewName();
      if (!redirect.isEmpty()) {
        if (auto* target = dynamic_cast<CViewBasePlacement*>(result->findObject(redirect))) result = target;
      }
      return result;
    }
  }
  return nullptr;
}

}  // namespace qen
