#pragma once
// Windows of other programs that an own window waits for: the desktop's file chooser (zenity,
// kdialog) started for one of our windows. Not every chooser ties its window to the window named
// on its command line, and a window manager then lets the waiting window come over the chooser,
// which looks like a dead window. Once the program's window maps it is made transient for and
// modal to the waiting window, brought to the front, and brought up again by a click on the
// waiting window. It hides and shows with the host's window, as the waiting window does.
#include <X11/Xlib.h>

#include <string>

namespace qen {

class CX11Connection;

/// The ties of the process's program windows to the windows they hold. Main thread only.
class CX11ProgramWindows {
 public:
  /// From now on the top-level window of the process processId (else the one titled title),
  /// once it is shown, holds held, an X window of connection's display. The root window's map
  /// and client-list changes are watched on connection until the last tie goes.
  static void tie(CX11Connection& connection, Window held, long processId, const std::string& title);
  /// The tie of the process goes (it ended); nothing for a process without one.
  static void untie(long processId);
  /// An event of connection's root window: a window that maps may be a tied program's.
  static void handleRootEvent(CX11Connection& connection, const XEvent& event);
  /// The user pressed a button in held (an X window of any connection) at time: the program window that holds it comes to the
  /// front with the keyboard. True when there is one (the click then only brings it up).
  static bool bringUpWindowHolding(Window held, Time time);
  /// The host's top-level window of connection hides: the program windows that hold its windows
  /// hide with them, as the connection's own windows do, the program still running.
  static void hideWithHost(CX11Connection& connection);
  /// The host's top-level window is back: the program windows hidden with it show again, tied
  /// anew once shown.
  static void showWithHost(CX11Connection& connection);
  /// The connection closes: its ties go.
  static void connectionClosed(CX11Connection& connection);
};

}  // namespace qen
