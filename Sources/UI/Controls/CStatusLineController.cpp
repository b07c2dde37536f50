#include "UI/Controls/CStatusLineController.h"

#include "Core/Application.h"

namespace qen {

CObject* CStatusLineController::create() { return new CStatusLineController; }

CErrorCode CStatusLineController::onMouseEnter() {
  if (auto err = CFrame::onMouseEnter()) return QEN_ERR(std::move(err), getFullName(), "");
  const bool atBottom = getStringAttribute("placement") == "bottom";
  if (auto err = setAttribute("placement", atBottom ? "top" : "bottom", true))
    return QEN_ERR(std::move(err), getFullName(), "");
  return {};
}

}  // namespace qen
