// The content view: X11-shaped raw input becomes the window events with their parameter maps
// (buttons, wheel steps, extra buttons, drags and moves, multiple clicks, modifiers, the
// pointer asked from the desktop, keys through the keysym table and the keyboard hook, leaving
// the window), redisplay becomes "paint", and the "close-window" a view owes its window when
// something else ends it; a view ended inside its own event is freed only after it; own
// windows.
#include "UI/CWindowContentView.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../Core/CObjectTestSupport.h"
#include "Core/CConsoleCapture.h"
#include "Platform/CDesktop.h"
#include "Platform/CHeadlessDesktop.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "UI/CKeyboardHook.h"
#include "UI/CWindowTopLevel.h"

namespace qen::test {
namespace {

/// A window object that records the window events as "name key=value ..." (keys in order;
/// integers as they are, doubles with a "d"), runs Action inside each, and fails "fail-me".
class CWindowEvents : public CObject {
 public:
  // Registered as "test:window-events" in the fixture; the content view under test runs its window
  // events on this object.
  static CObject* create() { return new CWindowEvents; }
  static void registerHandlers(CObjectHandlers& handlers) {
    CObject::registerHandlers(handlers);
    handlers.regEvent("mouse-button", &record<MouseButton>);
    handlers.regEvent("mouse-move", &record<MouseMove>);
    handlers.regEvent("mouse-wheel", &record<MouseWheel>);
    handlers.regEvent("mouse-xbutton", &record<MouseXButton>);
    handlers.regEvent("mouse-exit", &record<MouseExit>);
    handlers.regEvent("key-press", &record<KeyPress>);
    handlers.regEvent("paint", &record<Paint>);
    handlers.regEvent("close-window", &record<CloseWindow>);
    handlers.regEvent("focus-lost", &record<FocusLost>);
    handlers.regEvent("activate-window", &record<ActivateWindow>);
    handlers.regEvent("deactivate-window", &record<DeactivateWindow>);
    handlers.regEvent("fail-me", +[](CObject* o) -> CErrorCode {
      return QEN_ERR({}, o->getFullName(), "@qenstr_Test_failMe The window refused.");
    });
  }
  // Named char arrays with static storage, so they can be template arguments of record, one
  // instance per event name.
  static constexpr const char MouseButton[] = "mouse-button", MouseMove[] = "mouse-move", MouseWheel[] = "mouse-wheel",
                              MouseXButton[] = "mouse-xbutton", MouseExit[] = "mouse-exit", KeyPress[] = "key-press",
                              Paint[] = "paint", CloseWindow[] = "close-window", FocusLost[] = "focus-lost",
                              ActivateWindow[] = "activate-window", DeactivateWindow[] = "deactivate-window";

  // The recorded lines, in order; take() swaps them out.
  std::vector<std::string> events;
  // Called with the event name after the event is recorded; tests use it to act from inside an
  // event, such as ending the view.
  std::function<void(const std::string&)> action;
  // -1 until the first event records the rounding mode it ran under.
  int roundingInEvents = -1;

