// Kadrin's own interface open (the real "UserInterface.xml", headless) while the host automates
// every parameter in every block on a processing thread of its own: handing the changes to the
// open interface takes nothing from the heap on that thread, and the interface shows the
// host's last values once its own thread has run. A host value that had to wait for its
// parameter is the instance's when the host stops, and never undoes a newer change.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "SpinWaitCounter.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSync.h"
#include "KadrinInterfaceSupport.h"
#include "UI/CUIParam.h"
#include "kadrin-host/CHostParameterChanges.h"
#include "kadrin-host/CHostProcessData.h"
#include "ComponentStateSupport.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qen::test {
namespace {

constexpr int32 BlockFrames = 64;
constexpr int Blocks = 10000;
constexpr ParamID PeriodId = 1, GainId = 4;

// Holds whatever a case takes on a thread of its own until it is set free, as an interface
// thread in the middle of its work holds it.
class CHolder {
 public:
  explicit CHolder(std::function<void(CHolder&)> hold) : thread([this, hold] { hold(*this); }) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return holding; });
  }
  ~CHolder() {
    release();
    thread.join();
  }
  /// Called by the hold once it holds: returns when the holder is set free.
  void holdUntilReleased() {
    std::unique_lock<std::mutex> lock(mutex);
    holding = true;
    changed.notify_all();
    changed.wait(lock, [this] { return released; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false, released = false;
  std::thread thread;
};

// A listener of one parameter's changes that keeps its delivery running until the holder it
// is given is set free.
class CHoldingListener : public CUpdateListener {
 public:
  CHolder* holder = nullptr;
  void onUpdate(const CUpdateData*) override {
    if (holder) holder->holdUntilReleased();
  }
};

class KadrinAudioThreadInterface : public KadrinInterfaceFixture {
 protected:
  /// The ids of every parameter the host may automate, the program list's excepted.
  std::vector<ParamID> automatedIds() {
    std::vector<ParamID> ids;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
      ParameterInfo info{};
      if (controller->getParameterInfo(i, info) != kResultOk) continue;
      if ((info.flags & ParameterInfo::kCanAutomate) && !(info.flags & ParameterInfo::kIsProgramChange))
        ids.push_back(info.id);
    }
    return ids;
  }
  /// The audio side's value of a parameter of the module.
  double audioValue(const char* name) {
    CAudioParamSync sync(controller->getCollector()->getParam(CString(name)), nullptr);
    return sync.getStorage().getElementValue(0, 0, -1.0);
  }
  /// Runs one block on a thread of its own; false when it does not end within a generous
  /// time (it is then left to end once the holder lets go).
  bool blockEnds(CHostProcessData& data, std::thread& audio) {
    std::packaged_task<void()> block([this, &data] {
      controller->process(data.getData());
      data.advance();
    });
    std::future<void> ended = block.get_future();
    audio = std::thread(std::move(block));
    return ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }
  /// Blocks of BlockFrames stereo frames carrying changes, the instance set up, activated and
  /// processing.
  void startProcessing(CHostProcessData& data, CHostParameterChanges& changes) {
    ASSERT_EQ(messageOf(data.prepare(ProcessSetup{kRealtime, kSample32, BlockFrames, 48000.0}, {2}, {2})), "<success>");
    data.setParameterChanges(&changes, nullptr);
    ASSERT_EQ(controller->setupProcessing(data.getSetup()), kResultOk);
    ASSERT_EQ(controller->setActive(true), kResultOk);
    ASSERT_EQ(controller->setProcessing(true), kResultOk);
  }
  /// The value the open interface holds for a knob.
  double shownValue(const char* knob) {
    auto* param = dynamic_cast<CUIParam*>(
        mainEditor->getInterfaceRoot()->findObject(CString((std::string("ui.main-window.knob-") + knob + ".knob-base.ui-param").c_str())));
    EXPECT_TRUE(param) << knob;
    return param ? double(param->getRealValue(0)) : -2.0;
  }
};

TEST_F(KadrinAudioThreadInterface, HostAutomationOfEveryParameterInEveryBlockTakesNothingFromTheHeap) {
  ASSERT_TRUE(openEditor());
  settle();
  const std::vector<ParamID> ids = automatedIds();
  ASSERT_GE(ids.size(), 7u) << "bypass and the six controls of the module";
  CHostProcessData data;
  ASSERT_EQ(messageOf(data.prepare(ProcessSetup{kRealtime, kSample32, BlockFrames, 48000.0}, {2}, {2})), "<success>");
  for (int32 t = 0; t < BlockFrames; ++t) {
    data.getChannel32(kInput, 0, 0)[t] = float(t % 50) / 100.0f;
    data.getChannel32(kInput, 0, 1)[t] = -float(t % 70) / 140.0f;
  }
  CHostParameterChanges changes(int32(ids.size()), 2);
  data.setParameterChanges(&changes, nullptr);
  ASSERT_EQ(controller->setupProcessing(data.getSetup()), kResultOk);
  ASSERT_EQ(controller->setActive(true), kResultOk);
  ASSERT_EQ(controller->setProcessing(true), kResultOk);

  // The interface's thread keeps running its loop while the blocks run, as a host's does.
  std::atomic<bool> done{false};
  std::int64_t heap = 0, firstHeapBlock = -1;
  std::thread audio([&] {
    CAllocationCounter counter;
    for (int b = 0; b < Blocks; ++b) {
      changes.clear();
      for (std::size_t p = 0; p < ids.size(); ++p)
        changes.addPoint(ids[p], int32((b + 11 * p) % BlockFrames), double((b * 7 + int(p) * 13) % 64) / 63.0);
      counter.reset();
      controller->process(data.getData());
      const std::int64_t calls = counter.systemHeapRequests() + counter.systemHeapCalls();
      if (calls > 0 && firstHeapBlock < 0) firstHeapBlock = b;
      heap += calls;
      data.advance();
    }
    done = true;
  });
  while (!done) runLoop.pump(2);
  audio.join();
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(heap, 0) << "first in block " << firstHeapBlock;
  }

  // The interface shows the values of the last block.
  settle();
  const struct {
    const char* knob;
    const char* param;
  } knobs[] = {{"period", "plugin.modMain.modKadrinModule.period"},
               {"duration", "plugin.modMain.modKadrinModule.duration"},
               {"freq", "plugin.modMain.modKadrinModule.freq"},
               {"gain", "plugin.modMain.modKadrinModule.gain"},
               {"variation", "plugin.modMain.modKadrinModule.variation"}};
  for (const auto& k : knobs) EXPECT_DOUBLE_EQ(shownValue(k.knob), audioValue(k.param)) << k.knob;
  EXPECT_EQ(controller->setProcessing(false), kResultOk);
  EXPECT_EQ(controller->setActive(false), kResultOk);
  EXPECT_TRUE(faultLines().empty());
}

