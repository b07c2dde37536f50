#include "Platform/X11/CX11Connection.h"

#include <X11/Xutil.h>
#include <poll.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Core/CConsole.h"
#include "Core/CHostHeldCount.h"
#include "Platform/CMainLoop.h"
#include "Platform/DesktopScale.h"
#include "Platform/X11/CX11Clipboard.h"
#include "Platform/X11/CX11Desktop.h"
#include "Platform/X11/CX11ErrorTrap.h"
#include "Platform/X11/CX11ProgramWindows.h"
#include "Platform/X11/CX11Window.h"

// Last: for the display's flags only; its min and max macros would break later headers.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace qen {

namespace {

// An editor released after the module's static objects ended still closes its connection:
// the list stays while host-held objects live.
std::vector<CX11Connection*>& openConnections() {
  static std::vector<CX11Connection*>* connections;
  static const CKeptWhileHostHeld<std::vector<CX11Connection*>> owner(connections);
  return *connections;
}

// The masks of the visual whose pixels, stored as 32-bit little-endian words, are the bytes
// blue, green, red, pad.
bool isOurPixelLayout(const Visual* visual) noexcept {
  return visual && visual->c_class == TrueColor && visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 &&
         visual->blue_mask == 0xFF;
}

// True when the display stores depth-24 pixels in 32 bits.
bool hasWordPixels(Display* display) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool found = false;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == 24 && formats[i].bits_per_pixel == 32) found = true;
  if (formats) XFree(formats);
  return found;
}

}  // namespace

CErrorCode CX11Connection::open(const char* displayName, std::unique_ptr<CX11Connection>& connection) {
  connection.reset();
  const char* name = displayName && *displayName ? displayName : nullptr;
  CX11ErrorTrap trap;
  Display* display = XOpenDisplay(name);
  if (!display)
    return QEN_ERR({}, getFullName(), "@qenstr_CX11Connection_open_NoDisplay Unable to open the X display '%1'.",
                   CString(XDisplayName(name)));
  std::unique_ptr<CX11Connection> opened(new (std::nothrow) CX11Connection(display));
  if (!opened) {
    XCloseDisplay(display);
    return QEN_ERR({}, getFullName(), "@qenstr_CX11Connection_open_NoMemory Not enough memory for the X connection.");
  }
  if (auto err = opened->initialise(XDisplayName(name))) return QEN_ERR(std::move(err), getFullName(), "");
  connection = std::move(opened);
  return {};
}

CX11Connection::CX11Connection(Display* display) : display(display) {
  CX11ErrorTrap::registerConnection(display, this);
  XSetIOErrorExitHandler(display, &onConnectionBroken, this);
}

CErrorCode CX11Connection::initialise(const char* displayName) {
  screen = DefaultScreen(display);
  root = RootWindow(display, screen);
  if (!chooseVisual() || !hasWordPixels(display))
    return QEN_ERR({}, getFullName(),
                   "@qenstr_CX11Connection_open_NoTrueColor The X display '%1' offers no 24-bit TrueColor visual.",
                   CString(displayName));
  const char* names[AtomCount] = {"_XEMBED_INFO",      "_NET_WORKAREA",       "_NET_CURRENT_DESKTOP",
                                  "_XEMBED",           "WM_PROTOCOLS",        "WM_DELETE_WINDOW",
                                  "WM_TAKE_FOCUS",     "WM_STATE",            "_MOTIF_WM_HINTS",
                                  "_NET_WM_NAME",      "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
                                  "_NET_WM_PID",       "UTF8_STRING",         "_NET_CLIENT_LIST",
                                  "_NET_WM_STATE",     "_NET_WM_STATE_MODAL", "_NET_ACTIVE_WINDOW"};
  XInternAtoms(display, const_cast<char**>(names), AtomCount, False, atoms);
  int major = 0, minor = 0;
  Bool pixmaps = False;
  // A server on another machine offers the extension but cannot reach our memory; the first
  // surface finds that out and turns it off.
  if (XShmQueryExtension(display) && XShmQueryVersion(display, &major, &minor, &pixmaps)) {
    isSharedMemoryOffered = true;
    sharedMemoryEventBase = XShmGetEventBase(display);
  }
  descriptor = ConnectionNumber(display);
  watchingLoop = &CMainLoop::getMain();
  watchingLoop->watchDescriptor(
      descriptor, [this] { processEvents(); },
      [this] { return !isConnectionBroken && XQLength(this->display) > 0; });
  openConnections().push_back(this);
  CX11Desktop::connectionOpened(*this);
  CX11Clipboard::connectionOpened(*this);
  // A focused view changing moves the X focus at once, not only with the next input or paint.
  CPlatformWindow::setKeyboardWishListener(&followKeyboardWishes);
  return {};
}