 private:
  template <const char* Name>
  static CErrorCode record(CObject* object, CEventParams& params) {
    // Iterates the parameters in the map's own order (in the expected strings they appear
    // alphabetically). Doubles print with %g and a "d" suffix, and everything else prints as
    // getInt(0), so booleans show as 0 or 1.
    auto* self = static_cast<CWindowEvents*>(object);
    std::string line = Name;
    for (auto it = params.begin(); it != params.end(); ++it) {
      CAttribute& value = it.value();
      char number[64];
      if (value.getType() == CAttribute::Double)
        std::snprintf(number, sizeof number, "%gd", value.getDouble(0));
      else
        std::snprintf(number, sizeof number, "%d", value.getInt(0));
      line += " " + CRecorder::text(it.key()) + "=" + number;
    }
    self->events.push_back(line);
    // Read inside the event so the guard test can see the mode the event ran under, not the
    // caller's.
    self->roundingInEvents = std::fegetround();
    // Runs after recording, so an event that ends the view is still recorded.
    if (self->action) self->action(Name);
    return {};
  }
};

class ContentView : public ObjectFixture {
 protected:
  void SetUp() override {
    ObjectFixture::SetUp();
    addCreator("test:window-events", &CWindowEvents::create, &CWindowEvents::registerHandlers);
    // Created under the fixture's root, so the object fixture owns it.
    window = make<CWindowEvents>(root, "test:window-events", "win");
    // A top-level view at (10, 20), 300×200, with no host window.
    view = CWindowContentView::create(window, nullptr, 10, 20, 300, 200);
    ASSERT_TRUE(view);
    // The events report this desktop pointer position, not the x and y injected with the raw
    // input; 640.5 shows the fraction survives.
    desktop.setPointerPosition(640.5, 360);
    // Keys reach the view's window only while the hook names it.
    KeyboardHook->setHook(window);
  }
  void TearDown() override {
    KeyboardHook->resetHook();
    // Cleared first so resetting the view at teardown sends no "close-window" to the window;
    // without it the view reports an end by somebody else.
    if (view) view->setDontNeedDestroyQenWindow();
    view.reset();
    ObjectFixture::TearDown();
  }
  // dynamic_cast to a reference throws if the backend did not make a headless window.
  CHeadlessWindow& platform() const { return dynamic_cast<CHeadlessWindow&>(*view->getPlatformWindow()); }
  // The defaults give every press the same time and place, so two default presses in a row can
  // pair as a double click; tests that need single clicks space the times out.
  void press(unsigned button, unsigned state = 0, std::uint32_t time = 1000, int x = 5, int y = 5) {
    platform().injectButtonPress({button, state, time, x, y});
  }
  void release(unsigned button, unsigned state = 0, std::uint32_t time = 1000, int x = 5, int y = 5) {
    platform().injectButtonRelease({button, state, time, x, y});
  }
  // Motion carries only the button-state mask; the button field is 0.
  void move(unsigned state) { platform().injectPointerMotion({0, state, 1000, 5, 5}); }
  void key(std::uint32_t keysym, char32_t character, unsigned state = 0) {
    platform().injectKeyPress({keysym, character, state, 1000});
  }
  /// The events recorded since the last call.
  std::vector<std::string> take() {
    std::vector<std::string> events;
    events.swap(window->events);
    return events;
  }
  /// The "keycode" of the one key event recorded since the last call; -1 without one.
  int takeKeyCode() {
    const std::vector<std::string> events = take();
    // Returns -1 unless exactly one event arrived, so a key that raised nothing or raised twice
    // fails the comparison.
    if (events.size() != 1) return -1;
    const std::size_t at = events[0].find("keycode=");
    // 8 is the length of "keycode="; stoi reads the digits that follow it.
    return at == std::string::npos ? -1 : std::stoi(events[0].substr(at + 8));
  }
  /// The "is-double-click" of each event recorded since the last call.
  std::vector<int> takeDoubleClicks() {
    std::vector<int> flags;
    for (const std::string& event : take()) {
      const std::size_t at = event.find("is-double-click=");
      // 16 is the length of "is-double-click="; the single digit after it is read, and -1 marks an
      // event without the flag.
      flags.push_back(at == std::string::npos ? -1 : event[at + 16] - '0');
    }
    return flags;
  }

