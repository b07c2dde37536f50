// CLinearBitmap::drawImageLayer: the run-length rows of an image layer drawn through a colour.
#include <cmath>
#include <cstdint>

#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "Other/PixelBlend.h"

namespace qen {

namespace {

using pixel::blendPixelFloor;
using pixel::writePixel;

/// Strength at or above which opaque runs are written, not blended (32640 / 32768).
constexpr int FullStrengthFrom = 32640;

std::uint32_t readLE32(const unsigned char* p) noexcept {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

/// What one row of a layer needs: where its runs start, the bitmap pixel of its first visible
/// column, how many of its columns count from column 0 on (span) and how many of those lie
/// left of the clip (skip); the destination only moves once the skip is used up.
struct CLayerRow {
  const unsigned char* runs;
  unsigned char* destination;
  int span;
  int skip;
};

/// Draws n pixels of one run. Blended: translucent pixels with weight A·u on 2^23, opaque ones
/// with u on 2^15; otherwise translucent with A on 2^8 and opaque ones written.
template <int BytesPerPixel, bool Blended>
void drawRunPixels(int kind, const unsigned char* src, unsigned char* d, int n, const unsigned char* table,
                   int u) noexcept {
  // 1-byte layers take the colour's full shade; 2-byte layers the shade of their grey byte.
  const int fullR = table[255], fullG = table[511], fullB = table[767];
  if (kind == CImageLayerData::RunTranslucent) {
    for (int i = 0; i < n; ++i, d += 4, src += BytesPerPixel) {
      int r = fullR, g = fullG, b = fullB, alpha;
      if constexpr (BytesPerPixel == 1) {
        alpha = src[0];
      } else if constexpr (BytesPerPixel == 2) {
        r = table[src[0]], g = table[256 + src[0]], b = table[512 + src[0]];
        alpha = src[1];
      } else {
        r = src[2], g = src[1], b = src[0];
        alpha = src[3];
      }
      if constexpr (Blended)
        blendPixelFloor<23>(d, r, g, b, alpha * u);
      else
        blendPixelFloor<8>(d, r, g, b, alpha);
    }
  } else if (kind == CImageLayerData::RunOpaque) {
    for (int i = 0; i < n; ++i, d += 4, src += BytesPerPixel - 1) {
      int r = fullR, g = fullG, b = fullB;
      if constexpr (BytesPerPixel == 2) {
        r = table[src[0]], g = table[256 + src[0]], b = table[512 + src[0]];
      } else if constexpr (BytesPerPixel == 4) {
        r = src[2], g = src[1], b = src[0];
      }
      if constexpr (Blended)
        blendPixelFloor<15>(d, r, g, b, u);
      else
        writePixel(d, r, g, b);
    }
  }
}

/// Walks the runs of one row: skipped columns are stepped over (also in the middle of a run),
/// then runs are drawn until the visible span is used up. Transparent runs touch no pixel.
template <int BytesPerPixel, bool Blended>
void drawLayerRow(const CLayerRow& row, const unsigned char* table, int u) noexcept {
  const unsigned char* p = row.runs;
  unsigned char* d = row.destination;
  int t = row.span, s = row.skip;
  while (t > 0) {
    int header = *p++;
    if (header & 4) header |= *p++ << 8;
    const int kind = header & 3;
    int length = header >> 3;
    const int runBytes = kind == CImageLayerData::RunTranslucent ? BytesPerPixel
                         : kind == CImageLayerData::RunOpaque    ? BytesPerPixel - 1
                                                                 : 0;
    if (s > 0) {
      const int stepped = s >= length ? length : s;
      p += stepped * runBytes;
      t -= stepped;
      s -= stepped;
      length -= stepped;
      if (length == 0) continue;
    }
    const int n = t < length ? t : length;
    drawRunPixels<BytesPerPixel, Blended>(kind, p, d, n, table, u);
    p += n * runBytes;
    d += 4 * n;
    t -= n;
  }
}

template <int BytesPerPixel>
void drawLayerRow(const CLayerRow& row, const unsigned char* table, int u, bool blended) noexcept {
  if (blended)
    drawLayerRow<BytesPerPixel, true>(row, table, u);
  else
    drawLayerRow<BytesPerPixel, false>(row, table, u);
}

}  // namespace

void CLinearBitmap::drawImageLayer(const CImageLayer* layer, int x, int y, const CRectangleInt& clip,
                                   const CColor* color, double opacity, bool opaque) {
  // A layer in texture mode holds raw pixels, not run-length rows.
  if (!layer || layer->isTextureMode() || !color || !color->getTable()) return;
  const CRectangleInt area = clipToBitmap(clip);
  if (area.isEmpty()) return;
  const CImageLayerData& data = layer->getData();
  const unsigned char* const block = data.getPixelBlock();
  const int w = data.width, h = data.height, bytesPerPixel = data.bytesPerPixel;
  if (!block || w <= 0 || h <= 0 || (bytesPerPixel != 1 && bytesPerPixel != 2 && bytesPerPixel != 4)) return;

  // 64-bit: a position near the 32-bit limit plus the layer's offset and size must not wrap.
  const std::int64_t left = std::int64_t(x) + data.x, top = std::int64_t(y) + data.y;
  const std::int64_t skip = left < area.x ? area.x - left : 0;
  if (skip >= w) return;
  const std::int64_t overRight = left + w - (std::int64_t(area.x) + area.width);
  const std::int64_t span = overRight > 0 ? w - overRight : w;
  if (span <= 0) return;
  const std::int64_t firstRow = top < area.y ? area.y - top : 0;
  if (firstRow >= h) return;
  const std::int64_t overBottom = top + h - (std::int64_t(area.y) + area.height);
  const std::int64_t rowEnd = overBottom > 0 ? h - overBottom : h;
  if (rowEnd <= 0) return;

  int u = pixel::Full15;
  bool blended = false;
  if (!opaque) {
    const double strength = std::floor(opacity * (32768.0 * color->getOpacity()));
    if (!(strength >= 1)) return;  // a strength of 0 or less (or NaN) changes nothing
    if (strength <= pixel::Full15) {
      u = static_cast<int>(strength);
      blended = u < FullStrengthFrom;
    }
  }

  const unsigned char* const table = color->getTable();
  CLayerRow row{nullptr, nullptr, int(span), int(skip)};
  for (std::int64_t layerRow = firstRow; layerRow < rowEnd; ++layerRow) {
    const std::uint32_t offset = readLE32(block + 2 + 4 * layerRow);
    if (offset == 0) continue;
    row.runs = block + offset;
    row.destination = pixels + (top + layerRow) * stride + 4 * (left + skip);
    switch (bytesPerPixel) {
      case 1:
        drawLayerRow<1>(row, table, u, blended);
        break;
      case 2:
        drawLayerRow<2>(row, table, u, blended);
        break;
      default:
        drawLayerRow<4>(row, table, u, blended);
        break;
    }
  }
}

}  // namespace qen
