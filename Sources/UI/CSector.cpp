/*
 * Sizes a tile's screen and snapshot bitmaps and keeps its per-z-index view lists. Lookups go
 * through the view's current z-index, except forgetView, which searches every entry and also drops
 * the snapshot and the draw-list place.
 */
#include "UI/CSector.h"

#include "UI/CViewBasePlacement.h"

namespace qen {

CErrorCode CSector::init() {
  if (auto err = screenBitmap.resize(Size, Size)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = snapshotBitmap.resize(Size, Size)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

bool CSector::isListed(const CViewBasePlacement* view) const {
  auto entry = viewsByZ.find(view->getZIndex());
  return entry != viewsByZ.end() && entry.value().find(view) >= 0;
}

void CSector::addView(CViewBasePlacement* view) { viewsByZ[view->getZIndex()].addUnique(view); }

bool CSector::removeView(CViewBasePlacement* view) {
  auto entry = viewsByZ.find(view->getZIndex());
  if (entry == viewsByZ.end()) return false;
  entry.value().remove(view);
  return true;
}

bool CSector::forgetView(const CViewBasePlacement* view) {
  bool found = false;
  // Every entry is searched, so a view is found even when its z-index changed after addView listed
  // it; addUnique keeps at most one copy per entry.
  for (auto entry = viewsByZ.begin(); entry != viewsByZ.end(); ++entry) {
    const int index = entry.value().find(view);
    if (index < 0) continue;
    entry.value().erase(index);
    found = true;
  }
  // The snapshot holds the view's pixels: it is no longer valid.
  if (staticViews.find(view) >= 0) {
    staticViews.clear();
    found = true;
  }
  drawList.remove(view);
  return found;
}

}  // namespace qen