  // Declared before window and view, so the main loop and desktop scopes are installed before
  // SetUp runs and are still in place when TearDown resets the view.
  CMainLoop loop;
  CMainLoop::CScopedMain scoped{loop};
  CHeadlessDesktop desktop;
  CDesktop::CScopedBackend scopedDesktop{desktop};
  CWindowEvents* window = nullptr;
  std::unique_ptr<CWindowContentView> view;
};

TEST_F(ContentView, IsMadeOverAPlatformWindowWhoseClientItIs) {
  CPlatformWindow* surface = view->getPlatformWindow();
  ASSERT_TRUE(surface);
  // The view is the platform window's client, so raw input injected into that window arrives at
  // this view.
  EXPECT_EQ(&surface->getClient(), view.get());
  EXPECT_EQ(surface->getParent(), nullptr);
  EXPECT_EQ(surface->getX(), 10);
  EXPECT_EQ(surface->getY(), 20);
  EXPECT_EQ(surface->getWidth(), 300);
  EXPECT_TRUE(view->getNeedDestroyQenWindow());
  int host = 0;
  // The host is any pointer: the headless platform window only stores it as its parent.
  auto child = CWindowContentView::create(window, &host, 0, 0, 50, 40);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->getPlatformWindow()->getParent(), &host);
  // Cleared so the child's end at scope exit sends no close-window into the check below.
  child->setDontNeedDestroyQenWindow();
  // A negative width makes the platform window fail, so create returns nothing.
  EXPECT_FALSE(CWindowContentView::create(window, nullptr, 0, 0, -1, 10)) << "no platform window, no view";
  EXPECT_TRUE(take().empty()) << "and nothing owed to the window";
}

TEST_F(ContentView, ButtonsBecomeMouseButtonAndXButtonEventsWithTheDesktopsPointer) {
  struct Row {
    unsigned button;
    const char* pressed;
    const char* released;
  };
  // Buttons 1, 3 and 2 raise mouse-button with the codes 76, 82 and 2, and only 1 and 3 set
  // is-button-l or is-button-r on the press. Buttons 8 and 9 raise mouse-xbutton with button 3 or
  // 4 and xbutton 2 or 1. A release clears the left and right flags.
  const Row rows[] = {
      {1,
       "mouse-button button=76 is-alt=0 is-button-down=1 is-button-l=1 is-button-r=0 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d y=360d",
       "mouse-button button=76 is-alt=0 is-button-down=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d y=360d"},
      {3,
       "mouse-button button=82 is-alt=0 is-button-down=1 is-button-l=0 is-button-r=1 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d y=360d",
       "mouse-button button=82 is-alt=0 is-button-down=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d y=360d"},
      {2,
       "mouse-button button=2 is-alt=0 is-button-down=1 is-button-l=0 is-button-r=0 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d y=360d",
       "mouse-button button=2 is-alt=0 is-button-down=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d y=360d"},
      {8,
       "mouse-xbutton button=3 is-alt=0 is-button-down=1 is-button-l=0 is-button-r=0 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d xbutton=2 y=360d",
       "mouse-xbutton button=3 is-alt=0 is-button-down=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d xbutton=2 y=360d"},
      {9,
       "mouse-xbutton button=4 is-alt=0 is-button-down=1 is-button-l=0 is-button-r=0 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d xbutton=1 y=360d",
       "mouse-xbutton button=4 is-alt=0 is-button-down=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-double-click=0 "
       "is-shift=0 x=640.5d xbutton=1 y=360d"},
  };
  std::uint32_t time = 1000;
  for (const Row& row : rows) {
    // Presses far apart in time, so none counts as a second click.
    press(row.button, 0, time += 10000, 999, 999);
    release(row.button, 0, time + 50, 999, 999);
    EXPECT_EQ(take(), (std::vector<std::string>{row.pressed, row.released})) << row.button;
  }
}

TEST_F(ContentView, WheelButtonsAreStepsUpAndDownAndSidewaysOnesNothing) {
  press(4);
  release(4);
  press(5);
  release(5);
  // Wheel buttons 4 and 5 give one step each, up then down; their releases raise nothing.
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "mouse-wheel delta=1 is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=640.5d y=360d",
                        "mouse-wheel delta=-1 is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=640.5d y=360d"}));
  // Sideways buttons 6 and 7 raise nothing, pressed or released.
  for (unsigned button : {6u, 7u}) {
    press(button);
    release(button);
  }
  EXPECT_TRUE(take().empty());
}

