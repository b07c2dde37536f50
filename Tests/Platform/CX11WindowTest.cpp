// The X11 window: a child of the host's window announced with _XEMBED_INFO, or an
// override-redirect top-level window; its pixels read back from the server exactly as a
// headless surface holds them, through shared memory and through plain images; what it
// paints, and what happens when its parent goes.
// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "X11TestSupport.h"

namespace qen::test {
namespace {

using CArea = CX11Window::CArea;

// A plain fixture that makes no window of its own. Each test makes the windows it needs.
class X11Window : public X11Test {};

TEST_F(X11Window, AnEmbeddedWindowIsAMappedChildOfTheParentWithXEmbedInfo) {
  CPatternClient client;
  // Without the trailing flag, makeWindow gives a child of display.getParent() at (0, 0), 200 by
  // 100.
  auto window = makeWindow(client, 0, 0, 200, 100);
  ASSERT_TRUE(window);
  Display* host = display.getHost();
  XSync(host, False);
  Window rootReturn = 0, parentReturn = 0, *children = nullptr;
  unsigned int count = 0;
  // Only the parent is checked. The list of children is freed at once.
  ASSERT_TRUE(XQueryTree(host, window->getWindowId(), &rootReturn, &parentReturn, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parentReturn, display.getParent());
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(host, window->getWindowId(), &attributes));
  EXPECT_EQ(attributes.map_state, IsViewable);
  EXPECT_EQ(attributes.width, 200);
  EXPECT_EQ(attributes.height, 100);
  EXPECT_FALSE(attributes.override_redirect);

  const Atom embedInfo = XInternAtom(host, "_XEMBED_INFO", False);
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // Asks for exactly two items of type _XEMBED_INFO. The item count is asserted before the values
  // are read.
  ASSERT_EQ(XGetWindowProperty(host, window->getWindowId(), embedInfo, 0, 2, False, embedInfo, &type, &format, &items,
                               &after, &data),
            Success);
  ASSERT_EQ(items, 2u);
  // Format-32 items arrive as longs, so they are read through a long pointer.
  const long* values = reinterpret_cast<const long*>(data);
  EXPECT_EQ(values[0], 0) << "protocol version";
  EXPECT_EQ(values[1], 1) << "mapped";
  XFree(data);
  EXPECT_FALSE(window->isTopLevel());
}

TEST_F(X11Window, ATopLevelWindowIsOverrideRedirectExactlyWhereItWasPut) {
  CPatternClient client;
  // No window manager moves an override-redirect window, so its screen position must be exactly
  // (333, 222).
  auto window = makeWindow(client, 333, 222, 120, 80, true);
  ASSERT_TRUE(window);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display.getHost(), window->getWindowId(), &attributes));
  EXPECT_TRUE(attributes.override_redirect);
  EXPECT_EQ(attributes.map_state, IsViewable);
  int x = 0, y = 0;
  window->getScreenPosition(x, y);
  EXPECT_EQ(x, 333);
  EXPECT_EQ(y, 222);
  // setFrame both moves and resizes. The window's width and its surface's height must follow the
  // new frame.
  ASSERT_TRUE(window->setFrame(400, 10, 150, 90));
  window->getScreenPosition(x, y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(window->getWidth(), 150);
  EXPECT_EQ(window->getSurface()->getHeight(), 90);
}

TEST_F(X11Window, AChildReportsItsPositionOnTheScreen) {
  // With the parent at (50, 40), a child at (5, 6) must report (55, 46), its offset added to the
  // parent's.
  XMoveWindow(display.getHost(), display.getParent(), 50, 40);
  XSync(display.getHost(), False);
  CPatternClient client;
  auto window = makeWindow(client, 5, 6, 100, 100);
  ASSERT_TRUE(window);
  int x = 0, y = 0;
  window->getScreenPosition(x, y);
  EXPECT_EQ(x, 55);
  EXPECT_EQ(y, 46);
}

TEST_F(X11Window, KeepsOnlyTheLatestPaintedAreasForReadingBack) {
  CPatternClient client;
  auto window = makeWindow(client, 0, 0, 200, 10);
  ASSERT_TRUE(window);
  display.settle();
  // Drops the areas and paints left from the first paint, so only the loop's areas count.
  window->takePaintedAreas();
  client.paints.clear();
  // A window whose painted areas nobody takes paints for as long as the editor is open.
  for (int i = 0; i < 100; ++i) {
    // Each 1-by-1 area at x = i is waited for until it is painted, so each becomes a separate
    // painted area.
    window->invalidate(i, 0, 1, 1);
    ASSERT_TRUE(display.waitUntil([&] { return client.paints.size() == std::size_t(i) + 1; }));
  }
  const std::vector<CArea> kept = window->takePaintedAreas();
  // Only the newest 64 areas are kept. Of the 100 painted, the oldest kept is at x = 100 - 64 = 36
  // and the newest at x = 99. Taking the areas empties the list.
  ASSERT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept.front(), (CArea{36, 0, 1, 1}));
  EXPECT_EQ(kept.back(), (CArea{99, 0, 1, 1}));
  EXPECT_TRUE(window->takePaintedAreas().empty());
}

