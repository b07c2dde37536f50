// The headless window: its framebuffer and frame, stacking, the paint that redisplay requests
// bring at the next pump, and the factory of platform windows.
#include "Platform/CHeadlessWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/CMainLoop.h"
#include "Platform/CManualMainLoopDriver.h"

namespace qen {
namespace {

// Records the paints it is asked for; may run an action inside one.
struct PaintRecorder final : CPlatformWindowClient {
  // A comparable rectangle, so recorded paints can be checked with EXPECT_EQ.
  struct CRect {
    double x, y, width, height;
    bool operator==(const CRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
  };
  // The action runs after the paint is recorded, so a request made inside a paint is seen in
  // order.
  void paintPlatformWindow(double x, double y, double width, double height) override {
    paints.push_back({x, y, width, height});
    if (action) action();
  }
  std::vector<CRect> paints;
  std::function<void()> action;
};

// Each test installs its own loop as the main loop, so paints queued by invalidate run only when
// the test calls pump. scoped is destroyed before loop.
class HeadlessWindow : public ::testing::Test {
 protected:
  std::unique_ptr<CPlatformWindow> make(void* parent, int x, int y, int width, int height) {
    return CPlatformWindow::create(client, parent, x, y, width, height);
  }
  // A reference dynamic_cast throws std::bad_cast when the window is not headless, so a wrong type
  // fails the test.
  static CHeadlessWindow& headless(CPlatformWindow& window) { return dynamic_cast<CHeadlessWindow&>(window); }

