// A small interface shown on a real X display (Xvfb): the main window embedded in a host's
// window shows, byte for byte, what the headless render of the same frame holds, through
// shared memory and through plain images, and a change sends only the redrawn sectors again;
// own windows open where the geometry puts them, held inside the visible area, and stack as
// they are raised.
#include "WindowTestSupport.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Window.h"
#include "XvfbDisplay.h"

#include <X11/Xatom.h>

namespace qen::test {
namespace {

using CArea = CX11Window::CArea;

/// Windows of an interface on Xvfb: the tree's root carries the connection.
class X11WindowsBase : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ASSERT_TRUE(display.isReady()) << display.getError();
    ASSERT_FALSE(CX11Connection::open(display.getDisplayName().c_str(), connection));
  }
  void TearDown() override {
    WindowFixture::TearDown();  // the windows go before their connection
    connection.reset();
  }
  /// The tree's windows go on the X display; the main window into the host's window.
  void useDisplay() {
    ASSERT_FALSE(root->setAttribute("ParentWindow", display.getParentHandle(), false));
    ASSERT_FALSE(root->setAttribute(CPlatformDisplay::AttributeName, static_cast<void*>(connection.get()), false));
  }
  CX11Window* x11WindowOf(const std::string& windowView) const {
    return dynamic_cast<CX11Window*>(rendererOf(windowView)->getPlatformWindow());
  }
  /// Where the server shows the X window: root coordinates of its top-left corner.
  std::vector<int> shownAt(const CX11Window* window) {
    connection->sync();
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display.getHost(), window->getWindowId(), display.getRoot(), 0, 0, &x, &y, &child);
    return {x, y};
  }

  CXvfbDisplay display;
  std::unique_ptr<CX11Connection> connection;
};

class X11Windows : public X11WindowsBase, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    X11WindowsBase::SetUp();
    if (HasFatalFailure()) return;
    connection->setSharedMemoryAllowed(GetParam());
    if (GetParam() && !connection->getUsesSharedMemory()) GTEST_SKIP() << "the X server offers no MIT-SHM";
  }

  /// The main window "ui.main" of 300 × 200 with a knob and a panel; on the X display inside
  /// the host's window when embedded, else headless.
  void buildMain(bool embedded, const char* knobBorder = "L100 T50") {
    if (embedded) useDisplay();
    buildWindows({windowNode("main", 0, 0, 300, 200, {{"color", "Panel_Active"}},
                             {eventView("panel", 20, 120, 200, 60, {{"color", "KnobText"}}),
                              eventView("knob", 0, 0, 60, 40, {{"color", "Knob"}, {"outer-border", knobBorder}})},
                             {{"is-main-window", "true"}})});
  }
  CWindowRenderer* window() const { return rendererOf("ui.main"); }
  CX11Window* x11Window() const { return dynamic_cast<CX11Window*>(window()->getPlatformWindow()); }
  /// The headless framebuffer after the paint of the first frame.
  std::vector<unsigned char> headlessRender(const char* knobBorder) {
    buildMain(false, knobBorder);
    loop.pump();
    const CMemorySurface& s = *dynamic_cast<CHeadlessWindow*>(window()->getPlatformWindow())->getMemorySurface();
    return std::vector<unsigned char>(s.getPixels(), s.getPixels() + std::size_t(s.getStride()) * s.getHeight());
  }
  /// Waits for the window's next paint to reach the server and returns the areas it sent.
  std::vector<CArea> awaitPaint() {
    std::vector<CArea> sent;
    EXPECT_TRUE(display.waitUntil([&] {
      for (const CArea& area : x11Window()->takePaintedAreas()) sent.push_back(area);
      return !sent.empty();
    }));
    return sent;
  }
  std::vector<unsigned char> shown() { return display.readBack(x11Window()->getWindowId(), 0, 0, 300, 200); }
};

TEST_P(X11Windows, TheEmbeddedMainWindowShowsTheHeadlessRenderByteForByte) {
  const std::vector<unsigned char> expected = headlessRender("L100 T50");
  ASSERT_NE(std::count(expected.begin(), expected.end(), 0), std::ptrdiff_t(expected.size()) * 3 / 4)
      << "the render draws more than the pad bytes";
  buildMain(true);
  ASSERT_TRUE(x11Window());
  EXPECT_EQ(x11Window()->getParent(), display.getParentHandle());
  EXPECT_EQ(x11Window()->getX11Surface()->usesSharedMemory(), GetParam());
  awaitPaint();
  const std::vector<unsigned char> pixels = shown();
  ASSERT_EQ(pixels.size(), expected.size());
  EXPECT_TRUE(pixels == expected);
}

