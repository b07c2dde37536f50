#pragma once
// A window of the windowing system as the window layer sees it: an own top-level window or a
// child of a parent handle (the editor inside the host's window), with a position, a size, a
// place in the stacking order, redisplay requests and destruction. Coordinates are pixels,
// top-down. Which backend makes windows is installed here: the headless one until a real one
// is installed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qen {

class CPlatformDisplay;
class CViewSurface;

/// Bits of the modifier and button state of raw input, as the X11 core protocol reports them
/// (the state before the event). Named apart from X11's own macros so both can be included.
enum CPlatformInputState : unsigned {
  PlatformShiftMask = 1u << 0,
  PlatformLockMask = 1u << 1,
  PlatformControlMask = 1u << 2,
  PlatformMod1Mask = 1u << 3,
  PlatformButton1Mask = 1u << 8,
  PlatformButton2Mask = 1u << 9,
  PlatformButton3Mask = 1u << 10,
};

/// A pointer event as the windowing system reports it.
struct CPlatformPointerInput {
  /// X button number (1 left, 2 middle, 3 right, 4/5 wheel up/down, 6/7 sideways, 8/9 back and
  /// forward); 0 for motion.
  unsigned button = 0;
  /// CPlatformInputState bits before the event.
  unsigned state = 0;
  /// Server time stamp, milliseconds (wraps).
  std::uint32_t time = 0;
  /// Position in window pixels, top-down.
  int x = 0;
  int y = 0;
};

/// A key press as the windowing system reports it.
struct CPlatformKeyInput {
  /// The X keysym of the key with the modifiers applied (XK_BackSpace, XK_a ...).
  std::uint32_t keysym = 0;
  /// The Unicode character the key types; 0 when it types none.
  char32_t character = 0;
  /// CPlatformInputState bits before the event.
  unsigned state = 0;
  std::uint32_t time = 0;
};

/// What an own window that is no popup (a settings window, a message box) tells the desktop
/// about itself.
struct CPlatformDialogInfo {
  /// The window's title, UTF-8.
  std::string title;
  /// The program's name, UTF-8: the class its windows are listed under.
  std::string programName;
  /// The desktop's id of the window that opened this one (CPlatformWindow::getDesktopWindowId);
  /// 0 for none. It gets the keyboard back when this one closes holding it.
  unsigned long openerId = 0;
};

/// The owner of a platform window: what the window asks of it. Called on the main thread, from
/// the main loop, never inside a call of the owner into the window.
class CPlatformWindowClient {
 public:
  virtual ~CPlatformWindowClient() = default;
  /// Draw the rectangle (window pixels from the window's top-left corner) onto the window's
  /// surface now.
  virtual void paintPlatformWindow(double x, double y, double width, double height) = 0;

  // Raw input, shaped as X11 gives it. The defaults ignore it.

  /// A pointer button went down in the window.
  virtual void platformButtonPress(const CPlatformPointerInput& input) { (void)input; }
  /// A pointer button went up (in the window, or anywhere while the window holds the pointer).
  virtual void platformButtonRelease(const CPlatformPointerInput& input) { (void)input; }
  /// The pointer moved (button 0).
  virtual void platformPointerMotion(const CPlatformPointerInput& input) { (void)input; }
  /// A key went down while the window had the keyboard.
  virtual void platformKeyPress(const CPlatformKeyInput& input) { (void)input; }
  /// The pointer left the window. causedByGrab: the crossing came from a pointer grab starting
  /// or ending (the pointer itself may still be inside).
  virtual void platformPointerLeft(bool causedByGrab, std::uint32_t time) {
    (void)causedByGrab;
    (void)time;
  }
  /// The window can no longer be told of the release of the buttons the client saw go down: it
  /// was unmapped or hidden with the host's window, or the pointer grab that would have brought
  /// the release ended without it. The client ends them as released (a drag ends as at a release);
  /// a button whose release it heard already is not ended again.
  virtual void platformButtonsLost(std::uint32_t time) { (void)time; }
  /// The native parent window of a child window was destroyed under it: the window is gone
  /// from the screen and takes no more requests that need the display.
  virtual void platformParentDestroyed() {}
  /// True while the client takes key presses (the keyboard hook names its window): a window
  /// system that routes keys by focus gives the window the keyboard focus then and hands it
  /// back when this turns false. Asked after input and paints, and at once when
  /// CPlatformWindow::keyboardWishesChanged says it may have changed.
  virtual bool platformWantsKeyboard() { return false; }
  /// The host took the keyboard focus away from the window (one of its own widgets has it):
  /// the client lets go of the keys; the window does not take the focus back while the client
  /// still wants keys, only after a press in it or a new wish.
  virtual void platformFocusOut() {}
  /// The host's window that holds the window became active (isActive) or inactive.
  virtual void platformActivation(bool isActive) { (void)isActive; }
  /// The desktop asks to close the window (the close control of a window manager): the client
  /// closes it as its own Close does.
  virtual void platformCloseRequested() {}
  /// A button went down outside every window of the program while this window watches such
  /// presses (CPlatformWindow::watchPressesOutside): a popup closes, as desktop menus do.
  virtual void platformPressOutside() {}
};

