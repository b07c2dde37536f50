/*
 * Tests of the update notifier: it turns a listener's key into a filter and delivers each update
 * only to that filter's listeners, in ascending address order. A filter exists only while it has
 * listeners, and derived notifiers are told each filter's listener count. Further tests cover
 * listeners that detach, die, move or send again from inside a delivery, and a notifier that dies
 * on another thread mid-delivery. Other tests cover holds that let a sender deliver without
 * locking, and owned listeners. Every listener and notifier class here detaches or retires in its
 * own destructor, while its own members still exist.
 */
#include "Core/CUpdateNotifier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Core/COwnedUpdateListener.h"
#include "Core/CUpdateListener.h"
#include "LockCounter.h"

namespace qen {
namespace {

// Turns a small number into a key pointer; only the address is used, so it is never dereferenced.
void const* key(std::uintptr_t k) { return reinterpret_cast<void const*>(k); }

// Records every update it receives into a shared journal; runs an optional action on each.
class CRecorder : public CUpdateListener {
 public:
  // With no journal, onUpdate only counts its calls.
  explicit CRecorder(std::vector<std::pair<CRecorder*, CUpdateData const*>>* journal = nullptr)
      : journal(journal) {}
  // Detaching here, while journal and action still exist, keeps any later delivery from reaching a
  // recorder whose members are gone.
  ~CRecorder() override { setUpdateNotifier(nullptr, nullptr); }

  void onUpdate(CUpdateData const* data) override {
    ++calls;
    if (journal) journal->emplace_back(this, data);
    // The action runs after the update is counted and journaled, so a test can change the
    // notifier's tables from inside a delivery.
    if (action) action();
  }

  int calls = 0;
  std::vector<std::pair<CRecorder*, CUpdateData const*>>* journal;
  std::function<void()> action;
};

// Numbers its keys 1, 2, 3 ... in order of first use, as the settings stores do.
class CNumberingNotifier : public CUpdateNotifier {
 public:
  // Retires before keys is destroyed, because getFilter reads keys.
  ~CNumberingNotifier() override { retireNotifier(); }
  // Linear search over the keys seen so far; an unseen key is appended and gets its one-based
  // position. For example, keys 100, 200, 100 get filters 1, 2, 1.
  long getFilter(void const* k) override {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == k) return static_cast<long>(i + 1);
    keys.push_back(k);
    return static_cast<long>(keys.size());
  }
  std::vector<void const*> keys;
};

// Journals what it is told of its listener counts.
class CCountingNotifier : public CUpdateNotifier {
 public:
  // One report from listenersChanged. The steps below expect sole to be the listener when count is
  // 1, and null for a count of 0 or 2.
  struct CTold {
    long filter;
    int count;
    CUpdateListener* sole;
    bool operator==(const CTold& other) const {
      return filter == other.filter && count == other.count && sole == other.sole;
    }
  };
  ~CCountingNotifier() override { retireNotifier(); }
  std::vector<CTold> told;

