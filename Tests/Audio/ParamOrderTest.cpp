// The order of one parameter's changes on the audio side: a change that reaches it after a later
// change of the same elements (the later one took a road that waited less) is dropped there, so
// that the audio side ends where the parameter's values are.
#include <gtest/gtest.h>

#include <pthread.h>

#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

class ParamOrder : public ParamRuntimeFixture {
 protected:
  void SetUp() override {
    ParamRuntimeFixture::SetUp();
    param = defineFloat("p", "0,0,0,0;0,0", 1);
    settle();
  }
  void TearDown() override {
    env->blockThread.store(pthread_t(), std::memory_order_relaxed);
    ParamRuntimeFixture::TearDown();
  }
  /// A change made inside a block: it goes on the block's own list, unmerged.
  void applyInBlock(const Change& change) {
    env->blockThread.store(pthread_self(), std::memory_order_relaxed);
    apply(param, change);
    env->blockThread.store(pthread_t(), std::memory_order_relaxed);
  }
  /// A block that finds the environment's lock taken: only the block's own changes arrive.
  void blockWithTheLockTaken() {
    OSSpinLockLock(&env->lock);
    cycle();
    OSSpinLockUnlock(&env->lock);
  }
  /// Group 0 as the audio side holds it once everything queued arrived.
  Values audioSide() {
    settle();
    return valuesOf(param->getAudioValues(), 0);
  }

  CAudioParam* param = nullptr;
};

struct OrderCase {
  const char* what;
  int earlierFirst;
  Values earlier;
  bool earlierTruncating;
  int laterFirst;
  Values later;
  bool laterTruncating;
  // Where the later change does not set all the earlier one set, the earlier one still arrives:
  // its elements the later change left alone are not lost.
  bool earlierTaken;
};

const OrderCase Cases[] = {
    {"the same element", 0, {1}, false, 0, {2}, false, false},
    {"an element inside the later run", 1, {1}, false, 0, {2, 2, 2}, false, false},
    {"a cut group the later change keeps as long", 0, {1, 1, 1, 1}, true, 0, {2, 2, 2, 2}, false, false},
    {"anything from a later cut on", 1, {1, 1, 1}, false, 0, {2}, true, false},
    {"elements the later change left alone", 0, {1, 1, 1}, false, 1, {2}, false, true},
    {"a run reaching past the later one", 0, {1, 1}, false, 0, {2}, false, true},
};

// The earlier change waits in the pending list while the block's own later change arrives.
TEST_F(ParamOrder, AnEarlierChangeArrivingAfterALaterOneIsDroppedWhereTheLaterOneSetItsElements) {
  for (const OrderCase& c : Cases) {
    SCOPED_TRACE(c.what);
    apply(param, Change(0, 0, {0, 0, 0, 0}, true));
    ASSERT_EQ(audioSide(), Values({0, 0, 0, 0}));
    apply(param, Change(0, c.earlierFirst, c.earlier, c.earlierTruncating));
    applyInBlock(Change(0, c.laterFirst, c.later, c.laterTruncating));
    blockWithTheLockTaken();
    const Values main = current(param, 0);
    const Values audio = audioSide();
    if (!c.earlierTaken) {
      EXPECT_EQ(audio, main);
      continue;
    }
    // Nothing of the earlier change is lost where the later one did not set the elements.
    ASSERT_EQ(audio.size(), main.size());
    for (std::size_t e = 0; e < main.size(); ++e) {
      if (int(e) < c.laterFirst || int(e) >= c.laterFirst + int(c.later.size())) {
        EXPECT_EQ(audio[e], main[e]) << e;
      }
    }
  }
}

// A batch (a state or a preset) applies its values first and hands them over at its end; a
// change made in between by the block arrives first.
TEST_F(ParamOrder, ABatchHandedOverAfterALaterChangeDoesNotUndoIt) {
  CPtrKeeper<CAudioEventList*> batch(new CAudioEventList);
  apply(param, Change(0, 0, {5, 6, 7, 8}, true), CAudioParamDist(nullptr, batch, false));
  applyInBlock(Change(0, 0, {9, 9, 9, 9}, true));
  cycle();
  collector->attachEventList(batch);
  batch.reset();
  EXPECT_EQ(audioSide(), Values({9, 9, 9, 9}));
  EXPECT_EQ(current(param, 0), Values({9, 9, 9, 9}));
}

// A batch handed over after a later change waits in the pending list is not merged into it:
// merged, its values would come after the later ones'.
TEST_F(ParamOrder, ABatchIsNotMergedIntoALaterChangeWaitingForTheBlock) {
  CPtrKeeper<CAudioEventList*> batch(new CAudioEventList);
  apply(param, Change(0, 0, {5}, false), CAudioParamDist(nullptr, batch, false));
  apply(param, Change(0, 0, {3}, false));
  collector->attachEventList(batch);
  batch.reset();
  EXPECT_EQ(audioSide(), Values({3, 0, 0, 0}));
  EXPECT_EQ(current(param, 0), Values({3, 0, 0, 0}));
}

// Changes that arrive in their order are all taken, merged or not.
TEST_F(ParamOrder, ChangesArrivingInTheirOrderAreAllTaken) {
  apply(param, Change(0, 0, {1}, false));
  apply(param, Change(0, 1, {2}, false));
  applyInBlock(Change(0, 2, {3}, false));
  cycle();
  applyInBlock(Change(0, 3, {4}, false));
  apply(param, Change(0, 0, {5}, false));
  EXPECT_EQ(audioSide(), Values({5, 2, 3, 4}));
  EXPECT_EQ(current(param, 0), Values({5, 2, 3, 4}));
}

}  // namespace
}  // namespace qen::test
