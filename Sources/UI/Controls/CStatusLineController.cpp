#include "UI/Controls/CStatusLineController.h"

#include "Core/Application.h"

namespace qen {

CObject* CStatusLineController::create() { return new CStatusLineController; }

CErrorCode CStatusLineController::onMouseEnter() {
  if (auto err = CFrame::onMouseEnter()) return QEN_ERR(std::move(err), getFullName(), "");
  const bool atBottom = getStringAttribute("placement") == "bottom";
  if (auto err = setAttribute("placement", atBottom ? "top" : "bottom", true))
    return QEN_ERR(std::move(err), getFullName(), "");
  // The mark-up's state "top" gives the line its shape up there, and "is-at-top" tells the
  // views it lies over (a title bar that steps aside while the line covers it).
  CErrorCode err = atBottom ? setState(CString("top"), true) : unsetState(CString("top"), true);
  if (err) return QEN_ERR(std::move(err), getFullName(), "");
  if (auto err2 = setAttribute("is-at-top", atBottom ? 1 : 0, true)) return QEN_ERR(std::move(err2), getFullName(), "");
  return {};
}

}  // namespace qen