 protected:
  // Only records the report.
  void listenersChanged(long filter, int count, CUpdateListener* sole) noexcept override {
    told.push_back(CTold{filter, count, sole});
  }
};

TEST(CUpdateNotifier, TellsEachFiltersListenerCountAndSoleListener) {
  CCountingNotifier notifier;
  CRecorder a, b, c;
  using Told = CCountingNotifier::CTold;
  struct Step {
    CRecorder* listener;
    std::uintptr_t key;  // 0: detach
    std::vector<Told> told;
  };
  // Each step is one attach, move or detach and the exact reports it must cause. Moving b from
  // filter 1 to filter 2 must report filter 1 dropping to 0 before filter 2 rising to 2.
  const Step steps[] = {
      {&a, 1, {{1, 1, &a}}},
      {&b, 1, {{1, 2, nullptr}}},
      {&c, 2, {{2, 1, &c}}},
      {&a, 0, {{1, 1, &b}}},
      // Moving to another filter leaves the old one first.
      {&b, 2, {{1, 0, nullptr}, {2, 2, nullptr}}},
      {&c, 0, {{2, 1, &b}}},
      {&b, 0, {{2, 0, nullptr}}},
  };
  int n = 0;
  for (const Step& step : steps) {
    notifier.told.clear();
    // A key of 0 detaches by passing a null notifier.
    step.listener->setUpdateNotifier(step.key ? &notifier : nullptr, key(step.key));
    EXPECT_EQ(step.told, notifier.told) << "step " << n++;
  }
}

TEST(CUpdateNotifier, BaseFilterIsTheKeyAddress) {
  CUpdateNotifier notifier;
  // The base filter is the key's address as a number, so a null key gives filter 0.
  EXPECT_EQ(0, notifier.getFilter(nullptr));
  EXPECT_EQ(0x1234, notifier.getFilter(key(0x1234)));
}

TEST(CUpdateNotifier, BucketMixesAddressBits) {
  // Each case pairs an address with the bucket it must land in. Take 0x10 and 0x1000, both in
  // bucket 1: their sum 0x1010 lands in 0, so bits from different places are mixed, not taken from
  // one spot.
  const std::pair<std::uintptr_t, int> cases[] = {
      {0x0, 0}, {0x10, 1}, {0x1000, 1}, {0x1010, 0}, {0x3f0, 63}, {0x100000, 1}, {0x10000000, 1}};
  for (auto const& c : cases) EXPECT_EQ(c.second, CUpdateNotifier::bucketOf(key(c.first))) << c.first;
}

TEST(CUpdateNotifier, NullRecordReachesFilterZeroWithNull) {
  std::vector<std::pair<CRecorder*, CUpdateData const*>> journal;
  CUpdateNotifier notifier;
  CRecorder zero(&journal), one(&journal);
  zero.setUpdateNotifier(&notifier, nullptr);
  one.setUpdateNotifier(&notifier, key(1));
  // A null record goes only to filter 0, and the listener receives the null pointer itself.
  notifier.sendUpdate(nullptr);
  ASSERT_EQ(1u, journal.size());
  EXPECT_EQ(&zero, journal[0].first);
  EXPECT_EQ(nullptr, journal[0].second);
}

TEST(CUpdateNotifier, UpdatesReachListenersByFilter) {
  CUpdateNotifier notifier;
  CRecorder one, two, alsoOne;
  one.setUpdateNotifier(&notifier, key(1));
  two.setUpdateNotifier(&notifier, key(2));
  alsoOne.setUpdateNotifier(&notifier, key(1));
  // forNobody names filter 3, which has no listener, so that send must reach no one.
  const CUpdateData forOne{&notifier, 1}, forTwo{nullptr, 2}, forNobody{nullptr, 3};
  notifier.sendUpdate(&forOne);
  notifier.sendUpdate(&forOne);
  notifier.sendUpdate(&forTwo);
  notifier.sendUpdate(&forNobody);
  EXPECT_EQ(2, one.calls);
  EXPECT_EQ(2, alsoOne.calls);
  EXPECT_EQ(1, two.calls);
}

TEST(CUpdateNotifier, ListenersAreCalledInAscendingAddressOrder) {
  std::vector<std::pair<CRecorder*, CUpdateData const*>> journal;
  CUpdateNotifier notifier;
  std::vector<std::unique_ptr<CRecorder>> recorders;
  for (int i = 0; i < 3; ++i) {
    // The three recorders are heap objects at unrelated addresses, all on filter 7. The journal
    // must still show them in ascending address order, whatever the order they attached in.
    recorders.emplace_back(new CRecorder(&journal));
    recorders.back()->setUpdateNotifier(&notifier, key(7));
  }
  const CUpdateData data{nullptr, 7};
  notifier.sendUpdate(&data);
  ASSERT_EQ(3u, journal.size());
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(journal[0].first), reinterpret_cast<std::uintptr_t>(journal[1].first));
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(journal[1].first), reinterpret_cast<std::uintptr_t>(journal[2].first));
  // Every listener receives the very pointer that was sent.
  for (auto const& entry : journal) EXPECT_EQ(&data, entry.second);
}

