// Kadrin's own windows and its editor on an X desktop (Xvfb), with a window manager (openbox)
// and without one: the preset manager and the settings window opened from a real embedded
// editor are dialogs of the host's window that take the keyboard on a click and close on the
// window manager's request; a fixed-size editor keeps its window's size whatever the host asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Audio/VST/CAudioWrapperVST3Editor.h"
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

using namespace Steinberg;

namespace qen::test {
namespace {

/// The editor of the module's own project inside the host's window of an Xvfb, with openbox
/// running (parameter true) or no window manager.
class KadrinDesktopOnX11 : public EditorFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    if (GetParam()) {
      windowManager = std::make_unique<CWindowManager>();
      ASSERT_TRUE(windowManager->isReady()) << windowManager->getError();
    }
    display = std::make_unique<CXvfbDisplay>();
    ASSERT_TRUE(display->isReady()) << display->getError();
    CAudioWrapperVST3Editor::setDisplayOpener(previousOpener);
    startKadrin();
    // No user banks of an earlier test.
    storeSharedBanks({});
    if (GetParam()) {
      ASSERT_TRUE(waitFor([&] { return !property(display->getParent(), "WM_STATE").empty(); }))
          << "the window manager manages the host's window";
    }
    editor = makeEditor(makeController(), &frame);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(attachTo(editor, display->getParentHandle()));
    ASSERT_TRUE(waitFor([&] { return isViewable(x11Window(editor->getMainWindow())->getWindowId()); }));
    pumpRounds(10);
  }
  void TearDown() override {
    if (editor) {
      EXPECT_EQ(editor->removed(), kResultOk);
    }
    editor = nullptr;
    display.reset();
    windowManager.reset();
    EditorFixture::TearDown();
  }