bool CX11Connection::chooseVisual() {
  Visual* standard = DefaultVisual(display, screen);
  if (DefaultDepth(display, screen) == 24 && isOurPixelLayout(standard)) {
    visual = standard;
    depth = 24;
    colormap = DefaultColormap(display, screen);
    return true;
  }
  XVisualInfo info{};
  if (!XMatchVisualInfo(display, screen, 24, TrueColor, &info) || !isOurPixelLayout(info.visual)) return false;
  visual = info.visual;
  depth = 24;
  colormap = XCreateColormap(display, root, visual, AllocNone);
  ownsColormap = true;
  return true;
}

CX11Connection::~CX11Connection() {
  std::vector<CX11Connection*>& connections = openConnections();
  const auto found = std::find(connections.begin(), connections.end(), this);
  if (found != connections.end()) {
    connections.erase(found);
    CX11Desktop::connectionClosed(*this);
    CX11Clipboard::connectionClosed(*this);
    CX11ProgramWindows::connectionClosed(*this);
  }
  if (descriptor >= 0) watchingLoop->unwatchDescriptor(descriptor);
  // Windows still open are destroyed with the connection; they must not touch it afterwards.
  const std::map<Window, CX11Window*> remaining = windows;
  for (const auto& entry : remaining) entry.second->forgetConnection();
  {
    CX11ErrorTrap trap;
    if (!isConnectionBroken) {
      if (emptyCursor) XFreeCursor(display, emptyCursor);
      if (ownsColormap) XFreeColormap(display, colormap);
    }
    XCloseDisplay(display);
  }
  CX11ErrorTrap::registerConnection(display, nullptr);
}

double CX11Connection::getDesktopScale() const {
  return desktopScaleFrom(display ? XResourceManagerString(display) : nullptr, std::getenv("GDK_SCALE"));
}

std::unique_ptr<CPlatformWindow> CX11Connection::createWindow(CPlatformWindowClient& client, void* parent, int x,
                                                              int y, int width, int height) {
  return CX11Window::create(*this, client, parent, x, y, width, height);
}

void CX11Connection::processEvents() {
  if (isConnectionBroken) {
    handleBrokenConnection();
    return;
  }
  CX11ErrorTrap trap;
  while (!isConnectionBroken && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MotionNotify) {
      // Only the newest of consecutive motions counts; the pointer is asked where it is anyway.
      while (XEventsQueued(display, QueuedAlready) > 0) {
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type != MotionNotify || next.xmotion.window != event.xmotion.window) break;
        XNextEvent(display, &event);
      }
      if (long(event.xmotion.serial - ignoredMotionSerial) <= 0) continue;
    }
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    // The clipboard's events (and notes of input times) before the windows'.
    if (CX11Clipboard::handleEvent(*this, event)) continue;
    if (hostTopLevel && event.xany.window == hostTopLevel) {
      handleHostTopLevelEvent(event);
      continue;
    }
    if (event.xany.window == root) {
      CX11ProgramWindows::handleRootEvent(*this, event);
      continue;
    }
    // Looked up for each event: handling one may destroy a window.
    const auto found = windows.find(event.xany.window);
    if (found == windows.end()) continue;
    found->second->handleEvent(event);
    // Input is what moves the keyboard hook, so the focus follows at once.
    if (event.type == ButtonPress || event.type == ButtonRelease || event.type == KeyPress) followKeyboardWishes();
  }
  if (isConnectionBroken) handleBrokenConnection();
}

void CX11Connection::followKeyboardWishes() {
  for (const bool giving : {true, false}) {
    for (CX11Connection* connection : openConnections()) {
      // A window may go while another one's focus changes: work on a copy.
      const std::map<Window, CX11Window*> current = connection->windows;
      for (const auto& entry : current)
        if (connection->windows.count(entry.first)) entry.second->followKeyboardWish(giving);
    }
  }
}

