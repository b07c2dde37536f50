// The mark-up timer: rate attributes, reinstallation, creation errors, ticks through the
// listeners' bridges, and removal of the system timer.
#include "Core/CTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "CObjectTestSupport.h"
#include "CQueuedEventBridge.h"
#include "Core/CConsoleCapture.h"
#include "Platform/CMainLoop.h"
#include "Platform/CManualMainLoopDriver.h"

namespace qen::test {
namespace {

class Timer : public ObjectFixture {
 protected:
  // driver is made first, then handed to loop, which owns it from then on; scoped uses loop, so
  // the declaration order driver, loop, scoped must match this order.
  Timer() : driver(new CManualMainLoopDriver), loop(std::unique_ptr<CMainLoopDriver>(driver)), scoped(loop) {}

  // Time starts at 100, so a deadline reads as 100 plus the interval; root's bridge is the queued
  // one, so ticks wait until runPending hands them to handler.
  void SetUp() override {
    ObjectFixture::SetUp();
    driver->setTime(100.0);
    addCreator("core:timer", &CTimer::create, &CTimer::registerHandlers);
    addCreator("test:bridge-handler", &createBridgeHandler, &CObject::registerHandlers);
    root->setOwnEventBridge(&bridge);
    handler = make<CObjectEventBridgeHandler>(root, "test:bridge-handler", "bridge");
    timer = make<CTimer>(root, "core:timer", "timer");
  }

  // The manual driver's next timer deadline; Never, infinity, means no timer is installed.
  double deadline() const { return driver->getDeadline(); }
  static constexpr double Never = std::numeric_limits<double>::infinity();