// A host change in a block on the processing thread waits for no other thread: not for one
// that holds the parameter (an interface edit), not for one in the middle of delivering the
// collector's updates (the interface told of another change). The value waits for its
// parameter and is taken by the first block after that thread has let go.
TEST_F(KadrinAudioThreadInterface, AHostChangeInABlockWaitsForNoOtherThread) {
  ASSERT_TRUE(openEditor());
  settle();
  CHostProcessData data;
  CHostParameterChanges changes(2, 2);
  ASSERT_NO_FATAL_FAILURE(startProcessing(data, changes));
  CAudioParamCollector* const collector = controller->getCollector();
  CAudioExtParam* const gain = (*controller->getExtParamList())[int(GainId)];
  CAudioExtParam* const period = (*controller->getExtParamList())[int(PeriodId)];
  CHoldingListener periodListener;
  periodListener.setUpdateNotifier(collector, period->getParam());

  const struct {
    const char* held;
    std::function<void(CHolder&)> hold;
  } cases[] = {
      {"the gain parameter's lock",
       [&](CHolder& holder) {
         CAudioParamSync sync(gain->getParam(), nullptr);
         holder.holdUntilReleased();
       }},
      {"a delivery of the collector's updates",
       [&](CHolder& holder) {
         periodListener.holder = &holder;
         period->setAutomationValueFromHost(period->getLastAutomationValue() < 0.5 ? 0.75 : 0.25);
         periodListener.holder = nullptr;
       }},
  };
  double value = 0.125;
  for (const auto& c : cases) {
    value += 0.25;
    const double before = gain->getLastAutomationValue();
    std::thread audio;
    {
      CHolder holder(c.hold);
      changes.clear();
      changes.addPoint(GainId, 5, value);
      const bool ended = blockEnds(data, audio);
      EXPECT_TRUE(ended) << "the block waited for " << c.held;
      if (ended) {
        EXPECT_EQ(gain->getLastAutomationValue(), before) << "the value waits while " << c.held << " is held";
      }
    }
    audio.join();
    changes.clear();
    ASSERT_TRUE(blockEnds(data, audio)) << c.held;
    audio.join();
    EXPECT_EQ(gain->getLastAutomationValue(), value) << "taken by the next block after " << c.held;
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(GainId), value) << c.held;
  }
  periodListener.setUpdateNotifier(nullptr, nullptr);
  EXPECT_EQ(controller->setProcessing(false), kResultOk);
  EXPECT_EQ(controller->setActive(false), kResultOk);
  EXPECT_TRUE(faultLines().empty());
}