// Whether window pixels go through shared memory.
class X11WindowPixels : public X11Test, public ::testing::WithParamInterface<bool> {};

TEST_P(X11WindowPixels, TheServerShowsTheBytesOfTheHeadlessSurface) {
  // Shared memory is chosen before the window exists. If it is asked for and the server offers no
  // MIT-SHM, the case is skipped rather than failed.
  connection->setSharedMemoryAllowed(GetParam());
  if (GetParam() && !connection->getUsesSharedMemory()) GTEST_SKIP() << "the X server offers no MIT-SHM";
  CPatternClient client;
  // The seed picks the client's pattern. expected(300, 200) computes the same bytes for the
  // comparison.
  client.seed = 9;
  auto window = makeWindow(client, 0, 0, 300, 200);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->getX11Surface()->usesSharedMemory(), GetParam());
  window->invalidate(0, 0, 300, 200);
  ASSERT_TRUE(display.waitUntil([&] { return !client.paints.empty(); }));
  const std::vector<unsigned char> shown = display.readBack(window->getWindowId(), 0, 0, 300, 200);
  const std::vector<unsigned char> expected = client.expected(300, 200);
  ASSERT_EQ(shown.size(), expected.size());
  EXPECT_TRUE(shown == expected) << "the window shows the headless bytes, pad included";
}

TEST_P(X11WindowPixels, OnlyTheInvalidatedAreasArePaintedAndSentAgain) {
  connection->setSharedMemoryAllowed(GetParam());
  CPatternClient client;
  auto window = makeWindow(client, 0, 0, 256, 256);
  ASSERT_TRUE(window);
  window->invalidate(0, 0, 256, 256);
  ASSERT_TRUE(display.waitUntil([&] { return !client.paints.empty(); }));
  // After settling, the areas and paints from the full first paint are discarded.
  display.settle();
  window->takePaintedAreas();
  client.paints.clear();

  client.seed = 1;
  window->invalidate(128, 0, 128, 128);
  window->invalidate(0, 128, 128, 128);
  // This fractional rectangle lies inside (0, 128, 128, 128), so it adds no area of its own.
  window->invalidate(10.5, 130.25, 20, 20);  // inside the last one
  ASSERT_TRUE(display.waitUntil([&] { return !client.paints.empty(); }));
  const std::vector<CArea> sent = window->takePaintedAreas();
  // The two areas are kept in invalidation order, and the client painted exactly those.
  EXPECT_EQ(sent, (std::vector<CArea>{{128, 0, 128, 128}, {0, 128, 128, 128}}));
  EXPECT_EQ(client.paints, sent);

  // The two repainted sectors show the new pattern, the others the old one.
  const std::vector<unsigned char> shown = display.readBack(window->getWindowId(), 0, 0, 256, 256);
  // Both patterns are rebuilt by switching the seed, back to 0 for the old one and 1 for the new.
  client.seed = 0;
  const std::vector<unsigned char> before = client.expected(256, 256);
  client.seed = 1;
  const std::vector<unsigned char> after = client.expected(256, 256);
  // Samples one pixel in each 128-pixel quadrant. Top-right and bottom-left were repainted; the
  // other two were not.
  for (const auto& [x, y, fresh] : {std::tuple{10, 10, false}, std::tuple{200, 10, true}, std::tuple{10, 200, true},
                                    std::tuple{200, 200, false}}) {
    // Four bytes per pixel with a 256-pixel row. For example, (200, 10) starts at byte 4 * (2560 +
    // 200) = 11040.
    const std::size_t at = 4 * (std::size_t(y) * 256 + std::size_t(x));
    const std::vector<unsigned char>& want = fresh ? after : before;
    EXPECT_TRUE(std::equal(want.begin() + at, want.begin() + at + 4, shown.begin() + at)) << x << "," << y;
  }
}

// Runs each parameterised test twice, once with shared memory and once with plain images, named
// after the path taken.
INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlainImages, X11WindowPixels, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "XShm" : "XPutImage"; });

