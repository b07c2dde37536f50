// Blocks on an audio thread of their own while another thread holds the environment's lock (as
// a main thread preempted or in the heap inside a hand-off would): every block ends while the
// lock is still held, without a spin wait, the block's own changes reach the graph, and what
// waits under the lock arrives in a block after the lock is free.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Audio/CAudioProcessPortData.h"
#include "Audio/CAudioVizCollector.h"
#include "AudioTestSupport.h"
#include "Core/CSyncObject.h"
#include "SpinWaitCounter.h"
#include "WrapperTestSupport.h"

namespace qen::test {
namespace {

using Clock = std::chrono::steady_clock;

// The lock is held until the blocks have ended; this bound only guards against a hang (blocks
// that wait for the lock never end while it is held).
constexpr auto HeldAtMost = std::chrono::seconds(20);

class WrapperHeldLock : public WrapperFixture {
 protected:
  CTestWrapper* ready() {
    if (!Application) start();
    CTestWrapper* wrapper = makeWrapper();
    wrapper->postInit();
    wrapper->setInputFormat(2, true, false, 0, true, false);
    wrapper->setOutputFormat(2, true, false);
    wrapper->updateChannelConfig();
    return wrapper;
  }
  static void run(CTestWrapper* wrapper, int frames) {
    std::vector<double> left(std::size_t(frames), 0.25), right(std::size_t(frames), 0.25);
    void* channels[2] = {left.data(), right.data()};
    wrapper->performProcess(channels, channels, frames);
  }
};

// What the audio thread does in each block while the lock is held.
struct Case {
  const char* what;
  bool hostChanges;     // host automation of the gain in every block
  bool channelChange;   // the host's blocks change from two input channels to one
};

TEST_F(WrapperHeldLock, BlocksEndWhileTheLockIsHeldAndWhatWaitsUnderItArrivesLater) {
  const Case cases[] = {
      {"changes waiting from another thread", false, false},
      {"and the host's automation inside the blocks", true, false},
      {"and a change of the host's channels", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTestWrapper* wrapper = ready();
    CAudioEnv* env = wrapper->getAudioEnv();
    auto* viz = dynamic_cast<CAudioVizCollector*>(wrapper->getRootObject()->findObject("plugin.viz-collector"));
    ASSERT_TRUE(viz);
    CAudioViz* meter = viz->getViz("meter");
    for (int i = 0; i < 4; ++i) run(wrapper, 64);
    ASSERT_EQ(wrapper->main()->values.back(), 0.5);

    // Another thread's change of the gain (the graph's watched parameter), a visualisation rate
    // and a viewer wait for the next block; then that thread holds the lock.
    wrapper->param("plugin.modMain.gain")->setSingleElement(0.75, nullptr, nullptr);
    CVectorOutput poll;
    ASSERT_FALSE(isError(viz->requestVizData(poll, 60.0)));
    viz->attachViz(meter);
    OSSpinLockLock(&env->lock);

    std::atomic<bool> done{false};
    int blocks = 0;
    std::int64_t spinWaits = -1;
    std::vector<double> gains;
    int channelsAfter = 0;
    std::thread audio([&] {
      CSpinWaitCounter counter;
      for (int b = 0; b < 16; ++b) {
        if (c.hostChanges) wrapper->addExtEventAutomation(8, 1, 0.125 + b / 64.0);
        if (c.channelChange && b == 4) {
          wrapper->setInputFormat(1, true, false, 0, true, false);
          wrapper->updateChannelConfig();
          channelsAfter = wrapper->hostInputPortData->channelCount;
        }
        run(wrapper, 64);
        ++blocks;
        gains.push_back(wrapper->main()->values.back());
      }
      spinWaits = counter.waits();
      done = true;
    });
    const Clock::time_point holdEnd = Clock::now() + HeldAtMost;
    while (!done && Clock::now() < holdEnd) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool endedWhileHeld = done;
    // The audio thread could not see these while the lock was held.
    const double rateWhileHeld = env->vizRate;
    const int viewersWhileHeld = meter->viewerCount;
    OSSpinLockUnlock(&env->lock);
    audio.join();

    ASSERT_EQ(blocks, 16);
    EXPECT_TRUE(endedWhileHeld) << "the blocks waited for the lock";
    EXPECT_EQ(spinWaits, 0);
    EXPECT_EQ(rateWhileHeld, CAudioEnv::DefaultVizRate);
    EXPECT_EQ(viewersWhileHeld, 0);
    if (c.hostChanges) {
      // The block's own changes did not wait: each reached the graph in its block.
      EXPECT_EQ(gains.front(), 0.125);
      EXPECT_EQ(gains.back(), 0.125 + 15 / 64.0);
    } else {
      EXPECT_EQ(gains.back(), 0.5);
    }
    if (c.channelChange) {
      EXPECT_EQ(channelsAfter, 1);
    }

    // The lock free again: what waited arrives with the next blocks, but for the gain the
    // waiting change set before the host's automation of it, which the graph and the
    // parameter's values keep.
    run(wrapper, 64);
    const double gainAfter = c.hostChanges ? 0.125 + 15 / 64.0 : 0.75;
    EXPECT_EQ(wrapper->main()->values.back(), gainAfter);
    CAudioParamSync gain(wrapper->param("plugin.modMain.gain"), nullptr);
    EXPECT_EQ(gain.getStorage().getElementValue(0, 0, -1.0), gainAfter);
    EXPECT_EQ(env->vizRate, 60.0);
    EXPECT_EQ(meter->viewerCount, 1);
  }
}

}  // namespace
}  // namespace qen::test
