#pragma once
// The desktop as the window layer sees it: the pointer, the keyboard modifiers and mouse
// buttons held now, the cursor, the screens and the stacking of the application's own windows.
// All positions are pixels in global top-down coordinates: origin at the top-left corner of the
// main display, y downward. Which backend answers is installed here: the headless one
// (`CHeadlessDesktop`) until a real one is installed.
#include <string>
#include <vector>

namespace qen {

class CPlatformWindow;

/// A point in global top-down pixels.
struct CDesktopPoint {
  double x = 0;
  double y = 0;
};

/// A rectangle in global top-down pixels: (x, y) is its top-left corner.
struct CDesktopRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  /// True when the point lies inside: left and top edges included, right and bottom excluded.
  bool contains(double px, double py) const noexcept {
    return px >= x && px < x + width && py >= y && py < y + height;
  }
  /// The part both rectangles share; all zero when they share no area.
  CDesktopRect intersection(const CDesktopRect& other) const noexcept;
};

/// One screen: its whole area and the part of it that windows may use (without panels and docks).
struct CDesktopScreen {
  CDesktopRect frame;
  CDesktopRect visibleFrame;
};

/// Keyboard modifiers held down. The Command key of the framework is Ctrl.
struct CDesktopModifiers {
  bool shift = false;
  bool command = false;
  bool alt = false;
};

/// Mouse buttons held down.
struct CDesktopButtons {
  bool left = false;
  bool right = false;
};

/// What a desktop backend answers. Main thread only.
class CDesktopBackend {
 public:
  virtual ~CDesktopBackend() = default;
  /// Where the pointer is now.
  virtual CDesktopPoint getPointerPosition() = 0;
  /// The modifier keys held down now.
  virtual CDesktopModifiers getModifiers() = 0;
  /// The mouse buttons held down now.
  virtual CDesktopButtons getButtons() = 0;
  /// Moves the pointer to (x, y) without making a motion event of it.
  virtual void warpPointer(double x, double y) = 0;
  /// Hides the cursor over the application's windows; calls do not nest (one show undoes them).
  virtual void hideCursor() = 0;
  /// Shows the cursor again.
  virtual void showCursor() = 0;
  /// The screens, main display first; empty when none is known.
  virtual std::vector<CDesktopScreen> getScreens() = 0;
  /// The application's own top-level windows, front to back. Child windows (inside a window
  /// of another application, as the editor in the host's window) are not listed.
  virtual std::vector<const CPlatformWindow*> getOrderedWindows() = 0;
  /// Ties the top-level window that another program (the process processId, a file chooser)
  /// shows for an own window to that window, once it appears: heldWindow is the desktop's id of
  /// the window (CPlatformWindow::getDesktopWindowId), which waits for the program's window:
  /// that one is kept above it, modal for it, and raised and given the keyboard when the user
  /// clicks the held window. The program's window is known by its process, else by its title
  /// (UTF-8). By default nothing.
  virtual void tieProgramWindow(unsigned long heldWindow, long processId, const std::string& title) {
    (void)heldWindow;
    (void)processId;
    (void)title;
  }
  /// The program of processId ended: its tie goes. By default nothing.
  virtual void untieProgramWindow(long processId) { (void)processId; }
};

class CHeadlessDesktop;

/// The installed desktop backend, reached through static calls. Main thread only.
class CDesktop {
 public:
  /// Installs the backend (not owned; null: the headless one) and returns the one installed
  /// before (null for the headless one).
  static CDesktopBackend* setBackend(CDesktopBackend* backend) noexcept;
  /// The installed backend, else the process-wide headless one.
  static CDesktopBackend& getBackend() noexcept;
  /// The process-wide headless desktop, answering while no backend is installed.
  static CHeadlessDesktop& getHeadless() noexcept;

  static CDesktopPoint getPointerPosition() { return getBackend().getPointerPosition(); }
  static CDesktopModifiers getModifiers() { return getBackend().getModifiers(); }
  static CDesktopButtons getButtons() { return getBackend().getButtons(); }
  static void warpPointer(double x, double y) { getBackend().warpPointer(x, y); }
  static void hideCursor() { getBackend().hideCursor(); }
  static void showCursor() { getBackend().showCursor(); }
  static std::vector<CDesktopScreen> getScreens() { return getBackend().getScreens(); }
  static std::vector<const CPlatformWindow*> getOrderedWindows() { return getBackend().getOrderedWindows(); }
  static void tieProgramWindow(unsigned long heldWindow, long processId, const std::string& title) {
    getBackend().tieProgramWindow(heldWindow, processId, title);
  }
  static void untieProgramWindow(long processId) { getBackend().untieProgramWindow(processId); }

  /// The first screen whose frame contains the point; false (screen untouched) when none does.
  static bool getScreenAt(double x, double y, CDesktopScreen& screen);
  /// The screen a window rectangle is on: the one sharing the largest area with it, else the
  /// main display; false (screen untouched) when no screen is known.
  static bool getScreenOf(const CDesktopRect& rect, CDesktopScreen& screen);
  /// True when window lies below other in the stacking order of own windows, and also when
  /// either is null or not an own top-level window (an embedded window has no own place).
  static bool isWindowBelow(const CPlatformWindow* window, const CPlatformWindow* other);

  /// Installs a backend for its own lifetime (tests).
  class CScopedBackend {
   public:
    explicit CScopedBackend(CDesktopBackend& backend) noexcept : previous(setBackend(&backend)) {}
    ~CScopedBackend() { setBackend(previous); }
    CScopedBackend(const CScopedBackend&) = delete;
    CScopedBackend& operator=(const CScopedBackend&) = delete;

   private:
    CDesktopBackend* previous;
  };
};

}  // namespace qen