/// One window. Destroying it takes it off the screen; no request of it reaches the client
/// afterwards. Main thread only.
class CPlatformWindow {
 public:
  /// What makes a window: with parent null an own top-level window at (x, y) of the screen,
  /// else a child of the native window parent at (x, y) of it; width × height pixels. Null
  /// when the window cannot be made.
  using CFactory = std::unique_ptr<CPlatformWindow> (*)(CPlatformWindowClient& client, void* parent, int x, int y,
                                                       int width, int height);

  CPlatformWindow(CPlatformWindowClient& client, void* parent) noexcept : client(client), parent(parent) {}
  virtual ~CPlatformWindow();
  CPlatformWindow(const CPlatformWindow&) = delete;
  CPlatformWindow& operator=(const CPlatformWindow&) = delete;

  /// Makes a window with the installed factory (the headless one when none is installed).
  static std::unique_ptr<CPlatformWindow> create(CPlatformWindowClient& client, void* parent, int x, int y,
                                                 int width, int height);
  /// Makes a window on display, or with the installed factory when display is null.
  static std::unique_ptr<CPlatformWindow> create(CPlatformDisplay* display, CPlatformWindowClient& client,
                                                 void* parent, int x, int y, int width, int height);
  /// Installs the factory of later windows (null: the headless one) and returns the one
  /// installed before (null for the headless one). Any thread.
  static CFactory setFactory(CFactory factory) noexcept;

  /// What a backend that routes keys by focus runs when a client's wish for the keyboard may
  /// have changed.
  using CKeyboardWishListener = void (*)();
  /// Installs the listener (null: none) and returns the one installed before. Any thread.
  static CKeyboardWishListener setKeyboardWishListener(CKeyboardWishListener listener) noexcept;
  /// Says that some client's platformWantsKeyboard may answer otherwise now: the installed
  /// listener runs at once on the main thread, or from the main loop when called elsewhere.
  static void keyboardWishesChanged();

  /// Moves the window to (x, y) (of the screen, or of the parent for a child) and sizes it.
  /// False when the new size cannot be had; the window then keeps its old size.
  virtual bool setFrame(int x, int y, int width, int height) = 0;
  virtual int getX() const noexcept = 0;
  virtual int getY() const noexcept = 0;
  virtual int getWidth() const noexcept = 0;
  virtual int getHeight() const noexcept = 0;
  /// Where the window's top-left corner is on the screen now (global top-down pixels), also
  /// for a child window and after the window manager moved a top-level window. By default the
  /// position itself, which is right for a top-level window nobody else moves.
  virtual void getScreenPosition(int& screenX, int& screenY) const {
    screenX = getX();
    screenY = getY();
  }
  /// Brings the window to the front of the application's windows.
  virtual void raise() = 0;
  /// Keeps the window above the application's ordinary windows, as a modal window.
  virtual void setStaysOnTop() = 0;
  /// Makes an own top-level window a dialog of the program's: a window the desktop lists under
  /// the title, keeps above the host's window, lets the user close and gives the keyboard on a
  /// click; shown without decorations of the desktop's, where it is. Called once, right after
  /// the window was made; nothing for a child window. By default nothing changes.
  virtual void makeDialog(const CPlatformDialogInfo& info) { (void)info; }
  /// From now on, while the window is shown, a button press anywhere outside the program's
  /// windows (in the host's window, another program, the desktop) reaches the client as
  /// platformPressOutside, before anything else sees it. For popups; by default nothing.
  virtual void watchPressesOutside() {}
  /// The colour (0xRRGGBB) of the window's pixels outside the client's surface: a host may keep
  /// a child window larger than the surface. By default nothing (the window has the surface's
  /// size).
  virtual void setBackgroundColor(std::uint32_t rgb) { (void)rgb; }
  /// Asks that these keys (keysym and CPlatformInputState modifiers, as a press reports them)
  /// reach a child window while the pointer is over it even though the host's window has the
  /// keyboard; every other key stays the host's. Replaces an earlier list. By default nothing.
  virtual void grabKeys(const std::vector<CPlatformKeyInput>& keys) { (void)keys; }
  /// Asks for the rectangle (window pixels) to be shown again: the client's paint comes later,
  /// from the main loop. Requests made before it come as one rectangle that holds them all.
  virtual void invalidate(double x, double y, double width, double height) = 0;
  /// The pixels the client's paint draws into; null when the window has none.
  virtual CViewSurface* getSurface() noexcept = 0;
  /// The desktop's id of the top-level window this window is or lies in (an X window id), for
  /// other programs' windows to be tied to; 0 when there is none.
  virtual unsigned long getDesktopWindowId() const { return 0; }

  /// The native parent window; null for a top-level window.
  void* getParent() const noexcept { return parent; }
  CPlatformWindowClient& getClient() const noexcept { return client; }

 private:
  CPlatformWindowClient& client;
  void* const parent;
};

}  // namespace qen
