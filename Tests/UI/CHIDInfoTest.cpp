// The input record: what mouse and key events and the desktop put into it, the cursor's
// hide/show balance, the handlers told about programmatic moves, the keyboard hook that follows
// the focus, and the view's pointer and cursor operations.
#include "UI/CHIDInfo.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "InputTestSupport.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPlatformWindow.h"
#include "UI/CKeyboardHook.h"

namespace qen::test {
namespace {

TEST(HIDInfo, TakesPointerButtonsAndModifiersFromAMouseEvent) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> params;
    double x, y;
    bool left, right, alt, ctrl, shift;
  } cases[] = {
      {{{"x", "12.5"}, {"y", "-3"}, {"is-button-l", "1"}, {"is-ctrl", "true"}}, 12.5, -3, true, false, false, true, false},
      {{{"x", "7"}, {"is-button-r", "true"}, {"is-alt", "1"}, {"is-shift", "1"}}, 7, 0, false, true, true, false, true},
      {{{"is-button-l", "maybe"}, {"is-alt", "x"}}, 0, 0, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    CHIDInfo info;
    // The flags are preset to true so the third case can show that absent or non-bool parameters
    // clear them.
    info.isButtonL = info.isAlt = true;
    CEventParams params;
    // operator[] creates each named parameter before it is assigned.
    for (const auto& [name, value] : c.params) params[name].assignOptimal(CString(value));
    info.updateFromMouseEvent(params);
    // An absent x or y reads as 0. Both mousePos and lastEventPos take the event's position.
    EXPECT_EQ(info.mousePos.x, c.x);
    EXPECT_EQ(info.mousePos.y, c.y);
    EXPECT_EQ(info.lastEventPos.x, c.x);
    EXPECT_EQ(info.lastEventPos.y, c.y);
    EXPECT_EQ(info.isButtonL, c.left);
    EXPECT_EQ(info.isButtonR, c.right);
    EXPECT_EQ(info.isAlt, c.alt);
    EXPECT_EQ(info.isCtrl, c.ctrl);
    EXPECT_EQ(info.isShift, c.shift);
  }
}

TEST(HIDInfo, AKeyEventChangesOnlyTheModifiers) {
  CHIDInfo info;
  info.mousePos = CPoint(4, 5);
  info.isButtonL = true;
  CEventParams params;
  params["is-shift"] = 1;
  info.updateFromKeyEvent(params);
  EXPECT_TRUE(info.isShift);
  EXPECT_FALSE(info.isCtrl);
  EXPECT_TRUE(info.isButtonL);
  EXPECT_EQ(info.mousePos.x, 4);
}

TEST(HIDInfo, ReadsTheDesktopWithCtrlAsCommand) {
  CHeadlessDesktop desktop;
  CDesktop::CScopedBackend scoped(desktop);
  desktop.setPointerPosition(300, 200);
  desktop.setModifiers({false, true, true});
  desktop.setButtons({true, false});
  CHIDInfo info;
  // The calls show what the two flags do. The first flag asks for the pointer position, and the
  // second also copies it into lastEventPos. With (false, false), the position stays at its
  // initial 0.
  info.updateFromCurrentState(false, false);
  EXPECT_TRUE(info.isCtrl);
  EXPECT_TRUE(info.isAlt);
  EXPECT_FALSE(info.isShift);
  EXPECT_TRUE(info.isButtonL);
  EXPECT_FALSE(info.isButtonR);
  EXPECT_EQ(info.mousePos.x, 0) << "no position asked for";
  info.updateFromCurrentState(true, false);
  EXPECT_EQ(info.mousePos.x, 300);
  EXPECT_EQ(info.lastEventPos.x, 0) << "the last event stays";
  info.updateFromCurrentState(true, true);
  EXPECT_EQ(info.lastEventPos.y, 200);
}

struct CountingHandler final : CHIDInfoUpdateHandler {
  explicit CountingHandler(std::vector<int>& calls, int id) : calls(calls), id(id) {}
  void handleMouseMove() override { calls.push_back(id); }
  std::vector<int>& calls;
  int id;
};

TEST(HIDInfo, TellsEachHandlerOnceInRegistrationOrder) {
  std::vector<int> calls;
  CountingHandler first(calls, 1), second(calls, 2);
  CHIDInfo info;
  // The duplicate registration of second is ignored: calls run once per handler, in
  // first-registration order, giving 2 then 1.
  info.addUpdateHandler(&second);
  info.addUpdateHandler(&first);
  info.addUpdateHandler(&second);
  info.notifyMouseMove();
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
  info.removeUpdateHandler(&second);
  // A second removal of a handler already gone must be harmless.
  info.removeUpdateHandler(&second);
  calls.clear();
  info.notifyMouseMove();
  EXPECT_EQ(calls, (std::vector<int>{1}));
}

TEST(KeyboardHook, NamesOneWindowAndIsNeverASystemHook) {
  int a = 0, b = 0;
  // KeyboardHook is one shared object, so this check ends with resetHook to leave no hook behind.
  KeyboardHook->setHook(&a);
  EXPECT_TRUE(KeyboardHook->isHookedTo(&a));
  EXPECT_FALSE(KeyboardHook->isHookedTo(&b));
  EXPECT_FALSE(KeyboardHook->getIsHookActive());
  KeyboardHook->resetHook();
  EXPECT_EQ(KeyboardHook->getHook(), nullptr);
  // After a reset the hook is null, yet isHookedTo(nullptr) still answers false.
  EXPECT_FALSE(KeyboardHook->isHookedTo(nullptr));
}

TEST(KeyboardHook, AChangeTellsThePlatformAtOnceOnTheMainThreadAndLaterFromElsewhere) {
  CMainLoop loop;
  CMainLoop::CScopedMain scoped(loop);
  // A static counter lets the lambda stay captureless, and unary + turns it into the plain
  // function pointer the listener takes.
  static int Told;
  Told = 0;
  const CPlatformWindow::CKeyboardWishListener previous =
      CPlatformWindow::setKeyboardWishListener(+[] { ++Told; });
  int a = 0, b = 0;
  KeyboardHook->setHook(&a);
  EXPECT_EQ(Told, 1);
  KeyboardHook->setHook(&a);
  EXPECT_EQ(Told, 1) << "no change, no news";
  // Setting the hook from another thread does not call the listener there. The news reaches it
  // only when the main loop is pumped, which brings Told to 2.
  std::thread other([&] { KeyboardHook->setHook(&b); });
  other.join();
  EXPECT_EQ(Told, 1) << "the platform is told on the main thread only";
  loop.pump();
  EXPECT_EQ(Told, 2);
  // A reset on the main thread is reported at once, bringing Told to 3.
  KeyboardHook->resetHook();
  EXPECT_EQ(Told, 3);
  // Restoring the previous listener keeps this listener out of later checks.
  CPlatformWindow::setKeyboardWishListener(previous);
}

class InputState : public InputFixture {
 protected:
  void buildMain(Attributes knobMore = {}) {
    // The window sits at (100,50) and is 200 by 100. The knob is offset (10,20) and is 30 by 40,
    // so on screen it spans x 110–140 and y 70–110.
    buildWindows({windowNode("main", 100, 50, 200, 100, {},
                             {eventView("knob", 10, 20, 30, 40, with({{"is-focusable", "true"}}, knobMore))})});
  }
  CView* knob() const { return view("ui.main.knob"); }
};

TEST_F(InputState, HideHideShowLeavesTheCursorHiddenAndAShowTooManyIsLogged) {
  buildMain();
  // Two hides reach the desktop as one. The count then needs two shows before the cursor
  // reappears.
  knob()->showCursor(false);
  knob()->showCursor(false);
  EXPECT_TRUE(desktop.isCursorHidden());
  EXPECT_EQ(desktop.getHideCount(), 1) << "hidden once on the desktop";
  knob()->showCursor(true);
  EXPECT_TRUE(desktop.isCursorHidden());
  EXPECT_TRUE(input().isCursorHidden);
  knob()->showCursor(true);
  EXPECT_FALSE(desktop.isCursorHidden());
  EXPECT_EQ(input().cursorHideCount, 0);
  EXPECT_TRUE(logged().empty());
  // The extra show drops the count to −1 and logs the mismatch. The desktop still saw exactly one
  // show.
  knob()->showCursor(true);
  EXPECT_FALSE(desktop.isCursorHidden());
  EXPECT_EQ(input().cursorHideCount, -1);
  EXPECT_EQ(logged(), (std::vector<std::string>{"ERROR: Number of cursor hide/show calls mismatch // ui.main.knob"}));
  EXPECT_EQ(desktop.getShowCount(), 1);
}

TEST_F(InputState, CursorCoordsAreRelativeToTheViewAndCountTheRightEdgeAsInside) {
  buildMain();
  struct Case {
    double x, y;
    bool isClip, inside;
    double rx, ry;
  } cases[] = {
      {115, 75, false, true, 5, 5},   {140, 70, false, true, 30, 0},  {140.02, 70, false, false, 30.02, 0},
      {109, 70, false, false, -1, 0}, {140, 110, true, true, 30, 40}, {90, 30, false, false, -20, -40},
  };
  for (const Case& c : cases) {
    pointAt(c.x, c.y);
    CPoint point;
    EXPECT_EQ(knob()->getCursorCoords(point, c.isClip), c.inside) << c.x << "," << c.y;
    EXPECT_NEAR(point.x, c.rx, 1e-9);
    EXPECT_NEAR(point.y, c.ry, 1e-9);
  }
}

TEST_F(InputState, CursorCoordsWithoutAWindowAreMinusOneAndFalse) {
  buildMain();
  pointAt(115, 75);
  ASSERT_FALSE(rendererOf("ui.main")->destroyWindow(false));
  CPoint point(3, 3);
  // Once the window is gone, the earlier (3,3) is overwritten with (−1,−1) and the call reports
  // false.
  EXPECT_FALSE(knob()->getCursorCoords(point, false));
  EXPECT_EQ(point.x, -1);
  EXPECT_EQ(point.y, -1);
}

TEST_F(InputState, CursorCoordsBeforeTheWindowExistsAreMinusOneAndFalse) {
  // A root view without size makes no window.
  buildWindows({windowNode("main", 100, 50, 0, 0, {}, {eventView("knob", 0, 0, 10, 10)})});
  ASSERT_FALSE(rendererOf("ui.main")->getIsWindowCreated());
  CPoint point;
  EXPECT_FALSE(knob()->getCursorCoords(point, false));
  EXPECT_EQ(point.x, -1);
  EXPECT_EQ(point.y, -1);
}

TEST_F(InputState, MovingTheCursorGoesThroughTheWindow) {
  buildMain();
  knob()->moveCursor(CPoint(500, 400));
  // moveCursor takes screen coordinates. moveCursorInView adds the knob's screen origin, so (2,3)
  // becomes (112,73). Each move goes through the cursor window and produces one desktop warp.
  knob()->moveCursorInView(CPoint(2, 3));
  EXPECT_EQ(CCursorWindow::Events, (std::vector<std::string>{"move 500 400", "move 112 73"}));
  EXPECT_EQ(desktop.getWarps().size(), 2u);
  EXPECT_EQ(knob()->getWindow(), rendererOf("ui.main"));
  EXPECT_EQ(knob()->getMainWindowRootView(), view("ui.main"));
  EXPECT_EQ(knob()->getBaseWindow(), rendererOf("ui.main")->getPlatformWindow());
  EXPECT_EQ(knob()->getWindowOSData(), rendererOf("ui.main")->getPlatformWindow());
}

TEST_F(InputState, AViewInsideTheHostsWindowHasNoBaseWindow) {
  int host = 0;
  // The root's ParentWindow points at a host, so the main window lives inside it. No base window
  // is reported, while the OS data still names the platform window.
  ASSERT_FALSE(root->setAttribute("ParentWindow", static_cast<void*>(&host), false));
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {eventView("knob", 0, 0, 10, 10)}, {{"is-main-window", "true"}})});
  EXPECT_EQ(knob()->getBaseWindow(), nullptr);
  EXPECT_EQ(knob()->getWindowOSData(), rendererOf("ui.main")->getPlatformWindow());
}

