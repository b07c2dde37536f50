#pragma once
// Reference pictures of a control surface: the window's framebuffer read back after a render,
// and the same window drawn by hand over a background frame with the bitmap's own operations,
// each image in the colours the view resolves for a given base colour name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "SurfacePictureSupport.h"
#include "UI/CViewArea.h"
#include "UI/CViewColors.h"
#include "UI/Controls/CControlSurface.h"

namespace qen::test {

/// One image a surface is expected to draw.
struct DrawnImage {
  int image;
  CPointInt at;
  double opacity;
  /// The view's base colour name while the image is drawn.
  std::string color;
  /// Where it is clipped, window pixels; empty: the surface's own area.
  CRectangleInt clip = CRectangleInt(0, 0, 0, 0);
  /// Repeated across the clip rectangle, from at, every image width.
  bool tileH = false;
};

/// A window's pixels (red, green, blue) row by row.
struct FramePixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

/// The framebuffer of the window's headless platform window.
inline FramePixels readFrame(const CWindowRenderer* window) {
  const CMemorySurface& picture = headlessSurface(window);
  FramePixels frame;
  frame.width = picture.getWidth();
  frame.height = picture.getHeight();
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) frame.pixels.push_back(picture.getPixel(x, y) & 0xffffff);
  return frame;
}

/// The number of pixels in which two frames differ.
inline int differences(const FramePixels& a, const FramePixels& b) {
  if (a.width != b.width || a.height != b.height) return std::max(a.width * a.height, b.width * b.height);
  int n = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

/// The background with the rectangles filled in the surface's view colour slot 5, then the
/// images drawn over it layer by layer, as the surface's draw operations should leave the window.
inline FramePixels referenceFrame(CControlSurface* cs, const FramePixels& background, const std::vector<DrawnImage>& images,
                                  const std::vector<CRectangleInt>& fills = {}) {
  CLinearBitmap bitmap;
  EXPECT_FALSE(bitmap.resize(background.width, background.height));
  unsigned char* p = bitmap.getPixels();
  for (std::size_t i = 0; i < background.pixels.size(); ++i) {
    p[4 * i] = static_cast<unsigned char>(background.pixels[i] >> 16);
    p[4 * i + 1] = static_cast<unsigned char>(background.pixels[i] >> 8);
    p[4 * i + 2] = static_cast<unsigned char>(background.pixels[i]);
    p[4 * i + 3] = 255;
  }
  const CRectangle& area = cs->getViewArea()->getTotalArea();
  const CRectangleInt own(int(area.x), int(area.y), int(area.width), int(area.height));
  for (const CRectangleInt& fill : fills) bitmap.drawFilledRect(fill, cs->getViewColors()->getColor(5), 255, 1.0);
  for (const DrawnImage& d : images) {
    cs->getViewColors()->setBaseColorName(CString(d.color.c_str()));
    CView::CPreparedColors colors;
    cs->prepareDrawImage(d.image, true, colors);
    const CImage* image = cs->getImageNoContext(d.image, true);
    EXPECT_TRUE(image && image->getLayerCount() == colors.getItemCount()) << d.image;
    if (!image || image->getLayerCount() != colors.getItemCount()) continue;
    const CRectangleInt clip = d.clip.width > 0 ? d.clip : own;
    const int step = image->getFirstLayer()->getData().boxWidth;
    int from = d.at.x, to = d.at.x;
    if (d.tileH && step > 0) {
      while (from > clip.x - step) from -= step;
      while (to < clip.x + clip.width) to += step;
    }
    for (int i = 0; i < image->getLayerCount(); ++i)
      for (int x = from; x <= to; x += step > 0 ? step : 1) bitmap.drawImageLayer(image->getLayer(i), x, d.at.y, clip, colors[i], d.opacity, false);
  }
  FramePixels frame{background.width, background.height, {}};
  for (int i = 0; i < background.width * background.height; ++i)
    frame.pixels.push_back(std::uint32_t(p[4 * i]) << 16 | std::uint32_t(p[4 * i + 1]) << 8 | p[4 * i + 2]);
  return frame;
}

}  // namespace qen::test
