// Input through XTest on Xvfb, from the X server through the X11 window and its content view to
// the window object's events (clicks, double clicks, wheel steps and extra buttons with their
// framework codes; the host destroying its window under the editor) and on through the input
// dispatch to the views (presses, the wheel, keys only while the keyboard hook names the
// window, a warp in the middle of a drag, the hidden cursor).
#include "WindowInputTestSupport.h"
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

/// A window object that records the input events its content view raises, with the
/// parameters the dispatch reads, instead of dispatching them.
class CInputWindow : public CWindowRenderer {
 public:
  static CObject* create() { return new CInputWindow; }

  CErrorCode onMouseButton(CEventParams& params) override { return record("mouse-button", params); }
  CErrorCode onMouseXButton(CEventParams& params) override { return record("mouse-xbutton", params); }
  CErrorCode onMouseWheel(CEventParams& params) override { return record("mouse-wheel", params); }
  CErrorCode onCloseWindow() override {
    Events.push_back("close-window");
    return {};
  }

  static inline std::vector<std::string> Events;

 private:
  CErrorCode record(const char* name, CEventParams& params) {
    Events.push_back(name + intParam(params, "button") + intParam(params, "xbutton") + intParam(params, "delta") +
                     intParam(params, "is-button-down") + intParam(params, "is-double-click") + " at " +
                     std::to_string(int(params["x"].getDouble(-1))) + "," +
                     std::to_string(int(params["y"].getDouble(-1))));
    return {};
  }
};

/// The main window "ui.main" of 300 × 200 with the views "knob" and the focusable "c", embedded
/// in the host's window, which stands at (100, 50) of the screen; the views record their input.
class X11InputBase : public WindowFixture {
 protected:
  /// With recordingWindow the window object records what the content view raises (CInputWindow),
  /// else it dispatches it to the views as usual.
  void setUpWindows(bool recordingWindow) {
    WindowFixture::SetUp();
    CInputWindow::Events.clear();
    CInputView::Maps.clear();
    replaceCreator("test:events", &CInputView::create, &CInputView::registerHandlers);
    if (recordingWindow)
      replaceCreator("ui:window-renderer", &CInputWindow::create, &CWindowRenderer::registerHandlers);
    else
      replaceCreator("ui:window-renderer", &CRecordingWindow::create, &CWindowRenderer::registerHandlers);
    ASSERT_TRUE(display.isReady()) << display.getError();
    ASSERT_FALSE(CX11Connection::open(display.getDisplayName().c_str(), connection));
    XMoveWindow(display.getHost(), display.getParent(), 100, 50);
    XSync(display.getHost(), False);
    ASSERT_FALSE(root->setAttribute("ParentWindow", display.getParentHandle(), false));
    ASSERT_FALSE(root->setAttribute(CPlatformDisplay::AttributeName, static_cast<void*>(connection.get()), false));
    buildWindows({windowNode("main", 0, 0, 300, 200, {},
                             {eventView("knob", 100, 50, 60, 40), eventView("c", 200, 10, 50, 50, {{"is-focusable", "true"}})},
                             {{"is-main-window", "true"}})});
    ASSERT_TRUE(x11Window());
    display.settle();
    CInputWindow::Events.clear();
    takeEvents();
  }
  void TearDown() override {
    KeyboardHook->resetHook();
    CEventView::Hook = nullptr;
    WindowFixture::TearDown();
    connection.reset();
  }
  CWindowRenderer* window() const { return rendererOf("ui.main"); }
  CX11Window* x11Window() const { return dynamic_cast<CX11Window*>(window()->getPlatformWindow()); }
  /// Waits until events holds count entries.
  void awaitEvents(const std::vector<std::string>& events, std::size_t count) {
    EXPECT_TRUE(display.waitUntil([&] { return events.size() >= count; })) << ::testing::PrintToString(events);
  }
  /// The window object's records since the last call.
  std::vector<std::string> takeWindowEvents() {
    std::vector<std::string> events;
    events.swap(CInputWindow::Events);
    return events;
  }
  /// The views' records since the last call, without hover events.
  std::vector<std::string> takeViewInput() {
    std::vector<std::string> input;
    for (const std::string& event : takeEvents())
      if (event.find(" mouse-enter") == std::string::npos && event.find(" mouse-exit") == std::string::npos &&
          event.find(" mouse-top-exit") == std::string::npos && event.find(" mouse-move") == std::string::npos)
        input.push_back(event);
    return input;
  }

