// A layer read for one interface scale redrawn for another: its runs are unpacked into
// premultiplied pixels, filtered to the new size (a tent as wide as a source pixel or a target
// pixel, whichever is wider: bilinear when enlarging, an average when reducing) and packed again.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Other/CImageLayer.h"

namespace qen {

namespace {

/// Premultiplied blue, green, red and alpha of one pixel, 0..255.
struct CPixel {
  // Floats so filtered sums keep their fractions until they are packed back into bytes.
  float b = 0, g = 0, r = 0, a = 0;
};

std::uint32_t readLE32(const unsigned char* p) noexcept {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

/// The layer's pixels, row by row; the block was checked whole when it was read.
std::vector<CPixel> unpack(const CImageLayerData& data) {
  // Zero-initialised, so transparent runs and rows with offset 0 stay fully transparent.
  std::vector<CPixel> pixels(std::size_t(data.width) * std::size_t(data.height));
  const unsigned char* block = data.getPixelBlock();
  const int bpp = data.bytesPerPixel;
  for (int row = 0; row < data.height; ++row) {
    const std::uint32_t offset = readLE32(block + 2 + 4 * row);
    if (offset == 0) continue;
    const unsigned char* p = block + offset;
    CPixel* out = &pixels[std::size_t(row) * data.width];
    for (int covered = 0; covered < data.width;) {
      // Same header layout isValidPixelBlock checks: bit 2 adds a high byte, bits 0..1 give the
      // kind, the bits from 3 up the length.
      int header = *p++;
      if (header & 4) header |= *p++ << 8;
      const int kind = header & 3, length = header >> 3;
      for (int i = 0; i < length; ++i, ++covered) {
        if (kind == CImageLayerData::RunTransparent) continue;
        // With one byte per pixel only alpha is stored, so the colour stays white.
        float b = 255, g = 255, r = 255;
        if (bpp == 2) {
          b = g = r = *p++;
        } else if (bpp == 4) {
          b = p[0], g = p[1], r = p[2];
          p += 3;
        }
        // Opaque runs store no alpha byte, so their alpha is 255.
        const float a = kind == CImageLayerData::RunTranslucent ? *p++ : 255;
        // Premultiplying keeps the colour of transparent pixels from bleeding in during filtering;
        // blue 200 at alpha 128 becomes about 100.4.
        out[covered] = CPixel{b * a / 255, g * a / 255, r * a / 255, a};
      }
    }
  }
  return pixels;
}

/// For every target pixel of one axis, its first source pixel and the weights of the sources
/// from there (summing to 1).
struct CTaps {
  std::vector<int> first;
  std::vector<std::vector<float>> weights;
};

// The tent's half-width is the larger of one source pixel and one target pixel. Example: from 4 to
// 2 gives ratio 2; target 0 centres on 0.5 and takes sources 0..2 at raw weights 0.75, 0.75, 0.25,
// normalised to about 0.43, 0.43, 0.14. From 2 to 4, target 1 centres on 0.25 and takes sources 0
// and 1 at 0.75 and 0.25.
CTaps tapsFor(int from, int to) {
  CTaps taps;
  taps.first.resize(to);
  taps.weights.resize(to);
  const double ratio = double(from) / double(to);
  const double radius = std::max(1.0, ratio);
  for (int t = 0; t < to; ++t) {
    const double centre = (t + 0.5) * ratio - 0.5;
    const int low = std::max(0, int(std::ceil(centre - radius))), high = std::min(from - 1, int(std::floor(centre + radius)));
    std::vector<float>& w = taps.weights[t];
    double sum = 0;
    for (int s = low; s <= high; ++s) {
      const double weight = std::max(0.0, 1.0 - std::fabs(s - centre) / radius);
      w.push_back(float(weight));
      sum += weight;
    }
    // All weights can be zero, for instance when the clamped range is empty; the nearest source is
    // then used alone.
    if (sum <= 0) {  // no source under the tent: the nearest pixel
      w.assign(1, 1.0f);
      taps.first[t] = std::clamp(int(std::lround(centre)), 0, from - 1);
      continue;
    }
    // Normalised to sum to 1, so filtering neither brightens nor darkens and weights lost at the
    // edges are made up.
    for (float& weight : w) weight = float(weight / sum);
    taps.first[t] = low;
  }
  return taps;
}

// Separable filter: each row is first filtered to toWidth into rows, then each column of that
// result to toHeight.
std::vector<CPixel> resample(const std::vector<CPixel>& source, int width, int height, int toWidth, int toHeight) {
  const CTaps across = tapsFor(width, toWidth), down = tapsFor(height, toHeight);
  std::vector<CPixel> rows(std::size_t(toWidth) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < toWidth; ++x) {
      CPixel sum;
      const std::vector<float>& w = across.weights[x];
      for (std::size_t k = 0; k < w.size(); ++k) {
        const CPixel& p = source[std::size_t(y) * width + across.first[x] + k];
        sum.b += p.b * w[k], sum.g += p.g * w[k], sum.r += p.r * w[k], sum.a += p.a * w[k];
      }
      rows[std::size_t(y) * toWidth + x] = sum;
    }
  std::vector<CPixel> target(std::size_t(toWidth) * toHeight);
  for (int y = 0; y < toHeight; ++y) {
    const std::vector<float>& w = down.weights[y];
    for (int x = 0; x < toWidth; ++x) {
      CPixel sum;
      for (std::size_t k = 0; k < w.size(); ++k) {
        const CPixel& p = rows[std::size_t(down.first[y] + k) * toWidth + x];
        sum.b += p.b * w[k], sum.g += p.g * w[k], sum.r += p.r * w[k], sum.a += p.a * w[k];
      }
      target[std::size_t(y) * toWidth + x] = sum;
    }
  }
  return target;
}

// Rounds to nearest and clamps to 0..255, so filter overshoot never wraps around.
unsigned char toByte(float v) { return static_cast<unsigned char>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

CErrorCode CImageLayer::fitToScale(double scale) {
  // Returns success without change when either scale is unknown, the scales differ by under 0.001,
  // or the layer is in texture mode or refers to a texture.
  if (dataScale <= 0 || scale <= 0 || std::fabs(scale - dataScale) < 1e-3 || textureMode || data.textureReference >= 0)
    return {};
  const double factor = scale / dataScale;
  const int width = data.width, height = data.height;
  // Example: dataScale 2, scale 1.5 and width 10 give factor 0.75 and lround(7.5) = 8; a non-empty
  // side never shrinks below 1 pixel.
  const int toWidth = width > 0 ? std::max(1, int(std::lround(width * factor))) : 0;
  const int toHeight = height > 0 ? std::max(1, int(std::lround(height * factor))) : 0;
  const int x = int(std::lround(data.x * factor)), y = int(std::lround(data.y * factor));
  // The part of the scaled box beyond the new pixel size, never negative.
  const int marginX = std::max(0, int(std::lround(data.boxWidth * factor)) - toWidth);
  const int marginY = std::max(0, int(std::lround(data.boxHeight * factor)) - toHeight);
  // Zero-filled, so a layer without a block becomes transparent pixels of the new size.
  std::vector<unsigned char> bytes(std::size_t(toWidth) * toHeight * 4);
  if (toWidth > 0 && toHeight > 0 && data.getPixelBlock()) {
    const std::vector<CPixel> fitted = resample(unpack(data), width, height, toWidth, toHeight);
    for (std::size_t i = 0; i < fitted.size(); ++i) {
      const CPixel& p = fitted[i];
      const float a = std::clamp(p.a, 0.0f, 255.0f);
      // Undoes premultiplication; alpha 0 gives zero colour without dividing by zero.
      const float unpremultiply = a > 0 ? 255 / a : 0;
      bytes[4 * i] = toByte(p.b * unpremultiply);
      bytes[4 * i + 1] = toByte(p.g * unpremultiply);
      bytes[4 * i + 2] = toByte(p.r * unpremultiply);
      bytes[4 * i + 3] = toByte(a);
    }
  }
  // Hands over 4-byte blue, green, red, alpha pixels with 32 as the bit count, the scaled
  // placement and advance, and the original bytes per pixel.
  if (auto err = compile(colorNumber, bytes.data(), toWidth, toHeight, 32, x, y, marginX, marginY, data.advance * factor,
                         data.bytesPerPixel, 0.0))
    return QEN_ERR(std::move(err), getFullName(), "");
  // Set only after compile succeeds, so a failure keeps the old scale.
  dataScale = scale;
  return {};
}

}  // namespace qen
