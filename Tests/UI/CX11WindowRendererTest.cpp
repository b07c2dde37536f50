// A small interface shown on a real X display (Xvfb): the main window embedded in a host's
// window shows, byte for byte, what the headless render of the same frame holds, through
// shared memory and through plain images, and a change sends only the redrawn sectors again.
#include "WindowTestSupport.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Window.h"
#include "XvfbDisplay.h"

namespace qen::test {
namespace {

using CArea = CX11Window::CArea;

class X11Windows : public WindowFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    ASSERT_TRUE(display.isReady()) << display.getError();
    ASSERT_FALSE(CX11Connection::open(display.getDisplayName().c_str(), connection));
    connection->setSharedMemoryAllowed(GetParam());
  }
  void TearDown() override {
    WindowFixture::TearDown();  // the windows go before their connection
    connection.reset();
  }

  /// The main window "ui.main" of 300 × 200 with a knob and a panel; on the X display inside
  /// the host's window when embedded, else headless.
  void buildMain(bool embedded, const char* knobBorder = "L100 T50") {
    if (embedded) {
      ASSERT_FALSE(root->setAttribute("ParentWindow", display.getParentHandle(), false));
      ASSERT_FALSE(root->setAttribute(CPlatformDisplay::AttributeName, static_cast<void*>(connection.get()), false));
    }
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

  CXvfbDisplay display;
  std::unique_ptr<CX11Connection> connection;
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

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlainImages, X11Windows, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "XShm" : "XPutImage"; });

}  // namespace
}  // namespace qen::test
