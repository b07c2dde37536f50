/*
 * Sets the window-manager properties that present a window as an undecorated, fixed-size dialog of
 * the program, and climbs the window tree to find the host's top-level window. describe writes
 * names, class, hints, type, process id, Motif decoration hints, protocols and owner, then ends
 * with setFrame. setFrame is public and writes only the size hints, so a later move repeats just
 * that part. findClientTopLevel follows parents through XQueryTree and stops at the first window
 * carrying WM_STATE.
 */
#include "Platform/X11/CX11DialogHints.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "Platform/X11/CX11Connection.h"

namespace qen {

namespace {

// Deep enough for any host's nesting of widgets; only a broken tree reaches it.
constexpr int MaxAncestors = 64;

// _MOTIF_WM_HINTS: the decorations field is valid, and it asks for none.
constexpr long MotifHintsDecorations = 1L << 1;
// Five longs in the usual Motif layout: flags, functions, decorations, input mode and status; only
// the decorations field is flagged, and it is 0.
constexpr int MotifHintsLength = 5;

// Asking for zero length reads no data yet still reports the property's type, which is None when
// the window lacks it.
bool hasProperty(Display* display, Window window, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType, &type, &format, &count, &remaining, &data);
  // Xlib may allocate even for a zero-length read, so data is freed whenever set.
  if (data) XFree(data);
  return status == Success && type != None;
}

}  // namespace

Window CX11DialogHints::findClientTopLevel(CX11Connection& connection, Window start) {
  Display* display = connection.getDisplay();
  const Atom state = connection.getAtom(CX11Connection::WMState);
  Window current = start, below = 0;
  // The climb stops at 0, at the root, or after 64 steps, so a looping or very deep tree cannot
  // hold it.
  for (int depth = 0; current && current != connection.getRootWindow() && depth < MaxAncestors; ++depth) {
    if (hasProperty(display, current, state)) return current;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // If the window is gone, the last window examined before it is returned, which is 0 when start
    // itself fails.
    if (!XQueryTree(display, current, &root, &parent, &children, &count)) return below;
    if (children) XFree(children);
    // below trails current by one step, so on reaching the root it is the root's child holding
    // start: start under P under the root, with no WM_STATE anywhere, gives P.
    below = current;
    current = parent;
  }
  return below;
}

void CX11DialogHints::describe(CX11Connection& connection, Window window, const CPlatformDialogInfo& info,
                               Window owner, int x, int y, int width, int height) {
  Display* display = connection.getDisplay();
  // WM_CLASS takes the lowercased name as instance and the name as class: a program named Delay
  // gets instance delay and class Delay.
  std::string instance = info.programName;
  for (char& c : instance) c = char(std::tolower(static_cast<unsigned char>(c)));
  // XClassHint has non-const char pointers; both strings outlive the call, which only reads them.
  XClassHint classHint{const_cast<char*>(instance.c_str()), const_cast<char*>(info.programName.c_str())};
  XWMHints wmHints{};
  wmHints.flags = InputHint | StateHint;
  // With input True the window manager may give the keyboard to the dialog; WM_TAKE_FOCUS below
  // lets it ask the program as well.
  wmHints.input = True;
  wmHints.initial_state = NormalState;
  // WM_NAME and WM_ICON_NAME in the encoding the title needs, WM_CLASS, WM_HINTS, the machine.
  Xutf8SetWMProperties(display, window, info.title.c_str(), info.title.c_str(), nullptr, 0, nullptr, &wmHints,
                       &classHint);
  const Atom utf8 = connection.getAtom(CX11Connection::UTF8String);
  // _NET_WM_NAME is written as UTF8_STRING of title.size() bytes, without the terminating null.
  XChangeProperty(display, window, connection.getAtom(CX11Connection::NetWMName), utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info.title.data()), int(info.title.size()));
  const Atom type = connection.getAtom(CX11Connection::NetWMWindowTypeDialog);
  // Xlib reads format-32 data as longs, and an Atom is an unsigned long, so one Atom is passed as
  // it is.
  XChangeProperty(display, window, connection.getAtom(CX11Connection::NetWMWindowType), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // The process id is widened to long for the same format-32 reason.
  const long pid = long(getpid());
  XChangeProperty(display, window, connection.getAtom(CX11Connection::NetWMPid), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  const long motif[MotifHintsLength] = {MotifHintsDecorations, 0, 0, 0, 0};
  const Atom motifHints = connection.getAtom(CX11Connection::MotifWMHints);
  XChangeProperty(display, window, motifHints, motifHints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), MotifHintsLength);
  Atom protocols[2] = {connection.getAtom(CX11Connection::WMDeleteWindow),
                       connection.getAtom(CX11Connection::WMTakeFocus)};
  XSetWMProtocols(display, window, protocols, 2);
  // An owner of 0 leaves WM_TRANSIENT_FOR unset.
  if (owner) XSetTransientForHint(display, window, owner);
  setFrame(connection, window, x, y, width, height);
}

void CX11DialogHints::setFrame(CX11Connection& connection, Window window, int x, int y, int width, int height) {
  XSizeHints hints{};
  // Equal size, minimum and maximum fix the size: a 400 by 300 dialog gets minimum and maximum 400
  // by 300.
  hints.flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize | PWinGravity;
  hints.x = x;
  hints.y = y;
  hints.width = hints.min_width = hints.max_width = width;
  hints.height = hints.min_height = hints.max_height = height;
  // North-west gravity makes x and y the top-left corner where the window manager places the
  // frame.
  hints.win_gravity = NorthWestGravity;
  XSetWMNormalHints(connection.getDisplay(), window, &hints);
}

}  // namespace qen
