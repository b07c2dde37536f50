#pragma once
// A thread that performs one job each time it is started and tells its owner when the job is
// done through a busy flag under a spin lock.
#include "Core/CErrorCode.h"
#include "Core/CString.h"
#include "Core/CThread.h"
#include "Platform/AutoResetEvent.h"
#include "Platform/SpinLock.h"

namespace qen {

/// Worker thread: start() marks it busy and wakes it; it runs performWork() and clears busy.
/// The owner runs the thread (runThread), starts jobs, polls isBusy() and, once it reads false,
/// takes the job's error with takeResult(). The owner finishes the worker before destroying it.
class CWorkerThread : public CThread {
 public:
  using CThread::CThread;
  /// Finishes the thread when it still runs, while the worker's loop is still there for it.
  ~CWorkerThread() override;

  /// Starts the thread as CThread::runThread does and returns once the new thread has entered
  /// the worker's loop, so a worker destroyed right after is never looked up half destroyed.
  CErrorCode runThread(bool highPriority);

  /// One job, on the worker's thread; its error code is kept for the owner (see takeResult).
  virtual CErrorCode performWork() = 0;

  /// Marks the worker busy and wakes it for one job. Starts that come before the worker picks
  /// the job up count as one; a start during a job runs one more job right after it, and the
  /// worker stays busy until that one is done too. Any thread.
  void start();
  /// True from start() until the job (and any job started meanwhile) is finished. Any thread.
  bool isBusy();
  /// The first error of the jobs finished since the last call, handed over (the worker then
  /// holds success); later errors of those jobs have gone to the log. Only while isBusy() gives
  /// false.
  CErrorCode takeResult() noexcept;

  /// The worker's loop: tells runThread it has begun, then waits for a start and runs the
  /// job, until finishThread stops it. Final: runThread waits for the loop's first word.
  CErrorCode execute() final;

 private:
  // Raised by the new thread once it runs the worker's loop.
  CAutoResetEvent entered;
  OSSpinLock busyLock;
  bool busy = false;
  // A start came that the worker has not yet picked up.
  bool startPending = false;
  // The first job error the owner has not taken yet.
  CErrorCode result;
};

}  // namespace qen
