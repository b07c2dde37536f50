#pragma once
// Windows for the input-state and geometry tests: a headless desktop installed for the test, the
// interface's global settings "ui.global-settings", and renderers that record the cursor events
// views run on them and move the pointer as the input dispatch does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Platform/CHeadlessDesktop.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfo.h"
#include "WindowTestSupport.h"

namespace qen::test {

/// A renderer that records "move-mouse-cursor" (as "move x y") and "wrap-around-mouse-cursor";
/// a move puts the input record's pointer there and warps the desktop's.
class CCursorWindow : public CWindowRenderer {
 public:
  static CObject* create() { return new CCursorWindow; }

  CErrorCode onMoveMouseCursor(CEventParams& params) override {
    const double x = params["x"].getDouble(0), y = params["y"].getDouble(0);
    Events.push_back("move " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    if (CWindowSharedData* shared = getSharedData()) {
      shared->getHIDInfo().mousePos = shared->getHIDInfo().lastEventPos = CPoint(x, y);
      shared->getHIDInfo().notifyMouseMove();
    }
    CDesktop::warpPointer(x, y);
    return {};
  }
  /// Records the pointer's move over the window, as the input dispatch does.
  CErrorCode onMouseMove(CEventParams& params) override {
    markMouseMoved();
    return CWindowRenderer::onMouseMove(params);
  }
  CErrorCode onWrapAroundMouseCursor() override {
    Events.push_back("wrap");
    return {};
  }

  /// What the windows recorded, in order.
  static inline std::vector<std::string> Events;
};

/// The global settings with the fine-adjustment factor of shiftPrecision and tablet mode.
inline markup::Node globalSettings(double shiftPrecision, bool tabletMode) {
  char precision[32];
  std::snprintf(precision, sizeof precision, "%.17g", shiftPrecision);
  return node("ui:global-settings", "global-settings",
              {{"shift-key-precision", precision}, {"tablet-mode", tabletMode ? "true" : "false"}});
}

/// Real windows of cursor-recording renderers on a headless desktop of its own.
class InputFixture : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    CCursorWindow::Events.clear();
    addCreator("ui:window-renderer", &CCursorWindow::create, &CWindowRenderer::registerHandlers);
    addCreator("ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerHandlers);
  }

  /// The interface's input record.
  CHIDInfo& input() const { return sharedData()->getHIDInfo(); }
  /// Puts the pointer of the input record at (x, y), as a mouse event does.
  void pointAt(double x, double y) const { input().mousePos = input().lastEventPos = CPoint(x, y); }

  CHeadlessDesktop desktop;
  CDesktop::CScopedBackend scopedDesktop{desktop};
};

}  // namespace qen::test
