// The process's main loop inside a host while editors are open: the first lease hands it to the
// host's run loop, later leases only count, the last one hands it back to the driver it had.
#include "Platform/CHostRunLoopLease.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Platform/CHostMainLoopDriver.h"
#include "Platform/CMainLoop.h"
#include "Platform/CManualMainLoopDriver.h"

namespace qen {
namespace {

using namespace Steinberg;

/// A run loop that keeps the handlers registered with it and counts its references.
class CCountingRunLoop final : public Linux::IRunLoop {
 public:
  tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor) override {
    handlers.push_back(handler);
    return kResultOk;
  }
  tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
    return kResultOk;
  }
  tresult PLUGIN_API registerTimer(Linux::ITimerHandler*, Linux::TimerInterval) override { return kResultOk; }
  tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler*) override { return kResultOk; }
  tresult PLUGIN_API queryInterface(const TUID, void** object) override {
    *object = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return ++references; }
  uint32 PLUGIN_API release() override { return --references; }

  std::vector<Linux::IEventHandler*> handlers;
  uint32 references = 1;
};

TEST(HostRunLoopLease, TheFirstLeaseDrivesTheMainLoopUntilTheLastOneGoes) {
  auto* manual = new CManualMainLoopDriver;
  CMainLoop loop{std::unique_ptr<CMainLoopDriver>(manual)};
  CMainLoop::CScopedMain scoped(loop);
  CCountingRunLoop first, second;
  auto one = std::make_unique<CHostRunLoopLease>(&first);
  EXPECT_EQ(CHostRunLoopLease::getCount(), 1);
  auto* host = dynamic_cast<CHostMainLoopDriver*>(&loop.getDriver());
  ASSERT_TRUE(host);
  EXPECT_EQ(first.handlers.size(), 1u) << "the driver's wake-up";
  auto two = std::make_unique<CHostRunLoopLease>(&second);
  EXPECT_EQ(CHostRunLoopLease::getCount(), 2);
  EXPECT_EQ(&loop.getDriver(), host) << "a later lease keeps the first run loop";
  EXPECT_TRUE(second.handlers.empty());
  EXPECT_EQ(second.references, 1u);

  one.reset();
  EXPECT_EQ(&loop.getDriver(), host) << "kept until the last lease goes";
  int ran = 0;
  loop.post([&] { ++ran; });
  two.reset();
  EXPECT_EQ(CHostRunLoopLease::getCount(), 0);
  EXPECT_EQ(&loop.getDriver(), manual);
  EXPECT_TRUE(first.handlers.empty());
  EXPECT_EQ(first.references, 1u);
  loop.pump();
  EXPECT_EQ(ran, 1) << "work posted meanwhile stays with the loop";
}

}  // namespace
}  // namespace qen