TEST_F(ContentView, ADoubleClickCountsOnItsSecondPressAndReleaseAndAThirdClickDoesNot) {
  press(1, 0, 1000);
  release(1, 0, 1080);
  press(1, 0, 1200);
  release(1, 0, 1260);
  press(1, 0, 1400);
  release(1, 0, 1450);
  press(1, 0, 1600);
  // The second press and its release carry the flag. The third click does not pair with the second
  // because the second was already part of a double click. The fourth press pairs with the third
  // again.
  EXPECT_EQ(takeDoubleClicks(), (std::vector<int>{0, 0, 1, 1, 0, 0, 1}));
}

TEST_F(ContentView, AReleaseWhosePressCameElsewhereIsASingleClick) {
  // Releases with no earlier press in this view, of a normal and an extra button, are single
  // clicks.
  release(3);
  release(9);
  EXPECT_EQ(takeDoubleClicks(), (std::vector<int>{0, 0}));
}

TEST_F(ContentView, OnlyTheSameButtonSoonAndNearbyCountsAsASecondClick) {
  const std::uint32_t in = CWindowContentView::DoubleClickInterval;
  const int near = CWindowContentView::DoubleClickDistance;
  struct Row {
    const char* what;
    std::uint32_t firstTime;
    unsigned secondButton;
    std::uint32_t secondTime;
    int secondX;
    int expected;
  };
  // Exactly one interval and one distance away still count; one more of either does not. In the
  // last row the unsigned difference 0x10 − 0xFFFFFF00 wraps to 0x110, which is within the
  // interval.
  const Row rows[] = {
      {"within the interval and distance", 1000, 1, 1000 + in, 5 + near, 1},
      {"too late", 1000, 1, 1000 + in + 1, 5, 0},
      {"too far", 1000, 1, 1010, 5 + near + 1, 0},
      {"another button", 1000, 3, 1010, 5, 0},
      {"across the wrap of the server's clock", 0xFFFFFF00u, 1, 0x10, 5, 1},
  };
  for (const Row& row : rows) {
    // A lone click elsewhere, long before, starts the count afresh.
    press(1, 0, row.firstTime - 100000, 500, 500);
    release(1, 0, row.firstTime - 100000, 500, 500);
    press(1, 0, row.firstTime, 5, 5);
    release(1, 0, row.firstTime, 5, 5);
    take();
    press(row.secondButton, 0, row.secondTime, row.secondX, 5);
    EXPECT_EQ(takeDoubleClicks(), std::vector<int>{row.expected}) << row.what;
    release(row.secondButton, 0, row.secondTime, row.secondX, 5);
    take();
  }
}

TEST_F(ContentView, LeftAndRightDragsAndPlainMovesRaiseMouseMoveAndAMiddleDragNothing) {
  press(1);
  take();
  // A left drag raises mouse-move even with the middle bit also in the state; the left flag
  // follows the press the view saw.
  move(PlatformButton1Mask);
  move(PlatformButton1Mask | PlatformButton2Mask);
  EXPECT_EQ(take(), std::vector<std::string>(
                        2, "mouse-move is-alt=0 is-button-l=1 is-button-r=0 is-ctrl=0 is-shift=0 x=640.5d y=360d"));
  release(1, PlatformButton1Mask);
  press(3);
  take();
  move(PlatformButton3Mask);
  EXPECT_EQ(take(), std::vector<std::string>{
                        "mouse-move is-alt=0 is-button-l=0 is-button-r=1 is-ctrl=0 is-shift=0 x=640.5d y=360d"});
  release(3, PlatformButton3Mask);
  press(2);
  take();
  // With only the middle button held, motion raises nothing.
  move(PlatformButton2Mask);
  EXPECT_TRUE(take().empty()) << "a middle drag";
  release(2, PlatformButton2Mask);
  take();
  move(0);
  EXPECT_EQ(take(), std::vector<std::string>{
                        "mouse-move is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=640.5d y=360d"});
}

