/*
 * Exercises the parameter collector through `ParamRuntimeFixture`. Changes applied on a thread
 * that is not `env->blockThread` merge into one pending event. Changes applied on the block thread
 * are kept apart and in order, and `cycle()` leaves them in `taken`. `distributeEvents` passes a
 * list's events to the audio-side values and to the subscribers whose filters match. Other tests
 * cover memory reserved so that event lists avoid the system heap, immediate and attached batches,
 * the `lockedChanges` hand-off counter, and registries kept longest prefix first that are offered
 * parameter names once enabled.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamSubscriber.h"
#include "Core/CMemoryBlockPoolAllocator.h"
#include "ParamRuntimeTestSupport.h"

namespace qen::test {
namespace {

class CAudioParamCollectorTest : public ParamRuntimeFixture {
 protected:
  // Makes a test registry under `root` and gives it a hierarchy prefix and the enumerated flag. It
  // then registers it with the collector, so the registry order reflects every call.
  CTestRegistry* registry(const char* name, const char* hierarchy, bool enumerated) {
    auto* made = make<CTestRegistry>(root, "test:registry", name);
    made->setUp(hierarchy, enumerated);
    collector->registerRegistry(made);
    return made;
  }
};

TEST_F(CAudioParamCollectorTest, ReservedEventMemoryServesTheFirstPendingListWithoutTheSystemHeap) {
  // Under a sanitizer's allocator, each request reaches the system heap, so a zero count could not
  // hold.
  if (!CAllocationCounter::systemHeapCounted()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  // A list of twelve events takes the list and entry blocks of 1, 2, 4 and 8 entries.
  std::vector<std::unique_ptr<CPoolClassDrain>> drained;
  drained.push_back(std::make_unique<CPoolClassDrain>(sizeof(CAudioEventList)));
  for (std::uint64_t entries : {1, 2, 4, 8})
    drained.push_back(std::make_unique<CPoolClassDrain>(entries * sizeof(CAudioEventListItem)));
  ASSERT_TRUE(collector->reserveEventMemory(12));
  // The counter starts only after the reservation, so it sees just the list's construction and its
  // `reserve(12)`.
  CAllocationCounter counter;
  CPtrKeeper<CAudioEventList*> list(new CAudioEventList);
  ASSERT_TRUE(list && list->reserve(12));
  EXPECT_EQ(counter.systemHeapRequests(), 0);
}

TEST_F(CAudioParamCollectorTest, ReservationInTheInstanceCacheServesFirstBlocksThatLayOutEveryParameterOnOtherThreads) {
  if (!CAllocationCounter::systemHeapCounted()) GTEST_SKIP() << "the sanitizer's allocator takes every request";
  // Parameters defined and never distributed: the first block lays out each one's audio-side
  // values, a block of one value's class apiece, all held at once, lists each in its own event
  // list and lists more parameters as touched than the collector holds inline. Too many for
  // the fresh blocks that come along with one to make up for a short reservation.
  constexpr int ParamCount = 40;
  const auto nameOf = [](int i) { return "p" + std::to_string(i); };
  for (int i = 0; i < ParamCount; ++i) defineFloat(nameOf(i).c_str(), "0");
  // Other threads have drawn every shared block of the small classes: what a thread keeps of
  // them is then what it made itself.
  std::vector<std::unique_ptr<CPoolClassDrain>> drained;
  const auto drainSmallClasses = [&drained] {
    // Draws the shared blocks of the sixteen size classes from 16 to 256 bytes in steps of 16. The
    // pointers are kept in `drained` so the blocks stay taken for the whole test.
    for (std::uint64_t size = 16; size <= 256; size += 16) drained.push_back(std::make_unique<CPoolClassDrain>(size));
  };
  // Reserved on the activating thread in the instance's cache, as a wrapper does; each block
  // then comes on a thread that never ran one, as a host's worker pool hands them out.
  CMemoryBlockCache* const cache = CMemoryBlockPoolAllocator::makeBlockCache();
  ASSERT_NE(cache, nullptr);
  // The reservation runs inside a `CBlockCacheScope` on its own thread, so the reserved blocks
  // land in `cache` and not in a thread-local store that later threads could not reach.
  std::thread activating([&] {
    drainSmallClasses();
    const CBlockCacheScope blocks(cache);
    EXPECT_TRUE(collector->reserveEventMemory(12));
  });
  activating.join();
  // The next block's list: the events of a distribution reach the audio-side values at the
  // next one.
  CPtrKeeper<CAudioEventList*> next(new CAudioEventList);
  ASSERT_TRUE(next);
  std::int64_t heapRequests = 0;
  // Runs one block on a fresh thread that first drains the small classes and then scopes the same
  // cache. The system heap requests made by the block are added up. The join before returning
  // keeps the update of `heapRequests` from overlapping another thread.
  const auto onAWorker = [&](const std::function<void()>& block) {
    std::thread worker([&] {
      drainSmallClasses();
      const CBlockCacheScope blocks(cache);
      CAllocationCounter counter;
      block();
      heapRequests += counter.systemHeapRequests();
    });
    worker.join();
  };
  env->isProcessing = true;
  env->blockThread.store(pthread_self());  // this thread stands for one inside a block
  // Collecting and distributing run on two different workers. Only blocks reserved in the shared
  // cache can serve both.
  onAWorker([&] { cycle(); });
  onAWorker([&] {
    collector->distributeEvents(next);
    taken.reset();
  });
  EXPECT_EQ(heapRequests, 0);
  // Each of the 40 parameters must have received its audio-side value through the worker's
  // distribution.
  for (int i = 0; i < ParamCount; ++i) EXPECT_EQ(valuesOf(collector->getParam(CString(nameOf(i).c_str()))->getAudioValues(), 0), (Values{0})) << i;
  // The cache is deleted only after every thread that scoped it has joined.
  CMemoryBlockPoolAllocator::deleteBlockCache(cache);
}

// After 50 more names are created, the first name still maps to the same object. Its address stays
// fixed while the collector grows.
TEST_F(CAudioParamCollectorTest, GetParamMakesEachNameOnceAndKeepsItsAddress) {
  CAudioParam* a = collector->getParam("plugin.modMain.a");
  for (int i = 0; i < 50; ++i) collector->getParam(CString("plugin.x") + CString::itos(i, 0, 10));
  EXPECT_EQ(collector->getParam("plugin.modMain.a"), a);
  EXPECT_EQ(narrow(a->getName()), "plugin.modMain.a");
  EXPECT_EQ(a->getCollector(), collector);
  EXPECT_EQ(a->getInfo(), nullptr);
}

TEST_F(CAudioParamCollectorTest, MergesPendingChangesButThoseMadeInsideABlock) {
  CAudioParam* p = defineFloat("p", "0,0");
  settle();
  // Both changes write two values from element 0 of group 0 without truncating, so `b` fully
  // covers `a` when they merge.
  Change a(0, 0, {1, 2}, false), b(0, 0, {3, 4}, false);
  apply(p, a);
  apply(p, b);
  EXPECT_EQ(pendingCount(), 1);
  settle();

  // Processing, but this thread is in no block: a host's main thread while its transport
  // stands, or before processing was switched on, or a flush while no block runs.
  env->isProcessing = true;
  // With processing on but this thread outside any block, 2000 changes still collapse into a
  // single pending event.
  for (int i = 0; i < 1000; ++i) {
    apply(p, a);
    apply(p, b);
  }
  EXPECT_EQ(pendingCount(), 1);
  settle();

  // The thread inside a block: its changes are taken at its next sub-block, in order.
  env->blockThread.store(pthread_self());
  apply(p, a);
  apply(p, b);
  cycle();
  const std::vector<CAudioEvent*> events = eventsOf(*taken);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(valuesOf(events[0]->change), (Values{1, 2}));
  EXPECT_EQ(valuesOf(events[1]->change), (Values{3, 4}));
}

// An event taken at `cycle()` waits in the parameter's event list. A null list neither counts as a
// distribution nor applies the event. Only a real list, even an empty one, applies the waiting 7
// and empties the parameter's events.
TEST_F(CAudioParamCollectorTest, EventsReachTheAudioSideAtTheNextDistributionThatCarriesAList) {
  CAudioParam* p = defineFloat("p", "0");
  settle();
  Change change(0, 0, {7}, true);
  apply(p, change);
  cycle();
  EXPECT_EQ(valuesOf(p->getAudioValues(), 0), (Values{0}));
  EXPECT_EQ(p->getEvents().getEventCount(), 1);
  const int count = collector->getDistributionCount();

  CPtrKeeper<CAudioEventList*> none;
  collector->distributeEvents(none);
  EXPECT_EQ(collector->getDistributionCount(), count);
  EXPECT_EQ(valuesOf(p->getAudioValues(), 0), (Values{0}));

  // With nothing pending, the cycle makes no list, so the distribution count does not move.
  cycle();  // nothing pending: no list
  EXPECT_EQ(collector->getDistributionCount(), count);
  CPtrKeeper<CAudioEventList*> empty(new CAudioEventList);
  collector->distributeEvents(empty);
  EXPECT_EQ(collector->getDistributionCount(), count + 1);
  EXPECT_EQ(valuesOf(p->getAudioValues(), 0), (Values{7}));
  EXPECT_TRUE(p->getEvents().isEmpty());
}

// The touched count lists a parameter once per cycle however many changes it got. Two changes to
// `p` give 1, and changes to `p`, `q` and `p` give 2.
TEST_F(CAudioParamCollectorTest, ListsATouchedParameterOncePerCycle) {
  CAudioParam* p = defineFloat("p", "0");
  CAudioParam* q = defineFloat("q", "0");
  settle();
  env->isProcessing = true;
  env->blockThread.store(pthread_self());  // this thread stands for one inside a block
  Change a(0, 0, {1}, true), b(0, 0, {2}, true);
  apply(p, a);
  apply(p, b);
  cycle();
  EXPECT_EQ(collector->getTouchedCount(), 1);
  EXPECT_EQ(p->getEvents().getEventCount(), 2);
  apply(p, a);
  apply(q, b);
  apply(p, b);
  cycle();
  EXPECT_EQ(collector->getTouchedCount(), 2);
  // `b` was the last change applied to `p`, so its audio value reads 2.
  EXPECT_EQ(valuesOf(p->getAudioValues(), 0), (Values{2}));
}

// The cases show the matching rules. Group 9999 with truncating set reaches every filter, and a
// filter of -1 accepts any group. A single-group change counts as group 0. An element filter is
// reached inside first to first + count − 1, or at any element from first on when truncating. For
// example, first 2 and count 2 cover elements 2 and 3, so element 4 is reached only with
// truncation. A single-element change reaches any element only when first is 0.
TEST(CAudioParamSubscriber, MatchesByGroupAndElement) {
  struct Case {
    const char* what;
    int group, first, count;
    bool truncating, singleGroup, singleElement;
    int groupFilter, elementFilter;
    bool reaches;
  };
  const Case cases[] = {
      {"layout change", 9999, 0, 1, true, false, false, 3, 7, true},
      {"same group", 2, 0, 1, false, false, false, 2, -1, true},
      {"any group", 2, 0, 1, false, false, false, -1, -1, true},
      {"other group", 2, 0, 1, false, false, false, 1, -1, false},
      {"single group, group 0", 0, 0, 1, false, true, false, 5, -1, true},
      {"single group, group 1", 1, 0, 1, false, true, false, 5, -1, false},
      {"element inside", 1, 2, 2, false, false, false, 1, 3, true},
      {"element after", 1, 2, 2, false, false, false, 1, 4, false},
      {"element after, truncating", 1, 2, 2, true, false, false, 1, 4, true},
      {"element before", 1, 2, 2, true, false, false, 1, 1, false},
      {"truncating reaches element 9", 0, 3, 2, true, false, false, 0, 9, true},
      {"single element from 0", 0, 0, 1, false, false, true, 0, 6, true},
      {"single element from 1", 0, 1, 1, false, false, true, 0, 6, false},
  };
  for (const Case& c : cases) {
    CAudioParamChangeData change;
    change.group = c.group;
    change.first = c.first;
    change.count = c.count;
    change.isTruncating = c.truncating;
    // Element size 1 and data type 0, with the case's single-group and single-element flags.
    change.storageInfo = layoutOf(1, 0, c.singleGroup, c.singleElement);
    CAudioParamSubscriber subscriber{};
    subscriber.groupFilter = c.groupFilter;
    subscriber.elementFilter = c.elementFilter;
    EXPECT_EQ(subscriber.matches(change), c.reaches) << c.what;
  }
}

// The six subscribers filter by (group, element): (0,−1), (2,−1), (−1,−1), (0,3), (0,4) and (0,9).
// Each case checks which of them receive the one event. A fresh parameter name per case keeps
// earlier cases' subscribers from receiving it.
TEST_F(CAudioParamCollectorTest, DistributesEachEventToTheMatchingSubscribers) {
  struct Case {
    const char* what;
    bool singleGroup, singleElement;
    int group, first, count;
    bool truncating;
    std::vector<bool> reaches;  // subscribers (0,-1) (2,-1) (-1,-1) (0,3) (0,4) (0,9)
  };
  const Case cases[] = {
      {"layout change", false, false, 9999, 0, 1, true, {true, true, true, true, true, true}},
      {"group 2", false, false, 2, 0, 1, false, {false, true, true, false, false, false}},
      {"single group, group 0", true, false, 0, 0, 1, false, {true, true, true, false, false, false}},
      {"elements 3-4", false, false, 0, 3, 2, false, {true, false, true, true, true, false}},
      {"elements 3-4, truncating", false, false, 0, 3, 2, true, {true, false, true, true, true, true}},
      {"single element", false, true, 0, 0, 1, false, {true, false, true, true, true, true}},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n++);
    CAudioParam* p = collector->getParam(CString(name.c_str()));
    std::vector<TestProcess*> subs;
    for (auto [g, e] : std::vector<std::pair<int, int>>{{0, -1}, {2, -1}, {-1, -1}, {0, 3}, {0, 4}, {0, 9}})
      subs.push_back(&subscribe(p, g, e));
    Change change(c.group, c.first, Values(std::size_t(c.count), 1.0), c.truncating,
                  layoutOf(1, 0, c.singleGroup, c.singleElement));
    env->isProcessing = true;
    env->blockThread.store(pthread_self());  // this thread stands for one inside a block
    apply(p, change);  // undefined: the values drop it, but the event still goes out
    cycle();
    for (std::size_t i = 0; i < subs.size(); ++i) {
      EXPECT_EQ(subs[i]->changed, c.reaches[i]) << c.what << " subscriber " << i;
      EXPECT_EQ(subs[i]->events.getEventCount(), c.reaches[i] ? 1 : 0) << c.what << " subscriber " << i;
    }
    // A subscriber that is reached holds the very event object in the taken list; its reference is
    // shared rather than copied.
    if (c.reaches[2]) {
      EXPECT_EQ(eventsOf(subs[2]->events)[0], eventsOf(*taken)[0]) << "shared, not copied";
    }
  }
}

TEST_F(CAudioParamCollectorTest, ImmediateChangesReachSubscribersAtOnce) {
  CAudioParam* p = defineFloat("p", "0");
  settle();
  TestProcess& s = subscribe(p, -1, -1);
  s.forget();
  Change change(0, 0, {5}, true);
  // The third argument makes the change immediate. Subscribers receive it during `apply` and
  // nothing becomes pending, while the audio-side value changes only at the next `settle()`.
  apply(p, change, CAudioParamDist(nullptr, nullptr, true));
  EXPECT_TRUE(s.changed);
  EXPECT_EQ(s.events.getEventCount(), 1);
  EXPECT_EQ(pendingCount(), 0);
  EXPECT_EQ(valuesOf(p->getAudioValues(), 0), (Values{0}));
  settle();
  EXPECT_EQ(valuesOf(p->getAudioValues(), 0), (Values{5}));
}

// The attached list's fate depends on what is pending. With nothing pending, the collector takes
// the list and empties the keeper. With an event pending, the batch's event merges into it and the
// keeper keeps its list with the only reference. On the block thread, the event is appended by
// reference, so it has two holders.
TEST_F(CAudioParamCollectorTest, AttachedListBecomesPendingOrJoinsIt) {
  CAudioParam* p = defineFloat("p", "0,0");
  settle();
  Change a(0, 0, {1}, false), b(0, 1, {2}, false);

  CPtrKeeper<CAudioEventList*> batch(new CAudioEventList);
  apply(p, a, CAudioParamDist(nullptr, batch, false));
  collector->attachEventList(batch);
  EXPECT_EQ(batch.get(), nullptr);  // taken over

  batch = new CAudioEventList;
  apply(p, b, CAudioParamDist(nullptr, batch, false));
  collector->attachEventList(batch);
  ASSERT_NE(batch.get(), nullptr);
  EXPECT_EQ(eventsOf(*batch)[0]->getRefCount(), 1);  // merged into the pending event
  batch.reset();
  EXPECT_EQ(pendingCount(), 1);

  env->isProcessing = true;
  env->blockThread.store(pthread_self());  // this thread stands for one inside a block
  batch = new CAudioEventList;
  apply(p, a, CAudioParamDist(nullptr, batch, false));
  collector->attachEventList(batch);
  EXPECT_EQ(eventsOf(*batch)[0]->getRefCount(), 2);  // appended by reference
  batch.reset();
  cycle();
  const std::vector<CAudioEvent*> events = eventsOf(*taken);
  ASSERT_EQ(events.size(), 2u);
  // The merged event holds `a`'s 1 at element 0 and `b`'s 2 at element 1.
  EXPECT_EQ(valuesOf(events[0]->change), (Values{1, 2}));
  EXPECT_EQ(valuesOf(events[1]->change), (Values{1}));
}

TEST_F(CAudioParamCollectorTest, EveryHandOffToThePendingListIsCountedForTheAudioThread) {
  // The audio thread looks at the pending list only when the count moved.
  CAudioParam* p = defineFloat("p", "0,0");
  settle();
  // Counts are compared with this starting value, so any hand-offs made during setup do not
  // matter.
  const std::uint32_t before = env->lockedChanges.load();
  apply(p, Change(0, 0, {1}, false));
  EXPECT_EQ(env->lockedChanges.load(), before + 1) << "a change queued";
  for (int i = 0; i < 2; ++i) {  // taken over, then merged
    CPtrKeeper<CAudioEventList*> batch(new CAudioEventList);
    apply(p, Change(0, 1, {2.0 + i}, false), CAudioParamDist(nullptr, batch, false));
    collector->attachEventList(batch);
    EXPECT_EQ(env->lockedChanges.load(), before + 2 + i) << "a batch handed over";
  }
  apply(p, Change(0, 0, {3}, false), CAudioParamDist(nullptr, nullptr, true));
  EXPECT_EQ(env->lockedChanges.load(), before + 3) << "an immediate change waits for no block";
}

// Names created before `enableRegistries()` are not offered until it runs, and a second call
// changes nothing. As the expectations show, `plugin.other` matches no prefix. An io name reaches
// both the master and io registries, and each maps the name relative to its own prefix. Names
// under the two enumerated prefixes go only to the enumerated registry with the longest matching
// prefix.
TEST_F(CAudioParamCollectorTest, OffersParametersToRegistriesOnceEnabled) {
  CTestRegistry* master = registry("master", "plugin.modMain", false);
  CTestRegistry* io = registry("io", "plugin.modMain.io-params", false);
  CTestRegistry* colours = registry("enumA", "plugin.modMain.colors", true);
  CTestRegistry* inner = registry("enumB", "plugin.modMain.colors.inner", true);
  collector->getParam("plugin.modMain.io-params.group-names");
  collector->getParam("plugin.modMain.colors.inner.x");
  collector->getParam("plugin.modMain.colors.y");
  EXPECT_EQ(master->pendingCount(), 0);

  collector->enableRegistries();
  collector->enableRegistries();  // does nothing
  EXPECT_EQ(master->pendingCount(), 1);
  collector->getParam("plugin.modMain.period");
  collector->getParam("plugin.other");
  EXPECT_EQ(master->mappedNames(), (std::vector<std::string>{"io-params.group-names", "period"}));
  EXPECT_EQ(io->mappedNames(), (std::vector<std::string>{"group-names"}));
  EXPECT_EQ(colours->mappedNames(), (std::vector<std::string>{"y"}));
  EXPECT_EQ(inner->mappedNames(), (std::vector<std::string>{"x"}));
  EXPECT_TRUE(collector->getRegistriesEnabled());
}

// Registries are ordered longest prefix first. `c` and `d` have prefixes of equal length and stay
// in the order they were registered, with `a`'s short prefix last.
TEST_F(CAudioParamCollectorTest, KeepsRegistriesLongestPrefixFirst) {
  CTestRegistry* a = registry("a", "plugin", false);
  CTestRegistry* b = registry("b", "plugin.modMain.io", false);
  CTestRegistry* c = registry("c", "plugin.modMain", false);
  CTestRegistry* d = registry("d", "plugin.modAbcd", false);
  const auto order = [&] {
    std::vector<CAudioParamRegistry*> list;
    for (int i = 0; i < collector->getRegistries().getItemCount(); ++i) list.push_back(collector->getRegistries()[i]);
    return list;
  };
  EXPECT_EQ(order(), (std::vector<CAudioParamRegistry*>{b, c, d, a}));
  EXPECT_EQ(collector->getRegistry(c->getFullName()), c);
  EXPECT_EQ(collector->getRegistry("nothing"), nullptr);

  auto* stranger = make<CTestRegistry>(root, "test:registry", "stranger");
  stranger->setUp("plugin.modMain", false);
  // Unregistering a registry that was never registered leaves the list as it was.
  collector->unregisterRegistry(stranger);
  EXPECT_EQ(order(), (std::vector<CAudioParamRegistry*>{b, c, d, a}));
  collector->unregisterRegistry(c);
  EXPECT_EQ(order(), (std::vector<CAudioParamRegistry*>{b, d, a}));
}

}  // namespace
}  // namespace qen::test
