#include "Platform/CViewSurface.h"

#include <algorithm>
#include <cstddef>

namespace qen {

CViewSurface::~CViewSurface() = default;

void CViewSurface::copyTileToTrueColor(const unsigned char* tile, int tileWidth, int tileHeight, int x, int y,
                                       unsigned char* frame, int frameWidth, int frameHeight,
                                       int frameStride) noexcept {
  if (!tile || !frame || tileWidth <= 0 || tileHeight <= 0) return;
  // 64-bit edges: a position near the 32-bit limit plus the tile's size must not wrap.
  const std::int64_t left = std::max<std::int64_t>(x, 0), top = std::max<std::int64_t>(y, 0);
  const std::int64_t right = std::min<std::int64_t>(std::int64_t(x) + tileWidth, frameWidth);
  const std::int64_t bottom = std::min<std::int64_t>(std::int64_t(y) + tileHeight, frameHeight);
  if (right <= left || bottom <= top) return;
  const std::size_t tileStride = 4 * std::size_t(tileWidth);
  for (std::int64_t row = top; row < bottom; ++row) {
    const unsigned char* s = tile + std::size_t(row - y) * tileStride + 4 * std::size_t(left - x);
    unsigned char* d = frame + std::size_t(row) * std::size_t(frameStride) + 4 * std::size_t(left);
    for (std::int64_t column = left; column < right; ++column, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = 0;
    }
  }
}

}  // namespace qen
