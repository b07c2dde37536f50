#pragma once
// A window on an X display: a child of the host's window (the editor, announced to the host
// with _XEMBED_INFO, answering a host's XEmbed focus and activation messages, keeping its own
// size whatever the host does to it) or a top-level window of our own: override-redirect for
// popups, placed exactly where it is asked to be, or a dialog that a window manager manages
// (transient for the host's window, closed through WM_DELETE_WINDOW, taking the keyboard on a
// click). Its pixels live in a CX11Surface; a redisplay request or an Expose runs the client's
// paint and then sends the painted pixels.
#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "Platform/CPlatformWindow.h"
#include "Platform/X11/CX11Surface.h"

namespace qen {

class CX11Connection;

/// One X window of a CX11Connection. Main thread only.
class CX11Window final : public CPlatformWindow {
 public:
  /// A rectangle of window pixels.
  struct CArea {
    int x, y, width, height;
    bool operator==(const CArea& other) const noexcept {
      return x == other.x && y == other.y && width == other.width && height == other.height;
    }
  };

  /// XEmbed messages (the second word of an _XEMBED client message) the window sends or answers.
  enum EXEmbedMessage : long {
    XEmbedEmbeddedNotify = 0,
    XEmbedWindowActivate = 1,
    XEmbedWindowDeactivate = 2,
    XEmbedRequestFocus = 3,
    XEmbedFocusIn = 4,
    XEmbedFocusOut = 5,
  };

  /// With parent null an override-redirect top-level window at (x, y) of the screen, else a
  /// child at (x, y) of the X window whose id parent holds; mapped, with the connection's
  /// hidden cursor when it has one. Null when a side is outside 1 to 32767, the pixels cannot be
  /// had or the server refuses the window (a parent that does not exist).
  static std::unique_ptr<CX11Window> create(CX11Connection& connection, CPlatformWindowClient& client, void* parent,
                                            int x, int y, int width, int height);
  /// Destroys the X window, unless someone else destroyed it already.
  ~CX11Window() override;

  bool setFrame(int x, int y, int width, int height) override;
  int getX() const noexcept override { return x; }
  int getY() const noexcept override { return y; }
  int getWidth() const noexcept override { return surface ? surface->getWidth() : 0; }
  int getHeight() const noexcept override { return surface ? surface->getHeight() : 0; }
  /// Asked of the server: where the window's top-left corner is in root coordinates.
  void getScreenPosition(int& screenX, int& screenY) const override;
  /// Raises the window, then every window of the connection that stays on top.
  void raise() override;
  /// From now on the window is raised above the connection's other windows whenever one rises.
  void setStaysOnTop() override;
  /// Hands an override-redirect top-level window to the window manager as a dialog without
  /// decorations (CX11DialogHints), transient for the host's top-level window that holds the
  /// connection's child window; shown again at once. Without a window manager it stays where
  /// it is and works as before.
  void makeDialog(const CPlatformDialogInfo& info) override;
  /// Grabs the pointer for a top-level window, so presses outside the connection's windows
  /// come to it (those in the connection's own windows still go where they are); the grab ends
  /// with the window, and another window of the connection that watches takes it over then.
  void watchPressesOutside() override;
  /// Fills the part of the window outside the surface now and at every exposure or growth.
  void setBackgroundColor(std::uint32_t rgb) override;
  /// The window's size on the server, as its last configure event told it (the surface's size
  /// until one came).
  int getServerWidth() const noexcept { return serverWidth; }
  int getServerHeight() const noexcept { return serverHeight; }
  /// The host's top-level window went off the screen: a shown top-level window of ours goes with
  /// it (a dialog is withdrawn from the window manager), remembering where it was.
  void hideWithHost();
  /// The host's top-level window is back: a window hidden with it is shown again where it was.
  void showWithHost();
  /// True while the window is hidden with the host's window.
  bool isHiddenWithHost() const noexcept { return hiddenWithHost; }
  /// True while the window holds the pointer grab of watchPressesOutside.
  bool hasPointerGrab() const noexcept { return isPointerGrabbed; }
  /// Passive grabs of the keys on a child window (also with Caps Lock and Num Lock on): they
  /// come to the window while the pointer is over it and the host's window has the keyboard.
  /// The grabs of an earlier list go.
  void grabKeys(const std::vector<CPlatformKeyInput>& keys) override;
  /// Collects the rectangle (cut to the window, whole pixels) for the paint that one posted
  /// work runs for all requests made until it runs.
  void invalidate(double x, double y, double width, double height) override;
  CViewSurface* getSurface() noexcept override { return surface.get(); }
  /// An own top-level window's id; for a child of a foreign window, the host's top-level window
  /// that holds it. 0 once the window is gone.
  unsigned long getDesktopWindowId() const override;

