// The fixture of the tests of Kadrin's own windows and its editor on an X desktop (Xvfb), with
// a window manager (openbox) or without one: the editor embedded into the host's window, the
// server's pointer and keys, and what the server says of the windows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Formats/VST3/CAudioWrapperVST3Editor.h"
#include "Core/Application.h"
#include "EditorTestSupport.h"
#include "KadrinWindowsSupport.h"
#include "UI/CTextView.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Window.h"
#include "X11HostPump.h"
#include "XvfbDisplay.h"

namespace qen::test {

/// The editor of the module's own project inside the host's window of an Xvfb, with openbox
/// running or no window manager, on a screen of the size and at the interface scale the test
/// class asks for.
class KadrinDesktopFixture : public EditorFixture {
 protected:
  /// Whether openbox runs while the test does.
  virtual bool hasWindowManager() const = 0;
  /// The screen's size (the default Xvfb screen unless a test class asks for another).
  virtual std::pair<int, int> screenSize() const { return {CXvfbServer::DefaultWidth, CXvfbServer::DefaultHeight}; }
  /// The interface scale the editor opens with.
  virtual double interfaceScale() const { return 1.0; }

  void SetUp() override {
    EditorFixture::SetUp();
    CXvfbServer::useScreenSize(screenSize().first, screenSize().second);
    LocalSettings = interfaceScale();
    if (hasWindowManager()) {
      windowManager = std::make_unique<CWindowManager>();
      ASSERT_TRUE(windowManager->isReady()) << windowManager->getError();
    }
    display = std::make_unique<CXvfbDisplay>();
    ASSERT_TRUE(display->isReady()) << display->getError();
    CAudioWrapperVST3Editor::setDisplayOpener(previousOpener);
    startKadrin();
    // No user banks of an earlier test.
    storeSharedBanks({});
    if (hasWindowManager()) {
      ASSERT_TRUE(waitFor([&] { return !property(display->getParent(), "WM_STATE").empty(); }))
          << "the window manager manages the host's window";
    }
    openKadrinEditor();
  }
  void TearDown() override {
    closeKadrinEditor();
    display.reset();
    windowManager.reset();
    CXvfbServer::useScreenSize(CXvfbServer::DefaultWidth, CXvfbServer::DefaultHeight);
    LocalSettings = 1.0;
    EditorFixture::TearDown();
  }
  /// Opens an editor in the host's window, once shown.
  void openKadrinEditor() {
    controller = makeController();
    editor = makeEditor(controller, &frame);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(attachTo(editor, display->getParentHandle()));
    ASSERT_TRUE(waitFor([&] { return isViewable(x11Window(editor->getMainWindow())->getWindowId()); }));
    pumpRounds(10);
  }
  /// Closes the editor as the host does.
  void closeKadrinEditor() {
    if (editor) {
      EXPECT_EQ(editor->removed(), Steinberg::kResultOk);
    }
    editor = nullptr;
  }

  bool waitFor(const std::function<bool()>& condition) { return pumpHostUntil(*display, runLoop, condition); }
  void pumpRounds(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      XSync(display->getHost(), False);
      syncEditorConnections();
      runLoop.pump(10);
    }
  }

  CObject* ui(const char* name) const { return editor->getInterfaceRoot()->findObject(CString(name)); }
  static CX11Window* x11Window(CWindowRenderer* renderer) {
    return renderer ? dynamic_cast<CX11Window*>(renderer->getPlatformWindow()) : nullptr;
  }
  static CX11Window* x11Window(CView* root) { return root ? x11Window(root->getWindow()) : nullptr; }

