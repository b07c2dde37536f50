#include "UI/CWindowTopLevel.h"

#include <utility>

namespace qen {

std::unique_ptr<CWindowTopLevel> CWindowTopLevel::create(CObject* window, int x, int y, int width, int height,
                                                         CPlatformDisplay* display) {
  std::unique_ptr<CWindowContentView> content = CWindowContentView::create(window, nullptr, x, y, width, height, display);
  if (!content) return nullptr;
  return std::unique_ptr<CWindowTopLevel>(new CWindowTopLevel(std::move(content)));
}

void CWindowTopLevel::makeModalQenWindow() {
  if (CPlatformWindow* platform = getPlatformWindow()) platform->setStaysOnTop();
}

void CWindowTopLevel::destroyQenWindow(std::unique_ptr<CWindowTopLevel> window) {
  if (window) CWindowContentView::destroy(std::move(window->content));
}

}  // namespace qen
