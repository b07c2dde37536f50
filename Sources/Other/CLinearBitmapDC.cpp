#include "Other/CLinearBitmapDC.h"

#include <cstring>

#include "Platform/CViewSurface.h"

namespace qen {

CLinearBitmapDC::~CLinearBitmapDC() { deinitBitmapDC(); }

void CLinearBitmapDC::deinitBitmapDC() noexcept {
  width = height = 0;
  CMemoryBlockPoolAllocator::freemem(backing);
  backing = nullptr;
  pixels = nullptr;
}

CErrorCode CLinearBitmapDC::resize(int newWidth, int newHeight) {
  if (newWidth == width && newHeight == height) return {};
  deinitBitmapDC();
  if (auto err = allocateBuffer(newWidth, newHeight, backing)) return err;
  if (!backing) return {};
  // Pool blocks hold what their last user left: a sector no view paints shows black instead.
  std::memset(backing, 0, 4 * std::size_t(newWidth) * std::size_t(newHeight));
  setBuffer(backing, newWidth, newHeight);
  return {};
}

void CLinearBitmapDC::blitCocoa(CViewSurface& view, int x, int y) const noexcept {
  if (!backing) return;
  // The window layer counts y downwards like the tile: no flip.
  view.putTile(backing, width, height, x, y);
}

}  // namespace qen