// A move whose state finds a button up that the view saw go down: its release went where the
// view could not see it (the window was hidden meanwhile). The view ends the press as a lost
// release before the move, once; the extra buttons, whose state no move carries, stay held.
TEST_F(ContentView, AMoveThatFindsAHeldButtonUpEndsItsPressAsALostReleaseBeforeTheMove) {
  const std::string plainMove = "mouse-move is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=640.5d y=360d";
  // A lost release looks like a normal release plus is-release-lost=1.
  const auto lostRelease = [](const char* button) {
    return std::string("mouse-button button=") + button +
           " is-alt=0 is-button-down=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-double-click=0 is-release-lost=1 "
           "is-shift=0 x=640.5d y=360d";
  };
  std::uint32_t time = 0;
  press(1, 0, time += 10000);
  take();
  move(PlatformButton1Mask);
  take();
  move(0);
  // The lost release comes before the move that revealed it, and the view's left flag is cleared.
  EXPECT_EQ(take(), (std::vector<std::string>{lostRelease("76"), plainMove})) << "the left button";
  EXPECT_FALSE(view->getIsButtonL());
  move(0);
  EXPECT_EQ(take(), std::vector<std::string>{plainMove}) << "ended once";

  press(3, 0, time += 10000);
  // The middle press arrives while the state already shows the right button held.
  press(2, PlatformButton3Mask, time += 10000);
  take();
  move(PlatformButton2Mask);
  // The move finds right up and middle down. Right ends as a lost release, and no mouse-move
  // follows because the remaining hold is a middle drag.
  EXPECT_EQ(take(), (std::vector<std::string>{lostRelease("82")})) << "the right button, the middle one held on";
  EXPECT_FALSE(view->getIsButtonR());
  move(0);
  EXPECT_EQ(take(), (std::vector<std::string>{lostRelease("2"), plainMove})) << "the middle button";

  press(9, 0, time += 10000);
  take();
  move(0);
  // The extra button stays held: a move's state has no bit for it, so it cannot be found up.
  EXPECT_EQ(take(), std::vector<std::string>{plainMove}) << "an extra button";
  release(9, 0, time += 10000);
  // Its real release still arrives as one event.
  EXPECT_EQ(take().size(), 1u) << "its release comes as ever";
}

TEST_F(ContentView, CtrlIsTheCommandKeyAndNoClickIsASimulatedRightClick) {
  struct Row {
    unsigned state;
    const char* flags;
  };
  const Row rows[] = {
      {PlatformControlMask, "is-alt=0 is-button-down=1 is-button-l=1 is-button-r=0 is-ctrl=1 is-double-click=0 is-shift=0"},
      {PlatformMod1Mask, "is-alt=1 is-button-down=1 is-button-l=1 is-button-r=0 is-ctrl=0 is-double-click=0 is-shift=0"},
      {PlatformShiftMask | PlatformLockMask,
       "is-alt=0 is-button-down=1 is-button-l=1 is-button-r=0 is-ctrl=0 is-double-click=0 is-shift=1"},
  };
  std::uint32_t time = 0;
  for (const Row& row : rows) {
    press(1, row.state, time += 10000);
    // Control sets is-ctrl and Mod1 sets is-alt; in every row the press stays a left click, with
    // no right click simulated. Caps lock alongside shift adds nothing beyond is-shift.
    EXPECT_EQ(take(), std::vector<std::string>{std::string("mouse-button button=76 ") + row.flags + " x=640.5d y=360d"});
    release(1, row.state, time);
    take();
  }
}

TEST_F(ContentView, ThePointerPositionIsTheDesktopsAtTheTimeOfEachEvent) {
  desktop.setPointerPosition(-20, 1500.25);
  move(0);
  desktop.setPointerPosition(7, 8);
  press(4);
  // The position is read from the desktop when each event is raised, so the move and the wheel
  // step carry different positions, negative and beyond-screen values included.
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "mouse-move is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=-20d y=1500.25d",
                        "mouse-wheel delta=1 is-alt=0 is-button-l=0 is-button-r=0 is-ctrl=0 is-shift=0 x=7d y=8d"}));
}

