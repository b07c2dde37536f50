// The preview of an image set: at every variant scale, every image drawn with the renderer's
// own layer drawing over a checkered ground, tinted by sample view colours, and every eight-image
// range also put together as the frame a frame view would draw.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "artwork/ArtworkTables.h"
#include "artwork/CScaleScope.h"
#include "artwork/PathString.h"
#include "artwork/PngFile.h"
#include "artwork/Preview.h"

namespace qen::artwork {

namespace {

constexpr int Width = 1100, Margin = 8, Gap = 6, Checker = 8;
/// The picture is written enlarged, each pixel as Zoom × Zoom, so that details show.
constexpr int Zoom = 2;
/// The assembled frames, at scale 1.0.
constexpr int FrameWidth = 120, FrameHeight = 40;

/// Sample tints of the view colours 0, 1 and 2 (any other: white).
CColor tintOf(int colorNumber) {
  static const int tints[][3] = {{150, 175, 205}, {245, 160, 70}, {120, 205, 130}};
  CColor color;
  if (colorNumber >= 0 && colorNumber < 3)
    color.assignLinear(tints[colorNumber][0], tints[colorNumber][1], tints[colorNumber][2]);
  else
    color.assignLinear(255, 255, 255);
  return color;
}

/// The box all layers of an image cover, from its drawing point.
CRectangleInt imageBox(const CImage& image) {
  int left = 0, top = 0, right = 0, bottom = 0;
  for (int i = 0; i < image.getLayerCount(); ++i) {
    const CImageLayerData& d = image.getLayer(i)->getData();
    if (i == 0 || d.x < left) left = d.x;
    if (i == 0 || d.y < top) top = d.y;
    right = std::max(right, d.x + d.width);
    bottom = std::max(bottom, d.y + d.height);
  }
  return {left, top, right - left, bottom - top};
}

/// Draws every layer of the image with its drawing point at (x, y).
void drawImage(CLinearBitmap& bitmap, const CImage& image, int x, int y) {
  for (int i = 0; i < image.getLayerCount(); ++i) {
    const CImageLayer* layer = image.getLayer(i);
    const CColor tint = tintOf(layer->getColorNumber());
    bitmap.drawImageLayer(layer, x, y, bitmap.getBounds(), &tint, 1.0, false);
  }
}

/// Draws images first … first + 7 as a frame view lays them out over rect, with the fill of
/// image first + 5's shade inside.
void drawFrame(CLinearBitmap& bitmap, const CImageSet& set, int first, const CRectangleInt& rect) {
  auto size = [&](int relative, bool height) {
    const CImage* image = set.getImage(first + relative);
    const CImageLayer* layer = image ? image->getFirstLayer() : nullptr;
    return layer ? (height ? layer->getData().height : layer->getData().width) : 0;
  };
  const int l = std::max(size(4, false), size(6, false)), r = std::max(size(7, false), size(5, false));
  const int t = std::max(size(7, true), size(6, true)), b = std::max(size(4, true), size(5, true));
  const int xs[3] = {rect.x, rect.x + l, rect.x + rect.width - r}, ws[3] = {l, rect.width - l - r, r};
  const int ys[3] = {rect.y, rect.y + t, rect.y + rect.height - b}, hs[3] = {t, rect.height - t - b, b};
  const int relatives[3][3] = {{6, 3, 7}, {1, -1, 2}, {4, 0, 5}};
  const CImage* corner = set.getImage(first + 5);
  if (corner && corner->getFirstLayer()) {
    const CColor tint = tintOf(0);
    bitmap.drawFilledRect({xs[1], ys[1], ws[1], hs[1]}, &tint, corner->getFirstLayer()->getData().representativeColor,
                          1.0);
  }
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const CImage* image = relatives[row][column] < 0 ? nullptr : set.getImage(first + relatives[row][column]);
      if (!image || !image->getFirstLayer() || ws[column] <= 0 || hs[row] <= 0) continue;
      const CImageLayerData& d = image->getFirstLayer()->getData();
      if (d.width <= 0 || d.height <= 0) continue;
      const CRectangleInt cell{xs[column], ys[row], ws[column], hs[row]};
      // Right and bottom images hug their cell's far edge; edges repeat along the middle.
      std::vector<int> xs0{column == 2 ? cell.x + cell.width - d.width : cell.x};
      std::vector<int> ys0{row == 2 ? cell.y + cell.height - d.height : cell.y};
      if (column == 1)
        for (int x = cell.x + d.width; x < cell.x + cell.width; x += d.width) xs0.push_back(x);
      if (row == 1)
        for (int y = cell.y + d.height; y < cell.y + cell.height; y += d.height) ys0.push_back(y);
      const CColor tint = tintOf(0);
      for (int y : ys0)
        for (int x : xs0) bitmap.drawImageLayer(image->getFirstLayer(), x, y, cell, &tint, 1.0, false);
    }
}

/// Writes text in white with the font's glyphs, the pen starting at (x, baseline).
void drawText(CLinearBitmap& bitmap, const CFont& font, const std::string& text, int x, int baseline) {
  CColor white;
  white.assignLinear(255, 255, 255);
  for (char c : text) {
    const CImage* glyph = font.getImage(static_cast<unsigned char>(c));
    if (!glyph || !glyph->getFirstLayer()) continue;
    bitmap.drawImageLayer(glyph->getFirstLayer(), x, baseline, bitmap.getBounds(), &white, 1.0, false);
    x += int(glyph->getFirstLayer()->getData().advance);
  }
}

/// Lays out (and, with a bitmap, draws) the set at the interface scale in force from top on;
/// returns the height used.
int layOut(const std::string& name, double scale, const CImageSet& set, const CFont& font, CLinearBitmap* bitmap,
           int top) {
  const int line = font.ascent + font.descent + Gap;
  if (bitmap) drawText(*bitmap, font, name + " at " + std::to_string(std::lround(scale * 100)) + "%", Margin, top + font.ascent);
  int x = Margin, y = top + line, rowHeight = 0;
  auto place = [&](int w, int h) {
    if (x + w > Width - Margin && x > Margin) {
      x = Margin;
      y += rowHeight + Gap;
      rowHeight = 0;
    }
    const CRectangleInt at{x, y, w, h};
    x += w + Gap;
    rowHeight = std::max(rowHeight, h);
    return at;
  };
  for (int index = 0; index < set.getImageCount(); ++index) {
    const CImage* image = set.getImage(index);
    if (!image || image->getLayerCount() == 0) continue;
    const CRectangleInt box = imageBox(*image);
    const CRectangleInt at = place(std::max(box.width, 1), std::max(box.height, 1));
    if (bitmap) drawImage(*bitmap, *image, at.x - box.x, at.y - box.y);
  }
  for (auto range = set.getRanges().begin(); range != set.getRanges().end(); ++range) {
    if (range.value().last - range.value().first != 7) continue;
    const CRectangleInt at = place(int(std::lround(FrameWidth * scale)), int(std::lround(FrameHeight * scale)));
    if (bitmap) drawFrame(*bitmap, set, range.value().first, at);
  }
  return y + rowHeight + 2 * Gap - top;
}

}  // namespace

