// The desktop services the X server answers: installed while a connection is open, the
// pointer with modifiers and buttons, warping, the screens from RandR's monitors cut by the
// window manager's work area, the order of our top-level windows, and the hidden cursor.
// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include "Platform/CHeadlessDesktop.h"
#include "Platform/X11/CX11Desktop.h"
#include "X11TestSupport.h"

namespace qen::test {
namespace {

class X11Desktop : public X11Test {
 protected:
  void TearDown() override {
    // The root's properties outlive the test on a server that the process keeps.
    Display* host = display.getHost();
    // Skipped when the fixture has no host display.
    if (host) {
      // Left in place, this work area would cut the visible frame in later tests, and
      // WithoutMonitorsOrWorkAreaTheRootIsTheOneScreen expects none.
      XDeleteProperty(host, display.getRoot(), XInternAtom(host, "_NET_WORKAREA", False));
      XDeleteProperty(host, display.getRoot(), XInternAtom(host, "_NET_CURRENT_DESKTOP", False));
      XSync(host, False);
    }
    X11Test::TearDown();
  }
  // Format 32 data is handed to Xlib as an array of long, so the values are taken as long.
  void setRootCardinals(const char* name, std::vector<long> values) {
    Display* host = display.getHost();
    XChangeProperty(host, display.getRoot(), XInternAtom(host, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()), int(values.size()));
    XSync(host, False);
  }
};

// Compares all four fields, for the screen checks below.
bool operator==(const CDesktopRect& a, const CDesktopRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST_F(X11Desktop, IsTheDesktopWhileAConnectionIsOpen) {
  EXPECT_EQ(&CDesktop::getBackend(), &CX11Desktop::get());
  std::unique_ptr<CX11Connection> second;
  ASSERT_FALSE(CX11Connection::open(display.getDisplayName().c_str(), second));
  connection.reset();
  // The X11 desktop stays in place while any connection is open.
  EXPECT_EQ(&CDesktop::getBackend(), &CX11Desktop::get()) << "another connection is still open";
  second.reset();
  // After the last connection closes, the desktop falls back to the headless backend.
  EXPECT_EQ(&CDesktop::getBackend(), static_cast<CDesktopBackend*>(&CDesktop::getHeadless()));
}

TEST_F(X11Desktop, ThePointerWithItsModifiersAndButtonsIsAskedOfTheServer) {
  display.movePointer(321, 123);
  CDesktopPoint pointer = CDesktop::getPointerPosition();
  EXPECT_EQ(pointer.x, 321);
  EXPECT_EQ(pointer.y, 123);
  display.pressKey(XK_Control_L, true);
  display.pressKey(XK_Shift_L, true);
  display.pressButton(3, true);
  CDesktopModifiers held = CDesktop::getModifiers();
  // Control is reported as command, and alt stays false until Alt is pressed.
  EXPECT_TRUE(held.command) << "Ctrl is the Command key";
  EXPECT_TRUE(held.shift);
  EXPECT_FALSE(held.alt);
  CDesktopButtons buttons = CDesktop::getButtons();
  EXPECT_FALSE(buttons.left);
  EXPECT_TRUE(buttons.right);
  display.pressButton(3, false);
  display.pressKey(XK_Shift_L, false);
  display.pressKey(XK_Control_L, false);
  display.pressKey(XK_Alt_L, true);
  EXPECT_TRUE(CDesktop::getModifiers().alt);
  display.pressKey(XK_Alt_L, false);
  EXPECT_FALSE(CDesktop::getButtons().right);
}

TEST_F(X11Desktop, AWarpMovesTheRealPointer) {
  // The coordinates are rounded to the nearest pixel: 600.4 becomes 600 and 77.6 becomes 78.
  CDesktop::warpPointer(600.4, 77.6);
  // Flushes the warp to the server before the pointer is queried.
  connection->sync();
  CDesktopPoint pointer = CDesktop::getPointerPosition();
  EXPECT_EQ(pointer.x, 600);
  EXPECT_EQ(pointer.y, 78);
}

TEST_F(X11Desktop, WithoutMonitorsOrWorkAreaTheRootIsTheOneScreen) {
  const std::vector<CDesktopScreen> screens = CDesktop::getScreens();
  ASSERT_EQ(screens.size(), 1u);
  // With no monitors and no work area, the one screen is the root's own size, and its visible
  // frame equals its frame.
  EXPECT_TRUE(screens[0].frame == (CDesktopRect{0, 0, 1280, 1024}));
  EXPECT_TRUE(screens[0].visibleFrame == screens[0].frame);
}

TEST_F(X11Desktop, TheWorkAreaOfTheCurrentDesktopCutsTheVisibleFrame) {
  // Four cardinals per desktop; _NET_CURRENT_DESKTOP 1 picks the second set, {0, 30, 1200, 994}.
  setRootCardinals("_NET_WORKAREA", {0, 0, 1280, 1024, 0, 30, 1200, 994});
  setRootCardinals("_NET_CURRENT_DESKTOP", {1});
  const std::vector<CDesktopScreen> screens = CDesktop::getScreens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_TRUE(screens[0].frame == (CDesktopRect{0, 0, 1280, 1024}));
  EXPECT_TRUE(screens[0].visibleFrame == (CDesktopRect{0, 30, 1200, 994}));
}

TEST_F(X11Desktop, EachRandRMonitorIsAScreenThePrimaryFirst) {
  Display* host = display.getHost();
  XRRMonitorInfo* left = XRRAllocateMonitor(host, 0);
  left->name = XInternAtom(host, "KADRIN-LEFT", False);
  left->x = 0;
  left->y = 0;
  left->width = 640;
  left->height = 1024;
  left->mwidth = left->mheight = 100;
  XRRMonitorInfo* right = XRRAllocateMonitor(host, 0);
  *right = *left;
  // The copy keeps the left monitor's size and gets its own name, x and primary flag.
  right->name = XInternAtom(host, "KADRIN-RIGHT", False);
  right->x = 640;
  right->primary = True;
  XRRSetMonitor(host, display.getRoot(), left);
  XRRSetMonitor(host, display.getRoot(), right);
  // A single work area covers desktop 0; each monitor's frame is cut by it, so left becomes {0,
  // 20, 640, 1004} and right becomes {640, 20, 640, 1004}.
  setRootCardinals("_NET_WORKAREA", {0, 20, 1280, 1004});
  // The screens are read while both monitors are still set.
  const std::vector<CDesktopScreen> screens = CDesktop::getScreens();
  XRRDeleteMonitor(host, display.getRoot(), left->name);
  XRRDeleteMonitor(host, display.getRoot(), right->name);
  XSync(host, False);
  XFree(left);
  XFree(right);

  // The server's own monitor of the whole screen may be listed as well.
  std::vector<CDesktopScreen> ours;
  // Keeps only the two monitors of width 640.
  for (const CDesktopScreen& screen : screens)
    if (screen.frame.width == 640) ours.push_back(screen);
  ASSERT_EQ(ours.size(), 2u);
  // The primary monitor comes first in the whole list, ahead of any monitor of the server's own.
  EXPECT_TRUE(screens.front().frame == (CDesktopRect{640, 0, 640, 1024})) << "the primary monitor comes first";
  EXPECT_TRUE(ours[0].visibleFrame == (CDesktopRect{640, 20, 640, 1004}));
  EXPECT_TRUE(ours[1].visibleFrame == (CDesktopRect{0, 20, 640, 1004}));
}

TEST_F(X11Desktop, TheOrderOfOurTopLevelWindowsFollowsRaising) {
  CPatternClient a, b, embedded;
  auto first = makeWindow(a, 10, 10, 50, 50, true);
  auto second = makeWindow(b, 30, 30, 50, 50, true);
  auto child = makeWindow(embedded, 0, 0, 50, 50);
  ASSERT_TRUE(first && second && child);
  // second, made later, lies above first; child, made without the last argument, is not in the
  // list.
  EXPECT_EQ(CDesktop::getOrderedWindows(), (std::vector<const CPlatformWindow*>{second.get(), first.get()}))
      << "front to back, children of the host's window left out";
  EXPECT_TRUE(CDesktop::isWindowBelow(first.get(), second.get()));
  // Raising first puts it at the front of the order.
  first->raise();
  EXPECT_EQ(CDesktop::getOrderedWindows(), (std::vector<const CPlatformWindow*>{first.get(), second.get()}));
  EXPECT_TRUE(CDesktop::isWindowBelow(second.get(), first.get()));
  EXPECT_FALSE(CDesktop::isWindowBelow(first.get(), second.get()));
}

TEST_F(X11Desktop, HidingTheCursorCoversOurWindowsAndWindowsMadeLater) {
  CPatternClient a, b;
  auto before = makeWindow(a, 0, 0, 50, 50);
  ASSERT_TRUE(before);
  CDesktop::hideCursor();
  // Hiding is kept on the connection, so windows made later get the hidden cursor too.
  EXPECT_TRUE(connection->isCursorHidden());
  auto after = makeWindow(b, 60, 0, 50, 50);
  ASSERT_TRUE(after);
  CDesktop::showCursor();
  EXPECT_FALSE(connection->isCursorHidden());
  connection->sync();
  // Hiding and showing across both windows raised no X error.
  EXPECT_EQ(connection->getErrorCount(), 0u);
}

}  // namespace
}  // namespace qen::test