TEST_F(ContentView, KeysBecomeTheirSpecialCodesOrTheirCharacter) {
  struct Row {
    const char* what;
    std::uint32_t keysym;
    char32_t character;
    unsigned state;
    int code;
  };
  // Named special keys map to the codes 0x7F01 to 0x7F0E whatever character comes with them.
  // Keypad and left-tab variants share their plain key's code. Other keys give their character,
  // and Ctrl+a gives 97 even when the character is 1. Dead keys, a lone modifier and characters
  // beyond 16 bits give 0.
  const Row rows[] = {
      {"BackSpace", 0xFF08, 8, 0, 0x7F04},
      {"BackSpace whatever its character", 0xFF08, U'x', 0, 0x7F04},
      {"Tab", 0xFF09, 9, 0, 0x7F05},
      {"Shift+Tab", 0xFE20, 0, PlatformShiftMask, 0x7F05},
      {"Return", 0xFF0D, 13, 0, 0x7F06},
      {"KP_Enter", 0xFF8D, 13, 0, 0x7F06},
      {"Escape", 0xFF1B, 27, 0, 0x7F01},
      {"Delete", 0xFFFF, 127, 0, 0x7F03},
      {"KP_Delete", 0xFF9F, 0, 0, 0x7F03},
      {"Insert", 0xFF63, 0, 0, 0x7F02},
      {"Home", 0xFF50, 0, 0, 0x7F07},
      {"End", 0xFF57, 0, 0, 0x7F08},
      {"Prior", 0xFF55, 0, 0, 0x7F09},
      {"Next", 0xFF56, 0, 0, 0x7F0A},
      {"Left", 0xFF51, 0, 0, 0x7F0B},
      {"Right", 0xFF53, 0, 0, 0x7F0C},
      {"Up", 0xFF52, 0, 0, 0x7F0D},
      {"Down", 0xFF54, 0, 0, 0x7F0E},
      {"KP_Left", 0xFF96, 0, 0, 0x7F0B},
      {"KP_Down", 0xFF99, 0, 0, 0x7F0E},
      {"a", 0x61, U'a', 0, 97},
      {"Ctrl+a", 0x61, U'a', PlatformControlMask, 97},
      {"Ctrl+a as a control character", 0x61, 1, PlatformControlMask, 97},
      {"Shift+a", 0x41, U'A', PlatformShiftMask, 65},
      {"KP_1 with Num Lock", 0xFFB1, U'1', 0, 49},
      {"e acute", 0xE9, U'\u00E9', 0, 0xE9},
      {"euro sign", 0x20AC, U'\u20AC', 0, 0x20AC},
      {"dead key", 0xFE51, 0, 0, 0},
      {"Shift alone", 0xFFE1, 0, PlatformShiftMask, 0},
      {"beyond 16 bits", 0x0101F3B5, U'\U0001F3B5', 0, 0},
  };
  for (const Row& row : rows) {
    key(row.keysym, row.character, row.state);
    EXPECT_EQ(takeKeyCode(), row.code) << row.what;
    // The static translation must agree with what the view sends; the time field is irrelevant to
    // it.
    EXPECT_EQ(CWindowContentView::translateKey({row.keysym, row.character, row.state, 0}), row.code) << row.what;
  }
}

TEST_F(ContentView, AKeyCarriesTheModifiers) {
  // Modifiers come as is-alt, is-ctrl and is-shift alongside the code.
  key(0x61, U'a', PlatformControlMask | PlatformMod1Mask);
  EXPECT_EQ(take(), std::vector<std::string>{"key-press is-alt=1 is-ctrl=1 is-shift=0 keycode=97"});
}

