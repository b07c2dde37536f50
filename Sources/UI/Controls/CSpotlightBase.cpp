/*
 * Lays a soft light over pixels that are already drawn. init reads the brightness, the colour and
 * the window-centre flag once. handleViewAreaUpdate works out the centre and radius from attribute
 * texts at each layout. draw runs on the render workers and blends each pixel of the sector's
 * clipped part towards the light colour, using the weight weightAt gives for that pixel's distance
 * from the centre.
 */
#include "UI/Controls/CSpotlightBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Core/Application.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPalette.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSector.h"
#include "UI/CViewArea.h"
#include "UI/CViewClipRegion.h"
#include "UI/CViewColors.h"

namespace qen {

CObject* CSpotlightBase::create() { return new CSpotlightBase; }

CErrorCode CSpotlightBase::init() {
  if (auto err = CView::init()) return QEN_ERR(std::move(err), getFullName(), "");
  brightness = getDoubleAttribute("brightness");
  // The colour is reset here, so a re-init with no palette leaves it null, and draw then draws
  // nothing.
  lightColor = nullptr;
  const CViewColors* colors = getViewColors();
  // The root colours are used when there are any; otherwise the view's own colours are used.
  const CViewColors* root = colors && colors->getRootColors() ? colors->getRootColors() : colors;
  const CString& name = getStringAttribute("color");
  if (root && root->getPalette())
    lightColor = &root->getPalette()->findColor(name, 0);
  else if (root && root->getDynamicPalette())
    lightColor = root->getDynamicPalette()->findColor(name, 0);
  useWindowSizeCenter = getBoolAttribute("use-window-size-center");
  return {};
}

double CSpotlightBase::measure(const CString& text, double base) {
  if (text.doPatternMatch(CString("*%"))) return convertStringToPercents(text) * base;
  return text.getDouble(0) * LocalSettings;
}

CErrorCode CSpotlightBase::handleViewAreaUpdate(const CRectangle& total, const CRectangle& clip) {
  if (auto err = CView::handleViewAreaUpdate(total, clip)) return QEN_ERR(std::move(err), getFullName(), "");
  double width = total.width, height = total.height;
  // With the flag set, percentages of the centre are taken from the root window's size instead of
  // the view's own area.
  if (useWindowSizeCenter && getRootCView() && getRootCView()->getViewArea()) {
    const CRectangle& window = getRootCView()->getViewArea()->getTotalArea();
    width = window.width;
    height = window.height;
  }
  centerX = measure(getStringAttribute("center-x"), width);
  centerY = measure(getStringAttribute("center-y"), height);
  // The centre is relative to the area's origin, because draw subtracts total.x and total.y from
  // each pixel's position.
  centerX += measure(getStringAttribute("offset-x"), total.x);
  centerY += measure(getStringAttribute("offset-y"), total.y);
  // A percentage radius is taken from the larger side of the area.
  radius = measure(getStringAttribute("radius"), std::max(total.width, total.height));
  return {};
}

int CSpotlightBase::weightAt(double a, double e, double d) noexcept {
  const double q = (d * e) * (d * e);
  // At d = 0, q is 0 and k equals a. k falls to 0 where q reaches the numerator's constant, which
  // is about d = 2.29 × radius because e = 1.5 / radius.
  const double k = a * (11.768513091756 - q) / (q * q * (5.82967906616499 + q * q) + 10.6368849774454 * q + 11.768513091756);
  // Beyond the light the formula dips below 0, and above 1 × opacity it passes a full light:
  // limited, no channel can leave 0 … 255.
  if (!(k > 0)) return 0;
  return k >= FullWeight ? FullWeight : int(k);
}

void CSpotlightBase::draw(CSector& sector) const {  // render workers
  if (!lightColor || !lightColor->getTable() || !sector.targetBitmap) return;
  // A radius of 0 makes e infinite, so nothing is drawn.
  const double e = 1.5 / radius;
  if (!std::isfinite(e)) return;
  const CViewClipRegion* region = getClipRegion(getDefaultClipRegion());
  const CViewArea* area = getViewArea();
  CRectangleInt part;
  if (!region || !area || !region->getSectorDrawArea(sector.sectorIndex.x, sector.sectorIndex.y, sector.drawArea, part) ||
      part.isEmpty())
    return;
  int lr, lg, lb;
  lightColor->getRGB(lr, lg, lb, 255);
  const std::int32_t light[3] = {lr, lg, lb};
  // With opacity 1 and brightness 1, the centre gets the full weight of 32768.
  const double a = lightColor->getOpacity() * brightness * FullWeight;
  const CRectangle& total = area->getTotalArea();
  CLinearBitmap& bitmap = *sector.targetBitmap;
  for (int y = part.y; y < part.y + part.height; ++y) {
    unsigned char* row = bitmap.getPixels() + std::ptrdiff_t(y) * bitmap.getStride();
    const double dy = sector.sectorRect.y + y - total.y - centerY;
    for (int x = part.x; x < part.x + part.width; ++x) {
      const double dx = sector.sectorRect.x + x - total.x - centerX;
      const std::int32_t k = weightAt(a, e, std::sqrt(dx * dx + dy * dy));
      if (k == 0) continue;
      // Pixels are four bytes each, and only the first three are blended; the fourth byte is left
      // unchanged.
      unsigned char* pixel = row + 4 * x;
      for (int c = 0; c < 3; ++c) {
        const std::int32_t p = pixel[c];
        // In fixed point this is p + (light − p) · k / 32768. For example, p 100, light 200 and k
        // 16384 give 150. With k capped at 32768, the result stays within 0 … 255.
        pixel[c] = static_cast<unsigned char>((p * FullWeight + (light[c] - p) * k) >> 15);
      }
    }
  }
}

}  // namespace qen