void CX11Connection::flush() {
  if (isConnectionBroken) return;
  CX11ErrorTrap trap;
  XFlush(display);
}

void CX11Connection::sync() {
  if (isConnectionBroken) return;
  CX11ErrorTrap trap;
  XSync(display, False);
}

void CX11Connection::noteError(const XErrorEvent& error) noexcept {
  ++errorCount;
  lastErrorCode = error.error_code;
  char text[256] = {};
  XGetErrorText(display, error.error_code, text, sizeof text);
  char number[16];
  std::snprintf(number, sizeof number, "%d", error.request_code);
  char request[128] = {};
  XGetErrorDatabaseText(display, "XRequest", number, number, request, sizeof request);
  char line[512];
  std::snprintf(line, sizeof line, "X error: %s, request %s (%d.%d), resource 0x%lx", text, request,
                error.request_code, error.minor_code, error.resourceid);
  CConsole::writeToLog(line);
}

void CX11Connection::onConnectionBroken(Display*, void* connection) {
  // Returning keeps the process alive: Xlib then gives up on this display only.
  static_cast<CX11Connection*>(connection)->noteBroken();
}

void CX11Connection::noteBroken() noexcept {
  if (!isConnectionBroken) CConsole::writeToLog("X error: the connection to the X server is lost");
  isConnectionBroken = true;
}

bool CX11Connection::checkAlive() noexcept {
  if (isConnectionBroken) return false;
  pollfd socket{ConnectionNumber(display), POLLIN | POLLRDHUP, 0};
  if (poll(&socket, 1, 0) <= 0 || !(socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL))) return true;
  noteBroken();
  // Xlib's own mark of a broken display: its calls return at once from now on, as after an I/O
  // error it found itself.
  reinterpret_cast<_XDisplay*>(display)->flags |= XlibDisplayIOError;
  return false;
}

void CX11Connection::handleBrokenConnection() {
  if (isBrokenHandled) return;
  isBrokenHandled = true;
  if (descriptor >= 0) watchingLoop->unwatchDescriptor(descriptor);
  descriptor = -1;
  // The server took every window with it.
  const std::map<Window, CX11Window*> remaining = windows;
  for (const auto& entry : remaining) entry.second->handleWindowLost();
}

void CX11Connection::addWindow(Window id, CX11Window* window) { windows[id] = window; }

void CX11Connection::removeWindow(Window id) { windows.erase(id); }

void CX11Connection::followHostTopLevel(Window topLevel) {
  if (hostTopLevel || !topLevel || isConnectionBroken) return;
  CX11ErrorTrap trap;
  // Our own mask on the host's window: its other clients keep theirs.
  XSelectInput(display, topLevel, StructureNotifyMask);
  hostTopLevel = topLevel;
}

void CX11Connection::handleHostTopLevelEvent(const XEvent& event) {
  if (event.type == DestroyNotify) {
    hostTopLevel = 0;
    return;
  }
  if (event.type != UnmapNotify && event.type != MapNotify) return;
  // A window may go while another one hides: work on a copy.
  const std::map<Window, CX11Window*> current = windows;
  for (const auto& entry : current) {
    if (!windows.count(entry.first) || !entry.second->isTopLevel()) continue;
    if (event.type == UnmapNotify)
      entry.second->hideWithHost();
    else
      entry.second->showWithHost();
  }
  // A chooser of another program that holds one of them goes and comes with them.
  if (event.type == UnmapNotify)
    CX11ProgramWindows::hideWithHost(*this);
  else
    CX11ProgramWindows::showWithHost(*this);
}

Cursor CX11Connection::getEmptyCursor() {
  if (emptyCursor || isConnectionBroken) return emptyCursor;
  CX11ErrorTrap trap;
  static const char noBits[1] = {0};
  const Pixmap bitmap = XCreateBitmapFromData(display, root, noBits, 1, 1);
  XColor black{};
  emptyCursor = XCreatePixmapCursor(display, bitmap, bitmap, &black, &black, 0, 0);
  XFreePixmap(display, bitmap);
  return emptyCursor;
}

void CX11Connection::setCursorHidden(bool hidden) {
  isCursorOff = hidden;
  for (const auto& entry : windows) entry.second->applyCursor();
  flush();
}

const std::vector<CX11Connection*>& CX11Connection::getConnections() noexcept { return openConnections(); }

}  // namespace qen
