// Raw input of an X11 window, driven through XTest: buttons with their state and time, motion
// compressed and dropped up to a warp, the pointer leaving, keys only while the client wants
// the keyboard (the window then holds the X focus and hands it back), and the parent's end.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "Platform/CDesktop.h"
#include "X11TestSupport.h"

namespace qen::test {
namespace {

class X11Input : public X11ChildWindowTest {
 protected:
  /// Waits until the client has count inputs.
  void awaitInputs(std::size_t count) {
    EXPECT_TRUE(display.waitUntil([&] { return client.inputs.size() >= count; })) << client.inputs.size();
  }
  /// Waits until the client has count keys.
  void awaitKeys(std::size_t count) {
    EXPECT_TRUE(display.waitUntil([&] { return client.keys.size() >= count; })) << client.keys.size();
  }
};

TEST_F(X11Input, ButtonsComeWithTheirNumberStateAndServerTime) {
  display.click(110, 60, 1);  // (10, 10) of the window
  awaitInputs(3);
  EXPECT_EQ(client.inputs, (std::vector<std::string>{"motion 0 at 10,10 state 0x0", "press 1 at 10,10 state 0x0",
                                                      "release 1 at 10,10 state 0x100"}));
  EXPECT_GE(client.times[2], client.times[1]);
  EXPECT_NE(client.times[1], 0u) << "the server's time stamp";
  client.inputs.clear();
  for (unsigned button : {2u, 3u, 4u, 5u, 8u, 9u}) {
    display.pressButton(button, true);
    display.pressButton(button, false);
  }
  awaitInputs(12);
  EXPECT_EQ(client.inputs,
            (std::vector<std::string>{"press 2 at 10,10 state 0x0", "release 2 at 10,10 state 0x200",
                                      "press 3 at 10,10 state 0x0", "release 3 at 10,10 state 0x400",
                                      "press 4 at 10,10 state 0x0", "release 4 at 10,10 state 0x0",
                                      "press 5 at 10,10 state 0x0", "release 5 at 10,10 state 0x0",
                                      "press 8 at 10,10 state 0x0", "release 8 at 10,10 state 0x0",
                                      "press 9 at 10,10 state 0x0", "release 9 at 10,10 state 0x0"}));
}

TEST_F(X11Input, ModifiersComeInTheState) {
  display.movePointer(120, 70);
  display.pressKey(XK_Control_L, true);
  display.pressKey(XK_Shift_L, true);
  display.pressButton(1, true);
  display.pressButton(1, false);
  display.pressKey(XK_Shift_L, false);
  display.pressKey(XK_Control_L, false);
  awaitInputs(3);
  EXPECT_EQ(client.inputs.back(), "release 1 at 20,20 state 0x105");
}

TEST_F(X11Input, QueuedMotionComesAsItsNewestEvent) {
  // The server has sent all four before the connection reads any.
  for (int x : {110, 120, 130, 140}) display.movePointer(x, 60);
  awaitInputs(1);
  display.settle();
  EXPECT_EQ(client.inputs, (std::vector<std::string>{"motion 0 at 40,10 state 0x0"}));
}

TEST_F(X11Input, MotionBeforeAndOfAWarpIsDropped) {
  display.movePointer(110, 60);
  awaitInputs(1);
  client.inputs.clear();
  // Motion the connection has not read yet, then a warp: neither may pull the pointer back.
  display.movePointer(150, 90);
  CDesktop::warpPointer(200, 100);
  connection->sync();
  display.settle();
  EXPECT_TRUE(client.inputs.empty()) << client.inputs.front();
  EXPECT_EQ(CDesktop::getPointerPosition().x, 200);
  display.movePointer(201, 100);
  awaitInputs(1);
  EXPECT_EQ(client.inputs, (std::vector<std::string>{"motion 0 at 101,50 state 0x0"}));
}

TEST_F(X11Input, ThePointerLeavingIsReportedGrabsApart) {
  display.movePointer(110, 60);
  display.movePointer(500, 500);
  awaitInputs(2);
  EXPECT_EQ(client.inputs.back(), "left");
  client.inputs.clear();
  // A press starts the implicit grab, which keeps motion and the release coming from outside;
  // its end makes a crossing of its own.
  display.movePointer(110, 60);
  display.pressButton(1, true);
  display.movePointer(500, 500);
  display.pressButton(1, false);
  awaitInputs(6);
  EXPECT_EQ(client.inputs,
            (std::vector<std::string>{"motion 0 at 10,10 state 0x0", "press 1 at 10,10 state 0x0", "left",
                                      "motion 0 at 400,450 state 0x100", "release 1 at 400,450 state 0x100",
                                      "left by grab"}));
}

struct KeyCase {
  const char* name;
  unsigned long keysym;
  std::vector<unsigned long> modifiers;
  std::uint32_t wantKeysym;
  char32_t wantCharacter;
  unsigned wantState;
};

TEST_F(X11Input, KeysComeAsTheirKeysymAndCharacterWithCtrlCleared) {
  client.wantsKeyboard = true;
  CX11Connection::followKeyboardWishes();
  ASSERT_TRUE(window->hasKeyboardFocus());
  const KeyCase cases[] = {
      {"a", XK_a, {}, XK_a, U'a', 0},
      {"Ctrl+A", XK_a, {XK_Control_L}, XK_a, U'a', ControlMask},
      {"Shift+Tab", XK_Tab, {XK_Shift_L}, XK_ISO_Left_Tab, 0, ShiftMask},  // xkbcommon gives it no character
      {"KP_Enter", XK_KP_Enter, {}, XK_KP_Enter, U'\r', 0},
      {"Insert", XK_Insert, {}, XK_Insert, 0, 0},
      {"BackSpace", XK_BackSpace, {}, XK_BackSpace, U'\b', 0},
      {"Alt+e", XK_e, {XK_Alt_L}, XK_e, U'e', Mod1Mask},
  };
  for (const KeyCase& c : cases) {
    client.keys.clear();
    display.typeKey(c.keysym, c.modifiers);
    // The modifier keys come first, as keys without a character.
    awaitKeys(c.modifiers.size() + 1);
    ASSERT_EQ(client.keys.size(), c.modifiers.size() + 1) << c.name;
    for (std::size_t i = 0; i < c.modifiers.size(); ++i) EXPECT_EQ(client.keys[i].character, 0u) << c.name;
    const CPlatformKeyInput& key = client.keys.back();
    EXPECT_EQ(key.keysym, c.wantKeysym) << c.name;
    EXPECT_EQ(key.character, c.wantCharacter) << c.name;
    EXPECT_EQ(key.state, c.wantState) << c.name;
    EXPECT_NE(key.time, 0u) << c.name;
  }
}

TEST_F(X11Input, TheWindowHoldsTheKeyboardFocusOnlyWhileItsClientWantsIt) {
  Display* host = display.getHost();
  XSetInputFocus(host, display.getParent(), RevertToParent, CurrentTime);
  XSync(host, False);
  display.typeKey(XK_a);
  display.settle();
  EXPECT_TRUE(client.keys.empty()) << "keys go to the host's window";

  // A click makes the client want the keys (as a focused view sets the keyboard hook).
  client.wantsKeyboard = true;
  display.click(110, 60);
  ASSERT_TRUE(display.waitUntil([&] { return window->hasKeyboardFocus(); }));
  EXPECT_EQ(focus(), window->getWindowId());
  display.typeKey(XK_b);
  awaitKeys(1);
  EXPECT_EQ(client.keys.at(0).keysym, std::uint32_t(XK_b));

  client.wantsKeyboard = false;
  display.click(110, 60);
  ASSERT_TRUE(display.waitUntil([&] { return !window->hasKeyboardFocus(); }));
  EXPECT_EQ(focus(), display.getParent()) << "the focus goes back where it was";
  client.keys.clear();
  display.typeKey(XK_c);
  display.settle();
  EXPECT_TRUE(client.keys.empty());
}

TEST_F(X11Input, TwoWindowsHandTheFocusOverWithoutLosingIt) {
  CPatternClient otherClient;
  auto other = makeWindow(otherClient, 300, 0, 100, 100);
  ASSERT_TRUE(other);
  client.wantsKeyboard = true;
  CX11Connection::followKeyboardWishes();
  EXPECT_EQ(focus(), window->getWindowId());
  client.wantsKeyboard = false;
  otherClient.wantsKeyboard = true;
  CX11Connection::followKeyboardWishes();
  EXPECT_EQ(focus(), other->getWindowId());
  otherClient.wantsKeyboard = false;
  CX11Connection::followKeyboardWishes();
  EXPECT_NE(focus(), window->getWindowId()) << "the first window's focus is not brought back";
}

TEST_F(X11Input, ADestroyedParentIsReportedToTheClientOnce) {
  display.destroyParent();
  ASSERT_TRUE(display.waitUntil([&] { return client.parentDestroyed > 0; }));
  display.settle();
  EXPECT_EQ(client.parentDestroyed, 1);
}

}  // namespace
}  // namespace qen::test
