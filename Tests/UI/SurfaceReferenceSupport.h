#pragma once
// Reference pictures of a control surface: the window drawn by hand over a background frame with
// the bitmap's own operations, each image in the colours the view resolves for a given base
// colour name, to compare with the window's framebuffer read back after a render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FramebufferReferenceSupport.h"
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

/// The background with the rectangles filled in the surface's view colour slot 5, then the
/// images drawn over it layer by layer, as the surface's draw operations should leave the window.
inline void drawReference(CLinearBitmap& bitmap, CControlSurface* cs, const CLinearBitmap& background,
                          const std::vector<DrawnImage>& images, const std::vector<CRectangleInt>& fills = {}) {
  EXPECT_FALSE(bitmap.resize(background.getWidth(), background.getHeight()));
  bitmap.copyFrom(background);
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
}

}  // namespace qen::test
