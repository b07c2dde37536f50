#include "Core/CThread.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cfenv>
#include <string>
#include <thread>

#include "Core/CConsoleCapture.h"
#include "Core/CThreadList.h"
#include "Platform/AutoResetEvent.h"

namespace qen {
namespace {

/// Counts wake-ups until it is asked to stop; records its own handle and rounding mode.
class CCountingThread : public CThread {
 public:
  using CThread::CThread;
  ~CCountingThread() override { finishThread(); }
  CErrorCode execute() override {
    self = pthread_self();
    roundingMode = fegetround();
    sched_param parameter{};
    pthread_getschedparam(self, &policy, &parameter);
    started.raise();
    while (waitForUpdate()) ++wakeUps;
    return {};
  }
  void wake() { wakeUpEvent.raise(); }

  CAutoResetEvent started;
  pthread_t self{};
  int roundingMode = -1;
  int policy = -1;
  std::atomic<int> wakeUps{0};
};

/// Returns an error at once.
class CFailingThread : public CThread {
 public:
  CErrorCode execute() override {
    return QEN_ERR({}, getFullName(), "@qenstr_Test_execute_Failed The job failed (%1).", CString("x"));
  }
};

/// Waits for the stop request. It keeps no members of its own and is destroyed only once
/// execute has been entered, so the CThread part alone can finish it.
class CPlainThread : public CThread {
 public:
  CErrorCode execute() override {
    Started.raise();
    while (waitForUpdate()) {
    }
    Ended.store(true);
    return {};
  }
  static CAutoResetEvent Started;
  static std::atomic<bool> Ended;
};
CAutoResetEvent CPlainThread::Started;
std::atomic<bool> CPlainThread::Ended{false};

TEST(CThread, RunsExecuteAndFinishJoinsIt) {
  CCountingThread thread;
  EXPECT_FALSE(thread.isRunning());
  ASSERT_EQ(isError(thread.runThread(false)), false);
  EXPECT_TRUE(thread.isRunning());
  thread.started.wait();
  thread.finishThread();
  EXPECT_FALSE(thread.isRunning());
  EXPECT_EQ(thread.wakeUps.load(), 0) << "the stop request ends the wait with false";
}

TEST(CThread, RunningTwiceFailsAndKeepsTheThreadRunning) {
  CCountingThread thread;
  ASSERT_FALSE(isError(thread.runThread(false)));
  CString text;
  ASSERT_TRUE(isError(thread.runThread(false), text, false));
  EXPECT_TRUE(text == "Thread is already running.\n");
  EXPECT_TRUE(thread.isRunning());
  thread.finishThread();
}

TEST(CThread, WakeUpsReachTheThread) {
  CCountingThread thread;
  ASSERT_FALSE(isError(thread.runThread(false)));
  thread.started.wait();
  thread.wake();
  while (thread.wakeUps.load() == 0) sched_yield();
  thread.finishThread();
  EXPECT_EQ(thread.wakeUps.load(), 1);
}

TEST(CThread, FinishingAThreadThatNeverRanDoesNothing) {
  CCountingThread thread;
  thread.finishThread();
  thread.finishThread();
  EXPECT_FALSE(thread.isRunning());
}

TEST(CThread, HighPriorityStartsEvenWithoutRealTimeRights) {
  CCountingThread thread;
  ASSERT_FALSE(isError(thread.runThread(true)));
  thread.started.wait();
  thread.finishThread();
}

/// Takes the right to real-time scheduling (CAP_SYS_NICE) from the calling thread, and so from
/// the threads it creates, as a plug-in usually runs; false when it cannot be done here.
bool dropRealTimeRight() {
  rlimit limit{};
  // Within this limit real-time priorities are granted without the right.
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur >= rlim_t(sched_get_priority_max(SCHED_RR)))
    return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
  return syscall(SYS_capset, &header, data) == 0;
}

TEST(CThread, HighPriorityFallsBackToNormalPriorityWhenRealTimeIsRefused) {
  bool dropped = false, started = false;
  int policy = -1;
  // On a helper thread, so that the test binary keeps its own rights.
  std::thread helper([&] {
    dropped = dropRealTimeRight();
    if (!dropped) return;
    CCountingThread thread;
    started = !isError(thread.runThread(true));
    if (!started) return;
    thread.started.wait();
    thread.finishThread();
    policy = thread.policy;
  });
  helper.join();
  if (!dropped) GTEST_SKIP() << "the right to real-time scheduling cannot be taken away here";
  ASSERT_TRUE(started);
  EXPECT_EQ(policy, SCHED_OTHER);
}

TEST(CThread, ExecuteRunsInRoundToNearest) {
  const int saved = fegetround();
  fesetround(FE_UPWARD);  // a new thread inherits its creator's floating-point environment
  CCountingThread thread;
  const bool failed = isError(thread.runThread(false));
  fesetround(saved);
  ASSERT_FALSE(failed);
  thread.started.wait();
  thread.finishThread();
  EXPECT_EQ(thread.roundingMode, FE_TONEAREST);
}

TEST(CThread, NamedThreadIsListedWhileItRuns) {
  CCountingThread thread(CString("render-worker"));
  ASSERT_FALSE(isError(thread.runThread(false)));
  thread.started.wait();
  EXPECT_TRUE(CThreadList::getThreadName(thread.self) == "render-worker");
  thread.finishThread();
  EXPECT_TRUE(CThreadList::getThreadName(thread.self).isEmpty());
}

TEST(CThread, UnnamedThreadIsNeverListed) {
  const int before = CThreadList::ThreadNames->count;
  CCountingThread thread;
  ASSERT_FALSE(isError(thread.runThread(false)));
  thread.started.wait();
  EXPECT_EQ(CThreadList::ThreadNames->count, before);
  EXPECT_TRUE(CThreadList::getThreadName(thread.self).isEmpty());
  thread.finishThread();
}

TEST(CThread, ExecuteErrorGoesToTheLog) {
  CConsoleCapture capture;
  CFailingThread thread;
  ASSERT_FALSE(isError(thread.runThread(false)));
  thread.finishThread();
  ASSERT_GE(capture.getLineCount(), 2);
  EXPECT_TRUE(capture.getLine(0) == "The job failed (x).");
}

TEST(CThread, DestroyingARunningThreadFinishesItFirst) {
  CPlainThread::Ended = false;
  {
    CPlainThread thread;
    ASSERT_FALSE(isError(thread.runThread(false)));
    CPlainThread::Started.wait();  // execute has been entered
  }
  EXPECT_TRUE(CPlainThread::Ended.load());
}

TEST(CThreadList, RegistersReplacesAndRemovesNames) {
  const pthread_t handle = pthread_self();
  EXPECT_TRUE(CThreadList::getThreadName(handle).isEmpty());
  CThreadList::registerThreadName(handle, CString("first"));
  EXPECT_TRUE(CThreadList::getThreadName(handle) == "first");
  CThreadList::registerThreadName(handle, CString("second"));
  EXPECT_TRUE(CThreadList::getThreadName(handle) == "second");
  CThreadList::unregisterThreadName(handle);
  EXPECT_TRUE(CThreadList::getThreadName(handle).isEmpty());
  CThreadList::unregisterThreadName(handle);  // absent: nothing happens
}

}  // namespace
}  // namespace qen
