// Input through XTest on Xvfb, from the X server through the X11 window and its content view to
// the window object's events: clicks, double clicks, wheel steps, extra buttons and keys with
// their framework codes, keys only while the keyboard hook names the window, a warp in the
// middle of a drag, the hidden cursor, and the host destroying its window under the editor.
#include "WindowTestSupport.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/keysym.h>

#include "Platform/CDesktop.h"
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Window.h"
#include "UI/CDragInfo.h"
#include "UI/CHIDInfo.h"
#include "UI/CKeyboardHook.h"
#include "XvfbDisplay.h"

namespace qen::test {
namespace {

// "name=value" of an integer parameter, or nothing when the event has none.
std::string intParam(CEventParams& params, const char* name) {
  auto found = params.find(CString(name));
  if (found == params.end()) return {};
  return std::string(" ") + name + "=" + std::to_string(found.value().getInt(-99));
}

/// A window object that records the input events its content view raises and, as the input
/// dispatch does, keeps the interface's input record and the test's drag up to date and moves
/// the pointer for "move-mouse-cursor".
class CInputWindow : public CWindowRenderer {
 public:
  static CObject* create() { return new CInputWindow; }

  CErrorCode onMouseButton(CEventParams& params) override { return record("mouse-button", params); }
  CErrorCode onMouseXButton(CEventParams& params) override { return record("mouse-xbutton", params); }
  CErrorCode onMouseWheel(CEventParams& params) override { return record("mouse-wheel", params); }
  CErrorCode onKeyPress(CEventParams& params) override {
    Events.push_back("key-press" + intParam(params, "keycode") + intParam(params, "is-ctrl") +
                     intParam(params, "is-shift") + intParam(params, "is-alt"));
    return {};
  }
  CErrorCode onMouseMove(CEventParams& params) override {
    if (CWindowSharedData* shared = getSharedData()) shared->getHIDInfo().updateFromMouseEvent(params);
    if (Drag && Drag->getIsActive()) {
      Drag->update(false);
      Deltas.push_back(Drag->delta);
    }
    return {};
  }
  CErrorCode onMoveMouseCursor(CEventParams& params) override {
    const double x = params["x"].getDouble(0), y = params["y"].getDouble(0);
    if (CWindowSharedData* shared = getSharedData()) {
      shared->getHIDInfo().mousePos = shared->getHIDInfo().lastEventPos = CPoint(x, y);
      shared->getHIDInfo().notifyMouseMove();
    }
    CDesktop::warpPointer(x, y);
    return {};
  }
  CErrorCode onCloseWindow() override {
    Events.push_back("close-window");
    return {};
  }

  static inline std::vector<std::string> Events;
  static inline CDragInfo* Drag = nullptr;
  static inline std::vector<CPoint> Deltas;

 private:
  CErrorCode record(const char* name, CEventParams& params) {
    Events.push_back(name + intParam(params, "button") + intParam(params, "xbutton") + intParam(params, "delta") +
                     intParam(params, "is-button-down") + intParam(params, "is-double-click") + " at " +
                     std::to_string(int(params["x"].getDouble(-1))) + "," +
                     std::to_string(int(params["y"].getDouble(-1))));
    return {};
  }
};

/// The main window "ui.main" of 300 × 200 with the view "knob", embedded in the host's window,
/// which stands at (100, 50) of the screen.
class X11WindowInput : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    CInputWindow::Events.clear();
    CInputWindow::Deltas.clear();
    CInputWindow::Drag = nullptr;
    addCreator("ui:window-renderer", &CInputWindow::create, &CWindowRenderer::registerHandlers);
    ASSERT_TRUE(display.isReady()) << display.getError();
    ASSERT_FALSE(CX11Connection::open(display.getDisplayName().c_str(), connection));
    XMoveWindow(display.getHost(), display.getParent(), 100, 50);
    XSync(display.getHost(), False);
    ASSERT_FALSE(root->setAttribute("ParentWindow", display.getParentHandle(), false));
    ASSERT_FALSE(root->setAttribute(CPlatformDisplay::AttributeName, static_cast<void*>(connection.get()), false));
    buildWindows({windowNode("main", 0, 0, 300, 200, {}, {eventView("knob", 100, 50, 60, 40)},
                             {{"is-main-window", "true"}})});
    ASSERT_TRUE(x11Window());
    display.settle();
    CInputWindow::Events.clear();
  }
  void TearDown() override {
    KeyboardHook.resetHook();
    CInputWindow::Drag = nullptr;
    WindowFixture::TearDown();
    connection.reset();
  }
  CWindowRenderer* window() const { return rendererOf("ui.main"); }
  CX11Window* x11Window() const { return dynamic_cast<CX11Window*>(window()->getPlatformWindow()); }
  /// Waits until count events were recorded.
  void awaitEvents(std::size_t count) {
    EXPECT_TRUE(display.waitUntil([&] { return CInputWindow::Events.size() >= count; }))
        << ::testing::PrintToString(CInputWindow::Events);
  }
  std::vector<std::string> takeEvents() {
    std::vector<std::string> events;
    events.swap(CInputWindow::Events);
    return events;
  }

