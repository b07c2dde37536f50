/*
 * Builds a one-image set at init and fills its single layer with a computed strip 32 pixels wide
 * whenever the view's height changes, so the inherited picture code tiles a generated image.
 * handleViewAreaUpdate decides when a rebuild is due. rebuild writes one 32-bit word per pixel,
 * the same word across each row, and compiles it into the layer. blendWords mixes two colours for
 * the colour mode.
 */
#include "UI/Controls/CGradient.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Core/Application.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"

namespace qen {

namespace {

constexpr int StripWidth = 32;
constexpr int MinHeight = 3;
constexpr int MaxHeight = 1024;

// Each byte of a and b weighted (255 - t) : t, every quotient truncated on its own.
std::uint32_t blendWords(std::uint32_t a, std::uint32_t b, std::uint32_t t) {
  std::uint32_t word = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t from = (a >> shift) & 0xFF, to = (b >> shift) & 0xFF;
    // Example: from 200, to 100 and t 85 give 200*170/255 = 133 plus 100*85/255 = 33, so 166.
    word |= (from * (255 - t) / 255 + to * t / 255) << shift;
  }
  return word;
}

}  // namespace

CObject* CGradient::create() { return new CGradient; }

CGradient::~CGradient() {
  gradientLayer = nullptr;
  gradientImageSet.reset();
}

CErrorCode CGradient::init() {
  if (auto err = CPicture::init()) return QEN_ERR(std::move(err), getFullName(), "");
  isRgbMode = getBoolAttribute("is-rgb-mode");
  rgbColor1 = getIntAttribute("rgb-color1");
  rgbColor2 = getIntAttribute("rgb-color2");
  rgbColor3 = getIntAttribute("rgb-color3");
  // Zero forces a rebuild at the first layout, since every clamped height is at least 3.
  builtHeight = 0;
  auto* set = new CImageSet;
  CImage* image = set->createImage(0);
  gradientLayer = image ? image->addLayer() : nullptr;
  if (gradientLayer) gradientLayer->getData().reset();
  gradientImageSet = set;
  setOwnImageSet(set);
  return {};
}

CErrorCode CGradient::attrImageSet(CAttribute&) { return {}; }

CErrorCode CGradient::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  // The strip is built before the picture aligns it, so the alignment sees the new image.
  const int height = std::clamp(int(std::lround(total.height)), MinHeight, MaxHeight);
  // Changes of one row are ignored. If the strip was built for 100, a new height of 101 keeps it
  // and 102 rebuilds it.
  if (std::abs(height - builtHeight) > 1)
    if (auto err = rebuild(height)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = CPicture::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CGradient::rebuild(int height) {
  if (!gradientLayer) return {};
  std::vector<std::uint32_t> pixels(std::size_t(height) * StripWidth);
  const int upper = (height + 1) / 2;
  // The ramp is fixed point, and step*k >> 23 reaches 255 at k = upper. Height 5 gives upper 3,
  // and the rows get t 0, 85, 170, 255 and 170, with the peak on the first lower row.
  const std::int64_t step = 0x7FFFFFFF / upper;
  for (int row = 0; row < height; ++row) {
    const bool isUpper = row < upper;
    const std::uint32_t t = std::uint32_t((step * (isUpper ? row : upper - (row - upper))) >> 23);
    const std::uint32_t word =
        !isRgbMode ? (t << 24) + 0xFFFFFF
                   : blendWords(std::uint32_t(isUpper ? rgbColor1 : rgbColor3), std::uint32_t(rgbColor2), t);
    std::fill_n(pixels.begin() + std::ptrdiff_t(row) * StripWidth, StripWidth, word);
  }
  // The words' bytes in memory are blue, green, red, alpha: the layer's 32-bit source order.
  if (auto err = gradientLayer->compile(0, reinterpret_cast<const unsigned char*>(pixels.data()), StripWidth, height, 32,
                                       0, 0, 0, 0, 0.0, isRgbMode ? 4 : 2, 0.0))
    return err;
  builtHeight = height;
  return {};
}

}  // namespace qen
