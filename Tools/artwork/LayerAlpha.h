#pragma once
// Reads an image layer's run-length rows back into one alpha byte per pixel, for the artwork
// previews and for tests that look at where a glyph puts its ink.
#include <cstdint>
#include <vector>

#include "Other/CImageLayerData.h"

namespace qen::artwork {

/// The alpha of every pixel of the layer data (0 transparent, 255 opaque), width × height
/// bytes, rows top to bottom. The data's block must be whole, as every loaded or compiled one is.
inline std::vector<unsigned char> layerAlpha(const CImageLayerData& data) {
  std::vector<unsigned char> alpha(std::size_t(data.width) * std::size_t(data.height), 0);
  const unsigned char* block = data.getPixelBlock();
  if (!block) return alpha;
  const int bytes = data.bytesPerPixel;
  for (int row = 0; row < data.height; ++row) {
    const unsigned char* p = block + 2 + 4 * row;
    const std::uint32_t offset = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
    if (offset == 0) continue;
    p = block + offset;
    unsigned char* out = alpha.data() + std::size_t(row) * std::size_t(data.width);
    for (int column = 0; column < data.width;) {
      int header = *p++;
      if (header & 4) header |= *p++ << 8;
      const int kind = header & 3, length = header >> 3;
      for (int i = 0; i < length; ++i, ++column) {
        if (kind == CImageLayerData::RunTranslucent) {
          out[column] = p[bytes - 1];
          p += bytes;
        } else if (kind == CImageLayerData::RunOpaque) {
          out[column] = 255;
          p += bytes - 1;
        }
      }
    }
  }
  return alpha;
}

}  // namespace qen::artwork