TEST(CUpdateNotifier, FilterLivesOnlyWhileItHasListeners) {
  CUpdateNotifier notifier;
  CRecorder listener;
  listener.setUpdateNotifier(&notifier, key(5));
  EXPECT_EQ(1, notifier.getListenerCount(5));
  EXPECT_EQ(1, notifier.getFilterCount());
  listener.setUpdateNotifier(nullptr, nullptr);
  EXPECT_EQ(0, notifier.getListenerCount(5));
  EXPECT_EQ(0, notifier.getFilterCount());
  // Attaching again creates the filter anew.
  listener.setUpdateNotifier(&notifier, key(5));
  EXPECT_EQ(1, notifier.getListenerCount(5));
}

TEST(CUpdateNotifier, AttachingTwiceKeepsOneEntry) {
  CUpdateNotifier notifier;
  CRecorder listener;
  listener.setUpdateNotifier(&notifier, key(5));
  // A second attach with the same notifier and key must not add a second entry, or the listener
  // would be called twice.
  listener.setUpdateNotifier(&notifier, key(5));
  EXPECT_EQ(1, notifier.getListenerCount(5));
  const CUpdateData data{nullptr, 5};
  notifier.sendUpdate(&data);
  EXPECT_EQ(1, listener.calls);
}

TEST(CUpdateNotifier, DerivedFilterNumbersKeys) {
  CNumberingNotifier notifier;
  CRecorder a, b, c;
  a.setUpdateNotifier(&notifier, key(100));
  b.setUpdateNotifier(&notifier, key(200));
  c.setUpdateNotifier(&notifier, key(100));
  EXPECT_EQ(1, a.getUpdateFilter());
  EXPECT_EQ(2, b.getUpdateFilter());
  EXPECT_EQ(1, c.getUpdateFilter());
  // Filter 1 is key 100, so only a and c are reached.
  const CUpdateData data{nullptr, 1};
  notifier.sendUpdate(&data);
  EXPECT_EQ(1, a.calls);
  EXPECT_EQ(0, b.calls);
  EXPECT_EQ(1, c.calls);
}

// ---- listeners that change the tables from inside a delivery ----

TEST(CUpdateNotifier, ListenerDetachedDuringDeliveryIsNotCalled) {
  CUpdateNotifier notifier;
  std::vector<std::unique_ptr<CRecorder>> r;
  for (int i = 0; i < 3; ++i) {
    r.emplace_back(new CRecorder);
    r.back()->setUpdateNotifier(&notifier, key(1));
  }
  // Sorting the unique_ptrs orders them by address, which is the delivery order, so r[0] is called
  // first.
  std::sort(r.begin(), r.end());  // ascending address: delivery order
  // r[0] detaches r[2] before the delivery reaches it, so r[2] must be skipped.
  r[0]->action = [&] { r[2]->setUpdateNotifier(nullptr, nullptr); };
  const CUpdateData data{nullptr, 1};
  notifier.sendUpdate(&data);
  EXPECT_EQ(1, r[0]->calls);
  EXPECT_EQ(1, r[1]->calls);
  EXPECT_EQ(0, r[2]->calls);
}

TEST(CUpdateNotifier, ListenerDestroyedDuringDeliveryIsNotReached) {
  CUpdateNotifier notifier;
  std::vector<std::unique_ptr<CRecorder>> r;
  for (int i = 0; i < 3; ++i) {
    r.emplace_back(new CRecorder);
    r.back()->setUpdateNotifier(&notifier, key(1));
  }
  std::sort(r.begin(), r.end());
  // Destroying r[1] detaches it through its destructor. The delivery must skip it and still reach
  // r[2].
  r[0]->action = [&] { r[1].reset(); };
  const CUpdateData data{nullptr, 1};
  notifier.sendUpdate(&data);
  EXPECT_EQ(1, r[0]->calls);
  EXPECT_EQ(1, r[2]->calls);
}

TEST(CUpdateNotifier, ListenerDetachingItselfAsLastOfItsFilterEndsDelivery) {
  CUpdateNotifier notifier;
  CRecorder only;
  only.setUpdateNotifier(&notifier, key(1));
  // The only listener detaches itself, so its filter vanishes mid-delivery. The second send then
  // finds no filter, and the filter count ends at 0.
  only.action = [&] { only.setUpdateNotifier(nullptr, nullptr); };
  const CUpdateData data{nullptr, 1};
  notifier.sendUpdate(&data);
  notifier.sendUpdate(&data);
  EXPECT_EQ(1, only.calls);
  EXPECT_EQ(0, notifier.getFilterCount());
}

