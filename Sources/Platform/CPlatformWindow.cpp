#include "Platform/CPlatformWindow.h"

#include <atomic>

#include "Platform/CHeadlessWindow.h"
#include "Platform/CPlatformDisplay.h"

namespace qen {

namespace {

std::atomic<CPlatformWindow::CFactory> InstalledFactory{nullptr};

}  // namespace

CPlatformWindow::~CPlatformWindow() = default;

std::unique_ptr<CPlatformWindow> CPlatformWindow::create(CPlatformWindowClient& client, void* parent, int x, int y,
                                                         int width, int height) {
  const CFactory factory = InstalledFactory.load(std::memory_order_acquire);
  return (factory ? factory : &CHeadlessWindow::create)(client, parent, x, y, width, height);
}

std::unique_ptr<CPlatformWindow> CPlatformWindow::create(CPlatformDisplay* display, CPlatformWindowClient& client,
                                                         void* parent, int x, int y, int width, int height) {
  if (display) return display->createWindow(client, parent, x, y, width, height);
  return create(client, parent, x, y, width, height);
}

CPlatformWindow::CFactory CPlatformWindow::setFactory(CFactory factory) noexcept {
  return InstalledFactory.exchange(factory, std::memory_order_acq_rel);
}

}  // namespace qen
