/*
 * Keeps the installed desktop backend in an atomic pointer and answers screen and stacking
 * questions from the backend's own lists. getBackend falls back to a function-local headless
 * desktop, built on first use, whenever the pointer is null, so callers always get a backend.
 */
#include "Platform/CDesktop.h"

#include <algorithm>
#include <atomic>

#include "Platform/CHeadlessDesktop.h"

namespace qen {

namespace {

// Null stands for the headless desktop; only setBackend and getBackend touch it.
std::atomic<CDesktopBackend*> InstalledBackend{nullptr};

}  // namespace

CDesktopRect CDesktopRect::intersection(const CDesktopRect& other) const noexcept {
  const double left = std::max(x, other.x), top = std::max(y, other.y);
  const double right = std::min(x + width, other.x + other.width);
  const double bottom = std::min(y + height, other.y + other.height);
  // The negated tests also give the empty rectangle when an edge is NaN; e.g. {0,0,10,10} with
  // {10,0,5,5} gives left 10 and right 10, so no shared area.
  if (!(right > left) || !(bottom > top)) return {};
  return {left, top, right - left, bottom - top};
}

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
  // best points into this local copy, which outlives its use below.
  const std::vector<CDesktopScreen> screens = getScreens();
  if (screens.empty()) return false;
  // Starting at the main display with area 0 sends a rectangle touching no screen there; the
  // strict comparison keeps the earlier screen on ties.
  const CDesktopScreen* best = &screens.front();
  double bestArea = 0;
  for (const CDesktopScreen& candidate : screens) {
    const CDesktopRect shared = candidate.frame.intersection(rect);
    const double area = shared.width * shared.height;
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
  // The list runs front to back, so a later position is lower.
  return windowAt > otherAt;
}

}  // namespace qen