// The wrapper's own host parameters (here the offline switch, which a block's process mode
// sets) wait for no other thread in a block on the processing thread either: the value waits
// for its parameter and is taken by the first block after the other thread has let go.
TEST_F(KadrinAudioThreadInterface, AHostStatusChangeInABlockWaitsForNoOtherThread) {
  ASSERT_TRUE(openEditor());
  settle();
  CHostProcessData data;
  ASSERT_EQ(messageOf(data.prepare(ProcessSetup{kRealtime, kSample32, BlockFrames, 48000.0}, {2}, {2})), "<success>");
  ASSERT_EQ(controller->setupProcessing(data.getSetup()), kResultOk);
  ASSERT_EQ(controller->setActive(true), kResultOk);
  ASSERT_EQ(controller->setProcessing(true), kResultOk);
  CAudioParamCollector* const collector = controller->getCollector();
  CAudioParam* const offline = collector->getParam(CString("plugin.modMain.host-offline"));
  CAudioExtParam* const period = (*controller->getExtParamList())[int(PeriodId)];
  CHoldingListener periodListener;
  periodListener.setUpdateNotifier(collector, period->getParam());

  // The parameter's value can be read while the other thread holds no lock on it.
  const struct {
    const char* held;
    bool valueReadable;
    std::function<void(CHolder&)> hold;
  } cases[] = {
      {"the offline parameter's lock", false,
       [&](CHolder& holder) {
         CAudioParamSync sync(offline, nullptr);
         holder.holdUntilReleased();
       }},
      {"a delivery of the collector's updates", true,
       [&](CHolder& holder) {
         periodListener.holder = &holder;
         period->setAutomationValueFromHost(period->getLastAutomationValue() < 0.5 ? 0.75 : 0.25);
         periodListener.holder = nullptr;
       }},
  };
  std::thread audio;
  ASSERT_TRUE(blockEnds(data, audio));
  audio.join();
  bool isOffline = false;
  for (const auto& c : cases) {
    ASSERT_EQ(audioValue("plugin.modMain.host-offline"), isOffline ? 1.0 : 0.0) << c.held;
    isOffline = !isOffline;
    data.getData().processMode = isOffline ? kOffline : kRealtime;
    {
      CHolder holder(c.hold);
      const bool ended = blockEnds(data, audio);
      EXPECT_TRUE(ended) << "the block waited for " << c.held;
      if (ended && c.valueReadable) {
        EXPECT_EQ(audioValue("plugin.modMain.host-offline"), isOffline ? 0.0 : 1.0)
            << "the value waits while " << c.held << " is held";
      }
    }
    audio.join();
    ASSERT_TRUE(blockEnds(data, audio)) << c.held;
    audio.join();
    EXPECT_EQ(audioValue("plugin.modMain.host-offline"), isOffline ? 1.0 : 0.0)
        << "taken by the next block after " << c.held;
  }
  periodListener.setUpdateNotifier(nullptr, nullptr);
  EXPECT_EQ(controller->setProcessing(false), kResultOk);
  EXPECT_EQ(controller->setActive(false), kResultOk);
  EXPECT_TRUE(faultLines().empty());
}

