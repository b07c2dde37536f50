#pragma once
// The desktop services answered by the X server: pointer, modifiers and buttons by
// XQueryPointer, warping by XWarpPointer, the cursor hidden by an empty cursor on our windows,
// the screens from RandR's monitors cut by _NET_WORKAREA, and the order of our top-level
// windows from the stacking order of the root's children. Installed as the CDesktop backend
// while any X connection is open.
#include <vector>

#include "Platform/CDesktop.h"

namespace qen {

template <typename T>
class CKeptWhileHostHeld;

class CX11Connection;

/// The X11 desktop: one per process, over the open connections (the oldest answers the
/// questions; cursor hiding and the window order cover every connection). Main thread only.
class CX11Desktop final : public CDesktopBackend {
 public:
  /// The process-wide X11 desktop.
  static CX11Desktop& get() noexcept;
  /// The first open connection installs the desktop as CDesktop's backend; the last one to
  /// close puts back the backend installed before.
  static void connectionOpened(CX11Connection& connection);
  static void connectionClosed(CX11Connection& connection);

  /// Root coordinates; (0, 0) without a connection.
  CDesktopPoint getPointerPosition() override;
  /// Shift, Ctrl (the Command key) and Mod1 (Alt) held now.
  CDesktopModifiers getModifiers() override;
  /// Buttons 1 and 3 held now.
  CDesktopButtons getButtons() override;
  /// Moves the pointer; motion events made before it and by it are dropped.
  void warpPointer(double x, double y) override;
  /// An empty cursor on every window of ours, also on windows made while it is hidden.
  void hideCursor() override;
  void showCursor() override;
  /// One screen per RandR monitor, the primary one first; without monitors one screen of the
  /// root window's size. The visible frame is the frame cut by the window manager's work area
  /// (_NET_WORKAREA of the current desktop), the whole frame where none is set.
  std::vector<CDesktopScreen> getScreens() override;
  /// Our top-level windows, front to back, as the root's children are stacked.
  std::vector<const CPlatformWindow*> getOrderedWindows() override;
  /// Through CX11ProgramWindows, on the answering connection.
  void tieProgramWindow(unsigned long heldWindow, long processId, const std::string& title) override;
  void untieProgramWindow(long processId) override;

 private:
  friend class CKeptWhileHostHeld<CX11Desktop>;
  CX11Desktop() = default;
  // The connection that answers; null when none is open.
  static CX11Connection* answering() noexcept;
  // What XQueryPointer says: root position and the mask of keys and buttons.
  bool queryPointer(int& rootX, int& rootY, unsigned int& mask);

  CDesktopBackend* previousBackend = nullptr;
  bool isInstalled = false;
};

}  // namespace qen
