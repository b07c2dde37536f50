// An own top-level window made a dialog: handed to the window manager without override-redirect,
// described for it, transient for the host's top-level window (found from the window the editor
// is embedded in, through a window manager's frame), closed on its request, taking the keyboard
// on a click and handing it back when it goes.
// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <string>

#include "X11TestSupport.h"

namespace qen::test {
namespace {

// Adds three helpers to the child-window fixture. One makes a dialog, one reads a property as the
// host connection sees it, and one sends a WM_PROTOCOLS client message as a window manager would.
class X11Dialog : public X11ChildWindowTest {
 protected:
  /// A top-level window of ours at (300, 200) made a dialog.
  std::unique_ptr<CX11Window> makeDialog(CPatternClient& dialogClient) {
    // The trailing true asks for a top-level window, 120 by 80 at (300, 200). A null result skips
    // makeDialog and is returned unchanged, so the caller's ASSERT catches it.
    std::unique_ptr<CX11Window> dialog = makeWindow(dialogClient, 300, 200, 120, 80, true);
    if (dialog) dialog->makeDialog(CPlatformDialogInfo{"Preset Manager \xE2\x80\x93 Kadrin", "Kadrin"});
    // Our connection is flushed and the display settled, so the host connection sees the
    // properties and map state that makeDialog set.
    connection->sync();
    display.settle();
    return dialog;
  }
  std::string property(Window window, const char* name) {
    Display* host = display.getHost();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    // Reads up to 64 32-bit units from offset 0 without deleting the property, and accepts any
    // type. A failed call or a missing property leaves bytes empty. Format-32 data arrives from
    // Xlib as an array of long, so each item counts sizeof(long) bytes, not 4.
    if (XGetWindowProperty(host, window, XInternAtom(host, name, False), 0, 64, False, AnyPropertyType, &type, &format,
                           &count, &remaining, &data) == Success &&
        data)
      bytes.assign(reinterpret_cast<const char*>(data), count * (format == 32 ? sizeof(long) : format / 8));
    if (data) XFree(data);
    return bytes;
  }
  // Mirrors a window manager's protocol message: message_type WM_PROTOCOLS, the first long holds
  // the protocol atom, and the second long holds the time.
  void sendProtocol(Window window, const char* protocol) {
    Display* host = display.getHost();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(host, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(host, protocol, False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask and no propagation, the event goes to the window's own client. XSync puts
    // it on the server before the test starts waiting.
    XSendEvent(host, window, False, NoEventMask, &event);
    XSync(host, False);
  }
};

TEST_F(X11Dialog, IsAManagedWindowDescribedForTheWindowManagerAndTransientForTheHostsWindow) {
  CPatternClient dialogClient;
  auto dialog = makeDialog(dialogClient);
  ASSERT_TRUE(dialog);
  // isDialog reports that makeDialog took effect. The child-window test below shows it does not on
  // a child.
  EXPECT_TRUE(dialog->isDialog());
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display.getHost(), dialog->getWindowId(), &attributes));
  // Without override-redirect a window manager may manage it, unlike the plain top-level window in
  // the window tests.
  EXPECT_FALSE(attributes.override_redirect);
  // Without a window manager it shows at once, where it was put.
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(attributes.x, 300);
  EXPECT_EQ(attributes.y, 200);
  const Window id = dialog->getWindowId();
  // The title bytes come back unchanged. WM_NAME is only checked for being present, since its
  // encoding is not fixed here.
  EXPECT_EQ(property(id, "_NET_WM_NAME"), "Preset Manager \xE2\x80\x93 Kadrin");
  EXPECT_FALSE(property(id, "WM_NAME").empty());
  // WM_CLASS holds two NUL-terminated strings, instance then class, so the expected value is 14
  // bytes. The instance is the lowercased second field of the dialog info.
  EXPECT_EQ(property(id, "WM_CLASS"), std::string("kadrin\0Kadrin\0", 14));
  const std::string motif = property(id, "_MOTIF_WM_HINTS");
  // _MOTIF_WM_HINTS must be five format-32 items. Item 0 holds the flags and item 2 the
  // decorations.
  ASSERT_EQ(motif.size(), 5 * sizeof(long));
  EXPECT_EQ(reinterpret_cast<const long*>(motif.data())[0], 2) << "decorations given";
  EXPECT_EQ(reinterpret_cast<const long*>(motif.data())[2], 0) << "none";
  const std::string pid = property(id, "_NET_WM_PID");
  ASSERT_EQ(pid.size(), sizeof(long));
  // A single long equal to this process's id, because the dialog is made inside the test process.
  EXPECT_EQ(*reinterpret_cast<const long*>(pid.data()), long(getpid()));
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display.getHost(), id, &hints, &supplied));
  EXPECT_TRUE(hints.flags & USPosition);
  // Equal minimum and maximum widths keep the size fixed for a window manager.
  EXPECT_EQ(hints.min_width, 120);
  EXPECT_EQ(hints.max_width, 120);
  // A new size is announced before it is asked for.
  ASSERT_TRUE(dialog->setFrame(310, 210, 140, 90));
  display.syncAll();
  ASSERT_TRUE(XGetWMNormalHints(display.getHost(), id, &hints, &supplied));
  EXPECT_EQ(hints.max_width, 140);
  EXPECT_EQ(hints.max_height, 90);
  Window owner = 0;
  ASSERT_TRUE(XGetTransientForHint(display.getHost(), id, &owner));
  // With no frame around the host, the host's window just below the root, display.getParent(), is
  // the owner.
  EXPECT_EQ(owner, display.getParent()) << "the host's window below the root";
}