CErrorCode previewImageSet(const std::string& name, const std::string& setFile, const std::string& fontFile,
                           const std::string& pngFile) {
  struct Loaded {
    double scale;
    CImageSet set;
    CFont font;
  };
  std::vector<Loaded> loaded(std::size(VariantScales));
  int height = Margin;
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    loaded[i].scale = VariantScales[i];
    CScaleScope scope(loaded[i].scale);
    if (auto err = loaded[i].set.loadSet(pathString(setFile))) return QEN_ERR(std::move(err), getFullName(), "");
    if (auto err = loaded[i].font.loadSet(pathString(fontFile))) return QEN_ERR(std::move(err), getFullName(), "");
    height += layOut(name, loaded[i].scale, loaded[i].set, loaded[i].font, nullptr, height);
  }

  CLinearBitmap bitmap;
  if (auto err = bitmap.resize(Width, height)) return QEN_ERR(std::move(err), getFullName(), "");
  CColor ground;
  for (int y = 0; y < height; y += Checker)
    for (int x = 0; x < Width; x += Checker) {
      const int level = ((x + y) / Checker) % 2 ? 72 : 56;
      ground.assignLinear(level, level, level);
      bitmap.drawFilledRect({x, y, Checker, Checker}, &ground, 255, 1.0);
    }
  int top = Margin;
  for (Loaded& l : loaded) top += layOut(name, l.scale, l.set, l.font, &bitmap, top);

  std::vector<unsigned char> rgb;
  rgb.reserve(std::size_t(Width) * std::size_t(height) * 3 * Zoom * Zoom);
  for (int y = 0; y < height * Zoom; ++y)
    for (int x = 0; x < Width * Zoom; ++x) {
      const unsigned char* p = bitmap.getPixels() + (y / Zoom) * bitmap.getStride() + 4 * (x / Zoom);
      rgb.insert(rgb.end(), {p[0], p[1], p[2]});
    }
  return writeRgbPng(pngFile, Width * Zoom, height * Zoom, rgb);
}

}  // namespace qen::artwork
