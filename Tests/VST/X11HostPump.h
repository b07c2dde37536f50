#pragma once
// What a host's event loop does for an editor on a real X display: pumps the host's run loop
// while the server handles what was sent, until a condition holds.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "EditorTestSupport.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "ServerPicture.h"
#include "XvfbDisplay.h"

namespace qen::test {

/// Syncs the editors' connections with the server, so that it has handled what they sent, and
/// handles the events a sync read ahead into Xlib's queue: an editor whose frame loop sleeps
/// looks at its queue only when its connection becomes readable, as no one else reads it inside
/// a host.
inline void syncEditorConnections() {
  const std::vector<CX11Connection*> connections = CX11Connection::getConnections();
  for (CX11Connection* connection : connections) {
    connection->sync();
    if (XQLength(connection->getDisplay()) > 0) connection->processEvents();
  }
}

/// Pumps runLoop and syncs the host's and the editors' connections until condition holds; false
/// after a bound that only a broken test reaches. The host's own events are dropped.
inline bool pumpHostUntil(CXvfbDisplay& display, CTestRunLoop& runLoop, const std::function<bool()>& condition) {
  const double limit = CTestRunLoop::realNow() + 20.0;
  for (;;) {
    XSync(display.getHost(), False);
    syncEditorConnections();
    runLoop.pump(10);
    if (condition()) return true;
    if (CTestRunLoop::realNow() > limit) return false;
    while (XPending(display.getHost()) > 0) {
      XEvent ignored;
      XNextEvent(display.getHost(), &ignored);
    }
  }
}

}  // namespace qen::test
