// Kadrin's editor on an X display (Xvfb, no window manager) inside a host that treats its window
// as a digital audio workstation does: presses in the host's own windows while a popup list is
// open, a plug-in window the host keeps wider than the editor (its parent redirects the editor's
// requests to size its window and never grants them), a knob drag let go outside the editor, and
// the host's top-level window hidden and shown again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "Formats/VST3/CAudioWrapperVST3Editor.h"
#include "EditorTestSupport.h"
#include "KadrinWindowsSupport.h"
#include "Other/CColor.h"
#include "UI/CView.h"
#include "UI/CViewColors.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CKnobLabels.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Window.h"
#include "X11HostPump.h"
#include "XvfbDisplay.h"

using namespace Steinberg;

namespace qen::test {
namespace {

class KadrinHostWindowOnX11 : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    ASSERT_TRUE(display.isReady()) << display.getError();
    CAudioWrapperVST3Editor::setDisplayOpener(previousOpener);
    startKadrin();
    storeSharedBanks({});
    controller = makeController();
    editor = makeEditor(controller, &frame);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(attachTo(editor, display.getParentHandle()));
    ASSERT_TRUE(waitFor([&] { return isViewable(mainWindow()->getWindowId()); }));
    pumpRounds(10);
  }
  void TearDown() override {
    for (const Window window : hostWindows) XDestroyWindow(display.getHost(), window);
    XSync(display.getHost(), False);
    if (editor) {
      EXPECT_EQ(editor->removed(), kResultOk);
    }
    editor = nullptr;
    EditorFixture::TearDown();
  }

  bool waitFor(const std::function<bool()>& condition) { return pumpHostUntil(display, runLoop, condition); }
  /// Pumps until condition holds or seconds pass; whether it came to hold.
  bool waitAtMost(double seconds, const std::function<bool()>& condition) {
    const double end = CTestRunLoop::now() + seconds;
    while (!condition()) {
      if (CTestRunLoop::now() > end) return false;
      pumpRounds(1);
    }
    return true;
  }
  void pumpRounds(int rounds) {
    for (int i = 0; i < rounds; ++i) {
      XSync(display.getHost(), False);
      for (CX11Connection* connection : CX11Connection::getConnections()) connection->sync();
      runLoop.pump(10);
    }
  }
  CX11Window* mainWindow() const { return dynamic_cast<CX11Window*>(editor->getMainWindow()->getPlatformWindow()); }
  CObject* ui(const char* name) const { return editor->getInterfaceRoot()->findObject(CString(name)); }
  static CX11Window* x11Window(CView* root) {
    return root && root->getWindow() ? dynamic_cast<CX11Window*>(root->getWindow()->getPlatformWindow()) : nullptr;
  }
  bool isViewable(Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display.getHost(), window, &attributes) && attributes.map_state == IsViewable;
  }
  /// The centre of a view on the screen.
  std::pair<int, int> screenCentre(CView* view) {
    int left = 0, top = 0;
    x11Window(view)->getScreenPosition(left, top);
    const CRectangle area = view->getLastTotalArea();
    return {left + int(area.x + area.width / 2), top + int(area.y + area.height / 2)};
  }
  /// Clicks the middle of a view with the server's pointer, letting the editor take each step.
  void clickView(CView* view) {
    ASSERT_TRUE(view);
    const auto [x, y] = screenCentre(view);
    display.movePointer(x, y);
    pumpRounds(5);
    display.pressButton(1, true);
    pumpRounds(5);
    display.pressButton(1, false);
    pumpRounds(5);
  }
  /// A window of the host's own at (x, y) of the screen that takes its presses (a mixer strip,
  /// another program), shown.
  Window makeHostWindow(int x, int y, int width, int height, bool overrideRedirect = false) {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x203040;
    attributes.override_redirect = overrideRedirect ? True : False;
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
    const Window window =
        XCreateWindow(display.getHost(), display.getRoot(), x, y, unsigned(width), unsigned(height), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display.getHost(), window);
    XSync(display.getHost(), False);
    hostWindows.push_back(window);
    return window;
  }
  double audioValue(const char* fullName) const {
    CAudioParamSync sync(controller->getCollector()->getParam(fullName), nullptr);
    return sync.getStorage().getElementValue(0, 0, -1.0);
  }

  CXvfbDisplay display;
  CAudioWrapperVST3* controller = nullptr;
  CAudioWrapperVST3Editor* editor = nullptr;
  std::vector<Window> hostWindows;
};

