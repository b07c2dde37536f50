// The renderer's content view: the window events of its platform window reach the renderer, a
// window closed from a press in it goes cleanly, and the host ending its window asks the
// renderer to close once.
#include <memory>
#include <string>
#include <vector>

#include "UI/CWindowContentView.h"
#include "WindowTestSupport.h"

namespace qen::test {
namespace {

/// A renderer that records its mouse buttons and close requests, and destroys its window on a
/// press while CloseOnPress is set.
class CClosingWindow : public CWindowRenderer {
 public:
  static CObject* create() { return new CClosingWindow; }
  CErrorCode onMouseButton(CEventParams& params) override {
    events.push_back("mouse-button " + std::to_string(params["button"].getInt(0)));
    if (closeOnPress) return destroyWindow(true);
    return {};
  }
  CErrorCode onCloseWindow() override {
    events.push_back("close-window");
    ++CloseRequests;
    return {};
  }
  /// The close requests of all such renderers.
  static inline int CloseRequests = 0;
  std::vector<std::string> events;
  bool closeOnPress = false;
};

class RendererContentView : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    addCreator("test:closing", &CClosingWindow::create, &CWindowRenderer::registerHandlers);
  }
  /// Builds one window whose renderer is a CClosingWindow; returns it.
  CClosingWindow* build(const char* name, bool isMain) {
    markup::Node window = windowNode(name, 10, 10, 200, 100, {}, {}, {{"is-main-window", isMain ? "true" : "false"}});
    window.children[0].tag = "test:closing";
    buildWindows({std::move(window)});
    return get<CClosingWindow>(std::string("ui.") + name + ".window-renderer");
  }
  static CHeadlessWindow* headless(CWindowRenderer* renderer) {
    return dynamic_cast<CHeadlessWindow*>(renderer->getPlatformWindow());
  }
};

TEST_F(RendererContentView, AnOwnWindowsInputReachesItsRenderer) {
  CClosingWindow* r = build("main", false);
  ASSERT_TRUE(r->getContentView());
  EXPECT_EQ(&r->getPlatformWindow()->getClient(), r->getContentView());
  headless(r)->injectButtonPress({3, 0, 1000, 5, 5});
  EXPECT_EQ(r->events, std::vector<std::string>{"mouse-button 82"});
}

TEST_F(RendererContentView, AWindowClosedFromAPressInItGoesAfterThePress) {
  CClosingWindow* r = build("main", false);
  r->closeOnPress = true;
  const std::size_t windows = CHeadlessWindow::getTopLevelWindows().size();
  CHeadlessWindow* surface = headless(r);
  surface->injectButtonPress({1, 0, 1000, 5, 5});
  EXPECT_FALSE(r->getIsWindowCreated());
  EXPECT_EQ(r->getContentView(), nullptr);
  EXPECT_EQ(surface->getDeliveredInputs(), 1) << "the platform window outlived the press";
  surface->injectButtonRelease({1, 0, 1001, 5, 5});
  EXPECT_EQ(r->events, std::vector<std::string>{"mouse-button 76"}) << "no close-window, no release";
  loop.pump();
  EXPECT_EQ(CHeadlessWindow::getTopLevelWindows().size(), windows - 1);
}

TEST_F(RendererContentView, TheHostEndingItsWindowAsksTheRendererToCloseOnce) {
  int host = 0;
  ASSERT_FALSE(root->setAttribute("ParentWindow", static_cast<void*>(&host), false));
  CClosingWindow* r = build("main", true);
  ASSERT_TRUE(r->getIsEmbedded());
  headless(r)->injectParentDestroyed();
  headless(r)->injectParentDestroyed();
  EXPECT_EQ(r->events, std::vector<std::string>{"close-window"});
  ASSERT_FALSE(r->destroyWindow(true));
  EXPECT_EQ(r->events.size(), 1u) << "the renderer's own destruction owes nothing";
}

TEST_F(RendererContentView, TheRenderersOwnDestructionSendsNoCloseWindow) {
  build("main", false);
  CClosingWindow::CloseRequests = 0;
  get<CView>("ui.main")->release();
  loop.pump();
  EXPECT_EQ(CClosingWindow::CloseRequests, 0);
}

}  // namespace
}  // namespace qen::test