TEST_F(InputState, DestroyingAWindowShowsAHiddenCursorAgain) {
  buildMain();
  knob()->showCursor(false);
  knob()->showCursor(false);
  // Destroying a window with a hidden cursor resets the count to 0, shows the cursor and logs it
  // once, even after two hides.
  ASSERT_FALSE(rendererOf("ui.main")->destroyWindow(false));
  EXPECT_FALSE(desktop.isCursorHidden());
  EXPECT_EQ(input().cursorHideCount, 0);
  EXPECT_FALSE(input().isCursorHidden);
  EXPECT_EQ(logged(), (std::vector<std::string>{"Cursor is hidden at destroyWindow() // ui.main.window-renderer"}));
}

TEST_F(InputState, TheKeyboardHookFollowsTheFocusAndEndsWithTheWindow) {
  buildMain();
  CWindowRenderer* main = rendererOf("ui.main");
  // Focusing a view hooks the keyboard to its renderer, and clearing the focus drops the hook.
  // Destroying the window while it is focused drops it too.
  ASSERT_FALSE(sharedData()->setFocusedView(main, knob(), false));
  EXPECT_TRUE(KeyboardHook->isHookedTo(main));
  ASSERT_FALSE(sharedData()->setFocusedView(main, nullptr, false));
  EXPECT_EQ(KeyboardHook->getHook(), nullptr);
  ASSERT_FALSE(sharedData()->setFocusedView(main, knob(), false));
  ASSERT_FALSE(main->destroyWindow(false));
  EXPECT_EQ(KeyboardHook->getHook(), nullptr);
}

