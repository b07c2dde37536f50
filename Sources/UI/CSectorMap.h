#pragma once
// A window's grid of 128 × 128-pixel sectors: which views overlap each sector (by z-index),
// which sectors must be drawn in the next frame and over what area, whose snapshot of static
// views is still valid, and which view lies at a point. Owned by the window's root view. All
// rectangles are window pixels. Interface thread, except that the frame loop's drawing threads
// take dirty sectors and record drawn ones under the map's mutex.
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CRectangle.h"
#include "Core/CSyncObject.h"

namespace qen {

class CSector;
class CViewBasePlacement;

class CSectorMap : public CCheckedObject {
 public:
  /// A range of sectors, inclusive; empty when a last bound is below its first.
  struct CRange {
    int firstColumn = 0, lastColumn = -1, firstRow = 0, lastRow = -1;
    /// Same four bounds.
    bool operator==(const CRange& other) const noexcept {
      return firstColumn == other.firstColumn && lastColumn == other.lastColumn && firstRow == other.firstRow &&
             lastRow == other.lastRow;
    }
    /// True when the sector lies in the range.
    bool contains(int column, int row) const noexcept {
      return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
    }
  };

  /// No grid (0 columns, 0 rows) and empty lists.
  CSectorMap() noexcept = default;
  /// Frees every sector.
  ~CSectorMap();
  CSectorMap(const CSectorMap&) = delete;
  CSectorMap& operator=(const CSectorMap&) = delete;

  /// Fits the grid to a window of width × height pixels ((rounded size >> 7) + 1 sectors per
  /// side). An unchanged grid changes nothing; otherwise sectors at positions of the old grid are
  /// kept, the others made, and every sector gets a fresh view list from the root view's tree,
  /// loses its snapshot and becomes dirty. Every new sector is made before the map changes: when
  /// one fails, the old grid, its sectors and lists stay as they were.
  CErrorCode resize(CViewBasePlacement* rootView, double width, double height);
  /// Adds the view and, recursively, the views below it (not the root views of other windows)
  /// to the sector at index when it is cumulatively visible and its clip rectangle reaches it.
  void populateSector(const CPointInt& index, CViewBasePlacement* view);
  /// The sector at index; null outside the grid.
  CSector* getSector(const CPointInt& index) const;
  /// The sectors a rectangle reaches, its edges rounded to whole pixels and clamped to the
  /// grid; the empty range for a rectangle narrower or lower than 1e-5 or a map without grid.
  CRange convertAreaToSectorRange(const CRectangle& rectangle) const;
  /// Marks rectangle dirty in every sector it reaches; a sector where the view is static loses
  /// its snapshot.
  void updateSectors(const CRectangle& rectangle, CViewBasePlacement* view);
  /// Follows a view whose clip rectangle moved from previous to next: the previous sectors are
  /// marked dirty, the view enters the sectors it newly reaches and leaves those it left.
  void moveView(CViewBasePlacement* view, const CRectangle& previous, const CRectangle& next);
  /// Removes a view that goes away from the sectors of rectangle (marking them dirty) and from
  /// every other list of the map, so no sector keeps its pointer.
  void deleteView(CViewBasePlacement* view, const CRectangle& rectangle);
  /// Drops the snapshots that hold the view in the sectors of rectangle; those sectors become
  /// dirty (their dirty rectangle is not grown).
  void clearSnapshot(const CRectangle& rectangle, const CViewBasePlacement* view);
  /// True when the view is not dynamic and is listed in the snapshot of the sector at index.
  bool getIsViewStatic(const CPointInt& index, const CViewBasePlacement* view) const;
  /// The topmost view at (x, y) (window pixels) that takes pointer hits, or with forHint the
  /// view whose hint applies there; a view may redirect hits to another view. Null for none.
  CViewBasePlacement* getViewAt(double x, double y, bool forHint) const;

  /// The grid's size in sectors; 0 and 0 before the first resize.
  int getColumns() const noexcept { return columns; }
  int getRows() const noexcept { return rows; }
  /// True while resize rebuilds the grid; the frame loop draws nothing then.
  bool getIsResizing() const noexcept { return isResizing; }
  /// Sectors to draw in the next frame, each once; and sectors drawn in the current frame.
  /// Guarded by getMutex() while drawing threads run.
  CArray<CPointInt, 32>& getDirtySectors() noexcept { return dirtySectors; }
  CArray<CPointInt, 32>& getRenderedSectors() noexcept { return renderedSectors; }
  CSyncObject& getMutex() noexcept { return mutex; }

 private:
  // Runs visit(index, sector) for every sector of the range, column by column.
  template <class Visit>
  void forRange(const CRange& range, Visit visit) const;
  void markDirty(const CPointInt& index);
  // Removes the view from the sector's entry of its z-index, when there is one, and marks the
  // sector: its snapshot goes when the view is static there, else rectangle is redrawn.
  void takeViewOut(const CPointInt& index, CSector& sector, CViewBasePlacement* view, const CRectangle& rectangle);

  CArray<CPointInt, 32> renderedSectors;
  bool isResizing = false;
  int columns = 0;
  int rows = 0;
  CSyncObject mutex;
  CArray<CPointInt, 32> dirtySectors;
  CArray<CSector*, 32> sectors;
};

}  // namespace qen
