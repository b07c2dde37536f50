/*
 * Answers the platform's desktop questions through the X server, and installs itself as CDesktop's
 * backend while X connections are open. One instance, reached through get(), holds the backend it
 * replaced and whether it is installed; connectionOpened and connectionClosed flip that state.
 * connectionClosed expects the closing connection to be gone from getConnections() already, else
 * the old backend is never put back. Each query asks the first connection that is not broken, runs
 * its Xlib calls inside a CX11ErrorTrap, and gives empty or zero values when no connection
 * answers; cursor hiding goes to every connection.
 */
#include "Platform/X11/CX11Desktop.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>

#include "Core/CHostHeldCount.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11ErrorTrap.h"
#include "Platform/X11/CX11ProgramWindows.h"
#include "Platform/X11/CX11Window.h"

namespace qen {

namespace {

// A property of 32-bit cardinals on the root window; empty when it is not set.
std::vector<long> readCardinals(Display* display, Window root, Atom property) {
  // Reads at most 1024 items from offset 0, since XGetWindowProperty counts both in 32-bit units,
  // so a longer property is cut: at four values per desktop that is 256 desktops of work areas.
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> values;
  // A missing property, or one of another type or format, leaves values empty; count is a number
  // of items, not bytes.
  if (XGetWindowProperty(display, root, property, 0, 1024, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      type == XA_CARDINAL && format == 32 && data) {
    // Xlib hands 32-bit items over as longs.
    const long* items = reinterpret_cast<const long*>(data);
    values.assign(items, items + count);
  }
  // Xlib may hand back data even when the type did not match, so it is freed whatever the checks
  // above decided.
  if (data) XFree(data);
  return values;
}

// The monitors RandR 1.5 knows, the primary one first; empty without them.
std::vector<CDesktopRect> readMonitors(Display* display, Window root) {
  std::vector<CDesktopRect> frames;
  // XRRGetMonitors needs RandR 1.5: 1.4 or 0.x give no frames and the caller falls back to the
  // root's size, while 1.5, 1.6 or 2.0 pass.
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 5) || major < 1)
    return frames;
  int count = 0;
  // True asks for active monitors only; if the call yields none, count stays 0 and the loop does
  // nothing.
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  for (int i = 0; i < count; ++i) {
    const CDesktopRect frame{double(monitors[i].x), double(monitors[i].y), double(monitors[i].width),
                             double(monitors[i].height)};
    // Inserting at the front keeps the primary monitor first; were two marked primary, the one
    // read last would lead.
    if (monitors[i].primary)
      frames.insert(frames.begin(), frame);
    else
      frames.push_back(frame);
  }
  if (monitors) XRRFreeMonitors(monitors);
  return frames;
}

}  // namespace

CX11Desktop& CX11Desktop::get() noexcept {
  // Kept while host-held objects live, for an editor released after the module's static objects.
  static CX11Desktop* desktop;
  static const CKeptWhileHostHeld<CX11Desktop> owner(desktop);
  return *desktop;
}

void CX11Desktop::connectionOpened(CX11Connection&) {
  CX11Desktop& desktop = get();
  // A second connection must not install again: setBackend would return the desktop itself as the
  // previous backend, and closing could never put the real one back.
  if (desktop.isInstalled) return;
  desktop.previousBackend = CDesktop::setBackend(&desktop);
  desktop.isInstalled = true;
}

void CX11Desktop::connectionClosed(CX11Connection&) {
  CX11Desktop& desktop = get();
  // Only the last connection to close uninstalls; while any remains, the desktop stays the
  // backend.
  if (!desktop.isInstalled || !CX11Connection::getConnections().empty()) return;
  // Someone who installed another backend meanwhile keeps it.
  if (&CDesktop::getBackend() == &desktop) CDesktop::setBackend(desktop.previousBackend);
  // Cleared so that the next first connection records the backend current at that time.
  desktop.previousBackend = nullptr;
  desktop.isInstalled = false;
}

CX11Connection* CX11Desktop::answering() noexcept {
  // Connections are tried in the order getConnections() lists them; a broken one is skipped rather
  // than asked.
  for (CX11Connection* connection : CX11Connection::getConnections())
    if (!connection->isBroken()) return connection;
  return nullptr;
}

bool CX11Desktop::queryPointer(int& rootX, int& rootY, unsigned int& mask) {
  // The outputs are zeroed first because getPointerPosition, getModifiers and getButtons ignore
  // the result: without a connection they read (0, 0) and an empty mask.
  rootX = rootY = 0;
  mask = 0;
  CX11Connection* connection = answering();
  if (!connection) return false;
  CX11ErrorTrap trap;
  Window rootReturn = 0, child = 0;
  int windowX = 0, windowY = 0;
  return XQueryPointer(connection->getDisplay(), connection->getRootWindow(), &rootReturn, &child, &rootX, &rootY,
                       &windowX, &windowY, &mask);
}

CDesktopPoint CX11Desktop::getPointerPosition() {
  int rootX, rootY;
  unsigned int mask;
  queryPointer(rootX, rootY, mask);
  return {double(rootX), double(rootY)};
}

CDesktopModifiers CX11Desktop::getModifiers() {
  int rootX, rootY;
  unsigned int mask;
  queryPointer(rootX, rootY, mask);
  // Each flag is one mask bit: a mask of ShiftMask | Mod1Mask gives shift and alt held, control
  // not.
  return {(mask & ShiftMask) != 0, (mask & ControlMask) != 0, (mask & Mod1Mask) != 0};
}

