#pragma once
// The screen bitmap of a sector tile: a CLinearBitmap whose pixel memory is the tile's own
// backing, which the window renderer copies into the window's surface when the view paints.
#include "Core/CErrorCode.h"
#include "Other/CLinearBitmap.h"

namespace qen {

class CViewSurface;

/// A tile bitmap that can be shown. Drawing goes through the base class; blitCocoa runs on the
/// thread that paints the view and must not overlap with drawing into the tile or resizing it.
class CLinearBitmapDC : public CLinearBitmap {
 public:
  CLinearBitmapDC() noexcept = default;
  /// Releases the backing before the base class frees the line drawer.
  ~CLinearBitmapDC() override;

  /// Rebuilds the backing for a new size, all pixels zero (black); the same size keeps it and its
  /// pixels, a zero side leaves the tile empty. Fails as CLinearBitmap::resize does, with the
  /// tile empty.
  CErrorCode resize(int newWidth, int newHeight) override;
  /// Copies the tile into the view's surface with its top-left corner at (x, y), counted in
  /// pixels from the surface's top-left corner, at full opacity; nothing when the tile is empty.
  void blitCocoa(CViewSurface& view, int x, int y) const noexcept;
  /// Releases the backing and empties the tile (width and height 0; the stride stays).
  void deinitBitmapDC() noexcept;

 private:
  /// The tile's pixel memory in the layout of CLinearBitmap; the base's pixel pointer points
  /// into it and never frees it.
  unsigned char* backing = nullptr;
};

}  // namespace qen
