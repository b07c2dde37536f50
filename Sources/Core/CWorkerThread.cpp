#include "Core/CWorkerThread.h"

#include "Core/CSyncObject.h"

namespace qen {

// Once this destructor has run, a thread that has not yet entered execute() would call the
// abstract one, and the loop's members are gone: the thread must end here.
CWorkerThread::~CWorkerThread() { finishThread(); }

CErrorCode CWorkerThread::runThread(bool highPriority) {
  if (auto err = CThread::runThread(highPriority)) return err;
  // The new thread has read the object's type to call execute() once it raises the event:
  // from then on the owner may destroy the worker.
  entered.wait();
  return {};
}

void CWorkerThread::start() {
  {
    CSyncKeeperSpin lock(&busyLock);
    busy = true;
    startPending = true;
  }
  // Raised outside the spin lock: the event takes a mutex.
  wakeUpEvent.raise();
}

bool CWorkerThread::isBusy() {
  CSyncKeeperSpin lock(&busyLock);
  return busy;
}

CErrorCode CWorkerThread::takeResult() noexcept { return std::move(result); }

CErrorCode CWorkerThread::execute() {
  entered.raise();
  for (;;) {
    wakeUpEvent.wait();
    if (isStopRequested()) return {};
    {
      CSyncKeeperSpin lock(&busyLock);
      if (!startPending) continue;
      startPending = false;
    }
    CErrorCode err = performWork();
    // The owner may not have taken an earlier job's error yet (it cannot when this job was
    // started during that one): that error stays for the owner and a later one goes to the log,
    // so that no failure vanishes and a later success does not hide one.
    if (err) {
      if (result)
        err->echoLines();
      else
        result = std::move(err);
    }
    CSyncKeeperSpin lock(&busyLock);
    // A start during the job raised the event again: stay busy until that job is done, so the
    // owner never reads a result that is still being written.
    if (!startPending) busy = false;
  }
}

}  // namespace qen