CDesktopButtons CX11Desktop::getButtons() {
  int rootX, rootY;
  unsigned int mask;
  queryPointer(rootX, rootY, mask);
  // Button 2 and the wheel buttons are not reported.
  return {(mask & Button1Mask) != 0, (mask & Button3Mask) != 0};
}

void CX11Desktop::warpPointer(double x, double y) {
  CX11Connection* connection = answering();
  // lround's result is unspecified for NaN or infinity, so such a warp is dropped.
  if (!connection || !std::isfinite(x) || !std::isfinite(y)) return;
  CX11ErrorTrap trap;
  Display* display = connection->getDisplay();
  // NextRequest gives the serial the warp request is about to carry, read before the request is
  // queued.
  const unsigned long warpSerial = NextRequest(display);
  // lround rounds halves away from zero: 10.5 becomes 11 and -0.5 becomes -1.
  XWarpPointer(display, None, connection->getRootWindow(), 0, 0, 0, 0, int(std::lround(x)), int(std::lround(y)));
  // Events carry the serial of the last request the server handled: one more request lets
  // later motion be told from the warp's own.
  XNoOp(display);
  // Called only after the no-op is queued, so motion carrying the no-op's serial or a later one
  // lies past the warp's serial.
  connection->ignoreMotionUpTo(warpSerial);
  // Flushed so the warp and the no-op reach the server now rather than at the next call that waits
  // for a reply.
  XFlush(display);
}

void CX11Desktop::hideCursor() {
  // Goes to every listed connection, broken or not, unlike the queries, which use only the
  // answering one.
  for (CX11Connection* connection : CX11Connection::getConnections()) connection->setCursorHidden(true);
}

void CX11Desktop::showCursor() {
  for (CX11Connection* connection : CX11Connection::getConnections()) connection->setCursorHidden(false);
}

std::vector<CDesktopScreen> CX11Desktop::getScreens() {
  CX11Connection* connection = answering();
  if (!connection) return {};
  CX11ErrorTrap trap;
  Display* display = connection->getDisplay();
  const Window root = connection->getRootWindow();
  std::vector<CDesktopRect> frames = readMonitors(display, root);
  // Without RandR monitors the whole screen counts as one: a 1920 by 1080 screen gives the frame
  // (0, 0, 1920, 1080).
  if (frames.empty())
    frames.push_back({0, 0, double(DisplayWidth(display, connection->getScreenNumber())),
                      double(DisplayHeight(display, connection->getScreenNumber()))});
  // One work area per virtual desktop; the current desktop's counts.
  const std::vector<long> workAreas = readCardinals(display, root, connection->getAtom(CX11Connection::NetWorkArea));
  const std::vector<long> current = readCardinals(display, root, connection->getAtom(CX11Connection::NetCurrentDesktop));
  // _NET_WORKAREA holds x, y, width and height per desktop, so desktop 2 starts at index 8 and
  // needs 12 values; a negative desktop number counts as desktop 0.
  std::size_t first = current.empty() ? 0 : 4 * std::size_t(std::max(0L, current.front()));
  // When the current desktop has no complete entry the first desktop's area is used; with fewer
  // than four values nothing is cut below.
  if (first + 4 > workAreas.size()) first = 0;
  std::vector<CDesktopScreen> screens;
  for (const CDesktopRect& frame : frames) {
    CDesktopRect visible = frame;
    if (workAreas.size() >= first + 4) {
      const CDesktopRect workArea{double(workAreas[first]), double(workAreas[first + 1]), double(workAreas[first + 2]),
                                  double(workAreas[first + 3])};
      // The work area is one rectangle in root coordinates over all monitors, so each frame is cut
      // on its own: frame (1920, 0, 1920, 1080) and work area (0, 32, 3840, 1048) give (1920, 32,
      // 1920, 1048).
      const CDesktopRect cut = frame.intersection(workArea);
      // A cut without area, as when the work area lies on another monitor, leaves the whole frame
      // visible.
      if (cut.width > 0 && cut.height > 0) visible = cut;
    }
    screens.push_back({frame, visible});
  }
  return screens;
}

std::vector<const CPlatformWindow*> CX11Desktop::getOrderedWindows() {
  std::vector<const CPlatformWindow*> ordered;
  CX11Connection* connection = answering();
  if (!connection) return ordered;
  CX11ErrorTrap trap;
  Window rootReturn = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(connection->getDisplay(), connection->getRootWindow(), &rootReturn, &parent, &children, &count))
    return ordered;
  // The children come bottom to top.
  for (unsigned int i = count; i-- > 0;) {
    // Each child is looked up in every connection's window table, not only the answering one's,
    // and only top-level windows are kept.
    for (CX11Connection* owner : CX11Connection::getConnections()) {
      const auto found = owner->getWindows().find(children[i]);
      if (found != owner->getWindows().end() && found->second->isTopLevel()) ordered.push_back(found->second);
    }
  }
  if (children) XFree(children);
  return ordered;
}

void CX11Desktop::tieProgramWindow(unsigned long heldWindow, long processId, const std::string& title) {
  // Without an answering connection the request is dropped; untie below needs no connection.
  if (CX11Connection* connection = answering())
    CX11ProgramWindows::tie(*connection, Window(heldWindow), processId, title);
}

void CX11Desktop::untieProgramWindow(long processId) { CX11ProgramWindows::untie(processId); }

}  // namespace qen