  CManualMainLoopDriver* driver;  // owned by loop
  CMainLoop loop;
  CMainLoop::CScopedMain scoped;
  CQueuedEventBridge bridge;
  CObjectEventBridgeHandler* handler = nullptr;
  CTimer* timer = nullptr;
};

struct RateCase {
  const char* attribute;
  const char* value;
  double interval;
};

TEST_F(Timer, RateAttributesGiveTheTableIntervals) {
  // fps gives 1 divided by the value, capped at 1000 seconds when the value is empty, not
  // positive, not a number or tiny, and floored at 0.001 above 1000; interval is kept as given but
  // never below 0.001, which empty also gives.
  const RateCase cases[] = {
      {"fps", "", 1000.0},        {"fps", "0", 1000.0},        {"fps", "-3", 1000.0},
      {"fps", "abc", 1000.0},     {"fps", "0.0001", 1000.0},   {"fps", "40", 0.025},
      {"fps", "1000", 0.001},     {"fps", "2000", 0.001},      {"fps", "5000", 0.001},
      {"interval", "0", 0.001},   {"interval", "-1", 0.001},   {"interval", "0.0005", 0.001},
      {"interval", "", 0.001},    {"interval", "0.25", 0.25},  {"interval", "5000", 5000.0},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "=" + c.value);
    CTimer* t = make<CTimer>(root, "core:timer", "t");
    CErrorCode err = t->setAttribute(c.attribute, c.value, true);
    ASSERT_FALSE(err) << lines(err);
    // The tolerance is relative, 1e-12 of the expected interval.
    EXPECT_NEAR(t->getInterval(), c.interval, c.interval * 1e-12);
    EXPECT_TRUE(t->isInstalled());
    EXPECT_NEAR(deadline(), 100.0 + c.interval, 1e-9);
    t->release();
    EXPECT_EQ(deadline(), Never);
  }
}

TEST_F(Timer, NoTimerUntilARateIsSet) {
  EXPECT_EQ(timer->getInterval(), 0.0);
  EXPECT_FALSE(timer->isInstalled());
  EXPECT_EQ(deadline(), Never);
}

// The same rate, by fps or by the equal interval, keeps the running timer: after 0.01 seconds the
// deadline stays 100.025 instead of becoming 100.035.
TEST_F(Timer, SameRateAgainKeepsTheRunningTimer) {
  ASSERT_FALSE(timer->setAttribute("fps", "40", true));
  driver->advance(0.01);
  ASSERT_FALSE(timer->setAttribute("fps", "40", true));
  EXPECT_NEAR(deadline(), 100.025, 1e-9);
  ASSERT_FALSE(timer->setAttribute("interval", "0.025", true));
  EXPECT_NEAR(deadline(), 100.025, 1e-9);
}

TEST_F(Timer, NewRateRestartsThePhase) {
  ASSERT_FALSE(timer->setAttribute("fps", "40", true));
  driver->advance(0.01);
  ASSERT_FALSE(timer->setAttribute("interval", "0.5", true));
  // The new interval counts from the current time: 100.01 + 0.5 = 100.51.
  EXPECT_NEAR(deadline(), 100.51, 1e-9);
}

TEST_F(Timer, CreationFailureReportsTheStatus) {
  // A nonzero status makes timer creation fail; the error names the status, the timer's source
  // location and the object's name, and the rate is still stored, 1/10 = 0.1.
  driver->setTimerStatus(-50);
  CErrorCode err = timer->setAttribute("fps", "10", true);
  ASSERT_TRUE(err);
  const std::string text = lines(err);
  EXPECT_NE(text.find("Timer creation error -50."), std::string::npos) << text;
  EXPECT_NE(text.find("Sources/Core/CTimer( "), std::string::npos) << text;
  EXPECT_NE(text.find(" // timer"), std::string::npos) << text;
  EXPECT_FALSE(timer->isInstalled());
  EXPECT_NEAR(timer->getInterval(), 0.1, 1e-12);

  driver->setTimerStatus(0);
  ASSERT_FALSE(timer->setAttribute("fps", "20", true));
  EXPECT_TRUE(timer->isInstalled());
}

TEST_F(Timer, TickReachesListenersThroughTheirBridgeAfterTheCallback) {
  auto* listener = make<CRecorder>(root, "test:recorder", "listener");
  listener->listenObject(timer->getFullName(), "tick", "ping");
  ASSERT_FALSE(timer->setAttribute("interval", "0.5", true));

  // At 100.4 no tick is due; at 100.5 the tick is only queued in the bridge, and the listener sees
  // it when runPending delivers it.
  driver->advance(0.4);
  loop.pump();
  EXPECT_EQ(bridge.getPendingCount(), 0);

  driver->advance(0.1);
  loop.pump();
  EXPECT_TRUE(listener->calls.empty());
  EXPECT_EQ(bridge.getPendingCount(), 1);
  EXPECT_EQ(bridge.runPending(*handler), 1);
  EXPECT_EQ(listener->calls, std::vector<std::string>{"ping"});

  driver->advance(0.5);
  loop.pump();
  bridge.runPending(*handler);
  EXPECT_EQ(listener->calls.size(), 2u);
}

TEST_F(Timer, ReleaseListenersStopsTicksAndANewRateStartsThem) {
  auto* listener = make<CRecorder>(root, "test:recorder", "listener");
  listener->listenObject(timer->getFullName(), "tick", "ping");
  ASSERT_FALSE(timer->setAttribute("fps", "2", true));
  // releaseListeners also uninstalls the timer, so a second of time passes with no tick until a
  // new rate, 4 fps or 0.25 seconds, installs it again.
  timer->releaseListeners();
  EXPECT_FALSE(timer->isInstalled());
  EXPECT_EQ(deadline(), Never);
  driver->advance(1.0);
  loop.pump();
  EXPECT_EQ(bridge.getPendingCount(), 0);

  ASSERT_FALSE(timer->setAttribute("fps", "4", true));
  EXPECT_TRUE(timer->isInstalled());
  driver->advance(0.25);
  loop.pump();
  EXPECT_EQ(bridge.getPendingCount(), 1);
}

TEST_F(Timer, DestructorRemovesTheSystemTimer) {
  // Made outside the object tree and given a rate through attrInterval directly; deleting it must
  // leave the driver with no deadline.
  CObject* object = CTimer::create();
  auto* lone = static_cast<CTimer*>(object);
  CAttribute rate;
  rate = 0.5;
  ASSERT_FALSE(lone->attrInterval(rate));
  EXPECT_TRUE(lone->isInstalled());
  delete lone;
  EXPECT_EQ(deadline(), Never);
  driver->advance(1.0);
  loop.pump();  // would call into the deleted timer if it were still installed
}

TEST_F(Timer, TickWithoutNotifyServerSendsNothing) {
  CObject* object = CTimer::create();
  auto* lone = static_cast<CTimer*>(object);
  CConsoleCapture capture;
  // A tick on this lone timer must neither fail nor print anything.
  lone->doTick();
  EXPECT_EQ(capture.getLineCount(), 0);
  delete lone;
}

}  // namespace
}  // namespace qen::test
