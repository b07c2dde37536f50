#pragma once
// Xlib's default error handler ends the process, and the handler is one for the whole process,
// which the host shares. Our X calls therefore run inside a trap that installs a handler of our
// own and puts the one it found back when the outermost trap ends.
#include <X11/Xlib.h>

namespace qen {

class CX11Connection;

/// Our error handlers for the lifetime of the object. An error of one of our connections is
/// written to the log and counted on its connection; a broken connection of ours is left to
/// the connection, which gives up on it without ending the process; errors of another display
/// (the host's) go to the handlers that were installed before. The outermost trap first looks
/// whether the server of one of our connections has gone (CX11Connection::checkAlive). Traps
/// nest; main thread only.
class CX11ErrorTrap {
 public:
  CX11ErrorTrap() noexcept;
  /// Restores the handlers found by the outermost trap.
  ~CX11ErrorTrap();
  CX11ErrorTrap(const CX11ErrorTrap&) = delete;
  CX11ErrorTrap& operator=(const CX11ErrorTrap&) = delete;

  /// Makes the connection's errors ours from now on, or (null) no longer.
  static void registerConnection(Display* display, CX11Connection* connection) noexcept;

 private:
  static CX11Connection* findConnection(Display* display) noexcept;
  static int handleError(Display* display, XErrorEvent* error);
  static int handleBrokenConnection(Display* display);
};

}  // namespace qen
