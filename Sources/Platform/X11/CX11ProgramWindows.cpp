#include "Platform/X11/CX11ProgramWindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11ErrorTrap.h"

namespace qen {

namespace {

// _NET_WM_STATE's action "add" and _NET_ACTIVE_WINDOW's source "pager": the request stands for
// the user's own click, which a window manager's focus-stealing prevention must not refuse.
constexpr long NetWMStateAdd = 1;
constexpr long SourcePager = 2;

struct CTie {
  CX11Connection* connection;
  Window held;
  long processId;
  std::string title;
  // The program's window once found, and whether a window manager manages it.
  Window found = 0;
  bool isManaged = false;
  // The program's window while it is hidden with the host's window.
  Window hidden = 0;
};

std::vector<CTie>& ties() {
  static std::vector<CTie> list;
  return list;
}

bool watchesRoot(const CX11Connection& connection) {
  return std::any_of(ties().begin(), ties().end(), [&](const CTie& tie) { return tie.connection == &connection; });
}

void selectRootEvents(CX11Connection& connection, bool isWatching) {
  if (connection.isBroken()) return;
  CX11ErrorTrap trap;
  XSelectInput(connection.getDisplay(), connection.getRootWindow(),
               isWatching ? SubstructureNotifyMask | PropertyChangeMask : NoEventMask);
  XFlush(connection.getDisplay());
}

// The 32-bit items of a window's property of type; empty without it.
std::vector<unsigned long> readItems(Display* display, Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, property, 0, 4096, False, type, &actualType, &format, &count, &remaining,
                         &data) == Success &&
      data && format == 32 && actualType == type) {
    // Xlib hands 32-bit items over as longs.
    const auto* first = reinterpret_cast<const unsigned long*>(data);
    items.assign(first, first + count);
  }
  if (data) XFree(data);
  return items;
}

std::string readName(CX11Connection& connection, Window window) {
  Display* display = connection.getDisplay();
  const Atom utf8 = connection.getAtom(CX11Connection::UTF8String);
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, connection.getAtom(CX11Connection::NetWMName), 0, 1024, False, utf8,
                         &actualType, &format, &count, &remaining, &data) == Success &&
      data && format == 8)
    name.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  return name;
}

bool isShownUnmanaged(Display* display, Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
         !attributes.override_redirect;
}

// Looks for the tie's window among the window manager's clients, else among the shown
// top-level windows; true when found.
bool findWindow(CTie& tie) {
  CX11Connection& connection = *tie.connection;
  Display* display = connection.getDisplay();
  const Window root = connection.getRootWindow();
  std::vector<unsigned long> candidates =
      readItems(display, root, connection.getAtom(CX11Connection::NetClientList), XA_WINDOW);
  const bool isManaged = !candidates.empty();
  if (!isManaged) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children)
      candidates.assign(children, children + count);
    if (children) XFree(children);
  }
  const long ownProcess = long(getpid());
  for (const unsigned long candidate : candidates) {
    const Window window = Window(candidate);
    if (connection.getWindows().count(window) || window == tie.held) continue;
    if (!isManaged && !isShownUnmanaged(display, window)) continue;
    const std::vector<unsigned long> pid =
        readItems(display, window, connection.getAtom(CX11Connection::NetWMPid), XA_CARDINAL);
    const long processId = pid.empty() ? 0 : long(pid.front());
    const bool isTheProgram = processId == tie.processId;
    const bool isTitled = !tie.title.empty() && processId != ownProcess && readName(connection, window) == tie.title;
    if (!isTheProgram && !isTitled) continue;
    tie.found = window;
    tie.isManaged = isManaged;
    return true;
  }
  return false;
}