  CXvfbDisplay display;
  std::unique_ptr<CX11Connection> connection;
};

TEST_F(X11WindowInput, ClicksDoubleClicksWheelStepsAndExtraButtonsReachTheWindow) {
  display.click(110, 60);
  display.click(110, 60);
  display.click(110, 60, 3);
  // Each event carries where the pointer is when it is handled, as the window server says.
  awaitEvents(6);
  display.click(111, 61, 2);
  for (unsigned button : {4u, 5u, 8u, 9u}) display.click(111, 61, button);
  awaitEvents(14);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                              "mouse-button button=76 is-button-down=1 is-double-click=0 at 110,60",
                              "mouse-button button=76 is-button-down=0 is-double-click=0 at 110,60",
                              "mouse-button button=76 is-button-down=1 is-double-click=1 at 110,60",
                              "mouse-button button=76 is-button-down=0 is-double-click=1 at 110,60",
                              "mouse-button button=82 is-button-down=1 is-double-click=0 at 110,60",
                              "mouse-button button=82 is-button-down=0 is-double-click=0 at 110,60",
                              "mouse-button button=2 is-button-down=1 is-double-click=0 at 111,61",
                              "mouse-button button=2 is-button-down=0 is-double-click=0 at 111,61",
                              "mouse-wheel delta=1 at 111,61",
                              "mouse-wheel delta=-1 at 111,61",
                              "mouse-xbutton button=3 xbutton=2 is-button-down=1 is-double-click=0 at 111,61",
                              "mouse-xbutton button=3 xbutton=2 is-button-down=0 is-double-click=0 at 111,61",
                              "mouse-xbutton button=4 xbutton=1 is-button-down=1 is-double-click=0 at 111,61",
                              "mouse-xbutton button=4 xbutton=1 is-button-down=0 is-double-click=0 at 111,61"}));
}

TEST_F(X11WindowInput, KeysReachTheWindowOnlyWhileTheKeyboardHookNamesIt) {
  display.click(110, 60);
  display.typeKey(XK_a);
  display.settle();
  takeEvents();

  KeyboardHook.setHook(window());
  display.click(110, 60);  // input lets the X focus follow the hook
  ASSERT_TRUE(display.waitUntil([&] { return x11Window()->hasKeyboardFocus(); }));
  takeEvents();
  display.typeKey(XK_a, {XK_Control_L});
  display.typeKey(XK_Tab, {XK_Shift_L});
  display.typeKey(XK_KP_Enter);
  display.typeKey(XK_Insert);
  display.typeKey(XK_b);
  // The modifier keys themselves come as key code 0, which the window drops.
  awaitEvents(7);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                              "key-press keycode=0 is-ctrl=0 is-shift=0 is-alt=0",
                              "key-press keycode=97 is-ctrl=1 is-shift=0 is-alt=0",
                              "key-press keycode=0 is-ctrl=0 is-shift=0 is-alt=0",
                              "key-press keycode=32517 is-ctrl=0 is-shift=1 is-alt=0",
                              "key-press keycode=32518 is-ctrl=0 is-shift=0 is-alt=0",
                              "key-press keycode=32514 is-ctrl=0 is-shift=0 is-alt=0",
                              "key-press keycode=98 is-ctrl=0 is-shift=0 is-alt=0"}));

  KeyboardHook.resetHook();
  display.click(110, 60);
  ASSERT_TRUE(display.waitUntil([&] { return !x11Window()->hasKeyboardFocus(); }));
  takeEvents();
  display.typeKey(XK_c);
  display.settle();
  EXPECT_TRUE(takeEvents().empty()) << "the key went to the host";
}

