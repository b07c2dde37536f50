// The editor view on a real X display (Xvfb) in a test host: a parent window of the host, a plug
// frame whose run loop the host pumps, the view made by the controller's createView("editor").
// The view's X connection shows the first frame inside the host's window, takes input, and goes
// with the interface when the view is removed or released; two editors work side by side.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "EditorTestSupport.h"
#include "Platform/CHostRunLoopLease.h"
// After gtest: Xlib defines None, Bool and Status as macros.
#include "Platform/X11/CX11Connection.h"
#include "Platform/X11/CX11Window.h"
#include "X11HostPump.h"
#include "XvfbDisplay.h"

using namespace Steinberg;

namespace qen::test {
namespace {

// The test interface's fill 0x204060 as the server shows it: blue, green, red.
const std::vector<unsigned char> Fill = {0x60, 0x40, 0x20};

class AudioWrapperVST3EditorOnX11 : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    ASSERT_TRUE(display.isReady()) << display.getError();
    // As in a host: each editor opens its own connection to $DISPLAY, which names the Xvfb now.
    CAudioWrapperVST3Editor::setDisplayOpener(previousOpener);
    startWith();
  }
  void TearDown() override {
    EditorFixture::TearDown();
    if (secondParent) XDestroyWindow(display.getHost(), secondParent);
    XSync(display.getHost(), False);
  }

  /// Does what a host's event loop does (pumps its run loop; the server handles what was sent)
  /// until condition holds; false after a bound that only a broken test reaches.
  bool waitFor(const std::function<bool()>& condition) { return pumpHostUntil(display, runLoop, condition); }
  /// True when the server shows the test interface's fill at (x, y) of the window.
  bool showsFill(Window window, int x, int y) {
    std::vector<unsigned char> pixel = display.readBack(window, x, y, 1, 1);
    return pixel.size() == 4 && std::vector<unsigned char>(pixel.begin(), pixel.begin() + 3) == Fill;
  }
  /// The child windows of a host window.
  std::vector<Window> childrenOf(Window window) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree(display.getHost(), window, &root, &parent, &children, &count)) found.assign(children, children + count);
    if (children) XFree(children);
    return found;
  }
  /// A second mapped host window of 400 × 300 at (700, 0) of the root, beside the first.
  void* makeSecondParent() {
    secondParent = XCreateSimpleWindow(display.getHost(), display.getRoot(), 700, 0, 400, 300, 0, 0, 0);
    XMapWindow(display.getHost(), secondParent);
    XSync(display.getHost(), False);
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(secondParent));
  }
  static CX11Window* x11Window(const CAudioWrapperVST3Editor* editor) {
    return editor->getMainWindow() ? dynamic_cast<CX11Window*>(editor->getMainWindow()->getPlatformWindow()) : nullptr;
  }
  /// True when the host's run loop watches the descriptor of the editor's X connection.
  bool watchesConnectionOf(const CAudioWrapperVST3Editor* editor) const {
    auto* connection = dynamic_cast<CX11Connection*>(editor->getDisplay());
    if (!connection) return false;
    const int fd = ConnectionNumber(connection->getDisplay());
    for (const CTestRunLoop::CWatch& watch : runLoop.watches)
      if (watch.fd == fd) return true;
    return false;
  }

  CXvfbDisplay display;
  Window secondParent = 0;
};

