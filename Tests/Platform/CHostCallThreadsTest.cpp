/*
 * Checks that CMainLoop::CHostCall scopes mark the constructing thread as inside a host call, and
 * that CHostCallThreads answers by thread id. A worker's call does not count for the thread
 * holding the loop, and calls nest. Another thread cannot adopt the loop while the main thread is
 * inside a call. Once the table's MaxThreads slots are full, a further thread still counts as
 * inside until its call ends. CThreadInsideACall keeps a call open on a worker through a mutex and
 * condition-variable handshake.
 */
#include "Platform/CHostCallThreads.h"
#include "Platform/CMainLoop.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace qen {
namespace {

// A thread that opens a host call and keeps it open until told to leave.
class CThreadInsideACall {
 public:
  // The constructor blocks until the worker is inside its call, so it can be queried as soon as
  // construction returns. The worker's call lasts until mayLeave is set.
  CThreadInsideACall()
      : thread([this] {
          const CMainLoop::CHostCall call;
          std::unique_lock<std::mutex> lock(mutex);
          isInside = true;
          changed.notify_all();
          changed.wait(lock, [this] { return mayLeave; });
        }) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return isInside; });
  }
  // Leaving joins the thread; destroying a joinable std::thread would call std::terminate.
  ~CThreadInsideACall() { leave(); }
  // Safe to call twice: after the first join the thread is no longer joinable.
  void leave() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      mayLeave = true;
      changed.notify_all();
    }
    // The join happens after the lock is released, because the worker needs the mutex to wake from
    // its wait.
    if (thread.joinable()) thread.join();
  }
  // After a join, get_id returns a default id, so tests read the id while the thread is running.
  std::thread::id id() const { return thread.get_id(); }

 private:
  std::mutex mutex;
  std::condition_variable changed;
  bool isInside = false;
  bool mayLeave = false;
  // Declared last so the mutex, condition variable and flags exist before the thread starts inside
  // the constructor's initializer list.
  std::thread thread;
};

TEST(CHostCallThreads, ACallIsCountedOnItsOwnThreadWhicheverThreadHasTheLoop) {
  CMainLoop loop;
  const CMainLoop::CScopedMain installed(loop);
  ASSERT_TRUE(loop.isMainThread());
  CThreadInsideACall other;
  const std::thread::id otherId = other.id();
  EXPECT_TRUE(CHostCallThreads::isInside(otherId)) << "a thread that is not the main thread counts too";
  EXPECT_FALSE(loop.isInsideHostCall()) << "another thread's call is not this one's";
  {
    const CMainLoop::CHostCall outer;
    {
      const CMainLoop::CHostCall inner;
      EXPECT_TRUE(loop.isInsideHostCall());
    }
    EXPECT_TRUE(loop.isInsideHostCall()) << "calls nest";
    EXPECT_TRUE(CHostCallThreads::isInside(otherId));
  }
  EXPECT_FALSE(loop.isInsideHostCall());
  other.leave();
  EXPECT_FALSE(CHostCallThreads::isInside(otherId));
}

TEST(CHostCallThreads, TheLoopIsNotTakenFromAThreadInsideACall) {
  CMainLoop loop;
  const CMainLoop::CScopedMain installed(loop);
  std::mutex mutex;
  std::condition_variable changed;
  int step = 0;
  // The main thread enters a call; meanwhile another thread tries to adopt the loop.
  std::thread other([&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return step == 1; });
    // Runs while the main thread is inside its call; the check that follows shows the main thread
    // keeps the loop.
    loop.adoptMainThread();
    step = 2;
    changed.notify_all();
  });
  {
    const CMainLoop::CHostCall call;
    std::unique_lock<std::mutex> lock(mutex);
    step = 1;
    changed.notify_all();
    changed.wait(lock, [&] { return step == 2; });
    EXPECT_TRUE(loop.isMainThread());
  }
  other.join();
}

// With MaxThreads workers holding every slot, this thread's call finds no free slot yet still
// counts as inside, and stops counting once its call ends.
TEST(CHostCallThreads, MoreThreadsThanTheTableHoldsCountAsInsideUntilTheyLeave) {
  std::vector<std::unique_ptr<CThreadInsideACall>> threads;
  for (int i = 0; i < CHostCallThreads::MaxThreads; ++i) threads.push_back(std::make_unique<CThreadInsideACall>());
  EXPECT_FALSE(CHostCallThreads::isInside());
  {
    const CMainLoop::CHostCall call;  // finds no free slot
    EXPECT_TRUE(CHostCallThreads::isInside());
  }
  EXPECT_FALSE(CHostCallThreads::isInside());
  threads.clear();
  EXPECT_FALSE(CHostCallThreads::isInside());
}

}  // namespace
}  // namespace qen
