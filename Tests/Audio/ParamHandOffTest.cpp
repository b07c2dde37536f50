// The hand-off of parameter changes between an editing thread and the audio thread, and the
// audio thread's steady state.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioParamSubscriber.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

class ParamHandOffTest : public ParamRuntimeFixture {
 protected:
  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    for (int i = 0; i < ParamCount; ++i) {
      const std::string name = "p" + std::to_string(i);
      params.push_back(defineFloat(name.c_str(), "0,0,0,0;0,0", 1));
    }
    settle();
    for (CAudioParam* p : params)
      for (int g : {-1, 0, 1}) subscribe(p, g, -1);
    audioCycle();  // the processes take their initial events
  }
  /// The audio thread's cycle: take, distribute, free the list; the processes take their events.
  void audioCycle() {
    CPtrKeeper<CAudioEventList*> list;
    collector->takePendingList(list);
    collector->distributeEvents(list);
    list.reset();
    for (auto& process : processes) process->forget();
  }

  static constexpr int ParamCount = 3;
  std::vector<CAudioParam*> params;
};

// One thread edits, by single changes and attached batches, processing on and off, while the
// audio thread takes and distributes; every event is destroyed once and the audio side ends
// equal to the edited values.
TEST_F(ParamHandOffTest, EditsAndDistributionOnTwoThreadsAgree) {
  CAudioEvent::setLiveCounting(true);
  const std::int64_t liveBefore = CAudioEvent::getLiveCount();
  std::atomic<bool> editing{true};
  std::thread audio([&] {
    while (editing.load()) audioCycle();
  });
  std::minstd_rand random(1234);
  double next = 1.0;
  for (int step = 0; step < 20000; ++step) {
    if (step % 500 == 0) {
      CSyncKeeperSpin keeper(&env->lock);
      env->isProcessing = !env->isProcessing;
    }
    const auto change = [&] {
      const int group = int(random() % 2), first = int(random() % 4), count = int(random() % 3);
      Values values;
      for (int k = 0; k < count; ++k) values.push_back(next++);
      return std::make_unique<Change>(group, first, values, random() % 4 == 0);
    };
    CAudioParam* p = params[random() % ParamCount];
    if (random() % 3 != 0) {
      apply(p, *change());
      continue;
    }
    CPtrKeeper<CAudioEventList*> batch(new CAudioEventList);
    const int size = 1 + int(random() % 5);
    for (int k = 0; k < size; ++k) apply(params[random() % ParamCount], *change(), CAudioParamDist(nullptr, batch, false));
    collector->attachEventList(batch);
    batch.reset();  // released while the audio thread may already hold the same events
  }
  editing = false;
  audio.join();

  audioCycle();
  CPtrKeeper<CAudioEventList*> empty(new CAudioEventList);
  collector->distributeEvents(empty);
  for (CAudioParam* p : params) {
    CAudioParamSync sync(p, nullptr);
    for (int g = 0; g < 2; ++g) EXPECT_EQ(valuesOf(p->getAudioValues(), g), valuesOf(sync.getStorage(), g)) << g;
    EXPECT_EQ(p->getAudioValues().getGroupCount(), sync.getStorage().getGroupCount());
  }
  EXPECT_EQ(CAudioEvent::getLiveCount(), liveBefore);
  CAudioEvent::setLiveCounting(false);
}

// Once the lists have grown, distributing the same stream of changes again and again takes
// nothing from the allocator on the distributing thread.
TEST_F(ParamHandOffTest, SteadyDistributionAllocatesNothing) {
  env->isProcessing = true;
  // Changes made inside a block stay events of their own: the lists see all sixteen.
  env->blockThread.store(pthread_self());
  std::int64_t requests = 0;
  for (int round = 0; round < 40; ++round) {
    for (int k = 0; k < 16; ++k) {
      Change change(k % 2, k % 4, {double(round), double(k)}, false);
      apply(params[std::size_t(k) % params.size()], change);
    }
    CAllocationCounter counter;
    audioCycle();
    if (round == 0) {
      EXPECT_GT(counter.total(), 0);  // the lists grow once
    }
    if (round >= 4) requests += counter.total();
  }
  EXPECT_EQ(requests, 0);
}

}  // namespace
}  // namespace qen::test