TEST(CUpdateNotifier, EachListenerIsCalledOnceWhenOthersMoveDuringDelivery) {
  CUpdateNotifier notifier;
  std::vector<std::unique_ptr<CRecorder>> r;
  for (int i = 0; i < 4; ++i) {
    r.emplace_back(new CRecorder);
    r.back()->setUpdateNotifier(&notifier, key(1));
  }
  std::sort(r.begin(), r.end());
  // The second listener detaches and re-attaches itself: it is not called again.
  r[1]->action = [&] {
    r[1]->setUpdateNotifier(nullptr, nullptr);
    r[1]->setUpdateNotifier(&notifier, key(1));
  };
  const CUpdateData data{nullptr, 1};
  notifier.sendUpdate(&data);
  for (auto const& listener : r) EXPECT_EQ(1, listener->calls);
}

TEST(CUpdateNotifier, UpdateMaySendFurtherUpdates) {
  CUpdateNotifier notifier;
  CRecorder first, second;
  first.setUpdateNotifier(&notifier, key(1));
  second.setUpdateNotifier(&notifier, key(2));
  const CUpdateData toSecond{nullptr, 2};
  // A send from inside a delivery, to another filter, must be delivered and not blocked by the
  // outer send.
  first.action = [&] { notifier.sendUpdate(&toSecond); };
  const CUpdateData toFirst{nullptr, 1};
  notifier.sendUpdate(&toFirst);
  EXPECT_EQ(1, first.calls);
  EXPECT_EQ(1, second.calls);
}

// A notifier dying on another thread while one of its listeners, in its onUpdate, destroys
// another listener of it: the dying notifier lets go of that listener without waiting for the
// delivery to end, so neither thread waits for the other.
TEST(CUpdateNotifier, ListenerDestroyedInADeliveryWhileTheNotifierDiesElsewhere) {
  auto notifier = std::make_unique<CUpdateNotifier>();
  CRecorder deliverer;
  auto other = std::make_unique<CRecorder>();
  deliverer.setUpdateNotifier(notifier.get(), key(1));
  other->setUpdateNotifier(notifier.get(), key(2));
  // Kept as a raw pointer because the killer thread resets the unique_ptr during the delivery.
  CUpdateNotifier* const sender = notifier.get();  // only its address is used once it dies
  std::atomic<bool> delivering{false};
  std::vector<std::unique_ptr<CRecorder>> probes;
  deliverer.action = [&] {
    delivering = true;
    // Wait until the notifier has left the registry: a probe then no longer attaches. Probes
    // that did attach stay alive until the notifier has let go of them.
    for (;;) {
      probes.emplace_back(new CRecorder);
      // Once the dying notifier has left the registry, attaching fails and the probe has no
      // notifier, which ends the loop.
      probes.back()->setUpdateNotifier(sender, key(3));
      if (!probes.back()->getUpdateNotifier()) break;
      std::this_thread::yield();
    }
    // The notifier is now dying on the killer thread. Destroying other here must not wait for that
    // thread, which may itself be waiting for this delivery.
    other.reset();
  };
  std::thread killer([&] {
    while (!delivering) std::this_thread::yield();
    notifier.reset();
  });
  const CUpdateData data{nullptr, 1};
  sender->sendUpdate(&data);
  killer.join();
  // In the end, every listener that was attached is left without a notifier.
  EXPECT_EQ(nullptr, other);
  EXPECT_EQ(nullptr, deliverer.getUpdateNotifier());
  for (auto const& probe : probes) EXPECT_EQ(nullptr, probe->getUpdateNotifier());
}

// ---- holds of a sender that must not wait ----

