#include "Platform/CDesktop.h"

#include <algorithm>
#include <atomic>

#include "Platform/CHeadlessDesktop.h"

namespace qen {

namespace {

std::atomic<CDesktopBackend*> InstalledBackend{nullptr};

double overlapArea(const CDesktopRect& a, const CDesktopRect& b) noexcept {
  const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return width > 0 && height > 0 ? width * height : 0;
}

}  // namespace

CDesktopBackend* CDesktop::setBackend(CDesktopBackend* backend) noexcept {
  return InstalledBackend.exchange(backend, std::memory_order_acq_rel);
}

CDesktopBackend& CDesktop::getBackend() noexcept {
  CDesktopBackend* const backend = InstalledBackend.load(std::memory_order_acquire);
  return backend ? *backend : getHeadless();
}

CHeadlessDesktop& CDesktop::getHeadless() noexcept {
  static CHeadlessDesktop headless;
  return headless;
}

bool CDesktop::getScreenAt(double x, double y, CDesktopScreen& screen) {
  for (const CDesktopScreen& candidate : getScreens()) {
    if (candidate.frame.contains(x, y)) {
      screen = candidate;
      return true;
    }
  }
  return false;
}

bool CDesktop::getScreenOf(const CDesktopRect& rect, CDesktopScreen& screen) {
  const std::vector<CDesktopScreen> screens = getScreens();
  if (screens.empty()) return false;
  const CDesktopScreen* best = &screens.front();
  double bestArea = 0;
  for (const CDesktopScreen& candidate : screens) {
    const double area = overlapArea(candidate.frame, rect);
    if (area > bestArea) {
      bestArea = area;
      best = &candidate;
    }
  }
  screen = *best;
  return true;
}

bool CDesktop::isWindowBelow(const CPlatformWindow* window, const CPlatformWindow* other) {
  if (!window || !other) return true;
  const std::vector<const CPlatformWindow*> ordered = getOrderedWindows();
  const auto windowAt = std::find(ordered.begin(), ordered.end(), window);
  const auto otherAt = std::find(ordered.begin(), ordered.end(), other);
  if (windowAt == ordered.end() || otherAt == ordered.end()) return true;
  return windowAt > otherAt;
}

}  // namespace qen