  CMainLoop loop;
  CMainLoop::CScopedMain scoped{loop};
  PaintRecorder client;
};

// The default factory makes headless windows. The framebuffer matches the window size, and its
// last pixel (29,39) is 0.
TEST_F(HeadlessWindow, IsTheDefaultWindowWithAClearedFramebufferOfItsSize) {
  auto window = make(nullptr, 10, 20, 30, 40);
  ASSERT_TRUE(window);
  CHeadlessWindow& h = headless(*window);
  EXPECT_EQ(window->getX(), 10);
  EXPECT_EQ(window->getY(), 20);
  EXPECT_EQ(window->getWidth(), 30);
  EXPECT_EQ(window->getHeight(), 40);
  EXPECT_EQ(window->getSurface(), h.getMemorySurface());
  EXPECT_EQ(h.getMemorySurface()->getWidth(), 30);
  EXPECT_EQ(h.getMemorySurface()->getPixel(29, 39), 0u);
  EXPECT_EQ(window->getParent(), nullptr);
  EXPECT_EQ(&window->getClient(), &client);
}

TEST_F(HeadlessWindow, AChildKeepsItsParentHandle) {
  int host = 0;
  auto window = make(&host, 0, 0, 8, 8);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->getParent(), &host);
}

// Both a negative width and a very large area make the factory return null rather than a window.
TEST_F(HeadlessWindow, ASizeThatCannotBeHadMakesNoWindow) {
  EXPECT_FALSE(make(nullptr, 0, 0, -1, 10));
  EXPECT_FALSE(make(nullptr, 0, 0, 100000, 100000));
}

// A refused setFrame changes nothing, not even the position: x stays 5 although 7 was asked for.
TEST_F(HeadlessWindow, SetFrameMovesAndResizesOrKeepsTheOldSize) {
  auto window = make(nullptr, 0, 0, 8, 8);
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->setFrame(5, 6, 20, 10));
  EXPECT_EQ(window->getX(), 5);
  EXPECT_EQ(window->getY(), 6);
  EXPECT_EQ(window->getWidth(), 20);
  EXPECT_EQ(window->getHeight(), 10);
  EXPECT_FALSE(window->setFrame(7, 7, -3, 10));
  EXPECT_EQ(window->getX(), 5);
  EXPECT_EQ(window->getWidth(), 20);
  EXPECT_EQ(window->getHeight(), 10);
}

// A higher stacking number lies further to the front. Creation puts a new window in front, and
// raise moves one to the front and is counted.
TEST_F(HeadlessWindow, NewAndRaisedWindowsComeToTheFront) {
  auto first = make(nullptr, 0, 0, 8, 8);
  auto second = make(nullptr, 0, 0, 8, 8);
  ASSERT_TRUE(first && second);
  EXPECT_LT(headless(*first).getStackingOrder(), headless(*second).getStackingOrder());
  first->raise();
  EXPECT_GT(headless(*first).getStackingOrder(), headless(*second).getStackingOrder());
  EXPECT_EQ(headless(*first).getRaiseCount(), 1);
  EXPECT_FALSE(headless(*first).getStaysOnTop());
  first->setStaysOnTop();
  EXPECT_TRUE(headless(*first).getStaysOnTop());
}

TEST_F(HeadlessWindow, RedisplayRequestsPaintTheirUnionAtTheNextPump) {
  auto window = make(nullptr, 0, 0, 300, 200);
  ASSERT_TRUE(window);
  window->invalidate(10, 20, 30, 40);
  window->invalidate(100, 5, 10, 10);
  window->invalidate(0, 0, 0, 10);  // empty: asks for nothing
  EXPECT_TRUE(client.paints.empty()) << "never inside the request";
  loop.pump();
  ASSERT_EQ(client.paints.size(), 1u);
  EXPECT_EQ(client.paints[0], (PaintRecorder::CRect{10, 5, 100, 55}));
  loop.pump();
  EXPECT_EQ(client.paints.size(), 1u) << "one paint per request";
}

// The action clears itself first so the second paint does not ask for a third. A request made
// during a paint is not merged into the paint already running; it gets its own paint at a later
// pump.
TEST_F(HeadlessWindow, ARequestMadeDuringAPaintBringsAnotherPaint) {
  auto window = make(nullptr, 0, 0, 300, 200);
  ASSERT_TRUE(window);
  client.action = [&] {
    client.action = nullptr;
    window->invalidate(1, 2, 3, 4);
  };
  window->invalidate(0, 0, 10, 10);
  loop.pump();
  loop.pump();
  ASSERT_EQ(client.paints.size(), 2u);
  EXPECT_EQ(client.paints[1], (PaintRecorder::CRect{1, 2, 3, 4}));
}

// Destroying a window drops its pending paint, so the pump never calls a client for it.
TEST_F(HeadlessWindow, ADestroyedWindowPaintsNothing) {
  auto window = make(nullptr, 0, 0, 300, 200);
  ASSERT_TRUE(window);
  window->invalidate(0, 0, 10, 10);
  window.reset();
  loop.pump();
  EXPECT_TRUE(client.paints.empty());
}

// The factory is compared with EXPECT_EQ, so the lambda captures nothing; that is why the counter
// is static. setFactory returns the factory it replaces, and null restores the default.
TEST_F(HeadlessWindow, AnInstalledFactoryMakesTheWindowsUntilRemoved) {
  static int made = 0;
  const CPlatformWindow::CFactory refusing = [](CPlatformWindowClient&, void*, int, int, int, int) {
    ++made;
    return std::unique_ptr<CPlatformWindow>();
  };
  EXPECT_EQ(CPlatformWindow::setFactory(refusing), nullptr);
  EXPECT_FALSE(make(nullptr, 0, 0, 8, 8));
  EXPECT_EQ(made, 1);
  EXPECT_EQ(CPlatformWindow::setFactory(nullptr), refusing);
  EXPECT_TRUE(make(nullptr, 0, 0, 8, 8));
}

// Records the raw input it is handed, in order, as short lines.
struct InputRecorder final : CPlatformWindowClient {
  void paintPlatformWindow(double, double, double, double) override {}
  void platformButtonPress(const CPlatformPointerInput& in) override { add("press", in); }
  void platformButtonRelease(const CPlatformPointerInput& in) override { add("release", in); }
  void platformPointerMotion(const CPlatformPointerInput& in) override { add("motion", in); }
  void platformKeyPress(const CPlatformKeyInput& in) override {
    // The character is cast to unsigned so std::to_string prints its code as a number.
    lines.push_back("key " + std::to_string(in.keysym) + " " + std::to_string(unsigned(in.character)) + " " +
                    std::to_string(in.state) + " " + std::to_string(in.time));
  }
  void platformPointerLeft(bool grab, std::uint32_t time) override {
    lines.push_back("left " + std::to_string(grab) + " " + std::to_string(time));
  }
  void platformParentDestroyed() override { lines.push_back("parent destroyed"); }
  void add(const char* what, const CPlatformPointerInput& in) {
    lines.push_back(std::string(what) + " " + std::to_string(in.button) + " " + std::to_string(in.state) + " " +
                    std::to_string(in.time) + " " + std::to_string(in.x) + "," + std::to_string(in.y));
  }
  std::vector<std::string> lines;
};

// As the expected lines show, PlatformShiftMask prints as 1, PlatformButton3Mask as 1024 and
// PlatformControlMask as 4. 0x61 and U'a' both print as 97. All six injections are counted,
// including the leave and the parent-destroyed notice.
TEST_F(HeadlessWindow, InjectedRawInputReachesTheClientAsGiven) {
  InputRecorder recorder;
  CHeadlessWindow window(recorder, nullptr, 0, 0);
  window.injectButtonPress({3, PlatformShiftMask, 100, 4, 5});
  window.injectPointerMotion({0, PlatformButton3Mask, 101, 6, 7});
  window.injectButtonRelease({3, PlatformButton3Mask, 102, 6, 7});
  window.injectKeyPress({0x61, U'a', PlatformControlMask, 103});
  window.injectPointerLeft(true, 104);
  window.injectParentDestroyed();
  EXPECT_EQ(recorder.lines, (std::vector<std::string>{"press 3 1 100 4,5", "motion 0 1024 101 6,7",
                                                      "release 3 1024 102 6,7", "key 97 97 4 103", "left 1 104",
                                                      "parent destroyed"}));
  EXPECT_EQ(window.getDeliveredInputs(), 6);
}

// PaintRecorder overrides only painting, so this checks that the default input handlers accept
// input without causing a paint.
TEST_F(HeadlessWindow, AClientThatTakesNoRawInputIgnoresIt) {
  CHeadlessWindow window(client, nullptr, 0, 0);
  window.injectButtonPress({1, 0, 1, 0, 0});
  window.injectKeyPress({0xff08, 8, 0, 2});
  window.injectPointerLeft(false, 3);
  window.injectParentDestroyed();
  EXPECT_TRUE(client.paints.empty());
}

}  // namespace
}  // namespace qen
