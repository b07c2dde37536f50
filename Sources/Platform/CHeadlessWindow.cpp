/*
 * Keeps the live top-level headless windows in a process-wide list under a mutex and orders them
 * by one shared counter that both construction and raise advance. setFrame records every request
 * and swaps in a new memory framebuffer only when the size changes. invalidate merges redisplay
 * requests into one rectangle and posts a single paint to the main loop; the posted work holds
 * only a weak pointer, so the paint of a destroyed window is skipped.
 */
#include "Platform/CHeadlessWindow.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "Platform/CMainLoop.h"

namespace qen {

namespace {

// The stacking number of the frontmost headless window.
std::atomic<std::uint64_t> FrontStackingOrder{0};

// The live headless windows without parent.
std::mutex TopLevelWindowsMutex;
// A function-local static, so the list exists at first use whatever the order of static
// initialisation.
std::vector<const CHeadlessWindow*>& topLevelWindows() {
  static std::vector<const CHeadlessWindow*> windows;
  return windows;
}

}  // namespace

std::unique_ptr<CPlatformWindow> CHeadlessWindow::create(CPlatformWindowClient& client, void* parent, int x, int y,
                                                         int width, int height) {
  // A failed allocation gives null here, and create returns null too; setFrame gives the first
  // framebuffer and records the first frame request.
  std::unique_ptr<CHeadlessWindow> window(new (std::nothrow) CHeadlessWindow(client, parent, x, y));
  if (!window || !window->setFrame(x, y, width, height)) return nullptr;
  return window;
}

// fetch_add returns the old value, so the first window gets 1 and each later window or raise gets
// a larger number.
CHeadlessWindow::CHeadlessWindow(CPlatformWindowClient& client, void* parent, int x, int y)
    : CPlatformWindow(client, parent),
      stackingOrder(FrontStackingOrder.fetch_add(1, std::memory_order_relaxed) + 1),
      x(x),
      y(y) {
  // Children stay out of the list; the destructor checks getParent the same way.
  if (parent) return;
  const std::lock_guard<std::mutex> lock(TopLevelWindowsMutex);
  topLevelWindows().push_back(this);
}

CHeadlessWindow::~CHeadlessWindow() {
  if (getParent()) return;
  const std::lock_guard<std::mutex> lock(TopLevelWindowsMutex);
  std::vector<const CHeadlessWindow*>& windows = topLevelWindows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

std::vector<const CPlatformWindow*> CHeadlessWindow::getTopLevelWindows() {
  std::vector<const CHeadlessWindow*> windows;
  {
    const std::lock_guard<std::mutex> lock(TopLevelWindowsMutex);
    // The list is copied under the lock and sorted outside it, e.g. orders 3, 1, 2 come out 3, 2,
    // 1.
    windows = topLevelWindows();
  }
  std::sort(windows.begin(), windows.end(), [](const CHeadlessWindow* a, const CHeadlessWindow* b) {
    return a->getStackingOrder() > b->getStackingOrder();
  });
  return std::vector<const CPlatformWindow*>(windows.begin(), windows.end());
}

void CHeadlessWindow::getScreenPosition(int& screenX, int& screenY) const {
  // For a child at x 10 whose parent stands at 100, screenX is 110.
  screenX = x + (getParent() ? parentScreenX : 0);
  screenY = y + (getParent() ? parentScreenY : 0);
}

bool CHeadlessWindow::setFrame(int newX, int newY, int width, int height) {
  frameRequests.push_back({newX, newY, width, height});
  // The request is recorded before the cut; a negative maxWidth means no limit, and the height is
  // never cut.
  if (maxWidth >= 0 && width > maxWidth) width = maxWidth;
  if (!surface || width != surface->getWidth() || height != surface->getHeight()) {
    std::unique_ptr<CMemorySurface> resized(new (std::nothrow) CMemorySurface);
    // On failure the old surface and position stay.
    if (!resized || !resized->resize(width, height)) return false;
    surface = std::move(resized);
  }
  x = newX;
  y = newY;
  return true;
}

void CHeadlessWindow::raise() {
  ++raiseCount;
  stackingOrder = FrontStackingOrder.fetch_add(1, std::memory_order_relaxed) + 1;
}

void CHeadlessWindow::invalidate(double left, double top, double width, double height) {
  // Also rejects NaN sizes.
  if (!(width > 0) || !(height > 0)) return;
  if (!request) {
    request = std::make_shared<CPaintRequest>();
    request->client = &getClient();
  }
  CPaintRequest& r = *request;
  // Only the first request since the last paint posts work; later ones grow the rectangle, e.g.
  // (0,0,10,10) then (5,5,10,10) gives right and bottom 15.
  if (!r.posted) {
    r.left = left;
    r.top = top;
    r.right = left + width;
    r.bottom = top + height;
    r.posted = true;
    CMainLoop::getMain().post([pending = std::weak_ptr<CPaintRequest>(request)] { runPaint(pending); });
    return;
  }
  r.left = std::min(r.left, left);
  r.top = std::min(r.top, top);
  r.right = std::max(r.right, left + width);
  r.bottom = std::max(r.bottom, top + height);
}

void CHeadlessWindow::runPaint(const std::weak_ptr<CPaintRequest>& pending) {
  const std::shared_ptr<CPaintRequest> r = pending.lock();
  // Once the window is destroyed its request is gone and nothing is painted.
  if (!r) return;
  // Requests made by the paint itself ask for the next one.
  r->posted = false;
  r->client->paintPlatformWindow(r->left, r->top, r->right - r->left, r->bottom - r->top);
}

}  // namespace qen
