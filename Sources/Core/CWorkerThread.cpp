#include "Core/CWorkerThread.h"

#include "Core/CSyncObject.h"

namespace qen {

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
  for (;;) {
    wakeUpEvent.wait();
    if (isStopRequested()) return {};
    {
      CSyncKeeperSpin lock(&busyLock);
      if (!startPending) continue;
      startPending = false;
    }
    result = performWork();
    CSyncKeeperSpin lock(&busyLock);
    // A start during the job raised the event again: stay busy until that job is done, so the
    // owner never reads a result that is still being written.
    if (!startPending) busy = false;
  }
}

}  // namespace qen