TEST_F(X11WindowInput, AWarpDuringADragMovesThePointerWithoutAJumpInTheDelta) {
  display.movePointer(250, 150);
  ASSERT_TRUE(display.waitUntil([&] { return sharedData()->getHIDInfo().lastEventPos.y == 150; }));
  CDragInfo drag;
  ASSERT_FALSE(drag.start(view("ui.main.knob"), nullptr, true, true, false));
  CInputWindow::Drag = &drag;
  display.movePointer(250, 160);
  ASSERT_TRUE(display.waitUntil([&] { return !CInputWindow::Deltas.empty(); }));
  EXPECT_EQ(CInputWindow::Deltas.back().y, 10);
  EXPECT_TRUE(connection->isCursorHidden()) << "the drag hides the cursor";

  // Motion the connection has not read yet, then the drag puts the pointer back.
  display.movePointer(250, 175);
  view("ui.main.knob")->moveCursor(CPoint(250, 150));
  const CDesktopPoint warped = CDesktop::getPointerPosition();
  EXPECT_EQ(warped.x, 250);
  EXPECT_EQ(warped.y, 150) << "the real pointer moved";
  display.settle();
  CInputWindow::Deltas.clear();
  display.movePointer(250, 155);
  ASSERT_TRUE(display.waitUntil([&] { return !CInputWindow::Deltas.empty(); }));
  display.settle();
  double total = 0;
  for (const CPoint& delta : CInputWindow::Deltas) total += delta.y;
  EXPECT_EQ(total, 5) << "measured from where the pointer was put";
  drag.stop();
  EXPECT_FALSE(connection->isCursorHidden());
}

TEST_F(X11WindowInput, HidingAndShowingTheCursorBalance) {
  CView* knob = view("ui.main.knob");
  knob->showCursor(false);
  knob->showCursor(false);
  EXPECT_TRUE(connection->isCursorHidden());
  knob->showCursor(true);
  EXPECT_TRUE(connection->isCursorHidden()) << "one hide is still open";
  knob->showCursor(true);
  EXPECT_FALSE(connection->isCursorHidden());
  connection->sync();
  EXPECT_EQ(connection->getErrorCount(), 0u);
}

TEST_F(X11WindowInput, DestroyingTheHostsWindowClosesTheWindowOnceAndThenNothingHappens) {
  display.destroyParent();
  ASSERT_TRUE(display.waitUntil([&] { return !CInputWindow::Events.empty(); }));
  display.settle();
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{"close-window"}));
  EXPECT_TRUE(x11Window()->isLost());
  bool logged = false;
  for (const std::string& line : logLines(log)) logged = logged || line.find("is gone") != std::string::npos;
  EXPECT_TRUE(logged);
  // The window keeps rendering frames into nothing until its interface closes it.
  ASSERT_FALSE(view("ui.main.knob")->setAttribute("outer-border", "L10 T10", true));
  ASSERT_FALSE(window()->render());
  display.settle();
  ASSERT_FALSE(window()->destroyWindow(false));
  connection->sync();
  EXPECT_TRUE(takeEvents().empty()) << "no second close-window";
}

}  // namespace
}  // namespace qen::test