  /// The X window id.
  Window getWindowId() const noexcept { return window; }
  /// True for an own top-level window, false for a child of a foreign window.
  bool isTopLevel() const noexcept { return getParent() == nullptr; }
  /// True once the X window is gone without us (its parent was destroyed or the server went).
  bool isLost() const noexcept { return isWindowLost; }
  bool getStaysOnTop() const noexcept { return staysOnTop; }
  /// True once makeDialog made the window a dialog.
  bool isDialog() const noexcept { return isDialogWindow; }
  /// The host's top-level window a dialog is transient for; 0 for none.
  Window getOwner() const noexcept { return owner; }
  /// The X11 surface; null until sized.
  const CX11Surface* getX11Surface() const noexcept { return surface.get(); }
  /// The areas painted and sent since the last call, in painting order, at most the latest 64
  /// (tests).
  std::vector<CArea> takePaintedAreas();

  /// Handles an event of this window: called by the connection.
  void handleEvent(const XEvent& event);
  /// The window went away without us: no request reaches it from now on.
  void handleWindowLost();
  /// Shows the connection's cursor choice (hidden or not) on this window.
  void applyCursor();
  /// Takes the keyboard focus when the client starts wanting keys, hands it back to the window
  /// that had it when the client stops; hands back first (giving) or takes (not giving) only,
  /// so that of two windows the one letting go restores the focus before the other takes it.
  void followKeyboardWish(bool giving);
  /// True while the window holds the keyboard focus it took.
  bool hasKeyboardFocus() const noexcept { return isKeyboardTaken; }
  /// The host's window that announced itself as the embedder (XEmbed); 0 for a host that does
  /// not speak XEmbed.
  Window getEmbedder() const noexcept { return embedder; }
  /// The connection is closing and takes the window with it.
  void forgetConnection() noexcept;

 private:
  CX11Window(CX11Connection& connection, CPlatformWindowClient& client, void* parent, int x, int y);
  bool createWindow(int width, int height);
  // Adds an area to the pending paint and posts the paint when none is posted.
  void requestPaint(const CArea& asked);
  void runPaint();
  void raiseStayingOnTop();
  bool canSend() const noexcept;
  // Takes the pointer grab for presses outside, and the keyboard's; false when another program
  // holds a pointer grab.
  bool grabPointer();
  void takeKeyboardFocus(Time time);
  void giveKeyboardFocusBack();
  // The server shows the window (it is mapped, as are its ancestors).
  bool isViewable() const;
  // The host's top-level window holding this connection's child window; 0 without one.
  Window findHostTopLevel() const;
  void handleProtocol(const XClientMessageEvent& message);
  void handleFocusChange(const XFocusChangeEvent& event);
  // Fills what the window shows outside the surface, within the area, in the background colour.
  void fillOutsideSurface(const CArea& area);
  // Asks once that a child window somebody else resized be put back to the size of its pixels.
  void keepOwnSize(const XConfigureEvent& event);
  // True when the crossing tells that a button held down in the window will not be released
  // here (see CPlatformWindowClient::platformButtonsLost).
  bool losesRelease(const XCrossingEvent& event) const;
  // True when a button of heldState (the pointer's state at an earlier event) is up now and its
  // release did not come to this window after that event.
  bool isReleasedElsewhere(unsigned heldState) const;
  void handleButton(const XButtonEvent& event);
  void handleKey(const XKeyEvent& event);
  void handleXEmbed(const XClientMessageEvent& message);
  void sendXEmbed(long message);
  // Selects key presses while the window holds the keyboard or the host routes keys to it.
  void selectInput();

  CX11Connection* connection;
  Window window = 0;
  GC gc = nullptr;
  std::unique_ptr<CX11Surface> surface;
  // Areas waiting for their paint; a few are kept apart, more become one.
  std::vector<CArea> pendingAreas;
  std::vector<CArea> paintedAreas;
  // Alive as long as the window; the posted paint holds it weakly.
  std::shared_ptr<CX11Window*> self;
  // The window that had the focus when ours took it.
  Window focusBefore = 0;
  int focusRevertBefore = 0;
  // The XEmbed embedder, and whether it has handed us its keyboard focus (it then sends keys).
  Window embedder = 0;
  bool hasEmbedFocus = false;
  bool isKeyboardTaken = false;
  // The host took the focus away while the client wanted keys: not taken again until a press
  // in the window or a new wish.
  bool isFocusDeclined = false;
  bool isPaintPosted = false;
  bool isWindowLost = false;
  bool isDestroying = false;
  bool staysOnTop = false;
  bool isDialogWindow = false;
  bool watchesPressesOutside = false;
  bool isPointerGrabbed = false;
  // The keyboard grab taken with the pointer grab.
  bool isKeyboardGrabbed = false;
  bool hiddenWithHost = false;
  int hiddenX = 0;
  int hiddenY = 0;
  bool hasBackgroundColor = false;
  std::uint32_t backgroundColor = 0;
  int serverWidth = 0;
  int serverHeight = 0;
  // The size another client gave the child window and the surface's size when we last asked for
  // the surface's instead: not asked again while both stay.
  int refusedWidth = -1;
  int refusedHeight = -1;
  int askedWidth = -1;
  int askedHeight = -1;
  Window owner = 0;
  // The window that opened the dialog: the keyboard goes back there when the window manager
  // gave the dialog its focus; 0 for none.
  Window opener = 0;
  int x;
  int y;
};

}  // namespace qen
