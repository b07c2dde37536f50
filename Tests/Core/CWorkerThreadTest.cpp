#include "Core/CWorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>

#include "Core/CConsoleCapture.h"
#include "Platform/AutoResetEvent.h"

namespace qen {
namespace {

/// Counts its jobs; optionally fails them, optionally holds each job until released.
class CTestWorker : public CWorkerThread {
 public:
  ~CTestWorker() override { finishThread(); }
  CErrorCode performWork() override {
    const int job = ++jobs;
    if (holdJobs) {
      entered.raise();
      release.wait();
    }
    if (fail || (failingJobs >> job & 1))
      return QEN_ERR({}, getFullName(), "@qenstr_Test_performWork_Failed Job %1 failed.", CString::itos(job, 0, 10));
    return {};
  }
  void waitIdle() {
    while (isBusy()) sched_yield();
  }

  std::atomic<int> jobs{0};
  bool fail = false;
  unsigned failingJobs = 0;  // bit n: job n fails
  bool holdJobs = false;
  CAutoResetEvent entered;
  CAutoResetEvent release;
};

/// A worker that leaves finishing its thread to the base classes: it has no destructor.
class CBareWorker : public CWorkerThread {
 public:
  CErrorCode performWork() override { return {}; }
};

TEST(CWorkerThread, DestroyingARunningWorkerFinishesItFirst) {
  // Destroyed as soon as runThread returns: each thread has entered the worker's loop by then,
  // so the destruction never changes the object's type under a thread still looking it up
  // (the thread sanitizer watches this), and it ends the thread before the loop is gone.
  for (int i = 0; i < 200; ++i) {
    auto* worker = new CBareWorker;
    ASSERT_FALSE(isError(worker->runThread(false)));
    delete worker;
  }
}

TEST(CWorkerThread, RunsOneJobPerStart) {
  CTestWorker worker;
  ASSERT_FALSE(isError(worker.runThread(false)));
  EXPECT_FALSE(worker.isBusy());
  for (int round = 1; round <= 3; ++round) {
    worker.start();
    worker.waitIdle();
    EXPECT_EQ(worker.jobs.load(), round);
    EXPECT_FALSE(isError(worker.takeResult()));
  }
  worker.finishThread();
  EXPECT_EQ(worker.jobs.load(), 3);
}

TEST(CWorkerThread, KeepsTheJobErrorForTheOwner) {
  CTestWorker worker;
  worker.fail = true;
  ASSERT_FALSE(isError(worker.runThread(false)));
  worker.start();
  worker.waitIdle();
  CString text;
  ASSERT_TRUE(isError(worker.takeResult(), text, false));
  EXPECT_TRUE(text == "Job 1 failed.\n");
  EXPECT_FALSE(isError(worker.takeResult())) << "handed over once";
  worker.start();
  worker.waitIdle();
  EXPECT_TRUE(isError(worker.takeResult())) << "the worker goes on after a failed job";
}

TEST(CWorkerThread, StartsBeforeTheWorkerWakesRunOneJob) {
  CTestWorker worker;
  worker.start();
  worker.start();
  ASSERT_FALSE(isError(worker.runThread(false)));
  worker.waitIdle();
  worker.finishThread();
  EXPECT_EQ(worker.jobs.load(), 1);
}

TEST(CWorkerThread, StartDuringAJobRunsASecondJobAndStaysBusy) {
  CTestWorker worker;
  worker.holdJobs = true;
  ASSERT_FALSE(isError(worker.runThread(false)));
  worker.start();
  worker.entered.wait();
  worker.start();
  worker.release.raise();
  worker.entered.wait();  // the second job
  EXPECT_EQ(worker.jobs.load(), 2);
  EXPECT_TRUE(worker.isBusy()) << "busy until the job started meanwhile is done";
  worker.release.raise();
  worker.waitIdle();
  worker.finishThread();
  EXPECT_EQ(worker.jobs.load(), 2);
}

struct BackToBackCase {
  const char* name;
  unsigned failingJobs;
  const char* handedOver;  // first line of the error the owner takes; empty: success
  const char* logged;      // first line written to the log; empty: nothing
};

TEST(CWorkerThread, JobErrorIsNeverLostToAJobStartedMeanwhile) {
  // The owner sees busy clear only after both jobs, so it can take one result for the two.
  const BackToBackCase cases[] = {
      {"both succeed", 0, "", ""},
      {"first fails", 1u << 1, "Job 1 failed.", ""},
      {"second fails", 1u << 2, "Job 2 failed.", ""},
      {"both fail", (1u << 1) | (1u << 2), "Job 1 failed.", "Job 2 failed."},
  };
  for (const BackToBackCase& c : cases) {
    SCOPED_TRACE(c.name);
    CConsoleCapture capture;
    CTestWorker worker;
    worker.holdJobs = true;
    worker.failingJobs = c.failingJobs;
    ASSERT_FALSE(isError(worker.runThread(false)));
    worker.start();
    worker.entered.wait();
    worker.start();
    worker.release.raise();
    worker.entered.wait();
    worker.release.raise();
    worker.waitIdle();
    CString text;
    const bool failed = isError(worker.takeResult(), text, false);
    EXPECT_EQ(failed, *c.handedOver != 0);
    if (failed) {
      EXPECT_TRUE(text == CString(c.handedOver) + "\n");
    }
    EXPECT_EQ(capture.getLineCount() > 0, *c.logged != 0);
    if (*c.logged && capture.getLineCount() > 0) {
      EXPECT_TRUE(capture.getLine(0) == c.logged);
    }
    worker.finishThread();
  }
}

TEST(CWorkerThread, StopsWhileIdle) {
  CTestWorker worker;
  ASSERT_FALSE(isError(worker.runThread(false)));
  worker.finishThread();
  EXPECT_FALSE(worker.isRunning());
  EXPECT_EQ(worker.jobs.load(), 0);
}

}  // namespace
}  // namespace qen