// The audio thread's delivery: while it holds the deliveries, a send calls every listener of
// the filter, nested sends included, without a single blocking lock call; without the hold the
// same send locks.
TEST(CUpdateNotifier, AHeldSendCallsTheListenersWithoutALock) {
  CUpdateNotifier notifier;
  CRecorder first, second, other;
  first.setUpdateNotifier(&notifier, key(1));
  second.setUpdateNotifier(&notifier, key(1));
  other.setUpdateNotifier(&notifier, key(2));
  const CUpdateData nested{nullptr, 2};
  first.action = [&] { notifier.sendUpdate(&nested); };
  const CUpdateData data{nullptr, 1};
  // The counter is reset after the hold is taken, so only the locks of the held send are counted.
  test::CLockCounter locks;
  ASSERT_TRUE(notifier.tryHoldDeliveries());
  locks.reset();
  notifier.sendUpdate(&data);
  const std::int64_t heldCalls = locks.calls();
  notifier.releaseDeliveries();
  EXPECT_EQ(1, first.calls);
  EXPECT_EQ(1, second.calls);
  EXPECT_EQ(1, other.calls);
  // When lock calls cannot be counted, only the delivery counts are checked.
  if (test::CLockCounter::counted()) {
    EXPECT_EQ(0, heldCalls) << test::CLockCounter::lastCall();
    locks.reset();
    notifier.sendUpdate(&data);
    // The same send without a hold must take at least one lock.
    EXPECT_GT(locks.calls(), 0);
  }
}

// Another thread's delivery or table change makes the hold give way rather than wait; once
// the hold is taken, a listener detaching on another thread waits until it ends, so no call of
// the holder reaches a listener that has finished detaching.
TEST(CUpdateNotifier, AHoldGivesWayToOtherThreadsAndDetachingWaitsForIt) {
  CUpdateNotifier notifier;
  CRecorder listener;
  listener.setUpdateNotifier(&notifier, key(1));
  std::atomic<bool> inside{false}, release{false};
  listener.action = [&] {
    inside = true;
    while (!release) std::this_thread::yield();
  };
  std::thread sender([&] {
    const CUpdateData data{nullptr, 1};
    notifier.sendUpdate(&data);
  });
  while (!inside) std::this_thread::yield();
  std::atomic<bool> held{true};
  // A hold tried from a third thread while the sender thread is still inside a delivery must fail
  // rather than wait.
  std::thread([&] { held = notifier.tryHoldDeliveries(); }).join();
  EXPECT_FALSE(held) << "a hold taken while another thread delivers";
  release = true;
  sender.join();
  listener.action = nullptr;

  // With no delivery running, the hold is taken at once.
  ASSERT_TRUE(notifier.tryHoldDeliveries());
  std::atomic<bool> detached{false};
  std::thread detacher([&] {
    listener.setUpdateNotifier(nullptr, nullptr);
    detached = true;
  });
  // Gives the detacher up to about 50 milliseconds; it must still be blocked by the hold.
  for (int i = 0; i < 50 && !detached; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(detached) << "the listener detached while the hold could still call it";
  const CUpdateData data{nullptr, 1};
  // The holder can still reach the listener, whose detach has not finished, so its calls rise to
  // 2.
  notifier.sendUpdate(&data);
  EXPECT_EQ(2, listener.calls);
  notifier.releaseDeliveries();
  detacher.join();
  // After the hold is released and the detach has finished, a send no longer reaches the listener.
  notifier.sendUpdate(&data);
  EXPECT_EQ(2, listener.calls);
}

// ---- owned listeners ----

struct COwner {
  int updates = 0;
  void onUpdate() { ++updates; }
};

class COwnerListener : public COwnedUpdateListener<COwner> {
 public:
  using COwnedUpdateListener<COwner>::COwnedUpdateListener;
  // Detaches before the derived object goes, like the recorders do.
  ~COwnerListener() override { setUpdateNotifier(nullptr, nullptr); }
  // Forwards every update to the owner given to the constructor.
  void onUpdate(CUpdateData const*) override { owner->onUpdate(); }
};

TEST(CUpdateNotifier, OwnedListenerForwardsToItsOwner) {
  COwner owner;
  CUpdateNotifier notifier;
  COwnerListener listener(&owner);
  listener.setUpdateNotifier(&notifier, nullptr);
  notifier.sendUpdate(nullptr);
  EXPECT_EQ(1, owner.updates);
}

}  // namespace
}  // namespace qen