void sendToRoot(CX11Connection& connection, Window window, Atom message, long first, long second, long third) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = message;
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = second;
  event.xclient.data.l[2] = third;
  XSendEvent(connection.getDisplay(), connection.getRootWindow(), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Brings the tie's window to the front with the keyboard.
void bringUp(const CTie& tie, Time time) {
  CX11Connection& connection = *tie.connection;
  Display* display = connection.getDisplay();
  if (tie.isManaged) {
    sendToRoot(connection, tie.found, connection.getAtom(CX11Connection::NetActiveWindow), SourcePager, long(time), 0);
  } else {
    XRaiseWindow(display, tie.found);
    XSetInputFocus(display, tie.found, RevertToParent, time);
  }
  XFlush(display);
}

// Makes the tie's window transient for and modal to the window it holds, and brings it up.
void holdWith(const CTie& tie) {
  CX11Connection& connection = *tie.connection;
  Display* display = connection.getDisplay();
  XSetTransientForHint(display, tie.found, tie.held);
  const Atom state = connection.getAtom(CX11Connection::NetWMState);
  const Atom modal = connection.getAtom(CX11Connection::NetWMStateModal);
  // A managed window's state is the window manager's to change, on request; an unmanaged one
  // keeps it from an earlier showing.
  if (tie.isManaged) {
    sendToRoot(connection, tie.found, state, NetWMStateAdd, long(modal), 0);
  } else {
    const std::vector<unsigned long> states = readItems(display, tie.found, state, XA_ATOM);
    if (std::find(states.begin(), states.end(), modal) == states.end())
      XChangeProperty(display, tie.found, state, XA_ATOM, 32, PropModeAppend,
                      reinterpret_cast<const unsigned char*>(&modal), 1);
  }
  bringUp(tie, CurrentTime);
}

void lookForWindows(CX11Connection& connection) {
  if (connection.isBroken()) return;
  CX11ErrorTrap trap;
  for (CTie& tie : ties())
    if (tie.connection == &connection && !tie.found && !tie.hidden && findWindow(tie)) holdWith(tie);
}

}  // namespace

void CX11ProgramWindows::tie(CX11Connection& connection, Window held, long processId, const std::string& title) {
  if (!held || processId <= 0) return;
  untie(processId);
  const bool wasWatching = watchesRoot(connection);
  ties().push_back(CTie{&connection, held, processId, title});
  if (!wasWatching) selectRootEvents(connection, true);
  // The program may have shown its window already.
  lookForWindows(connection);
}

void CX11ProgramWindows::untie(long processId) {
  std::vector<CTie>& list = ties();
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const CTie& tie) { return tie.processId == processId; });
  if (found == list.end()) return;
  CX11Connection& connection = *found->connection;
  list.erase(found);
  if (!watchesRoot(connection)) selectRootEvents(connection, false);
}

void CX11ProgramWindows::handleRootEvent(CX11Connection& connection, const XEvent& event) {
  const bool mayShowWindow =
      event.type == MapNotify || event.type == ReparentNotify ||
      (event.type == PropertyNotify && event.xproperty.atom == connection.getAtom(CX11Connection::NetClientList));
  if (mayShowWindow) lookForWindows(connection);
}

bool CX11ProgramWindows::bringUpWindowHolding(Window held, Time time) {
  // The tie may live on another connection to the same display (of another editor).
  for (const CTie& tie : ties()) {
    if (tie.held != held || !tie.found || tie.connection->isBroken()) continue;
    CX11ErrorTrap trap;
    bringUp(tie, time);
    return true;
  }
  return false;
}

void CX11ProgramWindows::hideWithHost(CX11Connection& connection) {
  // The tie may live on another connection to the same display (of another editor).
  for (CTie& tie : ties()) {
    if (!tie.found || !connection.getWindows().count(tie.held) || tie.connection->isBroken()) continue;
    CX11Connection& own = *tie.connection;
    CX11ErrorTrap trap;
    // Withdrawn, so that a window manager forgets it until it shows again.
    if (tie.isManaged)
      XWithdrawWindow(own.getDisplay(), tie.found, own.getScreenNumber());
    else
      XUnmapWindow(own.getDisplay(), tie.found);
    XFlush(own.getDisplay());
    tie.hidden = tie.found;
    tie.found = 0;
  }
}

void CX11ProgramWindows::showWithHost(CX11Connection& connection) {
  // Mapped again, the window is found anew once shown (a window manager forgot its state) and
  // tied again to the window it holds.
  for (CTie& tie : ties()) {
    if (!tie.hidden || !connection.getWindows().count(tie.held) || tie.connection->isBroken()) continue;
    CX11ErrorTrap trap;
    XMapWindow(tie.connection->getDisplay(), tie.hidden);
    XFlush(tie.connection->getDisplay());
    tie.hidden = 0;
  }
}

void CX11ProgramWindows::connectionClosed(CX11Connection& connection) {
  std::vector<CTie>& list = ties();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const CTie& tie) { return tie.connection == &connection; }),
             list.end());
}

}  // namespace qen
