#pragma once
// One 128 × 128-pixel tile of a window: the bitmap the window shows, the snapshot of the static
// views at the bottom of its drawing order, the views that overlap it by z-index, and what the
// frame loop draws into it. A record of its sector map; the map, the frame loop and view
// drawing read and write its fields directly.
#include "Core/CArray.h"
#include "Core/CErrorCode.h"
#include "Core/CMap.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "Core/CRectangle.h"
#include "Core/CString.h"
#include "Other/CLinearBitmap.h"
#include "Other/CLinearBitmapDC.h"

namespace qen {

class CViewBasePlacement;

class CSector : public CCheckedObject {
 public:
  /// Side of a sector in pixels, and the shift that turns pixels into sector coordinates.
  static constexpr int Size = 128;
  static constexpr int Shift = 7;

  /// Views of one z-index, in the order they were added.
  using CViewList = CArray<CViewBasePlacement*, 32>;

  /// An empty tile: bitmaps not yet sized, lists empty, rectangles zero.
  CSector() noexcept = default;
  CSector(const CSector&) = delete;
  CSector& operator=(const CSector&) = delete;

  /// Sizes the screen and snapshot bitmaps to 128 × 128; fails when either cannot be had.
  CErrorCode init();

  /// True when the view is listed in viewsByZ under its z-index.
  bool isListed(const CViewBasePlacement* view) const;
  /// Adds the view once to the entry of its z-index (made when missing).
  void addView(CViewBasePlacement* view);
  /// Removes the view from the entry of its z-index (an entry left empty stays); true when
  /// that entry existed.
  bool removeView(CViewBasePlacement* view);
  /// Removes the view from every list of the tile, whatever its z-index; a snapshot that holds
  /// it becomes invalid. True when the view was listed in viewsByZ or staticViews.
  bool forgetView(const CViewBasePlacement* view);

  /// The pixels the window shows.
  CLinearBitmapDC screenBitmap;
  /// Union of the window-pixel areas to redraw; all zeros after the tile was drawn.
  CRectangle dirtyRect;
  /// The drawing of the views in staticViews over the whole tile.
  CLinearBitmap snapshotBitmap;
  /// The views whose drawing snapshotBitmap holds; empty means no valid snapshot.
  CViewList staticViews;
  /// Every view whose clip rectangle overlaps the tile, by z-index ascending.
  CMap<int, CViewList> viewsByZ;
  /// The views to draw in the current frame, in drawing order (built by the frame loop).
  CViewList drawList;
  /// Where drawing writes: the frame loop points it at screenBitmap, a view drawing through a
  /// layer redirects it. Not owned.
  CLinearBitmap* targetBitmap = nullptr;
  /// The tile's place in the window, in pixels.
  CRectangleInt sectorRect;
  /// The image-set range of the view state being drawn.
  CString stateImageRange;
  /// The colour state of the view pass being drawn: an index into the states of the view's
  /// colour record, which the view's preparation entered.
  int colorStateIndex = 0;
  /// The part of the tile drawn in the current frame, in tile pixels; every drawing clips to it.
  CRectangleInt drawArea;
  /// Column and row of the tile.
  CPointInt sectorIndex;
  /// Scratch bitmaps of view drawing, sized by their first copy.
  CLinearBitmap opacityLayer;
  CLinearBitmap morphFromLayer;
  CLinearBitmap morphToLayer;
};

}  // namespace qen