TEST_F(ContentView, AKeyWhileTheHookNamesAnotherWindowOrNoneRaisesNothing) {
  CWindowEvents* other = make<CWindowEvents>(root, "test:window-events", "other");
  KeyboardHook->setHook(other);
  // While the hook names another window or none, the view does not ask for the keyboard and a key
  // raises nothing in this window.
  EXPECT_FALSE(view->platformWantsKeyboard());
  key(0x61, U'a');
  KeyboardHook->resetHook();
  EXPECT_FALSE(view->platformWantsKeyboard());
  key(0x61, U'a');
  EXPECT_TRUE(take().empty());
  KeyboardHook->setHook(window);
  EXPECT_TRUE(view->platformWantsKeyboard()) << "the platform gives the window the keyboard then";
  key(0x61, U'a');
  EXPECT_EQ(take().size(), 1u);
}

TEST_F(ContentView, TheHostTakingTheFocusOrChangingActivationRaisesTheWindowsEvents) {
  // Losing focus and each change of activation map one to one onto the window's events, in order.
  view->platformFocusOut();
  view->platformActivation(false);
  view->platformActivation(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"focus-lost", "deactivate-window", "activate-window"}));
}

TEST_F(ContentView, LeavingTheWindowRaisesMouseExitUnlessAGrabCausedIt) {
  // A leave caused by a grab (the true flag) raises nothing; a real leave raises mouse-exit.
  platform().injectPointerLeft(true, 1000);
  EXPECT_TRUE(take().empty());
  platform().injectPointerLeft(false, 1001);
  EXPECT_EQ(take(), std::vector<std::string>{"mouse-exit"});
}

TEST_F(ContentView, ARedisplayRunsPaintWithTheTopDownRectangle) {
  // The invalidated rectangle becomes paint parameters as doubles once the main loop runs the
  // redisplay.
  platform().invalidate(0, 0, 100, 50);
  loop.pump();
  EXPECT_EQ(take(), std::vector<std::string>{"paint height=50d width=100d x=0d y=0d"});
}

TEST_F(ContentView, EventsRunUnderTheFloatingPointGuardAndTheirErrorsAreLogged) {
  // The caller's rounding mode is upward, but the event saw to-nearest, so the view runs each
  // event under its own floating-point settings.
  std::fesetround(FE_UPWARD);
  press(1);
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(window->roundingInEvents, FE_TONEAREST);
  CConsoleCapture log;
  // An event's error is not returned but logged; the logged line is the message text without its
  // string id.
  view->runQenEvent("fail-me");
  ASSERT_GE(log.getLineCount(), 1);
  EXPECT_EQ(str(log.getLine(0)), "The window refused.");
}

TEST_F(ContentView, AViewEndedBySomebodyElseSendsCloseWindowOnceAndNoneAfterTheRendererTookOver) {
  // Ended without the flag: the window gets close-window once.
  view.reset();
  EXPECT_EQ(take(), std::vector<std::string>{"close-window"}) << "ended without the renderer";

  view = CWindowContentView::create(window, nullptr, 0, 0, 10, 10);
  // With the flag set the renderer owns the end, so destroy sends nothing.
  view->setDontNeedDestroyQenWindow();
  CWindowContentView::destroy(std::move(view));
  EXPECT_TRUE(take().empty());

  int host = 0;
  view = CWindowContentView::create(window, &host, 0, 0, 10, 10);
  // The host window going away sends close-window. A second such notice, and then the view's own
  // end, send nothing more.
  platform().injectParentDestroyed();
  EXPECT_EQ(take(), std::vector<std::string>{"close-window"}) << "the host's window went";
  platform().injectParentDestroyed();
  view.reset();
  EXPECT_TRUE(take().empty()) << "once";

  view = CWindowContentView::create(window, &host, 0, 0, 10, 10);
  view->setDontNeedDestroyQenWindow();
  // With the flag set, even the host's end sends nothing.
  platform().injectParentDestroyed();
  EXPECT_TRUE(take().empty());
}

