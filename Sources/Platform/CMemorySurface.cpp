/*
 * Backs the headless surface with one zero-filled heap buffer; putTile hands tiles to
 * copyTileToTrueColor with the buffer, size and stride, and getPixel reads bytes back.
 */
#include "Platform/CMemorySurface.h"

#include <climits>
#include <cstddef>
#include <new>

namespace qen {

CMemorySurface::~CMemorySurface() = default;

bool CMemorySurface::resize(int newWidth, int newHeight) noexcept {
  // Dropped first, so every failure below leaves an empty 0 × 0 surface.
  frame.reset();
  width = height = 0;
  // The 64-bit product keeps the check exact: 30000 × 20000 needs 2.4e9 bytes, above INT_MAX, and
  // is refused.
  if (newWidth < 0 || newHeight < 0 || 4 * std::int64_t(newWidth) * newHeight > INT_MAX) return false;
  // A zero side succeeds with a null frame.
  if (newWidth == 0 || newHeight == 0) return true;
  frame.reset(new (std::nothrow) unsigned char[4 * std::size_t(newWidth) * std::size_t(newHeight)]());
  if (!frame) return false;
  width = newWidth;
  height = newHeight;
  return true;
}

void CMemorySurface::putTile(const unsigned char* tile, int tileWidth, int tileHeight, int x, int y) noexcept {
  copyTileToTrueColor(tile, tileWidth, tileHeight, x, y, frame.get(), width, height, getStride());
}

std::uint32_t CMemorySurface::getPixel(int x, int y) const noexcept {
  if (!frame || x < 0 || y < 0 || x >= width || y >= height) return 0;
  // On a surface 10 wide, (2, 1) starts at 40 + 8 = byte 48.
  const unsigned char* p = frame.get() + std::size_t(y) * std::size_t(getStride()) + 4 * std::size_t(x);
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

}  // namespace qen
