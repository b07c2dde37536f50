#include "Other/CLinearBitmapDC.h"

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
  if (backing) setBuffer(backing, newWidth, newHeight);
  return {};
}

void CLinearBitmapDC::blitCocoa(CViewSurface& view, int x, int y) const noexcept {
  if (!backing) return;
  // The window layer counts y downwards like the tile: no flip.
  view.putTile(backing, width, height, x, y);
}

}  // namespace qen