TEST_F(X11Dialog, IsTransientForTheHostsClientWindowInsideAWindowManagersFrame) {
  // As a reparenting window manager leaves it: frame > client (with WM_STATE) > host's widget.
  Display* host = display.getHost();
  // Builds root > frame > client > parent. The client sits 20 pixels down inside the frame, and
  // the host's window is moved into the client.
  const Window frame = XCreateSimpleWindow(host, display.getRoot(), 0, 0, 700, 500, 0, 0, 0);
  const Window client = XCreateSimpleWindow(host, frame, 0, 20, 660, 480, 0, 0, 0);
  XReparentWindow(host, display.getParent(), client, 0, 0);
  // WM_STATE marks the client as the managed window. The owner search has to stop there rather
  // than go on up to the frame below the root.
  const Atom state = XInternAtom(host, "WM_STATE", False);
  const long normal[2] = {NormalState, 0};
  XChangeProperty(host, client, state, state, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(normal), 2);
  XMapWindow(host, client);
  XMapWindow(host, frame);
  XSync(host, False);
  CPatternClient dialogClient;
  auto dialog = makeDialog(dialogClient);
  ASSERT_TRUE(dialog);
  Window owner = 0;
  ASSERT_TRUE(XGetTransientForHint(host, dialog->getWindowId(), &owner));
  // The transient hint and getOwner must name the same window.
  EXPECT_EQ(owner, client);
  EXPECT_EQ(dialog->getOwner(), client);
}

TEST_F(X11Dialog, AChildOrAPopupStaysAsItIsAndHearsNoCloseRequest) {
  // window is the fixture's embedded child. makeDialog leaves it untouched and writes no WM_NAME.
  window->makeDialog(CPlatformDialogInfo{"Editor", "Kadrin"});
  EXPECT_FALSE(window->isDialog());
  EXPECT_TRUE(property(window->getWindowId(), "WM_NAME").empty());
  CPatternClient popupClient;
  // A top-level window that was never made a dialog stays override-redirect and does not pass
  // WM_DELETE_WINDOW on to its client.
  auto popup = makeWindow(popupClient, 300, 200, 60, 40, true);
  ASSERT_TRUE(popup);
  sendProtocol(popup->getWindowId(), "WM_DELETE_WINDOW");
  // The test settles instead of waiting for a condition, because nothing is expected to arrive.
  display.settle();
  EXPECT_EQ(popupClient.closeRequests, 0);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display.getHost(), popup->getWindowId(), &attributes));
  EXPECT_TRUE(attributes.override_redirect);
}

TEST_F(X11Dialog, TheWindowManagersCloseRequestReachesTheClient) {
  CPatternClient dialogClient;
  auto dialog = makeDialog(dialogClient);
  ASSERT_TRUE(dialog);
  sendProtocol(dialog->getWindowId(), "WM_DELETE_WINDOW");
  // The close request reaches the client through the event loop, exactly once.
  ASSERT_TRUE(display.waitUntil([&] { return dialogClient.closeRequests == 1; }));
}

TEST_F(X11Dialog, TakesTheFocusTheWindowManagerOffers) {
  CPatternClient dialogClient;
  auto dialog = makeDialog(dialogClient);
  ASSERT_TRUE(dialog);
  sendProtocol(dialog->getWindowId(), "WM_TAKE_FOCUS");
  // WM_TAKE_FOCUS is answered by setting the X input focus on the dialog.
  ASSERT_TRUE(display.waitUntil([&] { return focus() == dialog->getWindowId(); }));
}

TEST_F(X11Dialog, AClickTakesTheKeyboardAndClosingHandsItBack) {
  // The host's window holds the focus first, so the later hand-back has a known target.
  XSetInputFocus(display.getHost(), display.getParent(), RevertToParent, CurrentTime);
  XSync(display.getHost(), False);
  CPatternClient dialogClient;
  auto dialog = makeDialog(dialogClient);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(focus(), display.getParent()) << "opening takes nothing";
  // (330, 230) is (30, 30) inside the dialog at (300, 200).
  display.click(330, 230);
  ASSERT_TRUE(display.waitUntil([&] { return focus() == dialog->getWindowId(); }));
  display.typeKey(XK_a);
  ASSERT_TRUE(display.waitUntil([&] { return dialogClient.keys.size() == 1; }));
  EXPECT_EQ(dialogClient.keys[0].character, U'a');
  // Destroying the dialog returns the focus to the window that held it before the click.
  // connection->sync flushes that request.
  dialog.reset();
  connection->sync();
  EXPECT_EQ(focus(), display.getParent());
}

TEST_F(X11Dialog, TheFocusTakenElsewhereWhileTheClientWantsKeysIsLetGoAndNotTakenBack) {
  CPatternClient dialogClient;
  auto dialog = makeDialog(dialogClient);
  ASSERT_TRUE(dialog);
  // With keys wanted and the change announced, the dialog takes the focus without any click.
  dialogClient.wantsKeyboard = true;
  CPlatformWindow::keyboardWishesChanged();
  ASSERT_TRUE(display.waitUntil([&] { return focus() == dialog->getWindowId(); }));
  // The user gives another application's window the keyboard.
  XSetInputFocus(display.getHost(), display.getParent(), RevertToParent, CurrentTime);
  XSync(display.getHost(), False);
  ASSERT_TRUE(display.waitUntil([&] { return dialogClient.focusOuts == 1; }));
  // A second change notice while the client still wants keys must not take the focus back from the
  // host's window.
  CPlatformWindow::keyboardWishesChanged();
  display.settle();
  EXPECT_EQ(focus(), display.getParent());
}

}  // namespace
}  // namespace qen::test
