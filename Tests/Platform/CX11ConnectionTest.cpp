// The X connection: opening and its failure, the descriptor watched through both main-loop
// drivers, our error handler around our calls only, and a server that goes away.
// gtest first: Xlib defines None, Bool and Status as macros.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstring>
#include <map>

#include "Platform/CHostMainLoopDriver.h"
#include "Platform/X11/CX11ErrorTrap.h"
#include "X11TestSupport.h"

namespace qen::test {
namespace {

using namespace Steinberg;

class X11Connection : public X11Test {};

TEST(XvfbServer, AMissingServerFailsNamingThePackage) {
  CXvfbServer server;
  EXPECT_FALSE(server.start("Xvfb-that-is-not-installed"));
  EXPECT_FALSE(server.isRunning());
  EXPECT_NE(server.getError().find("install the Debian package 'xvfb'"), std::string::npos) << server.getError();
}

TEST_F(X11Connection, ADisplayThatIsNotThereFailsNamingIt) {
  std::unique_ptr<CX11Connection> other;
  CErrorCode err = CX11Connection::open(":999", other);
  ASSERT_TRUE(err);
  EXPECT_FALSE(other);
  CString text;
  EXPECT_TRUE(isError(std::move(err), text, false));
  CByteBuffer bytes;
  text.convertToUTF8(bytes);
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.getData()), "Unable to open the X display ':999'.\n");
}

TEST_F(X11Connection, EventsArriveThroughTheManualLoopsPumpAndWait) {
  CPatternClient client;
  auto window = makeWindow(client, 0, 0, 64, 64);
  ASSERT_TRUE(window);
  // The map's Expose arrives on the descriptor; waiting ends for it.
  EXPECT_TRUE(loop.waitForPendingWork());
  ASSERT_TRUE(display.waitUntil([&] { return !client.paints.empty(); }));
  EXPECT_EQ(client.paints.front(), (CX11Window::CArea{0, 0, 64, 64}));
}

TEST_F(X11Connection, EventsXlibQueuedAheadAreHandledInTheSamePump) {
  CPatternClient client;
  auto window = makeWindow(client, 0, 0, 64, 64);
  ASSERT_TRUE(window);
  display.settle();
  client.paints.clear();
  // Our sync reads the Expose into Xlib's queue, which leaves the descriptor unreadable.
  XClearArea(display.getHost(), window->getWindowId(), 0, 0, 8, 8, True);
  XSync(display.getHost(), False);
  connection->sync();
  EXPECT_TRUE(loop.hasPendingWork()) << "queued events are pending work";
  loop.pump();  // the queued Expose posts the paint
  loop.pump();  // the paint runs
  EXPECT_EQ(client.paints, (std::vector<CX11Window::CArea>{{0, 0, 8, 8}}));
}

/// A host's run loop that records the handlers; the test calls them.
class CRecordingRunLoop final : public Linux::IRunLoop {
 public:
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
    handlers[fd] = handler;
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
    for (auto it = handlers.begin(); it != handlers.end();) it = it->second == handler ? handlers.erase(it) : std::next(it);
    return kResultOk;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultOk; }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override { return kResultOk; }
  tresult PLUGIN_API queryInterface(const TUID, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 2; }
  uint32 PLUGIN_API release() override { return 1; }

  std::map<int, Linux::IEventHandler*> handlers;
};

TEST_F(X11Connection, InsideAHostTheRunLoopWatchesTheDescriptor) {
  CRecordingRunLoop runLoop;
  std::unique_ptr<CMainLoopDriver> manual = loop.setDriver(std::make_unique<CHostMainLoopDriver>(&runLoop));
  const int fd = ConnectionNumber(connection->getDisplay());
  ASSERT_EQ(runLoop.handlers.count(fd), 1u);
  CPatternClient client;
  auto window = makeWindow(client, 0, 0, 32, 32);
  ASSERT_TRUE(window);
  // What the host does when the descriptor is readable, and for the wake-ups of posted work.
  ASSERT_TRUE(display.waitUntil([&] {
    for (const auto& [descriptor, handler] : std::map<int, Linux::IEventHandler*>(runLoop.handlers))
      handler->onFDIsSet(descriptor);
    return !client.paints.empty();
  }));
  window.reset();
  connection.reset();
  EXPECT_EQ(runLoop.handlers.count(fd), 0u) << "closing unregisters the descriptor";
  loop.setDriver(std::move(manual));
}

TEST_F(X11Connection, AWindowOutlivingItsConnectionAsksNothingMore) {
  CPatternClient client;
  auto window = makeWindow(client, 0, 0, 32, 32);
  ASSERT_TRUE(window);
  connection.reset();
  EXPECT_TRUE(window->isLost());
  window->invalidate(0, 0, 32, 32);
  EXPECT_FALSE(window->setFrame(0, 0, 16, 16)) << "no new pixels without a connection";
  EXPECT_EQ(window->getWidth(), 32);
  window->raise();
  loop.pump();
  window.reset();
  EXPECT_FALSE(loop.hasPendingWork());
}

// An error handler of the host's.
int HostErrors = 0;
int countHostError(Display*, XErrorEvent*) {
  ++HostErrors;
  return 0;
}

TEST_F(X11Connection, OurHandlerRunsOnlyAroundOurCallsAndPassesTheHostsErrorsOn) {
  HostErrors = 0;
  const XErrorHandler before = XSetErrorHandler(&countHostError);
  {
    CX11ErrorTrap trap;
    // An error of ours is logged, not ended on.
    XMapWindow(connection->getDisplay(), Window(0x7FFFF0));
    XSync(connection->getDisplay(), False);
    EXPECT_EQ(connection->getErrorCount(), 1u);
    EXPECT_EQ(connection->getLastErrorCode(), BadWindow);
    EXPECT_TRUE(hasLogged("X error: BadWindow"));
    // The host's own error, made while our handler is in, goes to the host's handler.
    XMapWindow(display.getHost(), Window(0x7FFFF0));
    XSync(display.getHost(), False);
    EXPECT_EQ(HostErrors, 1);
  }
  EXPECT_EQ(XSetErrorHandler(before), &countHostError) << "the host's handler is back after our call";
}

TEST(X11ConnectionLoss, AServerThatGoesAwayEndsNoProcessAndLosesTheWindows) {
  CConsoleCapture log;
  CMainLoop loop;
  CMainLoop::CScopedMain scoped(loop);
  auto server = std::make_unique<CXvfbServer>();
  ASSERT_TRUE(server->start("Xvfb")) << server->getError();
  std::unique_ptr<CX11Connection> connection;
  ASSERT_FALSE(CX11Connection::open(server->getDisplayName().c_str(), connection));
  CPatternClient client;
  std::unique_ptr<CPlatformWindow> window = connection->createWindow(client, nullptr, 0, 0, 50, 50);
  ASSERT_TRUE(window);
  server.reset();  // ends the server
  // The broken connection shows as a readable descriptor; a bounded number of pumps finds it.
  for (int i = 0; i < 1000 && !connection->isBroken(); ++i) {
    loop.waitForPendingWork();
    loop.pump();
  }
  EXPECT_TRUE(connection->isBroken());
  EXPECT_TRUE(dynamic_cast<CX11Window*>(window.get())->isLost());
  window->invalidate(0, 0, 50, 50);
  loop.pump();
  window.reset();
  connection.reset();
  EXPECT_FALSE(loop.hasPendingWork()) << "the descriptor is no longer watched";
}

}  // namespace
}  // namespace qen::test