TEST_F(X11Window, AnExposedAreaIsPaintedAgain) {
  CPatternClient client;
  auto window = makeWindow(client, 0, 0, 200, 200);
  ASSERT_TRUE(window);
  window->invalidate(0, 0, 200, 200);
  ASSERT_TRUE(display.waitUntil([&] { return !client.paints.empty(); }));
  display.settle();
  client.paints.clear();
  // A window of the host covers part of ours and goes away again.
  Display* host = display.getHost();
  // Our window sits at (0, 0) in the parent, so this 50-by-40 cover at (20, 30) hides the same
  // rectangle of ours. Destroying the cover exposes exactly that rectangle.
  const Window cover = XCreateSimpleWindow(host, display.getParent(), 20, 30, 50, 40, 0, 0, 0xFFFFFF);
  XMapRaised(host, cover);
  XSync(host, False);
  XDestroyWindow(host, cover);
  XSync(host, False);
  ASSERT_TRUE(display.waitUntil([&] { return !client.paints.empty(); }));
  EXPECT_EQ(client.paints.front(), (CArea{20, 30, 50, 40}));
  display.settle();
  // After the repaint, the whole window must again match the pattern.
  EXPECT_TRUE(display.readBack(window->getWindowId(), 0, 0, 200, 200) == client.expected(200, 200));
}

TEST_F(X11Window, AParentThatDoesNotExistGivesNoWindowAndALoggedError) {
  CPatternClient client;
  // The number is cast to the native parent handle. The server rejects it, so the result is null,
  // a BadWindow line is logged, and the error count rises.
  std::unique_ptr<CPlatformWindow> window =
      connection->createWindow(client, reinterpret_cast<void*>(std::uintptr_t(0x7FFFFF)), 0, 0, 100, 100);
  EXPECT_FALSE(window);
  EXPECT_TRUE(hasLogged("BadWindow"));
  EXPECT_GT(connection->getErrorCount(), 0u);
}

TEST_F(X11Window, SizesOutsideTheServersRangeAreRefused) {
  CPatternClient client;
  // Width 0 and width 40000 are both refused at creation.
  EXPECT_FALSE(makeWindow(client, 0, 0, 0, 10));
  EXPECT_FALSE(makeWindow(client, 0, 0, 40000, 10));
  auto window = makeWindow(client, 0, 0, 10, 10);
  ASSERT_TRUE(window);
  // Height 32768 is refused, and the window keeps its height of 10.
  EXPECT_FALSE(window->setFrame(0, 0, 10, 32768));
  EXPECT_EQ(window->getHeight(), 10) << "a refused size keeps the old one";
}

TEST_F(X11Window, ADestroyedParentLosesTheWindowWithALogLineAndNoFurtherRequests) {
  CPatternClient client;
  auto window = makeWindow(client, 0, 0, 100, 100);
  ASSERT_TRUE(window);
  display.destroyParent();
  // After the parent is destroyed, the window is marked lost and a line is logged.
  ASSERT_TRUE(display.waitUntil([&] { return window->isLost(); }));
  EXPECT_TRUE(hasLogged("is gone"));
  // The error count is taken here. Invalidating, resizing, raising and destroying the lost window
  // must not add to it.
  const unsigned long errors = connection->getErrorCount();
  window->invalidate(0, 0, 100, 100);
  // setFrame on a lost window still reports success.
  EXPECT_TRUE(window->setFrame(0, 0, 50, 50));
  window->raise();
  display.settle();
  window.reset();
  connection->sync();
  EXPECT_EQ(connection->getErrorCount(), errors) << "nothing was asked of the dead window: " << ::testing::PrintToString(logged());
}

TEST_F(X11Window, WindowsStayingOnTopRiseAboveAWindowRaisedAfterThem) {
  CPatternClient a, b;
  auto modal = makeWindow(a, 10, 10, 50, 50, true);
  auto other = makeWindow(b, 20, 20, 50, 50, true);
  ASSERT_TRUE(modal && other);
  // The modal window is set to stay on top before the other is raised. XQueryTree lists the root's
  // children bottom to top, so the last child is the topmost.
  modal->setStaysOnTop();
  other->raise();
  display.syncAll();
  Window rootReturn = 0, parentReturn = 0, *children = nullptr;
  unsigned int count = 0;
  ASSERT_TRUE(XQueryTree(display.getHost(), display.getRoot(), &rootReturn, &parentReturn, &children, &count));
  ASSERT_GE(count, 2u);
  EXPECT_EQ(children[count - 1], modal->getWindowId()) << "the modal window is the topmost";
  XFree(children);
}

}  // namespace
}  // namespace qen::test
