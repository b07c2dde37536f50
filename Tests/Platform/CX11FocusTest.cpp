// Keyboard focus of a window inside a host's window: taken at once when the client comes to want
// keys (a press on a view that takes them, or the program focusing one), handed back to the
// host's window when it stops or the window closes, and, with a host that speaks XEmbed, the
// host's focus and activation messages answered.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "X11TestSupport.h"

namespace qen::test {
namespace {

class X11Focus : public X11ChildWindowTest {
 protected:
  void SetUp() override {
    X11ChildWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // The host's window holds the focus and hears its XEmbed messages.
    XSetInputFocus(display.getHost(), display.getParent(), RevertToParent, CurrentTime);
    XSync(display.getHost(), False);
  }
  /// The client comes to want keys or stops, and the platform is told (as the keyboard hook
  /// tells it); no input and no paint follow.
  void wantKeys(bool wanted) {
    client.wantsKeyboard = wanted;
    CPlatformWindow::keyboardWishesChanged();
    connection->sync();
  }
  /// Sends an XEmbed message from the host to our window, as an embedder does.
  void sendXEmbed(long message, long detail = 0, long data1 = 0) {
    Display* host = display.getHost();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window->getWindowId();
    event.xclient.message_type = XInternAtom(host, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = detail;
    event.xclient.data.l[3] = data1;
    XSendEvent(host, window->getWindowId(), False, NoEventMask, &event);
    XSync(host, False);
  }
  /// Announces the host's parent window as our embedder.
  void embed() {
    sendXEmbed(CX11Window::XEmbedEmbeddedNotify, 0, long(display.getParent()));
    ASSERT_TRUE(display.waitUntil([&] { return window->getEmbedder() == display.getParent(); }));
  }
  /// The XEmbed messages that reached the host's parent window so far.
  std::vector<long> xembedToHost() {
    Display* host = display.getHost();
    const Atom xembed = XInternAtom(host, "_XEMBED", False);
    XSync(host, False);
    XEvent event;
    while (XCheckTypedWindowEvent(host, display.getParent(), ClientMessage, &event))
      if (event.xclient.message_type == xembed) hostMessages.push_back(event.xclient.data.l[1]);
    return hostMessages;
  }
  /// A key the host forwards to our window, as an XEmbed host does while it gave us the focus.
  void forwardKey(unsigned long keysym) {
    Display* host = display.getHost();
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = host;
    event.xkey.window = window->getWindowId();
    event.xkey.root = display.getRoot();
    event.xkey.time = CurrentTime;
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(host, KeySym(keysym));
    XSendEvent(host, window->getWindowId(), False, KeyPressMask, &event);
    XSync(host, False);
  }

  std::vector<long> hostMessages;
};

TEST_F(X11Focus, AWishForTheKeysTakesTheFocusAtOnceAndGivingThemUpHandsItBack) {
  client.wantsKeyboard = true;
  // No input and no paint: only the news that the wish changed.
  CPlatformWindow::keyboardWishesChanged();
  connection->sync();
  EXPECT_TRUE(window->hasKeyboardFocus());
  EXPECT_EQ(focus(), window->getWindowId());
  display.typeKey(XK_b);
  ASSERT_TRUE(display.waitUntil([&] { return !client.keys.empty(); }));
  EXPECT_EQ(client.keys.at(0).keysym, std::uint32_t(XK_b));

  wantKeys(false);
  EXPECT_FALSE(window->hasKeyboardFocus());
  EXPECT_EQ(focus(), display.getParent()) << "the host's window has its keys again";
  client.keys.clear();
  display.typeKey(XK_c);
  display.settle();
  EXPECT_TRUE(client.keys.empty());
  EXPECT_TRUE(xembedToHost().empty()) << "a host without XEmbed is sent nothing";
}

TEST_F(X11Focus, APressOnAViewThatTakesKeysTakesTheFocusWithTheSameEvent) {
  client.wantsKeyboardOnPress = true;
  display.click(110, 60);
  ASSERT_TRUE(display.waitUntil([&] { return window->hasKeyboardFocus(); }));
  EXPECT_EQ(focus(), window->getWindowId());
  EXPECT_TRUE(client.paints.size() <= 1u) << "no paint was needed for it";
}

TEST_F(X11Focus, ClosingTheWindowHandsTheFocusBackToTheHostsWindow) {
  wantKeys(true);
  ASSERT_EQ(focus(), window->getWindowId());
  window.reset();
  connection->sync();
  EXPECT_EQ(focus(), display.getParent());
}

TEST_F(X11Focus, WithXEmbedTakingTheKeysAsksTheHostForTheFocus) {
  embed();
  wantKeys(true);
  EXPECT_EQ(focus(), window->getWindowId());
  EXPECT_EQ(xembedToHost(), std::vector<long>{CX11Window::XEmbedRequestFocus});
}

TEST_F(X11Focus, WithXEmbedTheHostTakingTheFocusAwayEndsTheClientsKeys) {
  embed();
  wantKeys(true);
  ASSERT_TRUE(window->hasKeyboardFocus());

  // The host moves the focus to a widget of its own and tells us.
  Display* host = display.getHost();
  XSetInputFocus(host, display.getParent(), RevertToParent, CurrentTime);
  sendXEmbed(CX11Window::XEmbedFocusOut);
  ASSERT_TRUE(display.waitUntil([&] { return client.focusOuts == 1; }));
  EXPECT_FALSE(window->hasKeyboardFocus());
  // The client has not let go yet (its window's first frame may still be to come).
  ASSERT_TRUE(client.wantsKeyboard);
  CX11Connection::followKeyboardWishes();
  connection->sync();
  EXPECT_EQ(focus(), display.getParent()) << "the host keeps the focus it took";
  client.keys.clear();
  display.typeKey(XK_d);
  display.settle();
  EXPECT_TRUE(client.keys.empty());

  // A later press asks for the keys again.
  display.click(110, 60);
  ASSERT_TRUE(display.waitUntil([&] { return window->hasKeyboardFocus(); }));
  EXPECT_EQ(focus(), window->getWindowId());
}

TEST_F(X11Focus, WithXEmbedAFocusOutTellsAClientThatWantsNoKeysNothing) {
  embed();
  sendXEmbed(CX11Window::XEmbedFocusIn, 1);
  display.settle();
  sendXEmbed(CX11Window::XEmbedFocusOut);
  display.settle();
  EXPECT_EQ(client.focusOuts, 0) << "nothing to let go";
}

TEST_F(X11Focus, WithXEmbedTheHostsFocusInBringsItsKeysToTheWindow) {
  embed();
  sendXEmbed(CX11Window::XEmbedFocusIn, 1);
  display.settle();
  forwardKey(XK_e);
  ASSERT_TRUE(display.waitUntil([&] { return !client.keys.empty(); }));
  EXPECT_EQ(client.keys.at(0).keysym, std::uint32_t(XK_e));
  EXPECT_FALSE(window->hasKeyboardFocus()) << "a client that wants no keys leaves the X focus alone";

  // A client that wants keys takes the X focus with the host's focus.
  sendXEmbed(CX11Window::XEmbedFocusOut);
  display.settle();
  client.wantsKeyboard = true;
  sendXEmbed(CX11Window::XEmbedFocusIn, 0);
  ASSERT_TRUE(display.waitUntil([&] { return window->hasKeyboardFocus(); }));
  EXPECT_EQ(focus(), window->getWindowId());
  EXPECT_TRUE(xembedToHost().empty()) << "the host gave the focus: nothing to ask for";

  sendXEmbed(CX11Window::XEmbedFocusOut);
  display.settle();
  client.keys.clear();
  forwardKey(XK_f);
  display.settle();
  EXPECT_TRUE(client.keys.empty()) << "after the host's focus out no keys are taken";
}

TEST_F(X11Focus, WithXEmbedActivationIsToldAndTheFocusWeHoldComesBack) {
  embed();
  wantKeys(true);
  ASSERT_EQ(focus(), window->getWindowId());
  sendXEmbed(CX11Window::XEmbedWindowDeactivate);
  ASSERT_TRUE(display.waitUntil([&] { return client.activations.size() == 1; }));
  EXPECT_EQ(client.activations, std::vector<bool>{false});

  // The window manager gives the focus to the host's top-level window on its return.
  XSetInputFocus(display.getHost(), display.getParent(), RevertToParent, CurrentTime);
  sendXEmbed(CX11Window::XEmbedWindowActivate);
  ASSERT_TRUE(display.waitUntil([&] { return client.activations.size() == 2; }));
  EXPECT_EQ(client.activations, (std::vector<bool>{false, true}));
  connection->sync();
  EXPECT_EQ(focus(), window->getWindowId());
}

}  // namespace
}  // namespace qen::test
