#pragma once
// What a host's event loop does for an editor on a real X display: pumps the host's run loop
// while the server handles what was sent, until a condition holds.
#include <gtest/gtest.h>

#include <functional>

#include "EditorTestSupport.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "ServerPicture.h"
#include "XvfbDisplay.h"

namespace qen::test {

/// Pumps runLoop and syncs the host's and the editors' connections until condition holds; false
/// after a bound that only a broken test reaches. The host's own events are dropped.
inline bool pumpHostUntil(CXvfbDisplay& display, CTestRunLoop& runLoop, const std::function<bool()>& condition) {
  const double limit = CTestRunLoop::now() + 20.0;
  for (;;) {
    XSync(display.getHost(), False);
    for (CX11Connection* connection : CX11Connection::getConnections()) connection->sync();
    runLoop.pump(10);
    if (condition()) return true;
    if (CTestRunLoop::now() > limit) return false;
    while (XPending(display.getHost()) > 0) {
      XEvent ignored;
      XNextEvent(display.getHost(), &ignored);
    }
  }
}

}  // namespace qen::test