TEST_F(AudioWrapperVST3EditorOnX11, ShowsItsFirstFrameInTheHostsWindowTakesInputAndGoesWithItsConnection) {
  CAudioWrapperVST3Editor* editor = makeEditor(makeController(), &frame);
  ASSERT_TRUE(editor);
  const Window parent = display.getParent();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first attachment" : "attached again after removed");
    ASSERT_TRUE(attachTo(editor, display.getParentHandle()));
    ASSERT_EQ(CX11Connection::getConnections().size(), 1u);
    EXPECT_EQ(CX11Connection::getConnections()[0], editor->getDisplay());
    EXPECT_TRUE(watchesConnectionOf(editor)) << "the connection is watched on the host's run loop";
    CX11Window* window = x11Window(editor);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isTopLevel());
    EXPECT_EQ(childrenOf(parent), std::vector<Window>{window->getWindowId()});
    EXPECT_TRUE(waitFor([&] { return showsFill(parent, 10, 10) && showsFill(parent, 299, 199); }))
        << "the first frame in the host's window";
    EXPECT_FALSE(showsFill(parent, 320, 100)) << "nothing beside the 300 x 200 window";

    CRecordingRenderer* renderer = recorder(editor);
    EXPECT_TRUE(renderer->wheelDeltas.empty()) << "a fresh main window";
    EXPECT_EQ(editor->onWheel(-1.0f), kResultTrue);
    EXPECT_EQ(renderer->wheelDeltas, std::vector<int>{-1});
    display.click(150, 100);
    EXPECT_TRUE(waitFor([&] { return renderer->pressedButtons == std::vector<int>{76}; })) << "a left press";

    ASSERT_EQ(editor->removed(), kResultOk);
    EXPECT_TRUE(CX11Connection::getConnections().empty()) << "the X connection is closed";
    EXPECT_TRUE(runLoop.watches.empty());
    EXPECT_EQ(CRootProbe::Live, 0);
    EXPECT_TRUE(waitFor([&] { return childrenOf(parent).empty(); })) << "the window left the host's window";
  }
  ASSERT_TRUE(attachTo(editor, display.getParentHandle()));
  ASSERT_TRUE(waitFor([&] { return showsFill(parent, 10, 10); }));
  releaseEditor(editor);
  EXPECT_EQ(CRootProbe::Live, 0) << "the tree is gone";
  EXPECT_TRUE(CX11Connection::getConnections().empty()) << "the X connection is gone";
  EXPECT_EQ(CHostRunLoopLease::getCount(), 0);
  EXPECT_TRUE(runLoop.watches.empty());
  EXPECT_TRUE(runLoop.timers.empty());
  EXPECT_EQ(runLoop.references, 1u);
  EXPECT_TRUE(waitFor([&] { return childrenOf(parent).empty(); }));
}

TEST_F(AudioWrapperVST3EditorOnX11, TwoEditorsAttachedAtOnceEachDrawAndTakeInput) {
  CAudioWrapperVST3Editor* first = makeEditor(makeController(), &frame);
  CAudioWrapperVST3Editor* second = makeEditor(makeController(), &frame);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(attachTo(first, display.getParentHandle()));
  ASSERT_TRUE(attachTo(second, makeSecondParent()));
  EXPECT_EQ(CX11Connection::getConnections().size(), 2u) << "a connection per editor";
  EXPECT_TRUE(watchesConnectionOf(first));
  EXPECT_TRUE(watchesConnectionOf(second));
  EXPECT_TRUE(waitFor([&] { return showsFill(display.getParent(), 20, 30) && showsFill(secondParent, 20, 30); }));

  // Presses and wheel steps of the pointer over each window, and the host's wheel calls.
  display.click(150, 100);
  ASSERT_TRUE(waitFor([&] { return recorder(first)->pressedButtons == std::vector<int>{76}; }));
  display.click(700 + 150, 100, 4);
  ASSERT_TRUE(waitFor([&] { return recorder(second)->wheelDeltas == std::vector<int>{1}; }));
  display.click(700 + 150, 100);
  ASSERT_TRUE(waitFor([&] { return recorder(second)->pressedButtons == std::vector<int>{76}; }));
  EXPECT_EQ(recorder(first)->pressedButtons, std::vector<int>{76}) << "the second window's press stays there";
  EXPECT_TRUE(recorder(first)->wheelDeltas.empty());
  EXPECT_EQ(first->onWheel(-0.5f), kResultTrue);
  EXPECT_EQ(second->onWheel(3.0f), kResultTrue);
  EXPECT_EQ(recorder(first)->wheelDeltas, std::vector<int>{-1});
  EXPECT_EQ(recorder(second)->wheelDeltas, (std::vector<int>{1, 1}));

  // The first goes; the second still draws on the host's run loop.
  ASSERT_EQ(first->removed(), kResultOk);
  EXPECT_EQ(CX11Connection::getConnections().size(), 1u);
  EXPECT_TRUE(watchesConnectionOf(second));
  EXPECT_TRUE(waitFor([&] { return childrenOf(display.getParent()).empty(); }));
  ASSERT_FALSE(second->getMainWindow()->render());
  EXPECT_TRUE(waitFor([&] { return showsFill(secondParent, 299, 199); }));
  ASSERT_EQ(second->removed(), kResultOk);
  EXPECT_TRUE(CX11Connection::getConnections().empty());
  EXPECT_TRUE(runLoop.watches.empty());
}

}  // namespace
}  // namespace qen::test