// The last host change before a stop comes while another thread holds the parameter (a host
// asking the value's text, an interface edit), so the block leaves it waiting; no block follows
// (a transport stop, a deactivation). The state saved afterwards holds it. And a state loaded
// after such a stop stands: the next block does not bring the older host value back.
TEST_F(KadrinAudioThreadInterface, TheHostsLastChangeBeforeAStopIsKeptAndNeverUndoesANewerState) {
  ASSERT_TRUE(openEditor());
  settle();
  CHostProcessData data;
  ASSERT_EQ(messageOf(data.prepare(ProcessSetup{kRealtime, kSample32, BlockFrames, 48000.0}, {2}, {2})), "<success>");
  CHostParameterChanges changes(1, 2);
  data.setParameterChanges(&changes, nullptr);
  ASSERT_EQ(controller->setupProcessing(data.getSetup()), kResultOk);
  CAudioExtParam* const gain = (*controller->getExtParamList())[int(GainId)];
  const struct {
    const char* stop;
    std::function<void()> stopNow;
  } stops[] = {
      {"processing switched off", [&] { EXPECT_EQ(controller->setProcessing(false), kResultOk); }},
      {"processing switched off and the instance deactivated",
       [&] {
         EXPECT_EQ(controller->setProcessing(false), kResultOk);
         EXPECT_EQ(controller->setActive(false), kResultOk);
       }},
  };
  double value = 0.125;
  for (const auto& s : stops) {
    ASSERT_EQ(controller->setActive(true), kResultOk);
    ASSERT_EQ(controller->setProcessing(true), kResultOk);
    std::thread audio;
    changes.clear();
    ASSERT_TRUE(blockEnds(data, audio));
    audio.join();
    const std::string before = stateOf(controller);
    const double older = gain->getLastAutomationValue();
    for (const bool newerStateLoaded : {false, true}) {
      value += 0.125;
      {
        CHolder holder([&](CHolder& h) {
          CAudioParamSync sync(gain->getParam(), nullptr);
          h.holdUntilReleased();
        });
        changes.clear();
        changes.addPoint(GainId, 3, value);
        ASSERT_TRUE(blockEnds(data, audio)) << s.stop;
        audio.join();
        ASSERT_EQ(gain->getLastAutomationValue(), older) << "the value waits while the parameter is held";
        s.stopNow();
      }
      if (!newerStateLoaded) {
        const std::string after = stateOf(controller);
        EXPECT_EQ(gain->getLastAutomationValue(), value) << s.stop;
        EXPECT_NE(after, before) << s.stop << ": the saved state holds the host's last value";
        // Back to the older value for the next round, as a state the host loads.
        ASSERT_EQ(setStateOf(controller, before), kResultOk);
        EXPECT_EQ(gain->getLastAutomationValue(), older);
        if (!controller->isProcessingStarted()) {
          ASSERT_EQ(controller->setActive(true), kResultOk);
        }
        ASSERT_EQ(controller->setProcessing(true), kResultOk);
        continue;
      }
      ASSERT_EQ(setStateOf(controller, before), kResultOk) << s.stop;
      if (!controller->isProcessingStarted()) {
        ASSERT_EQ(controller->setActive(true), kResultOk);
      }
      ASSERT_EQ(controller->setProcessing(true), kResultOk);
      changes.clear();
      ASSERT_TRUE(blockEnds(data, audio));
      audio.join();
      EXPECT_EQ(gain->getLastAutomationValue(), older) << s.stop << ": the state loaded after the stop stands";
      EXPECT_EQ(stateOf(controller), before) << s.stop;
    }
    EXPECT_EQ(controller->setProcessing(false), kResultOk);
    EXPECT_EQ(controller->setActive(false), kResultOk);
  }
  EXPECT_TRUE(faultLines().empty());
}

