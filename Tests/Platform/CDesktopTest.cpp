// The desktop services: the headless desktop's settable answers and read-backs, the choice of
// screen for a point or a window, and the stacking of own windows.
#include "Platform/CDesktop.h"

#include <gtest/gtest.h>

#include <memory>

#include "Platform/CHeadlessDesktop.h"
#include "Platform/CHeadlessWindow.h"

namespace qen {
namespace {

// A client that ignores paint requests, for tests that need windows but never check what is
// painted.
struct NoPaint final : CPlatformWindowClient {
  void paintPlatformWindow(double, double, double, double) override {}
};

// Each test gets a fresh headless desktop installed as the backend. Members are destroyed in
// reverse order, so scoped is destroyed before desktop and the backend is removed while the
// desktop still exists.
class Desktop : public ::testing::Test {
 protected:
  CHeadlessDesktop desktop;
  CDesktop::CScopedBackend scoped{desktop};
  NoPaint client;
};

// LeftScreen's visible frame starts 30 below its frame. RightScreen starts above it at y -100 and
// has a visible width of 440, which is how the cases below tell the two screens apart.
const CDesktopScreen LeftScreen{{0, 0, 1000, 800}, {0, 30, 1000, 770}};
const CDesktopScreen RightScreen{{1000, -100, 500, 600}, {1000, -100, 440, 600}};

// Both argument orders are checked, so the intersection must be symmetric. Tracing the first case:
// x runs from max(0,50)=50 to min(100,150)=100, giving width 50; y runs from 20 to min(100,50)=50,
// giving height 30.
TEST(DesktopRect, IntersectionIsTheSharedAreaElseEmpty) {
  struct Case {
    CDesktopRect a, b, shared;
  };
  const Case cases[] = {
      {{0, 0, 100, 100}, {50, 20, 100, 30}, {50, 20, 50, 30}},
      {{10, 10, 20, 20}, {0, 0, 100, 100}, {10, 10, 20, 20}},
      {{0, 0, 10, 10}, {10, 0, 10, 10}, {}},   // touching edges share no area
      {{0, 0, 10, 10}, {20, 20, 10, 10}, {}},  // apart
      {{0, 0, 0, 10}, {0, 0, 10, 10}, {}},     // empty
  };
  for (const Case& c : cases) {
    for (const CDesktopRect& shared : {c.a.intersection(c.b), c.b.intersection(c.a)}) {
      EXPECT_EQ(shared.x, c.shared.x);
      EXPECT_EQ(shared.y, c.shared.y);
      EXPECT_EQ(shared.width, c.shared.width);
      EXPECT_EQ(shared.height, c.shared.height);
    }
  }
}

// Not a fixture test, so no backend is installed at the start. Leaving the scope must restore the
// process-wide headless desktop.
TEST(DesktopBackend, IsTheProcessWideHeadlessOneUntilOneIsInstalled) {
  EXPECT_EQ(&CDesktop::getBackend(), &CDesktop::getHeadless());
  CHeadlessDesktop own;
  {
    CDesktop::CScopedBackend scoped(own);
    EXPECT_EQ(&CDesktop::getBackend(), &own);
  }
  EXPECT_EQ(&CDesktop::getBackend(), &CDesktop::getHeadless());
}

TEST_F(Desktop, StartsWithOneFullHdScreenAndNothingHeld) {
  const auto screens = CDesktop::getScreens();
  ASSERT_EQ(screens.size(), 1u);
  EXPECT_EQ(screens[0].frame.width, 1920);
  EXPECT_EQ(screens[0].visibleFrame.height, 1080);
  EXPECT_FALSE(CDesktop::getModifiers().command);
  EXPECT_FALSE(CDesktop::getButtons().left);
  EXPECT_EQ(CDesktop::getPointerPosition().x, 0);
  EXPECT_FALSE(desktop.isCursorHidden());
}

// The tests show how positions map to fields: setModifiers takes shift, command and alt in that
// order, and setButtons takes left, then right.
TEST_F(Desktop, AnswersWhatTheTestSet) {
  desktop.setPointerPosition(12.5, -3);
  desktop.setModifiers({true, false, true});
  desktop.setButtons({false, true});
  EXPECT_EQ(CDesktop::getPointerPosition().x, 12.5);
  EXPECT_EQ(CDesktop::getPointerPosition().y, -3);
  EXPECT_TRUE(CDesktop::getModifiers().shift);
  EXPECT_FALSE(CDesktop::getModifiers().command);
  EXPECT_TRUE(CDesktop::getModifiers().alt);
  EXPECT_FALSE(CDesktop::getButtons().left);
  EXPECT_TRUE(CDesktop::getButtons().right);
}

// A warp is both recorded and moves the pointer position that is read back. Hides and shows are
// counted separately, and reset clears the warps and both counts.
TEST_F(Desktop, RecordsWarpsAndCursorVisibility) {
  CDesktop::warpPointer(40, 50);
  CDesktop::hideCursor();
  EXPECT_TRUE(desktop.isCursorHidden());
  CDesktop::showCursor();
  EXPECT_FALSE(desktop.isCursorHidden());
  ASSERT_EQ(desktop.getWarps().size(), 1u);
  EXPECT_EQ(desktop.getWarps()[0].x, 40);
  EXPECT_EQ(CDesktop::getPointerPosition().y, 50);
  EXPECT_EQ(desktop.getHideCount(), 1);
  EXPECT_EQ(desktop.getShowCount(), 1);
  desktop.reset();
  EXPECT_TRUE(desktop.getWarps().empty());
  EXPECT_EQ(desktop.getHideCount(), 0);
}

// Containment uses the frame, not the visible frame: (1000,-50) lies in RightScreen only because
// its frame starts at y -100. The right and bottom edges are excluded, so (999,799) is a hit while
// (1500,0) and (500,800) are misses.
TEST_F(Desktop, FindsTheScreenHoldingAPoint) {
  desktop.setScreens({LeftScreen, RightScreen});
  struct Case {
    double x, y;
    bool found;
    double visibleWidth;
  } cases[] = {{10, 10, true, 1000}, {999, 799, true, 1000}, {1000, -50, true, 440},
               {1499, 499, true, 440}, {1500, 0, false, 0}, {500, 800, false, 0}};
  for (const Case& c : cases) {
    // A fresh screen for each case, so a miss cannot show the width left over from an earlier hit;
    // after a miss the width reads 0.
    CDesktopScreen screen;
    EXPECT_EQ(CDesktop::getScreenAt(c.x, c.y, screen), c.found) << c.x << "," << c.y;
    EXPECT_EQ(screen.visibleFrame.width, c.visibleWidth) << c.x << "," << c.y;
  }
}

// The rect {900,0,300,100} shares 100x100 with LeftScreen and 200x100 with RightScreen, so
// RightScreen wins. A rect that touches no screen gets the first one listed, at x 0. An empty list
// gives false.
TEST_F(Desktop, PutsAWindowOnTheScreenSharingMostOfItElseOnTheMainOne) {
  desktop.setScreens({LeftScreen, RightScreen});
  CDesktopScreen screen;
  ASSERT_TRUE(CDesktop::getScreenOf({900, 0, 300, 100}, screen));
  EXPECT_EQ(screen.frame.x, 1000);
  ASSERT_TRUE(CDesktop::getScreenOf({5000, 5000, 10, 10}, screen));
  EXPECT_EQ(screen.frame.x, 0);
  desktop.setScreens({});
  EXPECT_FALSE(CDesktop::getScreenOf({0, 0, 10, 10}, screen));
}

// Only windows created with a null parent are listed, newest first. A window that is not listed,
// and null, counts as below in either argument position. Destroying a window removes it from the
// order.
TEST_F(Desktop, OrdersOwnTopLevelWindowsFrontToBack) {
  int host = 0;
  auto back = CPlatformWindow::create(client, nullptr, 0, 0, 10, 10);
  auto front = CPlatformWindow::create(client, nullptr, 0, 0, 10, 10);
  auto embedded = CPlatformWindow::create(client, &host, 0, 0, 10, 10);
  const auto ordered = CDesktop::getOrderedWindows();
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0], front.get());
  EXPECT_EQ(ordered[1], back.get());
  EXPECT_TRUE(CDesktop::isWindowBelow(back.get(), front.get()));
  EXPECT_FALSE(CDesktop::isWindowBelow(front.get(), back.get()));
  back->raise();
  EXPECT_FALSE(CDesktop::isWindowBelow(back.get(), front.get()));
  EXPECT_TRUE(CDesktop::isWindowBelow(embedded.get(), back.get()));
  EXPECT_TRUE(CDesktop::isWindowBelow(back.get(), embedded.get()));
  EXPECT_TRUE(CDesktop::isWindowBelow(nullptr, back.get()));
  front.reset();
  EXPECT_EQ(CDesktop::getOrderedWindows().size(), 1u);
}

