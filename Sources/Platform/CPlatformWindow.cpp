/*
 * Keeps the installed window factory and keyboard-wish listener as process-wide atomic function
 * pointers. create uses a display's own window maker when given one, else the installed factory,
 * else CHeadlessWindow::create; keyboardWishesChanged reaches the listener only on the main
 * thread.
 */
#include "Platform/CPlatformWindow.h"

#include <atomic>

#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPlatformDisplay.h"

namespace qen {

namespace {

// Null stands for the headless factory; setFactory returns the previous value so a caller can
// restore it.
std::atomic<CPlatformWindow::CFactory> InstalledFactory{nullptr};
std::atomic<CPlatformWindow::CKeyboardWishListener> InstalledKeyboardWishListener{nullptr};

}  // namespace

CPlatformWindow::~CPlatformWindow() = default;

std::unique_ptr<CPlatformWindow> CPlatformWindow::create(CPlatformWindowClient& client, void* parent, int x, int y,
                                                         int width, int height) {
  const CFactory factory = InstalledFactory.load(std::memory_order_acquire);
  // Loaded once, so a concurrent setFactory affects only later creations.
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

CPlatformWindow::CKeyboardWishListener CPlatformWindow::setKeyboardWishListener(
    CKeyboardWishListener listener) noexcept {
  return InstalledKeyboardWishListener.exchange(listener, std::memory_order_acq_rel);
}

void CPlatformWindow::keyboardWishesChanged() {
  // Without a listener nothing is posted.
  if (!InstalledKeyboardWishListener.load(std::memory_order_acquire)) return;
  CMainLoop& loop = CMainLoop::getMain();
  if (!loop.isMainThread()) {
    // The posted call runs this function again on the main thread, where it reaches the listener.
    loop.post([] { keyboardWishesChanged(); });
    return;
  }
  // Loaded again: the listener may have been replaced or cleared since the first check, e.g. while
  // the post waited.
  if (const CKeyboardWishListener listener = InstalledKeyboardWishListener.load(std::memory_order_acquire)) listener();
}

}  // namespace qen
