#include "Core/CUpdateListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Core/CUpdateNotifier.h"

namespace qen {
namespace {

void const* key(std::uintptr_t k) { return reinterpret_cast<void const*>(k); }

class CCounter : public CUpdateListener {
 public:
  ~CCounter() override { setUpdateNotifier(nullptr, nullptr); }
  void onUpdate(CUpdateData const*) override { ++calls; }
  int calls = 0;
};

TEST(CUpdateListener, DetachingANeverAttachedListenerDoesNothing) {
  CCounter listener;
  listener.setUpdateNotifier(nullptr, nullptr);
  EXPECT_EQ(nullptr, listener.getUpdateNotifier());
  EXPECT_EQ(0, listener.getUpdateFilter());
}

TEST(CUpdateListener, MovingToAnotherKeyLeavesTheOldFilter) {
  CUpdateNotifier notifier;
  CCounter listener;
  listener.setUpdateNotifier(&notifier, key(1));
  listener.setUpdateNotifier(&notifier, key(2));
  EXPECT_EQ(0, notifier.getListenerCount(1));
  EXPECT_EQ(1, notifier.getListenerCount(2));
  const CUpdateData one{nullptr, 1}, two{nullptr, 2};
  notifier.sendUpdate(&one);
  notifier.sendUpdate(&two);
  EXPECT_EQ(1, listener.calls);
}

TEST(CUpdateListener, MovingToAnotherNotifierLeavesTheOld) {
  CUpdateNotifier first, second;
  CCounter listener;
  listener.setUpdateNotifier(&first, key(1));
  listener.setUpdateNotifier(&second, key(1));
  EXPECT_EQ(0, first.getFilterCount());
  EXPECT_EQ(&second, listener.getUpdateNotifier());
}

TEST(CUpdateListener, DestroyedListenerIsNoLongerReached) {
  CUpdateNotifier notifier;
  CCounter stays;
  stays.setUpdateNotifier(&notifier, nullptr);
  {
    CCounter goes;
    goes.setUpdateNotifier(&notifier, nullptr);
    EXPECT_EQ(2, notifier.getListenerCount(0));
  }
  EXPECT_EQ(1, notifier.getListenerCount(0));
  notifier.sendUpdate(nullptr);
  EXPECT_EQ(1, stays.calls);
}

TEST(CUpdateListener, DyingNotifierLeavesItsListenersWithoutNotifier) {
  auto notifier = std::make_unique<CUpdateNotifier>();
  CCounter a, b;
  a.setUpdateNotifier(notifier.get(), key(1));
  b.setUpdateNotifier(notifier.get(), key(2));
  notifier.reset();
  EXPECT_EQ(nullptr, a.getUpdateNotifier());
  EXPECT_EQ(nullptr, b.getUpdateNotifier());
  // Detaching and destroying after the notifier died touch nothing of it.
  a.setUpdateNotifier(nullptr, nullptr);
}

TEST(CUpdateListener, ListenerDestroyedAfterItsNotifierIsSafe) {
  auto listener = std::make_unique<CCounter>();
  {
    CUpdateNotifier notifier;
    listener->setUpdateNotifier(&notifier, nullptr);
  }
  listener.reset();
  // A new notifier, possibly at the same address, is not touched by the old listener.
  CUpdateNotifier next;
  EXPECT_EQ(0, next.getFilterCount());
}

TEST(CUpdateListener, DeadNotifierIsNeitherAttachedNorRemembered) {
  auto* dead = new CUpdateNotifier;
  const void* address = dead;
  delete dead;
  CCounter listener;
  // Only the address is compared with the registry; the dead object is never touched.
  listener.setUpdateNotifier(static_cast<CUpdateNotifier*>(const_cast<void*>(address)), key(1));
  EXPECT_EQ(nullptr, listener.getUpdateNotifier());
}

// A notifier whose filter depends on its own members; it retires before they are destroyed.
class CCheckedNotifier : public CUpdateNotifier {
 public:
  static constexpr std::uint32_t Alive = 0xA11CE;
  ~CCheckedNotifier() override {
    retireNotifier();
    canary = 0;
  }
  long getFilter(void const* k) override {
    if (canary != Alive) ++*faults;
    return static_cast<long>(reinterpret_cast<std::uintptr_t>(k) % 3);
  }
  std::uint32_t canary = Alive;
  std::atomic<int>* faults = nullptr;
};

// A listener with its own state; it detaches before that state goes.
class CCheckedListener : public CUpdateListener {
 public:
  static constexpr std::uint32_t Alive = 0xBEEF;
  explicit CCheckedListener(std::atomic<int>* faults, std::atomic<long>* deliveries)
      : faults(faults), deliveries(deliveries) {}
  ~CCheckedListener() override {
    setUpdateNotifier(nullptr, nullptr);
    // Deliberately not atomic: a delivery still running now would be a data race that the
    // thread sanitizer reports, besides the canary check.
    canary = 0;
  }
  void onUpdate(CUpdateData const*) override {
    if (canary != Alive) ++*faults;
    ++*deliveries;
  }
  std::uint32_t canary = Alive;
  std::atomic<int>* faults;
  std::atomic<long>* deliveries;
};

// Threads create, move and destroy listeners, send updates, and replace notifiers, all at once.
// A notifier is kept alive by its senders (they hold it while they send); listeners and
// notifiers die while updates are being delivered on other threads.
TEST(CUpdateListener, SurvivesConcurrentCreateDestroyAndSend) {
  constexpr int kSlots = 4;
  constexpr int kThreads = 6;
  constexpr int kSteps = 4000;
  std::atomic<int> faults{0};
  std::atomic<long> deliveries{0};

  std::mutex slotSync[kSlots];
  std::shared_ptr<CCheckedNotifier> slots[kSlots];
  auto makeNotifier = [&] {
    auto n = std::shared_ptr<CCheckedNotifier>(new CCheckedNotifier);
    n->faults = &faults;
    return n;
  };
  auto take = [&](int s) {
    std::lock_guard<std::mutex> lock(slotSync[s]);
    return slots[s];
  };
  for (int s = 0; s < kSlots; ++s) slots[s] = makeNotifier();

  auto work = [&](int seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::vector<std::unique_ptr<CCheckedListener>> own;
    for (int step = 0; step < kSteps; ++step) {
      const int slot = static_cast<int>(rng() % kSlots);
      switch (rng() % 6) {
        case 0:  // new listener
          if (own.size() < 8) {
            own.emplace_back(new CCheckedListener(&faults, &deliveries));
            own.back()->setUpdateNotifier(take(slot).get(), key(rng() % 6));
          }
          break;
        case 1:  // move a listener (possibly to a notifier that is being replaced)
          if (!own.empty()) own[rng() % own.size()]->setUpdateNotifier(take(slot).get(), key(rng() % 6));
          break;
        case 2:  // destroy a listener, attached or not
          if (!own.empty()) {
            own.erase(own.begin() + static_cast<long>(rng() % own.size()));
          }
          break;
        case 3:  // replace a notifier; the old one dies here or with its last sender
        {
          auto fresh = makeNotifier();
          std::lock_guard<std::mutex> lock(slotSync[slot]);
          slots[slot].swap(fresh);
        } break;
        default: {  // send
          auto n = take(slot);
          const CUpdateData data{nullptr, static_cast<long>(rng() % 3)};
          n->sendUpdate(&data);
          break;
        }
      }
    }
  };

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t + 1);
  for (auto& t : threads) t.join();
  for (auto& s : slots) s.reset();

  EXPECT_EQ(0, faults.load());
  EXPECT_GT(deliveries.load(), 0);
}

}  // namespace
}  // namespace qen
