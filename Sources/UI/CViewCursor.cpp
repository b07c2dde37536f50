// The view's pointer and cursor operations and the way to its window: the pointer relative to
// the view, moving, hiding and showing the cursor. Errors of the events they run on the window
// go to the log; nothing here fails outwards.
#include "UI/CHIDInfo.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace qen {

CHIDInfo* CView::getHIDInfo() const {
  // Looked up afresh: a drag may outlive the shared window data of its interface.
  CWindowSharedData* shared = CWindowSharedData::findFrom(*this);
  return shared ? &shared->getHIDInfo() : nullptr;
}

CWindowRenderer* CView::getWindow() const {
  const CViewBasePlacement* root = getRootView();
  if (!root) return nullptr;
  const CString& name = root->getStringAttribute("window");
  return name.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(root->findObjectInternal(name));
}

bool CView::getCursorCoords(CPoint& point, bool isClip) {
  CWindowRenderer* window = getWindow();
  CHIDInfo* input = getHIDInfo();
  const CViewArea* area = getViewArea();
  if (!window || !window->getIsWindowCreated() || !input || !area) {
    point = CPoint(-1, -1);
    return false;
  }
  const CPoint origin = window->getWindowActualOrigin();
  const CRectangle& rect = isClip ? area->getClipArea() : area->getTotalArea();
  point = CPoint(input->mousePos.x - origin.x - rect.x, input->mousePos.y - origin.y - rect.y);
  return point.x > -0.01 && point.x < rect.width + 0.01 && point.y > -0.01 && point.y < rect.height + 0.01;
}

void CView::moveCursorInView(const CPoint& point) {
  CWindowRenderer* window = getWindow();
  if (!window) return;
  if (auto err = window->runEvent("update-window-origin")) err->echoLines();
  const CViewArea* area = getViewArea();
  const CRectangle total = area ? area->getTotalArea() : CRectangle();
  CEventParams params;
  params["x"] = window->getDoubleAttribute("actual-x") + point.x + total.x;
  params["y"] = window->getDoubleAttribute("actual-y") + point.y + total.y;
  if (auto err = window->runEvent("move-mouse-cursor", params)) err->echoLines();
}

void CView::moveCursor(const CPoint& point) {
  CWindowRenderer* window = getWindow();
  if (!window) return;
  CEventParams params;
  params["x"] = point.x;
  params["y"] = point.y;
  if (auto err = window->runEvent("move-mouse-cursor", params)) err->echoLines();
}

void CView::showCursor(bool show) {
  CHIDInfo* input = getHIDInfo();
  if (input && !input->showCursor(show)) logLine(CString("ERROR: Number of cursor hide/show calls mismatch"));
}

CView* CView::getMainWindowRootView() const {
  CWindowRenderer* window = getWindow();
  CWindowRenderer* main = window ? window->getMainWindow() : nullptr;
  return main ? main->getRootView() : nullptr;
}

CPlatformWindow* CView::getWindowOSData() {
  CWindowRenderer* window = getWindow();
  return window ? window->getPlatformWindow() : nullptr;
}

CPlatformWindow* CView::getBaseWindow() {
  CWindowRenderer* window = getWindow();
  return window && !window->getIsEmbedded() ? window->getPlatformWindow() : nullptr;
}

}  // namespace qen
