#pragma once
// What a window manager reads of an own window that is a dialog of the program's: its name and
// class, its type, its owner, its fixed frame and the protocols it speaks; and the host's
// top-level window that the dialog belongs to.
#include <X11/Xlib.h>

#include "Platform/CPlatformWindow.h"

namespace qen {

class CX11Connection;

/// The window-manager properties of a dialog window. Main thread only; callers hold an error
/// trap.
class CX11DialogHints {
 public:
  /// The top-level window that holds start: the first window from start upwards that a window
  /// manager manages (it carries WM_STATE), else, without a window manager, the last window
  /// below the root. 0 when start is 0 or gone.
  static Window findClientTopLevel(CX11Connection& connection, Window start);
  /// Describes window, not mapped yet, as a dialog without decorations: WM_NAME and
  /// _NET_WM_NAME from the title, WM_CLASS from the program's name, _NET_WM_WINDOW_TYPE_DIALOG,
  /// _NET_WM_PID, WM_TRANSIENT_FOR owner (none when 0), the keyboard through the window
  /// manager and WM_TAKE_FOCUS, closing through WM_DELETE_WINDOW, and the frame as setFrame says.
  static void describe(CX11Connection& connection, Window window, const CPlatformDialogInfo& info, Window owner,
                       int x, int y, int width, int height);
  /// Tells the window manager where the window stands and that its size is fixed: placed by the
  /// program (not by the window manager), not resizable by the user.
  static void setFrame(CX11Connection& connection, Window window, int x, int y, int width, int height);
};

}  // namespace qen