  bool waitFor(const std::function<bool()>& condition) { return pumpHostUntil(*display, runLoop, condition); }
  void pumpRounds(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      XSync(display->getHost(), False);
      for (CX11Connection* connection : CX11Connection::getConnections()) connection->sync();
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

  /// Clicks the middle of a view with the server's pointer, letting the editor take each step.
  void clickView(CView* view) {
    ASSERT_TRUE(view);
    CX11Window* window = x11Window(view->getWindow());
    ASSERT_TRUE(window);
    int left = 0, top = 0;
    window->getScreenPosition(left, top);
    const CRectangle area = view->getLastTotalArea();
    display->movePointer(left + int(area.x + area.width / 2), top + int(area.y + area.height / 2));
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
  /// With KADRIN_INTERFACE_PICTURE set, writes the screen's top-left part under the suffix,
  /// marked with the window manager's presence.
  void writeDesktop(const char* suffix) {
    writeServerPicture(*display, display->getRoot(), 1000, 760,
                       (std::string(GetParam() ? "-openbox" : "-nowm") + suffix).c_str());
  }

  std::unique_ptr<CWindowManager> windowManager;
  std::unique_ptr<CXvfbDisplay> display;
  CAudioWrapperVST3Editor* editor = nullptr;
};

TEST_P(KadrinDesktopOnX11, ThePresetManagerAndTheSettingsAreListedDialogsOfTheHostsWindow) {
  const struct {
    const char* button;
    const char* tag;
    const char* title;
  } cases[] = {{"ui.main-window.title-bar.button-preset-manager", "ui:win-preset-manager", "Preset Manager"},
               {"ui.main-window.title-bar.button-settings", "ui:win-settings", "Information and Settings"}};
  for (const auto& c : cases) {
    CX11Window* dialog = x11Window(openFromMainWindow(c.button, c.tag));
    ASSERT_TRUE(dialog) << c.tag;
    const Window id = dialog->getWindowId();
    EXPECT_TRUE(dialog->isDialog()) << c.tag;
    EXPECT_EQ(property(id, "_NET_WM_NAME"), c.title);
    EXPECT_EQ(property(id, "WM_NAME"), c.title);
    EXPECT_EQ(property(id, "WM_CLASS"), std::string("kadrin\0Kadrin\0", 14));
    EXPECT_EQ(items(id, "_NET_WM_WINDOW_TYPE"),
              std::vector<unsigned long>{XInternAtom(display->getHost(), "_NET_WM_WINDOW_TYPE_DIALOG", False)});
    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(display->getHost(), id, &owner));
    EXPECT_EQ(owner, display->getParent()) << c.tag;
    if (GetParam()) {
      EXPECT_TRUE(waitFor([&] { return isListedByTheWindowManager(id); })) << c.tag;
      // Raising the host's window keeps the dialog above it.
      XRaiseWindow(display->getHost(), display->getParent());
      XSync(display->getHost(), False);
      pumpRounds(10);
      const std::vector<unsigned long> stacking = items(display->getRoot(), "_NET_CLIENT_LIST_STACKING");
      const auto hostAt = std::find(stacking.begin(), stacking.end(), display->getParent());
      const auto dialogAt = std::find(stacking.begin(), stacking.end(), id);
      ASSERT_NE(hostAt, stacking.end());
      ASSERT_NE(dialogAt, stacking.end());
      EXPECT_GT(dialogAt - stacking.begin(), hostAt - stacking.begin()) << c.tag;
    }
    writeDesktop((std::string("-") + (c.tag + 7)).c_str());
    // It covers the main window's buttons: it goes before the next one opens.
    sendDeleteWindow(id);
    EXPECT_TRUE(waitFor([&] { return !exists(id); })) << c.tag;
  }
  EXPECT_FALSE(isListedByTheWindowManager(x11Window(editor->getMainWindow())->getWindowId()));
}

TEST_P(KadrinDesktopOnX11, TextTypedAfterAClickIntoTheRenameBoxRenamesTheNewBank) {
  CView* manager = openFromMainWindow("ui.main-window.title-bar.button-preset-manager", "ui:win-preset-manager");
  ASSERT_TRUE(manager);
  auto* banks = dynamic_cast<CTextView*>(manager->findObject(CString(".c.banks.frame.list")));
  ASSERT_TRUE(banks);
  clickView(dynamic_cast<CView*>(manager->findObject(CString(".c.banks.buttons.add"))));
  CView* box = nullptr;
  ASSERT_TRUE(waitFor([&] {
    box = dynamic_cast<CView*>(banks->findObject(CString(".temp-editbox.readout")));
    return box != nullptr;
  })) << "the rename box opens" << ::testing::PrintToString(takeLog());
  pumpRounds(10);
  clickView(box);
  for (const unsigned long key : {XK_End, XK_space, XK_D, XK_r, XK_u, XK_m, XK_s}) {
    if (key == XK_D)
      display->typeKey(XK_d, {XK_Shift_L});
    else
      display->typeKey(key);
    pumpRounds(2);
  }
  writeDesktop("-typing");
  display->typeKey(XK_Return);
  const std::vector<std::string> renamed{"Session Bank", "Factory ROM", "Bank Drums"};
  EXPECT_TRUE(waitFor([&] { return paragraphsOf(banks) == renamed; })) << "the bank is renamed";
  pumpRounds(20);
  writeDesktop("-renamed");
  // The focus went to the dialog, and goes back into the host's window when it closes.
  const Window dialog = x11Window(manager)->getWindowId();
  sendDeleteWindow(dialog);
  ASSERT_TRUE(waitFor([&] { return !exists(dialog); }));
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display->getHost(), &focus, &revert);
  EXPECT_TRUE(focus == display->getParent() || focus == x11Window(editor->getMainWindow())->getWindowId())
      << "focus on 0x" << std::hex << focus;
}

TEST_P(KadrinDesktopOnX11, TheWindowManagersCloseRequestClosesAWindowAsItsCloseButtonDoes) {
  auto* opener = dynamic_cast<CView*>(ui("ui.main-window.title-bar.button-settings"));
  CView* settings = openFromMainWindow("ui.main-window.title-bar.button-settings", "ui:win-settings");
  ASSERT_TRUE(settings);
  const Window id = x11Window(settings)->getWindowId();
  sendDeleteWindow(id);
  ASSERT_TRUE(waitFor([&] { return !openedWindow(opener, "ui:win-settings"); }));
  EXPECT_FALSE(exists(id));
  if (GetParam()) {
    EXPECT_TRUE(waitFor([&] { return !isListedByTheWindowManager(id); }));
  }
  // It opens again as before.
  EXPECT_TRUE(openFromMainWindow("ui.main-window.title-bar.button-settings", "ui:win-settings"));
}