// Desktop menus close on a press anywhere else: in the host's mixer, on its window's title bar,
// in another program.
TEST_F(KadrinHostWindowOnX11, AnOpenPopupListClosesOnAPressOutsideTheEditor) {
  auto* button = dynamic_cast<CView*>(ui("ui.main-window.title-bar.param-value-selector.object0.button"));
  ASSERT_TRUE(button);
  const char* signal = "plugin.modMain.modKadrinModule.signal";
  const double before = audioValue(signal);
  makeHostWindow(700, 40, 120, 120);
  const struct {
    const char* where;
    int x, y;
  } presses[] = {{"a sibling window of the host's", 760, 100},
                 {"the host's own window, beside the editor", 600, 400}};
  for (const auto& press : presses) {
    clickView(button);
    CView* popup = nullptr;
    ASSERT_TRUE(waitFor([&] {
      popup = openedWindow(button, "ui:window-app-popup-list");
      return x11Window(popup) && isViewable(x11Window(popup)->getWindowId());
    })) << press.where;
    pumpRounds(10);
    ASSERT_TRUE(openedWindow(button, "ui:window-app-popup-list")) << "the list stays open after its click";
    display.click(press.x, press.y);
    EXPECT_TRUE(waitAtMost(3.0, [&] { return !openedWindow(button, "ui:window-app-popup-list"); })) << press.where;
    EXPECT_EQ(audioValue(signal), before) << press.where;
    display.movePointer(900, 700);
    pumpRounds(5);
  }
}

// A host that widens its plug-in window (for its own toolbar) and whose window takes the
// editor's requests for its size without granting them: every pixel outside the interface shows
// the main panel's background, also after a window over it went away.
TEST_F(KadrinHostWindowOnX11, AWindowTheHostKeepsWiderShowsThePanelsBackgroundOutsideTheInterface) {
  CX11Window* main = mainWindow();
  const int width = main->getWidth(), height = main->getHeight();
  const CColor* panel = editor->getMainWindow()->getRootView()->getViewColors()->getColor(0);
  ASSERT_TRUE(panel);
  unsigned char r = 0, g = 0, b = 0;
  panel->getRGB(r, g, b, 255);
  XSelectInput(display.getHost(), display.getParent(), SubstructureRedirectMask);
  XSync(display.getHost(), False);
  auto* presets = dynamic_cast<CView*>(ui("ui.main-window.title-bar.button-presets"));
  ASSERT_TRUE(presets);
  for (const auto& [hostWidth, hostHeight] : std::vector<std::pair<int, int>>{{503, 163}, {640, 480}}) {
    SCOPED_TRACE(std::to_string(hostWidth) + " x " + std::to_string(hostHeight));
    XResizeWindow(display.getHost(), main->getWindowId(), unsigned(hostWidth), unsigned(hostHeight));
    XSync(display.getHost(), False);
    ViewRect asked(0, 0, hostWidth, hostHeight);
    editor->onSize(&asked);
    pumpRounds(10);
    Window root = 0;
    int x = 0, y = 0;
    unsigned int shownWidth = 0, shownHeight = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(display.getHost(), main->getWindowId(), &root, &x, &y, &shownWidth, &shownHeight, &border,
                             &depth));
    ASSERT_EQ(int(shownWidth), hostWidth) << "the host keeps its size";
    ASSERT_EQ(int(shownHeight), hostHeight);
    // A popup list over the right edge, closed again, and a window of the host's there.
    clickView(presets);
    ASSERT_TRUE(waitFor([&] { return openedWindow(presets, "ui:window-app-popup-list") != nullptr; }));
    pumpRounds(10);
    const Window over = makeHostWindow(width - 60, 10, 200, 140, true);
    pumpRounds(5);
    display.click(width / 2, height / 2 + 40);
    XDestroyWindow(display.getHost(), over);
    hostWindows.pop_back();
    XSync(display.getHost(), False);
    ASSERT_TRUE(waitFor([&] { return openedWindow(presets, "ui:window-app-popup-list") == nullptr; }));
    pumpRounds(10);
    int wrong = 0;
    EXPECT_TRUE(waitAtMost(3.0, [&] {
      const std::vector<unsigned char> shown = display.readBack(main->getWindowId(), 0, 0, hostWidth, hostHeight);
      if (shown.size() != std::size_t(4 * hostWidth * hostHeight)) return false;
      wrong = 0;
      for (int row = 0; row < hostHeight; ++row)
        for (int column = 0; column < hostWidth; ++column) {
          if (row < height && column < width) continue;
          const unsigned char* pixel = shown.data() + 4 * (row * hostWidth + column);
          if (pixel[0] != b || pixel[1] != g || pixel[2] != r) ++wrong;
        }
      return wrong == 0;
    })) << wrong << " pixels outside the interface are not the panel's";
    writeServerPicture(display, display.getParent(), 640, 480,
                       ("-host-wider-" + std::to_string(hostWidth) + "x" + std::to_string(hostHeight)).c_str());
  }
}