// A host that runs blocks on several process threads in turn switches processing off on one of
// them, maybe not the one that ran the last block (Ardour does). A host value that waited for its
// parameter is taken there, and its change is handed to the open interface as a block hands it:
// the switch-off takes nothing from the heap and waits on no lock, and the interface shows the
// value once its own thread has run.
TEST_F(KadrinAudioThreadInterface, AStopOnAnotherProcessThreadHandsAWaitingValueToTheInterfaceWithoutWaiting) {
  ASSERT_TRUE(openEditor());
  settle();
  CHostProcessData data;
  CHostParameterChanges changes(1, 2);
  ASSERT_NO_FATAL_FAILURE(startProcessing(data, changes));
  CAudioExtParam* const gain = (*controller->getExtParamList())[int(GainId)];
  std::thread audio;
  ASSERT_TRUE(blockEnds(data, audio));
  audio.join();
  const double value = gain->getLastAutomationValue() < 0.5 ? 0.875 : 0.125;
  {
    CHolder holder([&](CHolder& h) {
      CAudioParamSync sync(gain->getParam(), nullptr);
      h.holdUntilReleased();
    });
    changes.addPoint(GainId, 3, value);
    ASSERT_TRUE(blockEnds(data, audio));
    audio.join();
  }
  ASSERT_NE(gain->getLastAutomationValue(), value) << "the host's value did not wait";
  std::int64_t heap = 0, locks = 0;
  std::thread other([&] {
    CAllocationCounter allocations;
    CLockCounter lockCalls;
    EXPECT_EQ(controller->setProcessing(false), kResultOk);
    heap = allocations.systemHeapRequests() + allocations.systemHeapCalls();
    locks = lockCalls.calls();
  });
  other.join();
  EXPECT_EQ(gain->getLastAutomationValue(), value) << "the stop took the waiting value";
  if (CAllocationCounter::systemHeapCounted()) {
    EXPECT_EQ(heap, 0);
  }
  EXPECT_EQ(locks, 0) << CLockCounter::lastCall();
  settle();
  EXPECT_DOUBLE_EQ(shownValue("gain"), audioValue("plugin.modMain.modKadrinModule.gain"));
  EXPECT_EQ(controller->setActive(false), kResultOk);
  EXPECT_TRUE(faultLines().empty());
}

// While it lives, every third request the given thread makes of the block pool or, through it,
// of the system heap, and each one it makes while a given lock is taken, first holds that thread
// up, as a thread preempted or held up by a slow page fault inside the heap would be, until the
// processing thread has completed a few more blocks; a limited number of times. A hold-up whose
// blocks do not come within a generous bound (a guard against a hang only: the processing thread
// waits for the held thread) ends the hold-ups. Made before the processing thread starts; what
// the allocator's observer reads is atomic, as other threads call it too.
class CHeldUpHeap {
 public:
  CHeldUpHeap(pthread_t thread, const OSSpinLock& lock, int holdUps, std::int64_t blocksPerHoldUp,
              const std::atomic<std::int64_t>& blocks) {
    Thread.store(thread);
    Lock.store(&lock);
    HoldUpsLeft.store(holdUps);
    BlocksPerHoldUp.store(blocksPerHoldUp);
    Blocks.store(&blocks);
    HeldUp.store(0);
    Stalled.store(0);
    Requests.store(0);
    Previous.store(CMemoryBlockPoolAllocator::observer.exchange(&observe));
  }
  ~CHeldUpHeap() { CMemoryBlockPoolAllocator::observer.store(Previous.load()); }
  CHeldUpHeap(const CHeldUpHeap&) = delete;
  CHeldUpHeap& operator=(const CHeldUpHeap&) = delete;
  /// Hold-ups during which the processing thread completed its blocks.
  int heldUp() const { return HeldUp.load(); }
  /// Hold-ups during which it did not.
  int stalled() const { return Stalled.load(); }