  CXvfbDisplay display;
  std::unique_ptr<CX11Connection> connection;

 private:
  void replaceCreator(const char* tag, CObject* (*create)(), void (*reg)(CObjectHandlers&)) {
    auto found = CObject::Creators.find(CString(tag));
    if (found != CObject::Creators.end()) delete found.value().handlers;
    addCreator(tag, create, reg);
  }
};

/// The window object records what the content view raises.
class X11WindowEvents : public X11InputBase {
 protected:
  void SetUp() override { setUpWindows(true); }
};

/// The input dispatch hands the input on to the views.
class X11ViewInput : public X11InputBase {
 protected:
  void SetUp() override { setUpWindows(false); }
  /// The map last recorded for text ("view event"); empty when there is none.
  static CEventParams mapOf(const std::string& text) {
    for (auto it = CInputView::Maps.rbegin(); it != CInputView::Maps.rend(); ++it)
      if (it->first == text) return it->second;
    ADD_FAILURE() << "no map recorded for " << text;
    return {};
  }
  /// The views' input, once at least count events (hover and moves left out) arrived.
  std::vector<std::string> awaitViewInput(std::size_t count) {
    std::vector<std::string> input;
    EXPECT_TRUE(display.waitUntil([&] {
      for (const std::string& event : takeViewInput()) input.push_back(event);
      return input.size() >= count;
    })) << ::testing::PrintToString(input);
    return input;
  }
};