// A child's screen position is its parent's position plus its own offset: 100+5=105 and 200+7=207.
// A top-level window reports its own x and y.
TEST_F(Desktop, GivesAChildWindowsScreenPositionThroughItsParent) {
  int host = 0;
  auto child = CPlatformWindow::create(client, &host, 5, 7, 10, 10);
  dynamic_cast<CHeadlessWindow&>(*child).setParentScreenPosition(100, 200);
  int x = 0, y = 0;
  child->getScreenPosition(x, y);
  EXPECT_EQ(x, 105);
  EXPECT_EQ(y, 207);
  auto top = CPlatformWindow::create(client, nullptr, 30, 40, 10, 10);
  top->getScreenPosition(x, y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
}

// The width is clamped to 50 while setFrame still succeeds. The first frame request comes from
// creation, and each request records the size asked for (80), not the size given.
TEST_F(Desktop, AHeadlessWindowRecordsFrameRequestsAndCanRefuseAWidth) {
  auto window = CPlatformWindow::create(client, nullptr, 0, 0, 10, 10);
  CHeadlessWindow& headless = dynamic_cast<CHeadlessWindow&>(*window);
  headless.setMaxWidth(50);
  ASSERT_TRUE(window->setFrame(1, 2, 80, 30));
  EXPECT_EQ(window->getWidth(), 50);
  EXPECT_EQ(window->getHeight(), 30);
  ASSERT_EQ(headless.getFrameRequests().size(), 2u);
  EXPECT_EQ(headless.getFrameRequests()[1].width, 80);
  EXPECT_EQ(headless.getFrameRequests()[1].x, 1);
}

}  // namespace
}  // namespace qen
