#pragma once
// One connection to an X display: made for one interface tree (an editor opens it, its windows
// live on it), used on the main thread only. Its descriptor is watched by the main loop, which
// hands every event to the window it belongs to; every Xlib call of ours runs under our own
// error handler (CX11ErrorTrap).
#include <X11/Xlib.h>

#include <map>
#include <memory>
#include <vector>

#include "Core/CErrorCode.h"
#include "Platform/CPlatformDisplay.h"

namespace qen {

class CMainLoop;
class CX11Window;

/// A connection to an X display with a 24-bit TrueColor visual whose pixels are the bytes blue,
/// green, red, pad. While any connection is open, the X11 desktop answers the desktop services
/// (CDesktop). Main thread only.
class CX11Connection final : public CPlatformDisplay {
 public:
  /// The atoms the backend uses, interned once per connection.
  enum EAtom {
    XEmbedInfo,
    NetWorkArea,
    NetCurrentDesktop,
    XEmbed,
    WMProtocols,
    WMDeleteWindow,
    WMTakeFocus,
    WMState,
    MotifWMHints,
    NetWMName,
    NetWMWindowType,
    NetWMWindowTypeDialog,
    NetWMPid,
    UTF8String,
    NetClientList,
    NetWMState,
    NetWMStateModal,
    NetActiveWindow,
    AtomCount
  };

  /// Opens the display (null or empty: $DISPLAY) and watches its descriptor on the main loop
  /// installed now, which must outlive the connection.
  /// Fails, naming the display, when it cannot be opened or offers no 24-bit TrueColor visual.
  static CErrorCode open(const char* displayName, std::unique_ptr<CX11Connection>& connection);
  /// Stops the watch and closes the display. Windows still open go off the screen with it and
  /// make no further requests.
  ~CX11Connection() override;

  /// A window on this display (see CPlatformDisplay): a child of the X window whose id parent
  /// holds, or an override-redirect top-level window. Null when X refuses it.
  std::unique_ptr<CPlatformWindow> createWindow(CPlatformWindowClient& client, void* parent, int x, int y, int width,
                                                int height) override;
  /// The server's "Xft.dpi" resource over 96, else GDK_SCALE, else 1 (desktopScaleFrom).
  double getDesktopScale() const override;

  /// Handles every event Xlib has queued or can read now, without blocking: the main loop's
  /// watch calls it. Consecutive motion events of one window come as the last of them.
  void processEvents();
  /// Lets the windows of every open connection follow their clients' wish for the keyboard:
  /// first those letting go hand the focus back, then one wanting it takes it. Runs after
  /// input, after paints and whenever a wish changes (CPlatformWindow::keyboardWishesChanged).
  static void followKeyboardWishes();
  /// Sends the requests Xlib still buffers.
  void flush();
  /// Waits until the server has handled every request sent so far; their errors have then
  /// reached the error handler.
  void sync();

  Display* getDisplay() const noexcept { return display; }
  int getScreenNumber() const noexcept { return screen; }
  Window getRootWindow() const noexcept { return root; }
  Visual* getVisual() const noexcept { return visual; }
  int getDepth() const noexcept { return depth; }
  Colormap getColormap() const noexcept { return colormap; }
  Atom getAtom(EAtom atom) const noexcept { return atoms[atom]; }

  /// True when window pixels go to the server through shared memory (MIT-SHM), false when
  /// they go as plain images (no extension, a remote server, or not allowed).
  bool getUsesSharedMemory() const noexcept { return isSharedMemoryOffered && isSharedMemoryAllowed; }
  /// Lets later surfaces use shared memory (the default where the server offers it) or not.
  void setSharedMemoryAllowed(bool allowed) noexcept { isSharedMemoryAllowed = allowed; }
  /// The first code of MIT-SHM's events; 0 without the extension.
  int getSharedMemoryEventBase() const noexcept { return sharedMemoryEventBase; }

  /// True once the connection to the server broke; nothing is sent any more.
  bool isBroken() const noexcept { return isConnectionBroken; }
  /// Looks at the socket for a server that has hung up and then marks the connection broken,
  /// for us and for Xlib, so that no later call reaches the dead connection (Xlib, finding it
  /// out inside a call, leaves its display lock unbalanced). True while the connection works.
  /// Every outermost error trap runs it for each connection.
  bool checkAlive() noexcept;
  /// X errors of this connection so far, and the error code of the last one (0 before any).
  unsigned long getErrorCount() const noexcept { return errorCount; }
  int getLastErrorCode() const noexcept { return lastErrorCode; }
  /// Counts and logs an error of this connection: called by the error handler.
  void noteError(const XErrorEvent& error) noexcept;

  /// The live windows of this connection.
  const std::map<Window, CX11Window*>& getWindows() const noexcept { return windows; }
  /// Records or forgets a window of this connection (its constructor and destructor).
  void addWindow(Window id, CX11Window* window);
  void removeWindow(Window id);

  /// Follows the host's top-level window that holds an embedded window of this connection:
  /// while it is unmapped (closed to the tray, minimised, hidden by the host), the connection's
  /// own top-level windows are hidden too, and shown again where they were when it is mapped.
  /// The first embedded window names it; later calls change nothing.
  void followHostTopLevel(Window topLevel);
  /// The host's top-level window followed; 0 for none.
  Window getHostTopLevel() const noexcept { return hostTopLevel; }

  /// Hides the cursor over every window of this connection (an empty cursor), or shows it.
  void setCursorHidden(bool hidden);
  bool isCursorHidden() const noexcept { return isCursorOff; }
  /// The empty cursor; made on first use.
  Cursor getEmptyCursor();
  /// Drops the motion events the server made up to the request of that serial (a warp and
  /// what came before it).
  void ignoreMotionUpTo(unsigned long serial) noexcept { ignoredMotionSerial = serial; }

  /// The open connections, oldest first.
  static const std::vector<CX11Connection*>& getConnections() noexcept;

 private:
  explicit CX11Connection(Display* display);
  CErrorCode initialise(const char* displayName);
  bool chooseVisual();
  void handleBrokenConnection();
  // An unmap or map of the followed host top-level window hides or shows our top-level windows.
  void handleHostTopLevelEvent(const XEvent& event);
  // Records the break once, with its log line.
  void noteBroken() noexcept;
  static void onConnectionBroken(Display* display, void* connection);

  Display* display;
  int screen = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  Colormap colormap = 0;
  bool ownsColormap = false;
  Atom atoms[AtomCount] = {};
  int descriptor = -1;
  // The loop that watches the descriptor (the main loop when the connection opened).
  CMainLoop* watchingLoop = nullptr;
  int sharedMemoryEventBase = 0;
  bool isSharedMemoryOffered = false;
  bool isSharedMemoryAllowed = true;
  bool isConnectionBroken = false;
  bool isBrokenHandled = false;
  bool isCursorOff = false;
  Cursor emptyCursor = 0;
  unsigned long errorCount = 0;
  int lastErrorCode = 0;
  unsigned long ignoredMotionSerial = 0;
  std::map<Window, CX11Window*> windows;
  Window hostTopLevel = 0;
};

}  // namespace qen