TEST_F(X11WindowEvents, ClicksDoubleClicksWheelStepsAndExtraButtonsComeWithTheirCodes) {
  display.click(110, 60);
  display.click(110, 60);
  display.click(110, 60, 3);
  // Each event carries where the pointer is when it is handled, as the window server says.
  awaitEvents(CInputWindow::Events, 6);
  display.click(111, 61, 2);
  for (unsigned button : {4u, 5u, 8u, 9u}) display.click(111, 61, button);
  awaitEvents(CInputWindow::Events, 14);
  EXPECT_EQ(takeWindowEvents(), (std::vector<std::string>{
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

TEST_F(X11WindowEvents, DestroyingTheHostsWindowClosesTheWindowOnceAndThenNothingHappens) {
  display.destroyParent();
  awaitEvents(CInputWindow::Events, 1);
  display.settle();
  EXPECT_EQ(takeWindowEvents(), (std::vector<std::string>{"close-window"}));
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
  EXPECT_TRUE(takeWindowEvents().empty()) << "no second close-window";
}

TEST_F(X11ViewInput, PressesReleasesWheelStepsAndExtraButtonsReachTheViewUnderThePointer) {
  display.click(205, 105);  // (5, 5) of the knob
  display.click(205, 105, 4);
  display.click(205, 105, 8);
  EXPECT_EQ(awaitViewInput(5), (std::vector<std::string>{"knob mouse-press", "knob mouse-release", "knob mouse-wheel",
                                                         "knob mouse-xbutton-press", "knob mouse-xbutton-release"}));
  EXPECT_EQ(mapOf("knob mouse-press")["x"].getDouble(-1), 5) << "view coordinates";
  EXPECT_EQ(mapOf("knob mouse-wheel")["delta"].getInt(0), 1);
}

TEST_F(X11ViewInput, KeysReachTheFocusedViewOnlyWhileTheKeyboardHookNamesTheWindow) {
  display.typeKey(XK_q);
  display.settle();
  EXPECT_TRUE(takeViewInput().empty()) << "no view has the focus: the key went to the host";

  display.click(310, 70);  // the focusable "c" takes the focus and the hook names the window
  awaitViewInput(3);
  ASSERT_TRUE(display.waitUntil([&] { return x11Window()->hasKeyboardFocus(); }));
  EXPECT_TRUE(KeyboardHook->isHookedTo(window()));
  CInputView::Maps.clear();
  struct Case {
    unsigned long keysym;
    std::vector<unsigned long> modifiers;
    int code;  // what the content view makes of it
    bool ctrl, shift;
  };
  const Case cases[] = {{XK_q, {}, 'q', false, false},
                        {XK_a, {XK_Control_L}, 'a', true, false},
                        {XK_Tab, {XK_Shift_L}, 0x7F05, false, true},
                        {XK_KP_Enter, {}, 0x7F06, false, false},
                        {XK_Insert, {}, 0x7F02, false, false}};
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    display.typeKey(c.keysym, c.modifiers);
    if (CWindowRenderer::translateKeyCode(c.code, c.ctrl, c.shift) != 0) expected.push_back("c key-press");
  }
  EXPECT_EQ(awaitViewInput(expected.size()), expected);
  std::vector<CEventParams> keys;
  for (auto& [text, map] : CInputView::Maps)
    if (text == "c key-press") keys.push_back(map);
  std::size_t at = 0;
  for (const Case& c : cases) {
    const int code = CWindowRenderer::translateKeyCode(c.code, c.ctrl, c.shift);
    if (code == 0) continue;
    ASSERT_LT(at, keys.size());
    EXPECT_EQ(keys[at]["keycode"].getInt(-1), code) << c.keysym;
    EXPECT_EQ(keys[at]["is-ctrl"].getInt(-1), c.ctrl ? 1 : 0) << c.keysym;
    ++at;
  }

  display.click(205, 105);  // the knob takes no focus: the hook lets go
  awaitViewInput(2);
  ASSERT_TRUE(display.waitUntil([&] { return !x11Window()->hasKeyboardFocus(); }));
  EXPECT_FALSE(KeyboardHook->isHookedTo(window()));
  display.typeKey(XK_q);
  display.settle();
  EXPECT_TRUE(takeViewInput().empty()) << "the key went to the host";
}

TEST_F(X11ViewInput, AWarpDuringADragMovesThePointerWithoutAJumpInTheDelta) {
  // A control's drag: pressed on the knob, measured on each move the knob receives.
  CDragInfo drag;
  std::vector<double> deltas;
  CEventView::Hook = [&](CEventView& v, const std::string& event) {
    if (CRecorder::text(v.getName()) != "knob") return;
    if (event == "mouse-press") {
      ASSERT_FALSE(drag.start(&v, nullptr, true, true, false));
    }
    if (event == "mouse-move" && drag.getIsActive()) {
      drag.update(false);
      deltas.push_back(drag.delta.y);
    }
  };
  display.movePointer(220, 120);
  display.pressButton(1, true);
  awaitViewInput(1);
  display.movePointer(220, 130);
  ASSERT_TRUE(display.waitUntil([&] { return !deltas.empty(); }));
  EXPECT_EQ(deltas.back(), 10);
  EXPECT_TRUE(connection->isCursorHidden()) << "the drag hides the cursor";

  // Motion the connection has not read yet, then the drag puts the pointer back on its anchor.
  display.movePointer(220, 145);
  view("ui.main.knob")->moveCursor(drag.anchor);
  const CDesktopPoint warped = CDesktop::getPointerPosition();
  EXPECT_EQ(warped.x, 220);
  EXPECT_EQ(warped.y, 120) << "the real pointer moved";
  display.settle();
  deltas.clear();
  display.movePointer(220, 125);
  ASSERT_TRUE(display.waitUntil([&] { return !deltas.empty(); }));
  display.settle();
  double total = 0;
  for (double delta : deltas) total += delta;
  EXPECT_EQ(total, 5) << "measured from where the pointer was put";
  display.pressButton(1, false);
  display.settle();
  drag.stop();
  EXPECT_FALSE(connection->isCursorHidden());
}

TEST_F(X11ViewInput, HidingAndShowingTheCursorBalance) {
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

}  // namespace
}  // namespace qen::test