 private:
  static bool observe(CMemoryBlockPoolAllocator::Request request) noexcept {
    if (pthread_equal(pthread_self(), Thread.load()) &&
        (Requests.fetch_add(1) % 3 == 2 || Lock.load()->state.load() != 0) && HoldUpsLeft.load() > 0) {
      HoldUpsLeft.fetch_sub(1);
      holdUp();
    }
    const CMemoryBlockPoolAllocator::Observer previous = Previous.load();
    return previous ? previous(request) : true;
  }
  // Takes nothing from the heap: it runs inside the allocator.
  static void holdUp() noexcept {
    const std::atomic<std::int64_t>& blocks = *Blocks.load();
    const std::int64_t until = blocks.load() + BlocksPerHoldUp.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (blocks.load() < until) {
      if (std::chrono::steady_clock::now() >= deadline) {
        Stalled.fetch_add(1);
        HoldUpsLeft.store(0);
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    HeldUp.fetch_add(1);
  }
  static inline std::atomic<pthread_t> Thread{};
  static inline std::atomic<const OSSpinLock*> Lock{nullptr};
  static inline std::atomic<int> HoldUpsLeft{0};
  static inline std::atomic<std::int64_t> BlocksPerHoldUp{0};
  static inline std::atomic<const std::atomic<std::int64_t>*> Blocks{nullptr};
  static inline std::atomic<int> HeldUp{0}, Stalled{0};
  static inline std::atomic<std::int64_t> Requests{0};
  static inline std::atomic<CMemoryBlockPoolAllocator::Observer> Previous{nullptr};
};

// The host's main thread writes values through the controller and loads states while the
// processing thread runs blocks with host automation; now and then the main thread is held up
// inside the heap, also in the middle of handing a change over under the environment's lock,
// until the processing thread has completed a few more blocks. No block waits for it: the blocks
// go on meanwhile, and none spins on a lock or calls a blocking lock function.
TEST_F(KadrinAudioThreadInterface, AMainThreadHeldUpInTheHeapHoldsUpNoBlock) {
  ASSERT_TRUE(openEditor());
  settle();
  const std::vector<ParamID> ids = automatedIds();
  CHostProcessData data;
  CHostParameterChanges changes(1, 2);
  ASSERT_NO_FATAL_FAILURE(startProcessing(data, changes));
  const std::string state = stateOf(controller);

  constexpr int HoldUps = 8;
  constexpr std::int64_t BlocksPerHoldUp = 3;
  std::atomic<std::int64_t> blocks{0};
  std::atomic<bool> done{false};
  std::int64_t spinWaits = 0, lockCalls = 0;
  const char* lockCall = "";
  int heldUp = 0, stalled = 0;
  {
    CHeldUpHeap heap(pthread_self(), controller->getAudioEnv()->lock, HoldUps, BlocksPerHoldUp, blocks);
    std::thread audio([&] {
      CSpinWaitCounter spins;
      CLockCounter locks;
      for (std::int64_t b = 0; !done.load(); ++b) {
        changes.clear();
        changes.addPoint(GainId, int32(b % BlockFrames), double(b % 64) / 63.0);
        spins.reset();
        locks.reset();
        controller->process(data.getData());
        spinWaits += spins.waits();
        if (locks.calls() > 0) lockCall = CLockCounter::lastCall();
        lockCalls += locks.calls();
        data.advance();
        blocks.store(b + 1);
      }
    });
    for (int round = 0; round < 400 && heap.heldUp() < HoldUps && heap.stalled() == 0; ++round) {
      for (std::size_t p = 0; p < ids.size(); ++p)
        if (ids[p] != GainId) controller->setParamNormalized(ids[p], double((round * 5 + int(p)) % 32) / 31.0);
      if (round % 10 == 9) {
        EXPECT_EQ(setStateOf(controller, state), kResultOk);
      }
      runLoop.pump(0);
    }
    done = true;
    audio.join();
    heldUp = heap.heldUp();
    stalled = heap.stalled();
  }

  if (stalled == 0) {
    EXPECT_GE(heldUp, HoldUps / 2) << "the main thread was held up inside the heap";
  }
  EXPECT_EQ(stalled, 0) << "the blocks stopped while the main thread was held up inside the heap";
  EXPECT_EQ(spinWaits, 0) << "the processing thread spun on a lock the main thread held";
  EXPECT_EQ(lockCalls, 0) << "the processing thread called " << lockCall;
  EXPECT_EQ(controller->setProcessing(false), kResultOk);
  EXPECT_EQ(controller->setActive(false), kResultOk);
  EXPECT_TRUE(faultLines().empty());
}

}  // namespace
}  // namespace qen::test