TEST_P(KadrinDesktopOnX11, ADialogMovesWithItsOwnDragFrame) {
  CView* settings = openFromMainWindow("ui.main-window.title-bar.button-settings", "ui:win-settings");
  CX11Window* dialog = x11Window(settings);
  ASSERT_TRUE(dialog);
  int left = 0, top = 0;
  dialog->getScreenPosition(left, top);
  // An empty spot of the frame, between the colour scheme's row and the buttons at the bottom.
  const int x = left + 20, y = top + 630;
  display->movePointer(x, y);
  pumpRounds(5);
  display->pressButton(1, true);
  pumpRounds(5);
  for (int step = 1; step <= 10; ++step) {
    display->movePointer(x + 6 * step, y + 2 * step);
    pumpRounds(3);
  }
  display->pressButton(1, false);
  int movedLeft = 0, movedTop = 0;
  EXPECT_TRUE(waitFor([&] {
    dialog->getScreenPosition(movedLeft, movedTop);
    return movedLeft == left + 60 && movedTop == top + 20;
  })) << "from " << left << "," << top << " to " << movedLeft << "," << movedTop;
}

TEST_P(KadrinDesktopOnX11, AFixedSizeEditorKeepsItsWindowsSizeWhateverSizeTheHostGives) {
  CX11Window* main = x11Window(editor->getMainWindow());
  ASSERT_TRUE(main);
  const int width = main->getWidth(), height = main->getHeight();
  ASSERT_EQ(editor->canResize(), kResultFalse);
  for (const auto& [askedWidth, askedHeight] : std::vector<std::pair<int, int>>{{503, 163}, {300, 100}, {640, 480}}) {
    // As a host that widens its window: it resizes the editor's window itself, then tells it.
    XResizeWindow(display->getHost(), main->getWindowId(), unsigned(askedWidth), unsigned(askedHeight));
    XSync(display->getHost(), False);
    ViewRect asked(0, 0, askedWidth, askedHeight);
    EXPECT_EQ(editor->onSize(&asked), kResultTrue);
    pumpRounds(10);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int shownWidth = 0, shownHeight = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(display->getHost(), main->getWindowId(), &root, &x, &y, &shownWidth, &shownHeight, &border,
                             &depth));
    EXPECT_EQ(int(shownWidth), width) << askedWidth;
    EXPECT_EQ(int(shownHeight), height) << askedHeight;
    ViewRect size;
    ASSERT_EQ(editor->getSize(&size), kResultTrue);
    EXPECT_EQ(size.getWidth(), width);
    EXPECT_EQ(size.getHeight(), height);
    // Inside the window's area the host's window shows only what the plug-in drew.
    const CX11Surface* surface = main->getX11Surface();
    ASSERT_TRUE(surface);
    const std::vector<unsigned char> shown = display->readBack(display->getParent(), 0, 0, width, height);
    ASSERT_EQ(shown.size(), std::size_t(4 * width * height));
    int wrong = 0;
    for (int row = 0; row < height; ++row)
      for (int column = 0; column < width; ++column) {
        const unsigned char* drawn = surface->getPixels() + row * surface->getStride() + 4 * column;
        const unsigned char* seen = shown.data() + 4 * (row * width + column);
        if (drawn[0] != seen[0] || drawn[1] != seen[1] || drawn[2] != seen[2]) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << askedWidth << " x " << askedHeight;
  }
  writeServerPicture(*display, display->getParent(), 640, 200, GetParam() ? "-openbox-fixed-size" : "-nowm-fixed-size");
}

INSTANTIATE_TEST_SUITE_P(WindowManager, KadrinDesktopOnX11, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "None"; });

}  // namespace
}  // namespace qen::test
