// The window's input from the host: the wheel step the editor view passes on.
#include "UI/CHIDInfo.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace qen {

bool CWindowRenderer::handleMouseWheel(bool isDown) {
  CEventParams params;
  params["delta"] = isDown ? -1 : 1;
  if (CWindowSharedData* shared = getSharedData()) {
    // The host's call carries no position: the step goes where the pointer was last seen.
    CHIDInfo& input = shared->getHIDInfo();
    input.updateFromCurrentState(false, false);
    params["x"] = input.mousePos.x;
    params["y"] = input.mousePos.y;
    params["is-button-l"] = int(input.isButtonL);
    params["is-button-r"] = int(input.isButtonR);
    params["is-alt"] = int(input.isAlt);
    params["is-ctrl"] = int(input.isCtrl);
    params["is-shift"] = int(input.isShift);
  }
  if (auto err = runEvent("mouse-wheel", params)) err->echoLines();
  return true;
}

}  // namespace qen