  /// A property of a window as the server holds it, as bytes; empty when it has none.
  std::string property(Window window, const char* name, long words = 1024) {
    Display* host = display->getHost();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(host, window, XInternAtom(host, name, False), 0, words, False, AnyPropertyType, &type,
                           &format, &count, &remaining, &data) == Success &&
        data) {
      const std::size_t unit = format == 32 ? sizeof(long) : std::size_t(format / 8);
      bytes.assign(reinterpret_cast<const char*>(data), count * unit);
    }
    if (data) XFree(data);
    return bytes;
  }
  /// The windows of a property of 32-bit items (a list of windows or atoms).
  std::vector<unsigned long> items(Window window, const char* name) {
    const std::string bytes = property(window, name);
    const auto* first = reinterpret_cast<const unsigned long*>(bytes.data());
    return std::vector<unsigned long>(first, first + bytes.size() / sizeof(unsigned long));
  }
  bool isListedByTheWindowManager(Window window) {
    const std::vector<unsigned long> clients = items(display->getRoot(), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), window) != clients.end();
  }
  bool isViewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display->getHost(), window, &attributes) && attributes.map_state == IsViewable;
  }
  bool exists(Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool found = XQueryTree(display->getHost(), window, &root, &parent, &children, &count) != 0;
    XSync(display->getHost(), False);
    XSetErrorHandler(previous);
    if (children) XFree(children);
    return found;
  }

  /// The middle of a view in screen pixels; false, a test failure, without its window.
  bool screenCentreOf(CView* view, int& x, int& y) {
    CX11Window* window = view ? x11Window(view->getWindow()) : nullptr;
    EXPECT_TRUE(window);
    if (!window) return false;
    int left = 0, top = 0;
    window->getScreenPosition(left, top);
    const CRectangle area = view->getLastTotalArea();
    x = left + int(area.x + area.width / 2);
    y = top + int(area.y + area.height / 2);
    return true;
  }
  /// Clicks the middle of a view with the server's pointer, letting the editor take each step.
  void clickView(CView* view) {
    ASSERT_TRUE(view);
    int x = 0, y = 0;
    ASSERT_TRUE(screenCentreOf(view, x, y));
    display->movePointer(x, y);
    pumpRounds(5);
    display->pressButton(1, true);
    pumpRounds(5);
    display->pressButton(1, false);
    pumpRounds(5);
  }
  /// Clicks the button of the main window that opens the window of the tag; the window once shown.
  CView* openFromMainWindow(const char* button, const char* tag) {
    auto* opener = dynamic_cast<CView*>(ui(button));
    EXPECT_TRUE(opener) << button;
    return openBy(opener, tag);
  }
  /// Clicks the button below the root view of a window that opens the window of the tag; the
  /// window once shown.
  CView* openFrom(CView* root, const char* button, const char* tag) {
    auto* opener = root ? dynamic_cast<CView*>(root->findObject(CString(button))) : nullptr;
    EXPECT_TRUE(opener) << button;
    return openBy(opener, tag);
  }
  /// Clicks opener, which opens the window of the tag; the window once shown.
  CView* openBy(CView* opener, const char* tag) {
    if (!opener) return nullptr;
    clickView(opener);
    CView* window = nullptr;
    EXPECT_TRUE(waitFor([&] {
      window = openedWindow(opener, tag);
      CX11Window* platform = x11Window(window);
      return platform && isViewable(platform->getWindowId());
    })) << tag;
    pumpRounds(10);
    return window;
  }
  /// Clicks paragraph index of a list with the server's pointer, as a user picks an item.
  void clickParagraph(CTextView* list, int index) {
    ASSERT_TRUE(list);
    CTextWrapper* wrapper = list->getWrapper();
    ASSERT_LT(index, wrapper->getParagraphCount());
    CX11Window* window = x11Window(list->getWindow());
    ASSERT_TRUE(window);
    int left = 0, top = 0;
    window->getScreenPosition(left, top);
    const CRectangle area = list->getLastTotalArea();
    const int x = left + int(area.x) + 10;
    const int y = top + int(area.y + wrapper->getParagraph(index)->lines[0].top) + 4;
    display->movePointer(x, y);
    pumpRounds(5);
    display->pressButton(1, true);
    pumpRounds(5);
    display->pressButton(1, false);
    pumpRounds(5);
  }
  /// Drags with the left button from (x, y) of the screen by (dx, dy), in steps.
  void drag(int x, int y, int dx, int dy) {
    display->movePointer(x, y);
    pumpRounds(5);
    display->pressButton(1, true);
    pumpRounds(5);
    for (int step = 1; step <= 10; ++step) {
      display->movePointer(x + dx * step / 10, y + dy * step / 10);
      pumpRounds(3);
    }
    display->pressButton(1, false);
    pumpRounds(10);
  }
  /// Opens the settings with the main window's title-bar button; the window once shown.
  CView* openSettings() { return openFromMainWindow("ui.main-window.title-bar.button-settings", "ui:win-settings"); }
  /// Whether window's top-left corner comes to (x, y) in time; a test failure, saying where it
  /// went from where, when it does not.
  bool expectMovesTo(CX11Window* window, int x, int y, const std::string& from) {
    int left = 0, top = 0;
    const bool isThere = waitFor([&] {
      window->getScreenPosition(left, top);
      return left == x && top == y;
    });
    EXPECT_TRUE(isThere) << "from " << from << " to " << left << "," << top << " instead of " << x << "," << y;
    return isThere;
  }
  /// Opens the preset manager with the main window's title-bar button; the window once shown.
  CView* openPresetManager() {
    return openFromMainWindow("ui.main-window.title-bar.button-preset-manager", "ui:win-preset-manager");
  }
  /// The bank list of a preset manager window; null, a test failure, without one.
  CTextView* bankListOf(CView* manager) {
    auto* banks = manager ? dynamic_cast<CTextView*>(manager->findObject(CString(".c.banks.frame.list"))) : nullptr;
    EXPECT_TRUE(banks);
    return banks;
  }
  /// The text box of the newest bank, after a click on "Add" of the preset manager.
  CView* addBank(CView* manager) {
    CTextView* banks = bankListOf(manager);
    if (!banks) return nullptr;
    clickView(dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.add"))));
    CView* box = nullptr;
    EXPECT_TRUE(waitFor([&] {
      box = dynamic_cast<CView*>(banks->findObject(CString(".temp-editbox.readout")));
      return box != nullptr;
    })) << "the rename box opens" << ::testing::PrintToString(takeLog());
    return box;
  }
  /// Asks a window to close as a window manager's close control does.
  void sendDeleteWindow(Window window) {
    Display* host = display->getHost();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(host, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(host, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(host, window, False, NoEventMask, &event);
    XSync(host, False);
  }
  /// With KADRIN_INTERFACE_PICTURE set, writes the whole screen under the suffix,
  /// marked with the window manager's presence.
  void writeDesktop(const char* suffix) {
    writeServerPicture(*display, display->getRoot(), screenSize().first, screenSize().second,
                       (std::string(hasWindowManager() ? "-openbox" : "-nowm") + suffix).c_str());
  }

  std::unique_ptr<CWindowManager> windowManager;
  std::unique_ptr<CXvfbDisplay> display;
  /// The controller of the editor openKadrinEditor opened last.
  CAudioWrapperVST3* controller = nullptr;
  CAudioWrapperVST3Editor* editor = nullptr;
};


}  // namespace qen::test