TEST_P(X11Windows, AChangeSendsOnlyTheRedrawnSectorsAgain) {
  const std::vector<unsigned char> expected = headlessRender("L110 T60");
  buildMain(true);
  ASSERT_TRUE(x11Window());
  awaitPaint();
  display.settle();
  x11Window()->takePaintedAreas();
  // The knob moves within the first two sectors of the top row.
  ASSERT_FALSE(view("ui.main.knob")->setAttribute("outer-border", "L110 T60", true));
  ASSERT_FALSE(window()->render());
  const std::vector<CArea> sent = awaitPaint();
  EXPECT_EQ(sent, (std::vector<CArea>{{128, 0, 128, 128}, {0, 0, 128, 128}}));
  EXPECT_TRUE(shown() == expected);
}

class X11OwnWindows : public X11WindowsBase {
 protected:
  void TearDown() override {
    if (Display* host = display.getHost()) {
      XDeleteProperty(host, display.getRoot(), XInternAtom(host, "_NET_WORKAREA", False));
      XSync(host, False);
    }
    X11WindowsBase::TearDown();
  }
  /// The main window 400 × 300 with the opener "op" at (50, 240) in its lower half, and the
  /// popup "child" of 100 × 80 at (x, y) aligned to the opener by alignment.
  std::vector<markup::Node> windows(int x, int y, const char* alignment) const {
    return {windowNode("main", 100, 50, 400, 300, {}, {eventView("op", 50, 240, 20, 10)}, {{"is-main-window", "true"}}),
            windowNode("child", x, y, 100, 80,
                       {{"window-alignment", alignment}, {"opener", "ui.main.op"}, {"is-popup-window", "true"}})};
  }
};

TEST_F(X11OwnWindows, APopupOpensAsATopLevelWindowWhereTheGeometryPutsIt) {
  // The host's window stands where the headless main window does; "bottom" puts the popup above
  // the opener, measured from where the server shows the embedded main window.
  XMoveWindow(display.getHost(), display.getParent(), 100, 50);
  XSync(display.getHost(), False);
  for (const char* alignment : {"bottom", "center", "right", "bottom-local-center", "center-overlay"}) {
    buildWindows(windows(500, 200, alignment));
    const CPoint computed = rendererOf("ui.child")->getOrigin();
    if (std::string(alignment) == "bottom") {
      EXPECT_EQ(computed.y, 240 + 50 - 80) << "above the opener";
    }
    useDisplay();
    buildWindows(windows(500, 200, alignment));
    CX11Window* child = x11WindowOf("ui.child");
    ASSERT_TRUE(child) << alignment;
    EXPECT_TRUE(child->isTopLevel());
    EXPECT_TRUE(x11WindowOf("ui.main") && !x11WindowOf("ui.main")->isTopLevel());
    EXPECT_EQ(shownAt(child), (std::vector<int>{int(computed.x), int(computed.y)})) << alignment;
    ASSERT_FALSE(root->setAttribute("ParentWindow", static_cast<void*>(nullptr), false));
    ASSERT_FALSE(root->setAttribute(CPlatformDisplay::AttributeName, static_cast<void*>(nullptr), false));
  }
}

TEST_F(X11OwnWindows, APopupIsHeldInsideTheVisibleArea) {
  // A panel takes the bottom 24 pixels of the screen.
  const long workArea[4] = {0, 0, 1280, 1000};
  XChangeProperty(display.getHost(), display.getRoot(), XInternAtom(display.getHost(), "_NET_WORKAREA", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(workArea), 4);
  XSync(display.getHost(), False);
  useDisplay();
  buildWindows({windowNode("main", 0, 0, 400, 300, {}, {}, {{"is-main-window", "true"}}),
                windowNode("corner", 1250, 990, 100, 80, {{"is-popup-window", "true"}}),
                windowNode("inside", 300, 400, 100, 80)});
  ASSERT_TRUE(x11WindowOf("ui.corner") && x11WindowOf("ui.corner")->isTopLevel());
  EXPECT_EQ(shownAt(x11WindowOf("ui.corner")), (std::vector<int>{1180, 920}));
  EXPECT_EQ(shownAt(x11WindowOf("ui.inside")), (std::vector<int>{300, 400}));
}

TEST_F(X11OwnWindows, StackingFollowsRaising) {
  useDisplay();
  buildWindows({windowNode("main", 0, 0, 400, 300, {}, {}, {{"is-main-window", "true"}}),
                windowNode("a", 500, 100, 100, 80),
                windowNode("b", 550, 120, 100, 80)});
  CWindowRenderer* a = rendererOf("ui.a");
  CWindowRenderer* b = rendererOf("ui.b");
  EXPECT_TRUE(a->isBelowWindow(*b)) << "the later window opened in front";
  EXPECT_FALSE(b->isBelowWindow(*a));
  a->getPlatformWindow()->raise();
  EXPECT_TRUE(b->isBelowWindow(*a));
  EXPECT_FALSE(a->isBelowWindow(*b));
  EXPECT_TRUE(rendererOf("ui.main")->isBelowWindow(*a)) << "the embedded window has no place of its own";
}

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlainImages, X11Windows, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "XShm" : "XPutImage"; });

}  // namespace
}  // namespace qen::test
