#include "UI/Controls/CWinDrag.h"

#include "UI/CWindowRenderer.h"

namespace qen {

CObject* CWinDrag::create() { return new CWinDrag; }

CWinDrag::~CWinDrag() {
  window.reset();
  drag.stop();
}

CErrorCode CWinDrag::init() {
  if (auto err = CFrame::init()) return QEN_ERR(std::move(err), getFullName(), "");
  CView* root = getRootCView();
  window.bindRequired(root, CString(), CString(), nullptr, CString("window"));
  isWindowDraggable = root->getIsWindowDraggable();
  return {};
}

CErrorCode CWinDrag::onMousePress(CEventParams& params) {
  if (auto err = CFrame::onMousePress(params)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!isWindowDraggable) return {};
  CObject* renderer = window.get();
  if (!renderer) return {};
  isDragging = true;
  hasMovedWindow = false;
  originX = renderer->getDoubleAttribute("actual-x");
  originY = renderer->getDoubleAttribute("actual-y");
  if (auto err = drag.start(this, nullptr, false, false, false)) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWinDrag::onMouseMove(CEventParams& params) {
  if (!isDragging || !isWindowDraggable) return {};
  if (auto err = CFrame::onMouseMove(params)) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = followPointer()) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

CErrorCode CWinDrag::followPointer() {
  drag.update(false);
  CObject* renderer = window.get();
  if (!renderer) return {};
  // "x" quietly first, so that the window moves once, with both coordinates, on "y".
  if (auto err = renderer->setAttribute("x", originX + drag.offset.x, false))
    return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err = renderer->setAttribute("y", originY + drag.offset.y, true))
    return QEN_ERR(std::move(err), getFullName(), "");
  hasMovedWindow = true;
  return {};
}

CErrorCode CWinDrag::onMouseRelease(CEventParams& params) {
  if (auto err = CFrame::onMouseRelease(params)) return QEN_ERR(std::move(err), getFullName(), "");
  if (!isWindowDraggable) return {};
  // Motion that came just before the release may have been passed over while the window was
  // busy: the window still ends under the pointer. A click without motion leaves the window
  // where it stands: the press may have read its origin before the window manager's placement
  // arrived.
  bool isDisplaced = false;
  if (isDragging) {
    drag.update(false);
    isDisplaced = drag.offset.x != 0 || drag.offset.y != 0;
    if (isDisplaced || hasMovedWindow) {
      if (auto err = followPointer()) return QEN_ERR(std::move(err), getFullName(), "");
    }
  }
  isDragging = false;
  CObject* renderer = window.get();
  if (!renderer) return {};
  if (isDisplaced) {
    if (auto* own = dynamic_cast<CWindowRenderer*>(renderer)) own->noteMovedByUser();
  }
  if (auto err = renderer->runEvent("constrain-window")) return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