// A host whose window answers each of the editor's requests for its size as a GtkSocket does
// (Ardour's plug-in window): not granted, the child put back to the size the host allocates and a
// configure notice of it sent. The editor asks once for each size the host gives and then keeps
// it, filled; asking again at every answer went on for as long as the editor was open, keeping
// the host's GUI thread and the X server busy.
TEST_F(KadrinHostWindowOnX11, AHostThatAnswersEachRequestForTheSizeWithItsOwnIsAskedOncePerSize) {
  Display* host = display.getHost();
  const Window editorWindow = mainWindow()->getWindowId();
  XSelectInput(host, display.getParent(), SubstructureRedirectMask);
  XSync(host, False);
  for (const auto& [hostWidth, hostHeight] : std::vector<std::pair<int, int>>{{470, 163}, {503, 200}}) {
    SCOPED_TRACE(std::to_string(hostWidth) + " x " + std::to_string(hostHeight));
    int requests = 0;
    const auto allocate = [&] {
      XMoveResizeWindow(host, editorWindow, 0, 0, unsigned(hostWidth), unsigned(hostHeight));
      XEvent notice{};
      notice.xconfigure.type = ConfigureNotify;
      notice.xconfigure.event = editorWindow;
      notice.xconfigure.window = editorWindow;
      notice.xconfigure.width = hostWidth;
      notice.xconfigure.height = hostHeight;
      XSendEvent(host, editorWindow, False, StructureNotifyMask, &notice);
      XSync(host, False);
    };
    allocate();
    for (int round = 0; round < 60; ++round) {
      XSync(host, False);
      syncEditorConnections();
      runLoop.pump(10);
      while (XPending(host) > 0) {
        XEvent event;
        XNextEvent(host, &event);
        if (event.type != ConfigureRequest || event.xconfigurerequest.window != editorWindow) continue;
        ++requests;
        allocate();
      }
    }
    EXPECT_EQ(requests, 1) << "asked once, then the host's size kept";
    Window root = 0;
    int x = 0, y = 0;
    unsigned int shownWidth = 0, shownHeight = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(host, editorWindow, &root, &x, &y, &shownWidth, &shownHeight, &border, &depth));
    EXPECT_EQ(int(shownWidth), hostWidth);
    EXPECT_EQ(int(shownHeight), hostHeight);
  }
}

