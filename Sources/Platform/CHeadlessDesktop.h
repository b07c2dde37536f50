#pragma once
// The desktop of tests and of tools without a display: what it answers is set by the test, and
// what is asked of it (cursor hiding, pointer warps) is recorded for reading back.
#include <utility>
#include <vector>

#include "Platform/CDesktop.h"

namespace qen {

/// A desktop without a display. Starts with one 1920 × 1080 screen whose whole area is
/// visible, the pointer at (0, 0), nothing held and the cursor shown. Main thread only.
class CHeadlessDesktop final : public CDesktopBackend {
 public:
  CHeadlessDesktop();

  CDesktopPoint getPointerPosition() override { return pointer; }
  CDesktopModifiers getModifiers() override { return modifiers; }
  CDesktopButtons getButtons() override { return buttons; }
  /// Moves the pointer and records the warp.
  void warpPointer(double x, double y) override;
  void hideCursor() override;
  void showCursor() override;
  std::vector<CDesktopScreen> getScreens() override { return screens; }
  /// The live top-level headless windows (`CHeadlessWindow` without parent), front to back.
  std::vector<const CPlatformWindow*> getOrderedWindows() override;

  /// Back to the state at construction, with no warps and no hide or show recorded.
  void reset();
  void setScreens(std::vector<CDesktopScreen> newScreens) { screens = std::move(newScreens); }
  void setPointerPosition(double x, double y) noexcept { pointer = {x, y}; }
  void setModifiers(const CDesktopModifiers& held) noexcept { modifiers = held; }
  void setButtons(const CDesktopButtons& held) noexcept { buttons = held; }

  /// True while the cursor is hidden.
  bool isCursorHidden() const noexcept { return cursorHidden; }
  /// Number of hideCursor and showCursor calls.
  int getHideCount() const noexcept { return hideCount; }
  int getShowCount() const noexcept { return showCount; }
  /// The warps made, oldest first.
  const std::vector<CDesktopPoint>& getWarps() const noexcept { return warps; }

 private:
  std::vector<CDesktopScreen> screens;
  std::vector<CDesktopPoint> warps;
  CDesktopPoint pointer;
  CDesktopModifiers modifiers;
  CDesktopButtons buttons;
  int hideCount = 0;
  int showCount = 0;
  bool cursorHidden = false;
};

}  // namespace qen
