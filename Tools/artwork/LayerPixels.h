#pragma once
// Reads an image layer's run-length rows back into plain pixels, for the artwork previews and
// for tests that look at what a layer holds.
#include <cstdint>
#include <vector>

#include "Other/CImageLayerData.h"

namespace qen::artwork {

/// Every pixel of the layer data as blue, green, red, alpha (4 × width × height bytes, rows top
/// to bottom): a 1-byte layer gives white with its alpha, a 2-byte layer its grey in all three
/// colour bytes; transparent pixels are all 0 and opaque ones have alpha 255. The data's block
/// must be whole, as every loaded or compiled one is.
inline std::vector<unsigned char> layerPixels(const CImageLayerData& data) {
  std::vector<unsigned char> pixels(std::size_t(data.width) * std::size_t(data.height) * 4, 0);
  const unsigned char* block = data.getPixelBlock();
  if (!block) return pixels;
  const int bytes = data.bytesPerPixel;
  // The colour bytes of a pixel from its stored bytes, and its alpha.
  auto put = [bytes](unsigned char* out, const unsigned char* p, int alpha) {
    if (bytes == 1) {
      out[0] = out[1] = out[2] = 255;
    } else if (bytes == 2) {
      out[0] = out[1] = out[2] = p[0];
    } else {
      out[0] = p[0], out[1] = p[1], out[2] = p[2];
    }
    out[3] = static_cast<unsigned char>(alpha);
  };
  for (int row = 0; row < data.height; ++row) {
    const unsigned char* p = block + 2 + 4 * row;
    const std::uint32_t offset = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
    if (offset == 0) continue;
    p = block + offset;
    unsigned char* out = pixels.data() + std::size_t(row) * std::size_t(data.width) * 4;
    for (int column = 0; column < data.width;) {
      int header = *p++;
      if (header & 4) header |= *p++ << 8;
      const int kind = header & 3, length = header >> 3;
      for (int i = 0; i < length; ++i, ++column, out += 4) {
        if (kind == CImageLayerData::RunTranslucent) {
          put(out, p, p[bytes - 1]);
          p += bytes;
        } else if (kind == CImageLayerData::RunOpaque) {
          put(out, p, 255);
          p += bytes - 1;
        }
      }
    }
  }
  return pixels;
}

/// The alpha of every pixel of the layer data (0 transparent, 255 opaque), width × height
/// bytes, rows top to bottom.
inline std::vector<unsigned char> layerAlpha(const CImageLayerData& data) {
  const std::vector<unsigned char> pixels = layerPixels(data);
  std::vector<unsigned char> alpha(pixels.size() / 4);
  for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = pixels[4 * i + 3];
  return alpha;
}

}  // namespace qen::artwork