// A drag let go outside the editor's window ends with no crossing event: the scale must still
// fade. In tablet mode and in a radial drag the pointer stays where it is let go (a linear drag
// puts it back on the knob).
TEST_F(KadrinHostWindowOnX11, AKnobsScaleFadesAfterADragLetGoOutsideTheEditorsWindow) {
  auto* knob = dynamic_cast<CKnob*>(ui("ui.main-window.knob-freq.knob-base"));
  ASSERT_TRUE(knob);
  auto* labels = dynamic_cast<CKnobLabels*>(knob->findObject(CString(".knob-labels")));
  ASSERT_TRUE(labels);
  for (const auto& [mode, pressRadius] : std::vector<std::pair<const char*, int>>{{"tablet-mode", 0},
                                                                                 {"radial-knob-mode", 24}}) {
    SCOPED_TRACE(mode);
    setSharedSetting(editor->getInterfaceRoot(), mode, true);
    const auto [centreX, y] = screenCentre(knob);
    const int x = centreX - pressRadius;
    display.movePointer(x, y);
    ASSERT_TRUE(waitFor([&] { return labels->isStateSet(CString("show")); })) << "hovering shows the scale";
    display.pressButton(1, true);
    pumpRounds(5);
    // Down and out of the editor's window into the host's, beside it.
    for (int step = 1; step <= 10; ++step) {
      display.movePointer(x + 10 * step, y + 25 * step);
      pumpRounds(2);
    }
    ASSERT_TRUE(labels->isStateSet(CString("show"))) << "the drag keeps the scale";
    display.pressButton(1, false);
    EXPECT_TRUE(waitAtMost(2.0, [&] { return !labels->isStateSet(CString("show")); }))
        << "the scale fades with the pointer outside";
    setSharedSetting(editor->getInterfaceRoot(), mode, false);
    display.movePointer(900, 700);
    pumpRounds(10);
  }
}

// A host that hides its plug-in window (its close button) hides Kadrin's own windows with it;
// they come back where they were when the host shows it again.
TEST_F(KadrinHostWindowOnX11, OwnWindowsHideAndShowWithTheHostsTopLevelWindow) {
  std::vector<CX11Window*> own;
  auto* main = dynamic_cast<CView*>(ui("ui.main-window"));
  ASSERT_TRUE(main);
  for (const char* tag : {"ui:win-preset-manager", "ui:win-settings"}) {
    // As the main window's buttons open them (the first one covers the buttons).
    CEventParams params;
    params[CString("popup-tag")].assignOptimal(CString(tag));
    ASSERT_FALSE(main->runEvent(CString("popup-toggle"), params)) << tag;
    CView* window = nullptr;
    ASSERT_TRUE(waitFor([&] {
      window = openedWindow(main, tag);
      return x11Window(window) && isViewable(x11Window(window)->getWindowId());
    })) << tag;
    pumpRounds(10);
    own.push_back(x11Window(window));
  }
  std::vector<std::pair<int, int>> positions;
  for (CX11Window* window : own) {
    int x = 0, y = 0;
    window->getScreenPosition(x, y);
    positions.emplace_back(x, y);
  }
  XUnmapWindow(display.getHost(), display.getParent());
  XSync(display.getHost(), False);
  for (CX11Window* window : own)
    EXPECT_TRUE(waitAtMost(3.0, [&] { return !isViewable(window->getWindowId()); })) << "hidden with the host's window";
  XMapWindow(display.getHost(), display.getParent());
  XSync(display.getHost(), False);
  for (std::size_t i = 0; i < own.size(); ++i) {
    EXPECT_TRUE(waitAtMost(3.0, [&] { return isViewable(own[i]->getWindowId()); })) << "shown again";
    int x = 0, y = 0;
    own[i]->getScreenPosition(x, y);
    EXPECT_EQ(std::make_pair(x, y), positions[i]) << "where it was";
  }
}

}  // namespace
}  // namespace qen::test