TEST_F(InputState, AHelperWindowLeavesTheKeyboardHookAlone) {
  buildWindows({windowNode("main", 0, 0, 100, 100, {}, {eventView("knob", 0, 0, 10, 10, {{"is-focusable", "true"}})}),
                windowNode("helper", 0, 0, 50, 50, {{"is-helper-window", "true"}})});
  CWindowRenderer* main = rendererOf("ui.main");
  ASSERT_FALSE(sharedData()->setFocusedView(main, knob(), false));
  // Destroying a helper window keeps the main window's hook, so resetHook clears it here by hand.
  ASSERT_FALSE(rendererOf("ui.helper")->destroyWindow(false));
  EXPECT_TRUE(KeyboardHook->isHookedTo(main));
  KeyboardHook->resetHook();
}

TEST_F(InputState, AViewShownUnderTheRestingPointerBecomesTheHoverView) {
  buildMain({{"is-hidden", "true"}});
  // (120,80) lies inside the hidden knob's span. Unhiding it must raise mouse-enter and put the
  // knob first in the hover chain without any pointer movement.
  pointAt(120, 80);
  ASSERT_FALSE(knob()->setAttribute("is-hidden", 0, true));
  const std::vector<std::string> events = takeEvents();
  EXPECT_NE(std::find(events.begin(), events.end(), "knob mouse-enter"), events.end());
  ASSERT_GT(sharedData()->getHoverChain().getItemCount(), 0);
  EXPECT_EQ(str(sharedData()->getHoverChain()[0]), "ui.main.knob");
}

TEST_F(InputState, AViewShownAwayFromThePointerDoesNotTakeTheHover) {
  buildMain({{"is-hidden", "true"}});
  // (290,140) lies inside the window but outside the knob, so unhiding the knob raises no event.
  pointAt(290, 140);
  ASSERT_FALSE(knob()->setAttribute("is-hidden", 0, true));
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(InputState, AFrameTakesThePointerAsTheLastEventPosition) {
  buildMain();
  input().mousePos = CPoint(33, 44);
  // Rendering a frame copies the current mousePos into lastEventPos.
  ASSERT_FALSE(rendererOf("ui.main")->render());
  EXPECT_EQ(input().lastEventPos.x, 33);
  EXPECT_EQ(input().lastEventPos.y, 44);
}

}  // namespace
}  // namespace qen::test
