#include "Platform/CHeadlessWindow.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>

#include "Platform/CMainLoop.h"

namespace qen {

namespace {

// The stacking number of the frontmost headless window.
std::atomic<std::uint64_t> FrontStackingOrder{0};

}  // namespace

std::unique_ptr<CPlatformWindow> CHeadlessWindow::create(CPlatformWindowClient& client, void* parent, int x, int y,
                                                         int width, int height) {
  std::unique_ptr<CHeadlessWindow> window(new (std::nothrow) CHeadlessWindow(client, parent, x, y));
  if (!window || !window->setFrame(x, y, width, height)) return nullptr;
  return window;
}

CHeadlessWindow::CHeadlessWindow(CPlatformWindowClient& client, void* parent, int x, int y)
    : CPlatformWindow(client, parent),
      stackingOrder(FrontStackingOrder.fetch_add(1, std::memory_order_relaxed) + 1),
      x(x),
      y(y) {}

CHeadlessWindow::~CHeadlessWindow() = default;

bool CHeadlessWindow::setFrame(int newX, int newY, int width, int height) {
  if (!surface || width != surface->getWidth() || height != surface->getHeight()) {
    std::unique_ptr<CMemorySurface> resized(new (std::nothrow) CMemorySurface);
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
  if (!(width > 0) || !(height > 0)) return;
  if (!request) {
    request = std::make_shared<CPaintRequest>();
    request->client = &getClient();
  }
  CPaintRequest& r = *request;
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
  if (!r) return;
  // Requests made by the paint itself ask for the next one.
  r->posted = false;
  r->client->paintPlatformWindow(r->left, r->top, r->right - r->left, r->bottom - r->top);
}

}  // namespace qen