TEST_F(ContentView, AViewEndedInsideItsOwnEventIsFreedFromTheMainLoopAfterIt) {
  const std::size_t windowsBefore = CHeadlessWindow::getTopLevelWindows().size();
  CHeadlessWindow* surface = &platform();
  window->action = [&](const std::string& event) {
    if (event != "mouse-button" || !view) return;
    view->setDontNeedDestroyQenWindow();
    // Ends the view in the middle of its own mouse-button event.
    CWindowContentView::destroy(std::move(view));
    // A nested pump inside the event frees nothing yet.
    loop.pumpNested();
  };
  surface->injectButtonPress({1, 0, 1000, 5, 5});
  // One input was delivered, and the top-level window count is unchanged, so the platform window
  // is still alive.
  EXPECT_EQ(surface->getDeliveredInputs(), 1) << "the platform window outlived the event";
  EXPECT_EQ(CHeadlessWindow::getTopLevelWindows().size(), windowsBefore);
  surface->injectButtonRelease({1, 0, 1001, 5, 5});
  // The release after the end reaches no window event: only the press is recorded.
  EXPECT_EQ(take(), std::vector<std::string>{
                        "mouse-button button=76 is-alt=0 is-button-down=1 is-button-l=1 is-button-r=0 is-ctrl=0 "
                        "is-double-click=0 is-shift=0 x=640.5d y=360d"})
      << "an ended view raises nothing more";
  loop.pump();
  // Only the outer pump frees the platform window, and the top-level count drops by one.
  EXPECT_EQ(CHeadlessWindow::getTopLevelWindows().size(), windowsBefore - 1);
}

TEST_F(ContentView, AViewEndedInsideItsEventWithoutTheRendererSendsCloseWindowAtOnce) {
  window->action = [&](const std::string& event) {
    // Ends the view inside its event without setting the flag first.
    if (event == "mouse-button" && view) CWindowContentView::destroy(std::move(view));
  };
  CHeadlessWindow* surface = &platform();
  surface->injectButtonPress({1, 0, 1000, 5, 5});
  const std::vector<std::string> events = take();
  ASSERT_EQ(events.size(), 2u);
  // close-window arrives at once, right after the event that ended the view, and the later pump
  // adds nothing.
  EXPECT_EQ(events[1], "close-window");
  loop.pump();
  EXPECT_TRUE(take().empty());
}

TEST_F(ContentView, AnOwnWindowIsATopLevelWindowThatAModalWindowKeepsOnTop) {
  // An own window is top-level: no parent, at (40, 50), 120×80, with its content view as the
  // platform window's client.
  std::unique_ptr<CWindowTopLevel> own = CWindowTopLevel::create(window, 40, 50, 120, 80);
  ASSERT_TRUE(own);
  auto* surface = dynamic_cast<CHeadlessWindow*>(own->getPlatformWindow());
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->getParent(), nullptr);
  EXPECT_EQ(surface->getX(), 40);
  EXPECT_EQ(surface->getHeight(), 80);
  EXPECT_EQ(&surface->getClient(), &own->getContent());
  EXPECT_FALSE(surface->getStaysOnTop());
  // Only a modal own window stays on top.
  own->makeModalQenWindow();
  EXPECT_TRUE(surface->getStaysOnTop());
  // Extra button 9 on the own window's surface reaches the same window object as one mouse-xbutton
  // event.
  surface->injectButtonPress({9, 0, 1000, 5, 5});
  EXPECT_EQ(take().size(), 1u);
  // Cleared so destroying the own window sends no close-window; the top-level count drops by one.
  own->getContent().setDontNeedDestroyQenWindow();
  const std::size_t windows = CHeadlessWindow::getTopLevelWindows().size();
  CWindowTopLevel::destroyQenWindow(std::move(own));
  EXPECT_EQ(CHeadlessWindow::getTopLevelWindows().size(), windows - 1);
  EXPECT_TRUE(take().empty());
  // A negative height fails creation, as for content views.
  EXPECT_FALSE(CWindowTopLevel::create(window, 0, 0, 0, -5));
}

}  // namespace
}  // namespace qen::test
