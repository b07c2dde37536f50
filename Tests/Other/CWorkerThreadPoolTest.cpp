/*
 * Checks a worker pool through a worker that adds each job to a counter shared with the test.
 * Every startAll runs performWork once on each added worker, and waitAll returns only after all of
 * them have finished. The tests also cover a pool with no workers and how job errors come back.
 * Worker 1's error is returned, worker 2's is written to the console, and neither carries into the
 * next round.
 */
#include "Other/CWorkerThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "Core/CConsoleCapture.h"

namespace qen {
namespace {

/// Counts its jobs in a counter the test owns; fails them when told to.
class CCountingWorker : public CWorkerThread {
 public:
  CCountingWorker(std::atomic<int>* total, int id) : total(total), id(id) {}
  // finishThread is called here, while jobs, fail and the counter pointer still exist, since
  // performWork reads all three.
  ~CCountingWorker() override { finishThread(); }
  CErrorCode performWork() override {
    ++jobs;
    // All workers and the test share total, so it is atomic; jobs counts this worker alone.
    ++*total;
    if (fail.load())
      return QEN_ERR({}, getFullName(), "@qenstr_Test_performWork_Failed Worker %1 failed.", CString::itos(id, 0, 10));
    return {};
  }
  std::atomic<int>* const total;
  const int id;
  std::atomic<int> jobs{0};
  std::atomic<bool> fail{false};
};

TEST(CWorkerThreadPool, StartsWaitsRunsJobsAndStops) {
  std::atomic<int> total{0};
  {
    CWorkerThreadPool pool;
    for (int i = 0; i < 4; ++i) ASSERT_FALSE(isError(pool.addWorker(new CCountingWorker(&total, i))));
    EXPECT_EQ(pool.getWorkerCount(), 4);
    for (int round = 1; round <= 5; ++round) {
      pool.startAll();
      ASSERT_FALSE(isError(pool.waitAll()));
      // After round r each of the 4 workers has run r jobs, so round 3 gives 12.
      EXPECT_EQ(total.load(), 4 * round);
      for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(pool.getWorker(i)->isBusy());
        EXPECT_EQ(static_cast<CCountingWorker*>(pool.getWorker(i))->jobs.load(), round);
      }
    }
  }
  // The pool is destroyed at the closing brace. The count of 20 is 4 workers times 5 rounds, so no
  // worker ran a job during teardown.
  EXPECT_EQ(total.load(), 20) << "no job after the pool is gone";
}

TEST(CWorkerThreadPool, WaitWithoutWorkersSucceeds) {
  CWorkerThreadPool pool;
  pool.startAll();
  EXPECT_FALSE(isError(pool.waitAll()));
}

TEST(CWorkerThreadPool, WaitReturnsTheFirstJobErrorAndLogsTheOthers) {
  std::atomic<int> total{0};
  CConsoleCapture capture;
  CWorkerThreadPool pool;
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(isError(pool.addWorker(new CCountingWorker(&total, i))));
  static_cast<CCountingWorker*>(pool.getWorker(1))->fail = true;
  static_cast<CCountingWorker*>(pool.getWorker(2))->fail = true;
  pool.startAll();
  CString text;
  ASSERT_TRUE(isError(pool.waitAll(), text, true));
  CByteBuffer utf8;
  text.convertToUTF8(utf8);
  const std::string lines(reinterpret_cast<const char*>(utf8.getData()));
  // The returned error's first line belongs to worker 1, while worker 2's message shows up as the
  // first captured console line.
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "Worker 1 failed.");
  EXPECT_NE(lines.find("Sources/Other/CWorkerThreadPool( "), std::string::npos);
  // The failing workers still count their job, because performWork increments before it returns
  // the error.
  EXPECT_EQ(total.load(), 3) << "every worker finished its job";
  ASSERT_GE(capture.getLineCount(), 1);
  EXPECT_TRUE(capture.getLine(0) == "Worker 2 failed.");

  static_cast<CCountingWorker*>(pool.getWorker(1))->fail = false;
  static_cast<CCountingWorker*>(pool.getWorker(2))->fail = false;
  pool.startAll();
  // A second round with no failures must not return the errors of the first.
  EXPECT_FALSE(isError(pool.waitAll())) << "errors are handed over once";
}

}  // namespace
}  // namespace qen
